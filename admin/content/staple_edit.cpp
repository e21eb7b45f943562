// IStaple's edit window of a topic or section, its save, and the removal of a row's pictures.
#include <string>
#include <system_error>
#include <vector>

#include "content/staple.hpp"
#include "content/staple_form.hpp"
#include "content/staple_sql.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::ScriptStringEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;
using staple_form::Checkbox;
using staple_form::FormRows;
using staple_form::ImageHint;
using staple_form::kRequired;
using staple_form::Select;
using staple_form::Setting;
using staple_form::Text;
using staple_sql::Number;
using staple_sql::Quoted;

namespace {

// Shows the edit window of one topic or section, saves what it posts and deletes a single stored
// picture. ShowModifyForm fills the form from the stored row; SaveModify loads the same row again,
// lays the posted fields over it, checks them and hands the row to StoreModified. That method
// keeps database and picture files in step: new pictures wait under temporary names, the rows are
// committed, and then the files move into place. RemoveStapleFile works the other way round,
// emptying the column first and deleting the file afterwards.
constexpr std::string_view kNoRight = "您没有编辑主题/栏目的权限";
constexpr std::string_view kMissing = "找不到您要编辑的栏目";

// The fields of the edit form, read in this order into the row.
constexpr std::string_view kModifyFields[] = {
    "Title",          "Content",     "Category",   "Mapping",      "List",         "Templet",
    "ContentTemplet", "Trade",       "Remark",     "RemarkType",   "StaplePage",   "ContentPage",
    "StapleAlign",    "StapleCount", "StapleSort", "ContentAlign", "ContentCount", "ContentSort",
    "Publish",        "Examine",     "UserStatus", "UserCent",     "IsMISC",       "MISC_Visit",
    "MISC_Fee",       "MISC_Type",   "MISC_Code",  "MISC_Confirm"};

// The rows only a section's form holds: a topic keeps them empty whatever is posted.
constexpr std::string_view kSectionOnly[] = {"Category", "Mapping",    "List",    "Trade",
                                             "Remark",   "RemarkType", "Publish", "Examine"};

std::string Kind(bool topic) { return topic ? "主题" : "栏目"; }

std::string Stored(const runtime::ITable& row, std::string_view column) {
    return ToStr(row.Item(column));
}
// Only exactly 1 counts as on, the same test that ClearDependentSettings applies when saving.
bool IsOne(const runtime::ITable& row, std::string_view column) {
    return ToLng(row.Item(column)) == 1;
}

// The preview and delete buttons of a stored icon or logo (column "icon" or "logo").
std::string PictureButtons(std::string_view column, int32_t id, const std::string& ext) {
    // An empty extension means that no picture is stored, so there is nothing to preview or
    // delete.
    if (ext.empty()) return {};
    const std::string upper = column == "icon" ? "ID_ICON" : "ID_LOGO";
    // The path passes two encodings, in this order: first as a script string, then as an HTML
    // attribute below. For icon, id 5 and png the call is ImageBox.show("images/icon5.png"), whose
    // quotes would otherwise end the onclick attribute.
    const std::string show =
        "ImageBox.show(\"" +
        ScriptStringEncode("images/" + std::string(column) + std::to_string(id) + "." + ext) +
        "\")";
    // Both images carry ids built from the same prefix, and the delete call passes these ids
    // along: ID_ICON gives ID_ICON_IMG and ID_ICON_BTN.
    return " <img id=\"" + upper +
           R"(_IMG" src="images/qd_view0.gif" title="预览" align="absMiddle" style="cursor:pointer" onclick=")" +
           HtmlEncode(show) + "\" /> <img id=\"" + upper +
           R"(_BTN" src="images/qd_del0.gif" title="删除" align="absMiddle" style="cursor:pointer" onclick="rpc_call_remove_file('staple',')" +
           std::string(column) + "'," + std::to_string(id) + ",'" + upper + "_IMG','" + upper +
           "_BTN')\" />";
}

// A text input that is disabled while its feature is off.
std::string SwitchedText(std::string_view name, const std::string& value, bool off) {
    // Browsers do not post a disabled input, so a switched-off field reaches SaveModify without a
    // value, which agrees with the reset done there.
    return R"(<input type="text" name=")" + std::string(name) + R"(" class="txt" value=")" +
           HtmlEncode(value) + "\"" + std::string(DisabledAttr(off)) + " />";
}

