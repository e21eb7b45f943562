// IManager: the class shell, the console window page with its tabs, the pop-up head and the
// administrator handlers.
#include "shell/manager.hpp"

#include <string>
#include <vector>

#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/manager_text.hpp"
#include "shell/roster.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

// Serves the administrator console: it draws the tabbed main page and the edit pop-up, and carries
// out the posts that add, change, disable or delete administrators. DispatchGet and DispatchPost
// pick a handler from a name table, and each handler checks the caller's right itself. Forms post
// into a hidden frame and are answered by script built from error_ and message_, while the list's
// bulk actions get a plain text reply. Changes that could leave nobody able to run the console are
// tried on a Roster under the roster lock before the SQL is run.
IManager::IManager() : IConsole("IManager", "管理员管理") {}

// A GET that matches no row of the table falls back to the main page, so a plain visit or one
// carrying only Option shows the tabs. A new GET view needs a row here.
void IManager::DispatchGet() {
    static constexpr HandleRow<IManager> kRows[] = {
        {"modify", &IManager::ShowModifyAdminForm, false},
        {"space", &IManager::ShowSpacePage, false},
        {"group.add", &IManager::ShowAddGroupForm, false},
        {"group.modify", &IManager::ShowModifyGroupForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

// Unlike a GET, an unmatched POST never shows a page; it ends in WriteUnmatched. Some names, such
// as "modify" and "group.add", stand in both tables: the GET shows the form and the POST saves it.
void IManager::DispatchPost() {
    static constexpr HandleRow<IManager> kRows[] = {
        {"add", &IManager::SaveAddAdmin, false},
        {"password", &IManager::SavePassword, false},
        {"change", &IManager::ChangeSelected, false},
        {"remove", &IManager::RemoveSelected, false},
        {"modify", &IManager::SaveModifyAdmin, false},
        {"group.add", &IManager::SaveAddGroup, false},
        {"group.modify", &IManager::SaveModifyGroup, false},
        {"group.remove", &IManager::RemoveSelectedGroups, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// ---- helpers shared by the handlers

bool IManager::CallerIsSuper() const { return Power().Status() != 0; }

// The SeqId of the logged-in administrator's own record. The roster checks take it, and the
// handlers compare rows with it to tell a change to oneself from a change to somebody else.
int32_t IManager::CallerId() const { return ToLng(Admin().Item("SeqId")); }

// Narrows request text to a 16-bit number, so what ShowMainPage writes into the script and
// SaveAddAdmin into a form id is digits, not the raw request text.
int16_t IManager::OptionOf(std::string_view text) { return shared::ToInt(platform::Variant(text)); }

// Splits on commas by hand and keeps order, duplicates and empty pieces: "3,,7" gives 3, 0, 7. The
// result is never empty, because a missing or blank list still yields one piece, which becomes 0;
// callers then drop ids that find no row.
std::vector<int32_t> IManager::PostedIds() {
    std::vector<int32_t> ids;
    const std::string list = shared::Req().Form().Get("SeqId");
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // Without a further comma the count is npos, so substr takes the rest of the text;
        // otherwise comma - start leaves the comma out. For "12,5" the first piece is substr(0, 2)
        // and the second starts at 3.
        ids.push_back(shared::RequestLong(
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        // The test comes after the push, so that the last piece, which no comma follows, is kept
        // too.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

// Both line lists are built on each call and one is passed on. An initializer_list doesn't own its
// strings, but the arrays behind these two named locals live to the end of the function, so the
// chosen one is still valid in the call.
void IManager::WritePopupHead(std::string_view caption, bool with_forms) {
    std::initializer_list<std::string> plain = {
        "_import(\"kobix.Zavio.Kernel\");",
        "window.onload = function()",
        "{",
        "    window.focus();",
        "};",
    };
    // chkAllX copies the state of the clicked box to the form's other checkboxes, leaving out
    // those named "Grant", and disables them while it is ticked. Browsers don't submit disabled
    // boxes, so a form sent in that state carries none of them.
    std::initializer_list<std::string> forms = {
        "_import(\"kobix.Zavio.Kernel\");",
        "function chkAllX(obj)",
        "{",
        "    var elements = obj.form.elements;",
        "    for (var i = 0; i < elements.length; i++)",
        "    {",
        "        var box = elements[i];",
        R"(        if (box.type != "checkbox" || box.name == "Grant") continue;)",
        "        box.checked = obj.checked;",
        "        box.disabled = obj.checked;",
        "    }",
        "}",
        "window.onload = function()",
        "{",
        "    window.focus();",
        "};",
    };
    WriteConsoleHead(" - " + std::string(caption), with_forms ? forms : plain, {});
    EchoLine("<body class=\"system2\">");
}

void IManager::WritePopupEnd() {
    EchoLine("</body>");
    EchoLine("</html>");
}

// Pass 0 to preselect no group: the first option, "选择分组", has value 0 and comes up by default. A
// handler reading the posted value must therefore expect 0, which SaveAddAdmin and SaveModifyAdmin
// leave to GroupExists.
void IManager::WriteGroupOptions(int32_t selected) {
    EchoLine("            <option value=\"0\">选择分组</option>");
    const auto rs = Kernel().Execute("SELECT * FROM ZAVIO_ADMIN_GROUP");
    for (; !rs->Eof(); rs->MoveNext()) {
        const int32_t id = ToLng(rs->Field("SeqId"));
        EchoLine("            <option value=\"" + std::to_string(id) + "\"" +
                 std::string(SelectedAttr(id == selected)) + ">" +
                 HtmlEncode(ToStr(rs->Field("Name"))) + "</option>");
    }
}

// ---- the console window page

void IManager::ShowMainPage() {
    // Option tells the page script which tab to work with, and reaches it as a number through
    // OptionOf.
    const int16_t option = OptionOf(shared::Req().QueryString().Get("Option"));
    WriteConsoleHead(" - 管理员管理", {"jsnx.Option = " + std::to_string(option) + ";"},
                     {"images/zv_manager.js"});
    BeginConsoleWindow();
    // CallerIsSuper accepts any non-zero power status. The edit form's test on its target is
    // narrower and looks for status 1 alone.
    const bool super = CallerIsSuper();
    // The position in this array is the panel number, and the forms inside are named to match:
    // frmMain_0, frmMain_1 and frmMain_2. Reordering the tabs means renaming the forms and
    // changing the Option values in their actions and in the redirect of SaveAddAdmin.
    void (IManager::*const tabs[])() = {&IManager::ShowAdminList, &IManager::ShowGroupList,
                                        &IManager::ShowAddAdminForm};
    for (int n = 0; n < 3; ++n) {
        // The panel is opened and closed whether or not the caller has the right, so the refusal
        // text fills the tab and the later panels keep their numbers.
        BeginPanel(n);
        if (super) {
            (this->*tabs[n])();
        } else {
            EchoLine(std::string(kNoSuperRight));
        }
        EndPanel();
    }
    // The password tab stands outside the loop because it isn't tied to the super right: an
    // ordinary administrator gets three refusals and this form.
    BeginPanel(3);
    ShowPasswordForm();
    EndPanel();
    EchoLine("                            <tr>");
    EchoLine("                                <td>" + std::string(kConsoleFrame) + "</td>");
    EchoLine("                            </tr>");
    EndConsoleWindow();
}

void IManager::ShowAdminList() {
    EchoLine(R"(<form id="frmMain_0" onsubmit="return false">)");
    EchoLine(std::string(kListTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td width=\"6%\">选择</td>");
    EchoLine("        <td width=\"17%\">所属组</td>");
    EchoLine("        <td width=\"17%\">帐号</td>");
    EchoLine("        <td width=\"10%\">状态</td>");
    EchoLine("        <td width=\"10%\">登录次数</td>");
    EchoLine("        <td width=\"20%\">最后登录</td>");
    EchoLine("        <td width=\"10%\">管理</td>");
    EchoLine("    </tr>");
    // The WHERE clause makes this an inner join, so an administrator whose GroupId matches no
    // group isn't listed. Deleting a group that still has members would hide them here.
    const auto rs = Kernel().Execute(
        "SELECT A.*,B.Name AS GroupName FROM ZAVIO_ADMIN A,ZAVIO_ADMIN_GROUP B WHERE "
        "A.GroupId=B.SeqId");
    // One table object is reused for the whole list; SetSource loads it from the current record on
    // each turn. GroupName is read from the record set instead, as it is an alias of the join and
    // not a column of ZAVIO_ADMIN.
    const auto row = Kernel().Table("ZAVIO_ADMIN");
    for (; !rs->Eof(); rs->MoveNext()) {
        row->SetSource(*rs);
        const std::string id = std::to_string(ToLng(row->Item("SeqId")));
        const int32_t forbid = ToLng(row->Item("Forbid"));
        const int32_t outime = ToLng(row->Item("Outime"));
        // An Outime of 0 stands for no recorded time and shows as a blank cell instead of being
        // formatted as a date.
        const std::string last =
            outime == 0 ? "&nbsp;"
                        : shared::FormatDate(shared::StampToDate(outime), "YYYY-MM-DD HH24:MI");
        EchoLine("    <tr class=\"winT1\">");
        EchoLine(R"(        <td><input type="checkbox" id="SeqId" name="SeqId" value=")" + id +
                 "\" /></td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(rs->Field("GroupName"))) + "</td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(row->Item("Name"))) + "</td>");
        EchoLine(std::string("        <td>") + (forbid == 1 ? "禁用" : "正常") + "</td>");
        EchoLine("        <td align=\"right\">" + std::to_string(ToLng(row->Item("LoginCount"))) +
                 "</td>");
        EchoLine("        <td align=\"right\">" + last + "</td>");
        // The stat attribute hands the current Forbid value to the page script. Option 2 is a
        // toggle whose label names the opposite of the present state: a row with Forbid 1 shows
        // "禁用" in its status cell and offers "启用".
        EchoLine(R"(        <td><select class="sel" stat=")" + std::to_string(forbid) +
                 "\" onchange=\"jsnx.Manager.control(this, " + id + ")\">");
        EchoLine("            <option value=\"0\">管理</option>");
        EchoLine("            <option value=\"1\">编辑</option>");
        EchoLine(std::string("            <option value=\"2\">") + (forbid == 1 ? "启用" : "禁用") +
                 "</option>");
        EchoLine("            <option value=\"3\">删除</option>");
        EchoLine("        </select></td>");
        EchoLine("    </tr>");
    }
    EchoLine("    <tr class=\"winT2\">");
    EchoLine("        <td><input type=\"checkbox\" onclick=\"chkAll(this)\" /></td>");
    // The argument of changeAll is 0 to disable and 1 to enable, the sense in which ChangeSelected
    // reads Type. It is the reverse of the Forbid column, where 1 means disabled.
    EchoLine(
        "        <td colspan=\"6\"><input type=\"button\" class=\"btn\" value=\"禁用\" "
        "onclick=\"jsnx.Manager.changeAll(this, 0)\" /> <input type=\"button\" class=\"btn\" "
        "value=\"启用\" "
        "onclick=\"jsnx.Manager.changeAll(this, 1)\" /> <input type=\"button\" class=\"btn\" "
        "value=\"删除\" "
        "onclick=\"jsnx.Manager.removeAll(this)\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IManager::ShowGroupList() {
    EchoLine(
        "<form id=\"frmMain_1\" action=\"admin_manager.asp?Handle=Add&Option=1\" method=\"post\" "
        "onsubmit=\"return false\" target=\"console\">");
    EchoLine(std::string(kListTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td width=\"6%\">选择</td>");
    EchoLine("        <td width=\"24%\">组名</td>");
    EchoLine("        <td width=\"60%\">说明</td>");
    EchoLine("        <td width=\"10%\">管理</td>");
    EchoLine("    </tr>");
    const auto rs = Kernel().Execute("SELECT * FROM ZAVIO_ADMIN_GROUP");
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string id = std::to_string(ToLng(rs->Field("SeqId")));
        EchoLine("    <tr class=\"winT1\">");
        EchoLine(R"(        <td><input type="checkbox" id="SeqId" name="SeqId" value=")" + id +
                 "\" /></td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(rs->Field("Name"))) + "</td>");
        // The text is encoded first and its line breaks replaced afterwards; the other way round
        // the inserted <br/> tags would be encoded too and show as text.
        EchoLine("        <td>" +
                 platform::Replace(HtmlEncode(ToStr(rs->Field("Intro"))), "\r\n", "<br/>") +
                 "</td>");
        EchoLine(R"(        <td><select class="sel" onchange="jsnx.Group.control(this, )" + id +
                 ")\">");
        // The values are 0, 1 and 3, with no 2, because groups can't be disabled; 1 and 3 keep the
        // meaning they have in the administrator list.
        EchoLine("            <option value=\"0\">管理</option>");
        EchoLine("            <option value=\"1\">编辑</option>");
        EchoLine("            <option value=\"3\">删除</option>");
        EchoLine("        </select></td>");
        EchoLine("    </tr>");
    }
    EchoLine("    <tr class=\"winT2\">");
    EchoLine("        <td><input type=\"checkbox\" onclick=\"chkAll(this)\" /></td>");
    EchoLine(
        "        <td colspan=\"3\"><input type=\"button\" class=\"btn\" value=\"新建\" "
        "onclick=\"jsnx.Group.add(this)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"删除\" "
        "onclick=\"jsnx.Group.removeAll(this.form)\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IManager::ShowAddAdminForm() {
    // Option=2 in the action must agree with the form id: SaveAddAdmin builds "frmMain_" plus that
    // number to find the form it has to answer.
    EchoLine(
        "<form id=\"frmMain_2\" action=\"admin_manager.asp?Handle=Add&Option=2\" method=\"post\" "
        "onsubmit=\"return false\" target=\"console\">");
    EchoLine(std::string(kFormTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>添加新管理员</b> " + std::string(kRequiredNote) +
             "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"20%\">管理员账号</td>");
    EchoLine(R"(        <td><input type="text" name="Name" class="txt" size="20" />)" +
             std::string(kRequired) + " 不要超过20个中英文字</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>管理员密码</td>");
    EchoLine(R"(        <td><input type="password" name="Passwd" class="txt" size="20" />)" +
             std::string(kRequired) + " 严格区分大小写</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>管理员密码确认</td>");
    EchoLine(R"(        <td><input type="password" name="CfmPwd" class="txt" size="20" />)" +
             std::string(kRequired) + " 再输入一遍，以便确认</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>所属管理员组</td>");
    EchoLine(R"(        <td><select name="Group" class="sel">)");
    WriteGroupOptions(0);
    EchoLine("        </select>" + std::string(kRequired) + "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"确定添加\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" class=\"btn\" "
        "value=\"表单重置\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// ---- the edit pop-up

void IManager::ShowModifyAdminForm() {
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
    const auto row = Kernel().Table("ZAVIO_ADMIN");
    const bool found = row->Exec("*", "SeqId=" + std::to_string(id));
    IPower power;
    // Power is read only from a row that was found. Without one the power object stays as
    // constructed, which does no harm because the refusal chain tests found before it looks at the
    // status.
    if (found) power.setPower(ToStr(row->Item("Power")));
    WritePopupHead("编辑管理员", true);
    // The first reason that applies wins, and the right is tested first, so a caller without it
    // can't learn from the answer whether the id exists. An empty refusal means the form may be
    // shown.
    std::string_view refusal;
    if (!CallerIsSuper()) {
        refusal = kNoSuperRight;
    } else if (!found) {
        refusal = "找不到您要编辑的管理员";
    } else if (power.Status() == 1) {
        refusal = "不能修改超级管理员的属性";
    }
    // The pop-up's head is already written at this point, so a refusal still has to close the page
    // with WritePopupEnd before returning.
    if (!refusal.empty()) {
        WriteMessageWindow(refusal);
        WritePopupEnd();
        return;
    }
    const std::string seq_id = std::to_string(ToLng(row->Item("SeqId")));
    EchoLine(R"(<form id="frmMain" action="admin_manager.asp?Handle=Modify&SeqId=)" + seq_id +
             R"(" method="post" onsubmit="return false" target="console">)");
    EchoLine(std::string(kFormTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>编辑管理员[" + HtmlEncode(ToStr(row->Item("Name"))) +
             "]</b> " + std::string(kRequiredNote) + "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"30%\">管理员密码</td>");
    // The box starts empty and, unlike the one on the add form, isn't marked as required:
    // SaveModifyAdmin takes a blank password as "keep the present one".
    EchoLine(
        "        <td><input type=\"password\" name=\"Passwd\" class=\"txt\" size=\"20\" /> "
        "严格区分大小写</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>管理员密码确认</td>");
    EchoLine(
        "        <td><input type=\"password\" name=\"CfmPwd\" class=\"txt\" size=\"20\" /> "
        "再输入一遍，以便确认</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>所属管理员组</td>");
    EchoLine(R"(        <td><select name="Group" class="sel">)");
    WriteGroupOptions(ToLng(row->Item("GroupId")));
    EchoLine("        </select>" + std::string(kRequired) + "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"保存编辑\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" class=\"btn\" "
        "value=\"表单重置\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
    EchoLine(std::string(kConsoleFrame));
    WritePopupEnd();
}

// ---- administrator handlers

namespace {

// Guards against ids that match no group, whether from the select's 0 option or from a group
// deleted since the form was opened.
bool GroupExists(int32_t group_id) {
    return shared::RecordExists(shared::BuildSelect(1, "SeqId", "ZAVIO_ADMIN_GROUP",
                                                    "SeqId=" + std::to_string(group_id), "", ""));
}

// Judges the row's own Power column. With any_status any non-zero status counts, as in
// ChangeSelected; without it only status 1 does, as in SaveModifyAdmin. A status of 2 would thus
// block disabling but not editing.
bool RowIsSuper(const runtime::ITable& row, bool any_status) {
    IPower power;
    power.setPower(ToStr(row.Item("Power")));
    return any_status ? power.Status() != 0 : power.Status() == 1;
}

}  // namespace

// Call it after error_ and message_ are final. On success when_read becomes the body of the
// function given to doAccept, so it must be whole script statements, not an expression.
void IManager::WriteAddAnswer(std::string_view title, std::string_view form_id,
                              bool reset_when_saved, std::string_view when_read) {
    std::vector<std::string> before{FrameFormLine(form_id)};
    // A refusal returns before the reset line is added, so what the user typed stays in the form
    // and can be corrected.
    if (error_) {
        WriteFrameAnswer(title, error_, message_, before, {std::string(kEnableSubmit)});
        return;
    }
    if (reset_when_saved) before.emplace_back("    frm.reset();");
    WriteFrameAnswer(title, error_, message_, before,
                     {"    prt.MsgBox.doAccept(function()", "    {", std::string(when_read),
                      "    }, true);", std::string(kEnableSubmit)});
}

// The refusing branches set message_ alone and just the saving one clears error_, so the method
// relies on error_ being true on entry. A new branch that saves must clear it as well.
void IManager::SaveAddAdmin() {
    platform::Request& request = shared::Req();
    if (!CallerIsSuper()) {
        message_ = "您没有添加管理员的权限";
    } else {
        // The three texts are trimmed before any test, so a name or password of blanks counts as
        // missing, and the stored hash is that of the trimmed password.
        const std::string name = platform::Trim(request.Form().Get("Name"));
        const std::string passwd = platform::Trim(request.Form().Get("Passwd"));
        const std::string confirm = platform::Trim(request.Form().Get("CfmPwd"));
        const int32_t group_id = shared::RequestLong(request.Form().Get("Group"));
        if (name.empty()) {
            message_ = "请输入管理员帐号";
        } else if (passwd.empty()) {
            message_ = "请输入管理员密码";
        } else if (passwd != confirm) {
            message_ = "管理员密码与确认密码不符";
        } else if (Kernel()
                       .Table("ZAVIO_ADMIN")
                       ->Exec("*", "Name='" + shared::QuoteSQL(name) + "'")) {
            message_ = "该管理员帐号已被占用";
        } else if (!GroupExists(group_id)) {
            message_ = "请先选择管理员分组";
        } else {
            // Power and Forbid aren't in the column list and take the table's defaults. The
            // password is stored as its MD5 text and Intime as a number made from the current
            // time.
            shared::ExecuteSQL(
                "INSERT INTO ZAVIO_ADMIN (Name,Passwd,LoginCount,GroupId,Intime) VALUES ('" +
                shared::QuoteSQL(name) + "','" + shared::GetMD5(platform::Variant(passwd)) +
                "',0," + std::to_string(group_id) + "," +
                std::to_string(shared::DateToStamp(platform::Now())) + ")");
            error_ = false;
            message_ = "管理员添加成功";
        }
    }
    // Option comes from the query string of the form's action, not from its fields: Option=2 gives
    // "frmMain_2". No reset is asked for, because the accepted message replaces the page with the
    // administrator list, tab 0.
    const int16_t option = OptionOf(request.QueryString().Get("Option"));
    WriteAddAnswer("添加管理员", "frmMain_" + std::to_string(option), false,
                   "        prt.location.replace(\"admin_manager.asp?Option=0\");");
}

void IManager::ChangeSelected() {
    if (!CallerIsSuper()) {
        WriteTextReply("您没有编辑管理员的权限");
        return;
    }
    // Type 0 disables and any other number enables, so the value written to Forbid is the
    // opposite: Type 0 stores 1.
    const bool disable = shared::ToInt(platform::Variant(shared::Req().Form().Get("Type"))) == 0;
    const std::vector<int32_t> ids = PostedIds();
    std::string reply;
    // The lock is taken before the roster is loaded and held to the end of the method. Loading
    // first would let another request change the administrators between the load and the check.
    const auto lock = LockRoster();
    Roster roster = Roster::Load(Kernel());
    for (const int32_t id : ids) {
        const auto row = Kernel().Table("ZAVIO_ADMIN");
        // Ids without a row are skipped silently, which also disposes of the 0 that PostedIds
        // gives for a bad piece.
        if (!row->Exec("*", "SeqId=" + std::to_string(id))) continue;
        const std::string name = HtmlEncode(ToStr(row->Item("Name")));
        const int32_t seq_id = ToLng(row->Item("SeqId"));
        // Rows with a power status of their own are refused for enabling as well as for disabling.
        // The loop goes on with the next id, and reply holds just the latest refusal.
        if (RowIsSuper(*row, true)) {
            reply = name + "为超级管理员，不能更改其任何属性<br/>";
            continue;
        }
        if (disable) {
            // Disabling is the one change here that can shut the console: never the caller's own
            // row, never the last super administrator who can still log in.
            Roster next = roster;
            // The change is tried on a copy, so a refused id leaves roster as it was for the ids
            // after it.
            next.Disable(seq_id);
            if (next.Check(CallerId()) != Lockout::kNone) {
                reply = seq_id == CallerId() ? std::string(kSelfDisable)
                                             : name + std::string(kLastSuperDisable);
                continue;
            }
            // Accepted changes add up: with "4,7" posted, 7 is checked against a roster in which 4
            // is already disabled. Checking each id against the loaded state could let two changes
            // pass that are harmful only together.
            roster = std::move(next);
        } else {
            roster.Enable(seq_id);
        }
        shared::ExecuteSQL("UPDATE ZAVIO_ADMIN SET Forbid=" + std::string(disable ? "1" : "0") +
                           " WHERE SeqId=" + std::to_string(seq_id));
    }
    // "OK" means that nothing was refused, not that something changed; a list with no matching row
    // gets it too.
    WriteTextReply(reply.empty() ? "OK" : reply);
}

// Works like ChangeSelected, but doesn't refuse super administrators as such: a row with super
// power can be deleted as long as the roster check on the remaining administrators passes.
void IManager::RemoveSelected() {
    if (!CallerIsSuper()) {
        WriteTextReply("您没有删除管理员的权限");
        return;
    }
    const std::vector<int32_t> ids = PostedIds();
    std::string reply;
    const auto lock = LockRoster();
    Roster roster = Roster::Load(Kernel());
    for (const int32_t id : ids) {
        const auto row = Kernel().Table("ZAVIO_ADMIN");
        if (!row->Exec("*", "SeqId=" + std::to_string(id))) continue;
        const int32_t seq_id = ToLng(row->Item("SeqId"));
        // The caller's own row is passed over without a message, so a request naming only that row
        // changes nothing and is answered "OK".
        if (seq_id == CallerId()) continue;
        Roster next = roster;
        next.Remove(seq_id);
        if (next.Check(CallerId()) != Lockout::kNone) {
            reply = HtmlEncode(ToStr(row->Item("Name"))) + std::string(kLastSuperRemove);
            continue;
        }
        shared::ExecuteSQL("DELETE FROM ZAVIO_ADMIN WHERE SeqId=" + std::to_string(seq_id));
        // The copy without this administrator becomes the base for the next id, so several
        // deletions in one request are judged together.
        roster = std::move(next);
    }
    WriteTextReply(reply.empty() ? "OK" : reply);
}

// Everything is validated before the lock is taken, and the UPDATE runs only in the innermost
// branch, where error_ is cleared. As in SaveAddAdmin, the other branches rely on error_ being
// true already.
void IManager::SaveModifyAdmin() {
    if (!CallerIsSuper()) {
        message_ = "您没有编辑管理员的权限";
    } else {
        // The id travels in the action's query string, where ShowModifyAdminForm put it. The row
        // is looked up and its status tested again, since it may have changed after the form was
        // opened and a post needn't come from that form.
        const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
        const auto row = Kernel().Table("ZAVIO_ADMIN");
        if (!row->Exec("*", "SeqId=" + std::to_string(id))) {
            message_ = "找不到您要编辑的管理员";
        } else if (RowIsSuper(*row, false)) {
            message_ = "不能修改超级管理员的属性";
        } else {
            platform::Request& request = shared::Req();
            const std::string passwd = platform::Trim(request.Form().Get("Passwd"));
            const std::string confirm = platform::Trim(request.Form().Get("CfmPwd"));
            const int32_t group_id = shared::RequestLong(request.Form().Get("Group"));
            const int32_t seq_id = ToLng(row->Item("SeqId"));
            // The confirmation matters only when a new password is given. If Passwd is blank after
            // trimming, CfmPwd is ignored and the stored password stays.
            if (!passwd.empty() && passwd != confirm) {
                message_ = "管理员密码与确认密码不符";
            } else if (!GroupExists(group_id)) {
                message_ = "请先选择管理员分组";
            } else {
                const auto lock = LockRoster();
                Roster roster = Roster::Load(Kernel());
                // Moving to another group can take away super power, so the move is made on the
                // loaded roster first. No copy is needed as in the bulk handlers, because a single
                // change is tried and the roster is then dropped.
                roster.MoveToGroup(seq_id, group_id);
                if (roster.Check(CallerId()) != Lockout::kNone) {
                    message_ = seq_id == CallerId() ? kSelfDemote : kLastSuperDemote;
                } else {
                    // The fragment carries its own trailing comma, so the statement is valid
                    // either way: with a blank password and group 3 it reads "SET GroupId=3",
                    // otherwise "SET Passwd='...',GroupId=3".
                    const std::string set =
                        passwd.empty()
                            ? std::string()
                            : "Passwd='" + shared::GetMD5(platform::Variant(passwd)) + "',";
                    shared::ExecuteSQL("UPDATE ZAVIO_ADMIN SET " + set +
                                       "GroupId=" + std::to_string(group_id) +
                                       " WHERE SeqId=" + std::to_string(seq_id));
                    error_ = false;
                    message_ = "管理员编辑成功";
                }
            }
        }
    }
    // Refusals and success share this answer, and "frmMain" must stay the id that
    // ShowModifyAdminForm gives its form. The submit line is sent in both cases, as the pop-up
    // stays open after saving.
    WriteFrameAnswer("编辑管理员", error_, message_, {FrameFormLine("frmMain")},
                     {std::string(kEnableSubmit)});
}

}  // namespace zv::admin