// Going through a number gives the exact text of an option value such as "0" or "1", so the
// matching entry is selected.
std::string Chosen(const runtime::ITable& row, std::string_view column) {
    return std::to_string(ToLng(row.Item(column)));
}

}  // namespace

// The head is written first, then either a message window or the form, and the closing tags follow
// in both cases. The rows shown depend on whether the row is a topic and on the administrator's
// power.
void IStaple::ShowModifyForm() {
    const int32_t asked = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
    const std::shared_ptr<runtime::ITable> row = shared::GetStaple(Variant(asked), 0, 0);
    const runtime::ITable& r = *row;
    // The id is taken from the loaded row and not from the query, so an id that was not found
    // shows up as 0 and is answered with the missing message.
    const int32_t id = ToLng(r.Item("SeqId"));
    const bool topic = ToLng(r.Item("Follow")) == 0;
    const std::string kind = Kind(topic);
    // These values give the page's script the state it cannot read from the form, such as the
    // stored Mapping, whose select below holds only its first entry. Each goes out as a number, so
    // none needs script quoting.
    WriteConsoleHead(
        " - 编辑" + kind,
        {"jsnx.SeqId = " + std::to_string(id) + ";",
         "jsnx.Follow = " + Number(r.Item("Follow")) + ";",
         "jsnx.Mapping = " + Number(r.Item("Mapping")) + ";",
         "jsnx.Share = " + std::to_string(shared::RequestLong(Setting("StapleGroup"))) + ";",
         "jsnx.Group = " + Number(Admin().Item("GroupId")) + ";",
         "jsnx.Power = " + std::to_string(Power().Status()) + ";"},
        {"images/zv_staple1.js"});
    EchoLine("<body class=\"system2\">");
    if (!HasRight("ModifyStaple")) {
        WriteMessageWindow(kNoRight);
    } else if (id == 0) {
        WriteMessageWindow(kMissing);
    } else {
        const std::string number = std::to_string(id);
        // The form posts back with Handle=modify and the id in the address, which DispatchPost
        // routes to SaveModify. The ampersand is written as an entity because the address stands
        // in HTML.
        staple_form::BeginForm("frmMain", "admin_staple.asp?Handle=modify&amp;SeqId=" + number,
                               "编辑" + kind);
        FormRows rows;
        rows.Row(kind + "名称",
                 Text("Title", "200px", Stored(r, "Title")) + std::string(kRequired));
        rows.Row(kind + "说明",
                 R"(<textarea name="Content" class="area" style="width:500px;height:100px">)" +
                     HtmlEncode(Stored(r, "Content")) + "</textarea>");
        const int32_t category = ToLng(r.Item("Category"));
        const int32_t list = ToLng(r.Item("List"));
        // These rows and the later group of switches are left out for a topic; SaveModify resets
        // the same columns, so the two places must change together.
        if (!topic) {
            // The stored category decides what is visible at first: 1 passes true to the link
            // pickers, 2 shows the Mapping select, and 0 does neither. Later changes are handled
            // by chkCategory in the browser.
            rows.Row(
                "栏目类型",
                Select("Category", {{"0", "普通栏目"}, {"1", "HTTP连接"}, {"2", "栏目映射"}},
                       R"js( onchange="chkCategory(this, 'LinkParent', 'LinkChild', 'Mapping')")js",
                       std::to_string(category)) +
                    " " + staple_form::LinkPickers(category == 1) +
                    R"( <select name="Mapping" class="sel" style="width:200px)" +
                    (category == 2 ? "" : ";display:none") +
                    R"("><option value="0">选择映射的栏目</option></select>)");
            // The hidden field carries the number that is saved, while the image only shows it:
            // List 3 displays images/list3.gif.
            rows.Row("栏目小图标",
                     R"(<input type="hidden" name="List" value=")" + std::to_string(list) +
                         R"(" /><img name="ListShow" id="ListShow" src="images/list)" +
                         std::to_string(list) +
                         ".gif\" border=\"0\" align=\"absMiddle\" style=\"cursor:pointer\" "
                         "onmouseover=\"ImageBox.filter(this, 1)\" "
                         "onmouseout=\"ImageBox.filter(this, 0)\" "
                         "onclick=\"ImageBox.list('frmMain', " +
                         std::to_string(shared::RequestLong(Setting("StapleList"))) + ", 1, " +
                         std::to_string(list) +
                         ")\" /> <img src=\"images/list0.gif\" border=\"0\" align=\"absMiddle\" /> "
                         "表示不使用小图标");
        }
        // A file input cannot be prefilled, so leaving it empty is the normal case, and
        // StoreModified then keeps the stored picture.
        rows.Row(topic ? "主题横幅" : "栏目大图标",
                 R"(<input type="file" name="Icon" class="txt" />)" +
                     PictureButtons("icon", id, Stored(r, "Icon")) + ImageHint());
        rows.Row(kind + "LOGO", R"(<input type="file" name="Logo" class="txt" />)" +
                                    PictureButtons("logo", id, Stored(r, "Logo")) + ImageHint());
        // Named copies are needed because the callbacks below capture them by reference;
        // WriteTempletSelect writes its own output, hence a callback in place of a finished
        // string.
        const std::string templet = Stored(r, "Templet");
        const std::string content_templet = Stored(r, "ContentTemplet");
        rows.RowWith(kind + "模版", [&] { WriteTempletSelect("Templet", templet); });
        rows.RowWith("内容模版", [&] { WriteTempletSelect("ContentTemplet", content_templet); });
        if (!topic) {
            // Each of these two switches also decides whether the field that depends on it starts
            // disabled: RemarkType follows Remark, and Examine follows Publish.
            const bool remark = IsOne(r, "Remark");
            const bool publish = IsOne(r, "Publish");
            rows.Row("订单功能", Checkbox("Trade", CheckedAttr(IsOne(r, "Trade"))) +
                                     " 选择该功能后，栏目下的内容将具有订单入口");
            rows.Row("评论功能",
                     Checkbox("Remark", std::string(CheckedAttr(remark)) +
                                            " onclick=\"chkModule(this, this.form.RemarkType)\"") +
                         " 选择该功能后，用户可对栏目下的内容发表评论");
            rows.Row(
                "评论权限",
                Select("RemarkType", {{"0", "只允许注册用户发表评论"}, {"1", "允许任何人发表评论"}},
                       DisabledAttr(!remark), Chosen(r, "RemarkType")));
            rows.Row("发布功能",
                     Checkbox("Publish", std::string(CheckedAttr(publish)) +
                                             " onclick=\"chkModule(this, this.form.Examine)\"") +
                         " 选择该功能后，用户将可以在栏目下发布内容");
            rows.Row("发布审核", Checkbox("Examine", std::string(CheckedAttr(IsOne(r, "Examine"))) +
                                                         std::string(DisabledAttr(!publish))) +
                                     " 用户发布内容后是否需要审核");
        }
        staple_form::WriteLayoutRows(rows, &r);
        // SaveModify repeats these three conditions before it accepts a group, so a change here
        // must be made there too.
        if (topic && Power().Status() == 1 && Setting("StapleGroup") == "1") {
            const int32_t group = ToLng(r.Item("GroupId"));
            // The entry with value 0 stands first, so a browser shows it when no listed group
            // equals the stored one.
            std::string select =
                "<select name=\"Group\" class=\"sel\"><option value=\"0\">选择分组</option>";
            platform::db::RecordsetPtr rs =
                Kernel().Execute("SELECT SeqId,Name FROM ZAVIO_ADMIN_GROUP", nullptr,
                                 platform::db::kOptionUnspecified);
            for (; !rs->Eof(); rs->MoveNext()) {
                // Both sides are compared as numbers, so the selection does not depend on how the
                // database returns the id.
                const int32_t value = ToLng(rs->Field("SeqId"));
                select.append("<option value=\"").append(std::to_string(value)).append("\"");
                select.append(SelectedAttr(value == group)).append(">");
                select.append(HtmlEncode(ToStr(rs->Field("Name")))).append("</option>");
            }
            rs->Close();
            rows.Row("管理员组管理", select + "</select> 指定该主题归某个组管理");
        }
        // These rows appear for topics as well as sections. SaveModify accordingly leaves them out
        // of the topic resets, unlike creation, where a topic's MISC values are fixed.
        const bool unpaid = !IsOne(r, "IsMISC");
        rows.Row(
            "MISC栏目",
            Checkbox("IsMISC",
                     std::string(CheckedAttr(!unpaid)) +
                         " onclick=\"chkModule(this, this.form.MISC_Visit, this.form.MISC_Fee, "
                         "this.form.MISC_Type, this.form.MISC_Code, this.form.MISC_Confirm)\"") +
                " 将该栏目设置为梦网栏目");
        rows.Row("MISC虚拟路径", SwitchedText("MISC_Visit", Stored(r, "MISC_Visit"), unpaid) +
                                     " 首尾字符必须为：/");
        rows.Row("MISC计费点（点播业务）",
                 SwitchedText("MISC_Fee", Stored(r, "MISC_Fee"), unpaid) + " 首尾字符必须为：/");
        rows.Row("MISC业务类型",
                 Select("MISC_Type", {{"0", "免费业务"}, {"1", "点播业务"}, {"2", "包月业务"}},
                        DisabledAttr(unpaid), Chosen(r, "MISC_Type")));
        rows.Row("MISC业务代码", SwitchedText("MISC_Code", Stored(r, "MISC_Code"), unpaid));
        rows.Row("MISC二次确认",
                 Checkbox("MISC_Confirm", std::string(CheckedAttr(IsOne(r, "MISC_Confirm"))) +
                                              std::string(DisabledAttr(unpaid))) +
                     " 是否需要二次确认");
        EchoLine("    <tr class=\"winT1\">");
        // The name SubmitButton is part of a contract: the answer of SaveModify enables the button
        // again through it.
        EchoLine(
            "        <td colspan=\"2\" align=\"center\"><input type=\"button\" "
            "name=\"SubmitButton\" class=\"btn\" value=\"保存编辑\" onclick=\"Form.submit(this)\" "
            "/> <input type=\"reset\" class=\"btn\" value=\"重设表单\" /> <input type=\"button\" "
            "class=\"btn\" value=\"关闭窗口\" onclick=\"window.close()\" /></td>");
        EchoLine("    </tr>");
        EchoLine("</table>");
        EchoLine("</form>");
        EchoLine(
            "<iframe id=\"console\" name=\"console\" frameborder=\"0\" scrolling=\"no\" "
            "width=\"100%\" height=\"30\"></iframe>");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

// The stored row is loaded first and the form laid over it, so columns the form does not list,
// such as Follow, Mark, Icon and Logo, keep their stored values. error_ is cleared only when
// StoreModified returns true.
void IStaple::SaveModify() {
    const int32_t asked = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
    const std::shared_ptr<runtime::ITable> row = shared::GetStaple(Variant(asked), 0, 0);
    const int32_t id = ToLng(row->Item("SeqId"));
    // Topic or section is decided by the stored Follow. Follow is not among the fields read, so an
    // edit cannot move a row in the tree.
    const bool topic = ToLng(row->Item("Follow")) == 0;
    const std::string kind = Kind(topic);

    // Must come before Parse, which reads the uploads.
    Reader().SetAllow(Setting("AllowImage"));
    // The right and the row's existence are settled before the body is parsed, so a hopeless
    // request costs no upload handling.
    if (!HasRight("ModifyStaple")) {
        message_ = kNoRight;
    } else if (id == 0) {
        message_ = kMissing;
    } else if (Reader().Parse(kBodyLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kBodyLimit);
    } else {
        for (std::string_view field : kModifyFields) {
            row->SetItem(field, Variant(platform::Trim(Reader().Form(field, 936))));
        }
        if (topic) {
            // Posted values are overwritten here, so a topic cannot gain a category or comments
            // through a crafted or outdated form.
            for (std::string_view column : kSectionOnly) ResetColumn(*row, column);
        }
        // Runs for topics too, because they may carry MISC values: with IsMISC off, the five
        // dependent columns are emptied.
        ClearDependentSettings(*row);
        // Read after the resets, so a topic has category 0 and passes the mapping and address
        // checks below.
        const int32_t category = ToLng(row->Item("Category"));
        const std::string title = ToStr(row->Item("Title"));

        if (title.empty()) {
            message_ = "请输入" + kind + "名称";
        } else if (category == 2 && ToLng(row->Item("Mapping")) == 0) {
            message_ = "请指定您要映射的栏目";
        } else if (category == 1 && ToStr(row->Item("Content")).empty()) {
            message_ = "请在栏目说明里输入连接地址";
        } else if (FindSiblingByTitle(title, ToLng(row->Item("Follow")), id) != 0) {
            message_ = kind + "名称已被占用";
        } else {
            // A section changed from mapped to another category drops its old target here.
            if (category != 2) row->SetItem("Mapping", Variant(int32_t{0}));
            // A topic's group changes only through the group row of its form, which only a full
            // administrator gets and only while sections are managed per group; a form without
            // it keeps the stored group, and no group (0) is ever handed down the subtree.
            const std::string group = platform::Trim(Reader().Form("Group", 936));
            // An empty value means that the form had no group row, while "0" means that no group
            // was chosen. The first leaves the stored group untouched; the second counts as
            // grouped and stores 0.
            const bool grouped =
                topic && Power().Status() == 1 && Setting("StapleGroup") == "1" && !group.empty();
            if (grouped) row->SetItem("GroupId", Variant(shared::RequestLong(group)));
            // With group 3 the topic's row and everything below it get 3. With group 0 only the
            // topic's own row is changed, since the last argument is then false.
            if (StoreModified(*row, kind, grouped && ToLng(row->Item("GroupId")) != 0)) {
                error_ = false;
                message_ = kind + "编辑成功";
            }
        }
    }

    std::vector<std::string> before;
    if (!error_) {
        const runtime::ITable& r = *row;
        const std::string number = std::to_string(id);
        const std::string title = ToStr(r.Item("Title"));
        // These lines bring the opener's tree up to date without a reload. The script's try block
        // covers an opener that was closed or no longer shows the row; the preview call stands
        // after it and so runs regardless. The title is HTML-encoded for innerHTML, but only
        // script-encoded for the tree item, which holds plain text.
        before = {"    try",
                  "    {",
                  "        var doc = prt.opener.document;",
                  "        doc.getElementById(\"tree_title_" + number + "\").innerHTML = \"" +
                      ScriptStringEncode(HtmlEncode(title)) + "\";",
                  "        doc.getElementById(\"tree_list_" + number + "\").src = \"images/list" +
                      Number(r.Item("List")) + ".gif\";",
                  "        doc.getElementById(\"tree_category_" + number +
                      "\").src = \"images/qd_cate" + Number(r.Item("Category")) + ".gif\";",
                  "        var item = prt.opener.tree.getItem(" + number + ");",
                  "        if (item)",
                  "        {",
                  "            item.Title = \"" + ScriptStringEncode(title) + "\";",
                  "            item.Category = " + Number(r.Item("Category")) + ";",
                  "            item.List = " + Number(r.Item("List")) + ";",
                  "            item.Group = " + Number(r.Item("GroupId")) + ";",
                  "        }",
                  "        prt.opener.initStaple();",
                  "    }",
                  "    catch (e)",
                  "    {",
                  "    }",
                  "    prt.jsnx.Simulator.open(\"staple.asp?StapleId=" + number + "\");"};
    }
    // The button is enabled again whether the save succeeded or not, so the user can correct the
    // form and send it once more.
    WriteFrameAnswer(
        "编辑栏目", error_, message_, before,
        {"    prt.document.getElementById(\"frmMain\").SubmitButton.disabled = false;"});
}

// Files cannot be rolled back with the database, so the order carries the guarantee: write
// temporary files, update the rows, commit, rename, and delete old pictures last. Caches are
// refreshed at the very end, when both rows and files are final.
bool IStaple::StoreModified(runtime::ITable& row, std::string_view kind, bool push_group) {
    const std::string id = Number(row.Item("SeqId"));
    const int32_t follow = ToLng(row.Item("Follow"));

    // A new picture waits under a hidden name beside its place until the row is stored, so that a
    // save that fails leaves the old picture and the row as they were.
    struct Staged {
        std::string base;  // "icon5"
        std::string path;  // "images/icon5.png"
        std::string temp;  // its physical hidden name
    };
    // Holds only pictures whose temporary file was written in full, at most one each for Logo and
    // Icon.
    std::vector<Staged> staged;
    // A file that cannot be removed is logged and not thrown, because this also runs while another
    // error is being handled and must not replace it. Clearing the list makes a second call
    // harmless.
    const auto discard = [&staged] {
        for (const Staged& s : staged) {
            if (const std::error_code ec = platform::fs::RemoveFile(s.temp)) {
                platform::LogError("console: a staged picture stays behind: " + ec.message());
            }
        }
        staged.clear();
    };

    try {
        for (std::string_view field : {"Logo", "Icon"}) {
            const Picture picture = AcceptedPicture(field);
            // Without a new picture the column is not touched, so the UPDATE writes back the
            // extension already stored.
            if (!picture.item) continue;
            const std::string base = platform::LCase(field) + id;
            const std::string path = "images/" + base + "." + picture.ext;
            // The temporary name is derived from the final path and lies beside it, so putting the
            // picture in place later takes only a rename.
            const std::string temp = platform::fs::TempPathFor(Kernel().MapPath(path));
            if (!picture.item->Save(temp)) {
                throw platform::ComError(platform::err::kUnspecified, "图片保存失败：" + path,
                                         "ZVAdmin.IStaple");
            }
            staged.push_back({base, path, temp});
            // The row object takes the new extension now, because the UPDATE below reads Icon and
            // Logo from it.
            row.SetItem(field, Variant(picture.ext));
        }

        // Opened only after the uploads are written, so the transaction is not held open during
        // slow file work.
        Transaction transaction;
        const runtime::ITable& r = row;
        try {
            // Follow and Mark are absent on purpose of the tree: an edit leaves the row's place as
            // it is. Texts go through Quoted and numbers through Number, so a new column must use
            // the one that fits its type.
            shared::ExecuteSQL(
                "UPDATE ZAVIO_STAPLE SET Title=" + Quoted(r.Item("Title")) + ",Content=" +
                Quoted(r.Item("Content")) + ",Category=" + Number(r.Item("Category")) +
                ",Mapping=" + Number(r.Item("Mapping")) + ",List=" + Number(r.Item("List")) +
                ",Icon=" + Quoted(r.Item("Icon")) + ",Logo=" + Quoted(r.Item("Logo")) +
                ",Templet=" + Quoted(r.Item("Templet")) +
                ",ContentTemplet=" + Quoted(r.Item("ContentTemplet")) +
                ",Trade=" + Number(r.Item("Trade")) + ",Remark=" + Number(r.Item("Remark")) +
                ",RemarkType=" + Number(r.Item("RemarkType")) + ",StaplePage=" +
                Number(r.Item("StaplePage")) + ",ContentPage=" + Number(r.Item("ContentPage")) +
                ",StapleAlign=" + Number(r.Item("StapleAlign")) + ",StapleCount=" +
                Number(r.Item("StapleCount")) + ",StapleSort=" + Number(r.Item("StapleSort")) +
                ",ContentAlign=" + Number(r.Item("ContentAlign")) + ",ContentCount=" +
                Number(r.Item("ContentCount")) + ",ContentSort=" + Number(r.Item("ContentSort")) +
                ",Publish=" + Number(r.Item("Publish")) + ",Examine=" + Number(r.Item("Examine")) +
                ",UserStatus=" + Number(r.Item("UserStatus")) +
                ",UserCent=" + Number(r.Item("UserCent")) +
                ",GroupId=" + Number(r.Item("GroupId")) + ",IsMISC=" + Number(r.Item("IsMISC")) +
                ",MISC_Visit=" + Quoted(r.Item("MISC_Visit")) + ",MISC_Fee=" +
                Quoted(r.Item("MISC_Fee")) + ",MISC_Type=" + Number(r.Item("MISC_Type")) +
                ",MISC_Code=" + Quoted(r.Item("MISC_Code")) +
                ",MISC_Confirm=" + Number(r.Item("MISC_Confirm")) + " WHERE SeqId=" + id);
        } catch (const platform::db::DbError& e) {
            // The unique index on the title under its parent settles a sibling renamed meanwhile.
            if (!IsUniqueViolation(e)) throw;
            // This leaves without a commit. The waiting pictures are dropped here because a return
            // does not pass the outer catch, and false tells SaveModify to keep the error state
            // with this message.
            message_ = std::string(kind) + "名称已被占用";
            discard();
            return false;
        }
        // Contents carry their own copy of the section's title, which would go stale if it were
        // not written in the same transaction.
        shared::ExecuteSQL("UPDATE ZAVIO_CONTENT SET StapleTitle=" + Quoted(r.Item("Title")) +
                           " WHERE StapleId=" + id);
        if (push_group) {
            // Rows below the topic are found by its Mark, as theirs begin with it: under topic "7"
            // lies section "7_12". The topic's own group was already written by the first UPDATE.
            shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET GroupId=" + Number(r.Item("GroupId")) +
                               " WHERE " +
                               staple_sql::BelowCondition(DataType(), ToStr(r.Item("Mark"))));
        }
        transaction.Commit();
    } catch (...) {
        // Covers a failed picture save as well as a failed statement. At this point no new picture
        // has taken its place, so the old files are still intact.
        discard();
        throw;
    }

    // The stored row names the new pictures: they take their places, and the earlier ones of
    // other types go.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        if (!platform::fs::Rename(s.temp, Kernel().MapPath(s.path))) {
            staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
            discard();
            throw platform::ComError(platform::err::kUnspecified, "图片保存失败：" + s.path,
                                     "ZVAdmin.IStaple");
        }
        // The second argument is the name to keep: "images/icon5.png" gives "icon5.png", so an
        // older icon5.jpg goes while the new file stays. Doing this after the rename means the old
        // picture is not lost if the rename fails.
        DeleteImageSet(s.base, s.path.substr(s.path.rfind('/') + 1));
    }
    // Reloaded after each edit and not only for paid sections, because the edit may just have
    // switched IsMISC off, and the row must then leave the list.
    LoadMiscStaples();
    // Follow was not changed by the edit, so clearing around the one parent is enough.
    ClearAround(ToLng(row.Item("SeqId")), follow);
    return true;
}

// Replies in plain text whose first character is the result, 0 for refused and 1 for done,
// followed by the message to show.
void IStaple::RemoveStapleFile() {
    const platform::Collection& form = shared::Req().Form();
    const std::string name = form.Get("Name");
    // Only the two fixed kinds: nothing posted reaches a path but the row's id.
    if (form.Get("Kind") != "staple" || (name != "icon" && name != "logo"))
        return WriteTextReply("0无效的文件");
    if (!HasRight("ModifyStaple")) return WriteTextReply("0" + std::string(kNoRight));
    const std::shared_ptr<runtime::ITable> row =
        shared::GetStaple(Variant(shared::RequestLong(form.Get("Index"))), 0, 0);
    // An Index without a row yields id 0 and stops here, before any statement or file name is
    // built from it.
    const int32_t id = ToLng(row->Item("SeqId"));
    if (id == 0) return WriteTextReply("0" + std::string(kMissing));
    const int32_t follow = ToLng(row->Item("Follow"));
    // The posted name is lower case, as in the file names, while the column is spelled with a
    // capital, so both forms are kept.
    const bool icon = name == "icon";
    const std::string column = icon ? "Icon" : "Logo";
    // The label follows the wording of the edit form, where the icon of a topic is called a banner
    // and that of a section a large icon.
    const std::string label =
        icon ? (follow == 0 ? "主题横幅" : "栏目大图标") : Kind(follow == 0) + "LOGO";
    // The same naming as when storing, so icon and id 5 give "icon5".
    const std::string base = name + std::to_string(id);
    // The row lets go of the picture before the file goes, so no page ever names a missing file.
    shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET " + column +
                       "='' WHERE SeqId=" + std::to_string(id));
    DeleteImageSet(base);
    // The row object was loaded before the UPDATE and still holds the old extension. It is needed
    // here for a picture whose type has since left the allowed list.
    DeleteStoredPicture(base, ToStr(row->Item(column)));
    // Runs last, so that pages are built anew from a row that no longer names the picture.
    ClearAround(id, follow);
    WriteTextReply("1" + label + "已删除");
}

}  // namespace zv::admin
