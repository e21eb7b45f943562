// ICoop: partner sites: the list, the edit form, section opening, setup, copying and the partner
// page elements.
#include "members/coop.hpp"

#include <string>

#include "members/coop_share.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

constexpr std::string_view kNotFound = "找不到您要编辑的合作";

constexpr ListButton kButtons[] = {{"删除", "removeAll(this.form)"}, {"搜索", "query(this.form)"}};

// The partner list's look; ListFragment keeps a reference, so it lives for the program.
const ListLook& Look() {
    // The lambda fills the look once, on the first call. Nothing in it depends on the request, so
    // later requests can share it.
    static const ListLook look = [] {
        ListLook l;
        l.client = "jsnx.Coop";
        l.row_class = "winT1";
        l.toolbar_span = 7;
        l.buttons = kButtons;
        l.pager_span = 8;
        l.empty_text = "尚无任何合作";
        l.empty_class = "winT1";
        l.empty_span = 8;
        l.view_right = "ViewCoop";
        l.refusal = "您没有查看合作方的权限";
        l.trim_keyword = true;
        return l;
    }();
    return look;
}

constexpr ListOption kControls[] = {{"1", "编辑"}, {"2", "删除"}, {"3", "设置"}};

// The sort columns by the numbers the page script sends with doSort.
constexpr std::string_view kSortColumns[] = {"CoopId", "StapleHit", "ContentHit"};

// Reads the field directly from the host's request, so SaveModify can use it without a request
// reader. A field of nothing but spaces comes back empty.
std::string Posted(std::string_view name) { return platform::Trim(shared::Req().Form().Get(name)); }

// One name serves as both the form field and the column, so the inputs must keep the column names
// that SaveModify posts back. The style is inserted as it stands right after the class attribute:
// it must be empty or begin with a space. The value is HTML-encoded.
std::string TextInput(std::string_view name, const runtime::ITable& row, std::string_view style) {
    return R"(<input type="text" name=")" + std::string(name) + R"(" class="txt")" +
           std::string(style) + " value=\"" + HtmlEncode(ToStr(row.Item(name))) + "\" />";
}

// Writes one table row of three cells: the Source box, the move buttons and the Effect box. Both
// boxes are written without options. The script for Source is fixed, while the caller chooses the
// one for Effect; sizes and scripts are inserted unencoded, so pass constants only.
void WriteStapleBoxes(std::string_view width, std::string_view height,
                      std::string_view effect_change) {
    const auto box = [&](std::string_view name, std::string_view onchange) {
        return "<select name=\"" + std::string(name) + R"(" multiple="true" style="width:)" +
               std::string(width) + ";height:" + std::string(height) + "\" onchange=\"" +
               std::string(onchange) + "\"></select>";
    };
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td align=\"center\">" +
             box("Source", "chkStaple(this, this.form.btnMove1)") +
             "<br />按住Ctrl键可以多选</td>");
    EchoLine(coop::MoveButtonsCell());
    EchoLine("        <td align=\"center\">" + box("Effect", effect_change) +
             "<br />按住Ctrl键可以多选</td>");
    EchoLine("    </tr>");
}

}  // namespace

ICoop::ICoop() : IConsole("ICoop", "合作管理") {}

void ICoop::DispatchGet() {
    // Only the list needs a request reader; the other pages take their numbers from the query. The
    // element pages all pass through ElementPreamble before anything is shown. "setup" appears
    // here and in the POST table, so the same Handle shows the setup page or saves it depending on
    // the method.
    static constexpr HandleRow<ICoop> kRows[] = {
        {"list", &ICoop::ShowList, true},
        {"modify", &ICoop::ShowModifyForm, false},
        {"setup", &ICoop::ShowSetupPage, false},
        {"element.list", &ICoop::ShowElementList, false},
        {"element.modify", &ICoop::ShowModifyElementForm, false},
        {"element.sort", &ICoop::ShowElementSortForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ICoop::DispatchPost() {
    // The two element handlers marked true pass Reader() on to the shared element code, so the
    // flag must stay set for them. The others read the posted fields without it.
    static constexpr HandleRow<ICoop> kRows[] = {
        {"modify", &ICoop::SaveModify, false},
        {"config", &ICoop::SaveConfig, false},
        {"remove", &ICoop::RemoveSelected, false},
        {"setup", &ICoop::SaveSetup, false},
        {"copy", &ICoop::SaveCopy, false},
        {"element.add", &ICoop::SaveAddElement, true},
        {"element.modify", &ICoop::SaveModifyElement, true},
        {"element.remove", &ICoop::RemoveSelectedElements, false},
        {"element.sort", &ICoop::SaveElementSort, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The result of Exec is not reported, so each caller has to test CoopIdOf on the returned row; 0
// means that no partner was found. The query value is turned into a number before it enters the
// condition.
std::shared_ptr<runtime::ITable> ICoop::LoadPartner() const {
    auto partner = Kernel().Table("ZAVIO_COOP");
    partner->Exec("*", "CoopId=" + std::to_string(coop::QueryNumber("CoopId")));
    return partner;
}

void ICoop::ShowMainPage() {
    // The script path is placed inside a JavaScript string literal in the page head, hence the
    // script encoding rather than HTML encoding.
    const std::string script_name = shared::Req().ServerVariables("SCRIPT_NAME");
    WriteListFramePage(" - 合作管理",
                       {"jsnx.ScriptName = \"" + platform::ScriptStringEncode(script_name) + "\";"},
                       "images/zv_coop.js", [this] {
                           // Panel 0 holds the partner list and panel 1 the section setup. The
                           // rows of the list are not produced here; ShowList builds them for the
                           // "list" Handle.
                           BeginPanel(0);
                           WriteListPanel(Look(), "所有合作", "刷新合作列表");
                           EndPanel();
                           BeginPanel(1);
                           ShowConfigPanel();
                           EndPanel();
                       });
}

void ICoop::ShowConfigPanel() {
    EchoLine(R"(<form id="frmMain_1" onsubmit="return false">)");
    EchoLine(
        "<table width=\"600\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"3\"><b>合作设置</b></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    // The three column widths, 275, 50 and 275, add up to the table's 600 and match the box width
    // passed to WriteStapleBoxes below.
    EchoLine("        <td width=\"275\" align=\"center\">可合作栏目</td>");
    EchoLine("        <td width=\"50\"></td>");
    EchoLine("        <td width=\"275\" align=\"center\">已合作栏目</td>");
    EchoLine("    </tr>");
    WriteStapleBoxes("275px", "200px", "chkStaple(this, this.form.btnMove2)");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"3\" align=\"center\"><input type=\"button\" class=\"btn\" "
        "value=\"保存配置\" "
        "onclick=\"jsnx.Coop.config(this)\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void ICoop::ShowList() {
    markup::IIO& reader = Reader();
    ListFragment fragment(Look(), reader);
    const std::string sort = platform::Trim(reader.QueryString("Sort", 936));
    // The requested name is only compared with the known columns, and the view kept is the one
    // from the constant table, so no request text reaches the ORDER BY. "ContentHit" selects that
    // column; an unknown name, or one in different case, leaves the default CoopId.
    std::string_view column = kSortColumns[0];
    for (std::string_view c : kSortColumns) {
        if (sort == c) column = c;
    }
    // Only the value 1 sorts downwards; any other number sorts upwards.
    const bool descending = shared::RequestLong(reader.QueryString("SortType", 936)) == 1;

    ListQuery query;
    query.table = "ZAVIO_COOP";
    query.key = "CoopId";
    // "Domain" unbracketed: both engines take it so (PostgreSQL refuses the bracketed form).
    query.where = "1=1" + KeywordCondition(fragment.Keyword(), {"UserId", "Domain"});
    // Sort=StapleHit with SortType=1 gives "StapleHit DESC". The flag on the next line must state
    // the same direction.
    query.sort = std::string(column) + (descending ? " DESC" : " ASC");
    query.descending = descending;
    // Key-range paging holds only for an order by the key.
    query.data_type = DataType() == 1 && column != kSortColumns[0] ? int16_t{0} : DataType();

    const auto heading = [&] {
        // The sort number is an index into kSortColumns, and the page script sends back the column
        // for it, so the numbers here and the order of that table belong together. A negative
        // number marks a heading that cannot be sorted.
        const auto cell = [&](std::string_view label, std::string_view width, int sort_number) {
            std::string td = "        <td width=\"" + std::string(width) + "\"";
            // Headings without sorting leave here, before the negative number could be used as an
            // array index below.
            if (sort_number < 0) return EchoLine(td + "><b>" + std::string(label) + "</b></td>");
            // The raw literal ends with the opening bracket of doSort, because the bracket and
            // quote after it close the literal itself. The number and the closing bracket are
            // added next, so column 1 yields doSort(1).
            td += R"( style="cursor:pointer" onclick="jsnx.Coop.doSort()" +
                  std::to_string(sort_number) + ")\"><b>" + std::string(label) + "</b>";
            // The arrow appears only beside the column in use; its image name ends in 1 for
            // descending and 0 for ascending order.
            if (kSortColumns[sort_number] == column) {
                td += " <img src=\"images/qd_select" + std::string(descending ? "1" : "0") +
                      R"(.gif" border="0" align="absMiddle" />)";
            }
            EchoLine(td + "</td>");
        };
        EchoLine("    <tr class=\"winT0\">");
        cell("选择", "8%", -1);
        cell("用户名", "16%", 0);
        cell("合作域名", "32%", -1);
        cell("栏目点击", "10%", 1);
        cell("内容点击", "10%", 2);
        cell("注册时间", "16%", -1);
        cell("管理", "8%", -1);
        EchoLine("    </tr>");
    };
    const auto row = [](const runtime::ITable& partner) {
        const int32_t id = ToLng(partner.Item("CoopId"));
        const auto number = [&](std::string_view c) {
            return std::to_string(ToLng(partner.Item(c)));
        };
        EchoLine("    <tr class=\"winT1\">");
        EchoLine("        " + ListCheckCell("CoopId", id));
        // The login name is the partner's own choice: it is shown, never interpreted.
        EchoLine("        <td>" + HtmlEncode(ToStr(partner.Item("UserId"))) + "</td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(partner.Item("Domain"))) + "</td>");
        EchoLine("        <td align=\"right\">" + number("StapleHit") + "</td>");
        EchoLine("        <td align=\"right\">" + number("ContentHit") + "</td>");
        EchoLine("        <td align=\"right\">" +
                 shared::FormatDate(shared::StampToDate(ToLng(partner.Item("Intime"))),
                                    "YY-MM-DD HH24:MI") +
                 "</td>");
        EchoLine("        " + ListControlCell(Look().client, id, kControls));
        EchoLine("    </tr>");
    };
    fragment.Write(query, heading, row);
}

void ICoop::ShowModifyForm() {
    // The right is checked before the partner is loaded, so an administrator without it gets the
    // same refusal whether or not the partner exists.
    if (!HasRight("ModifyCoop")) return WriteBoxReply(coop::kNoModifyRight);
    const auto partner = LoadPartner();
    if (coop::CoopIdOf(*partner) == 0) return WriteBoxReply(kNotFound);
    BeginFragment();
    EchoLine(R"(<form id="frmTemplet" onsubmit="return false">)");
    EchoLine(
        "<table width=\"400\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine(
        "        <td colspan=\"2\"><b>编辑合作</b> [标记为<font "
        "color=\"#FF0000\">*</font>的表单必填]</td>");
    EchoLine("    </tr>");
    // The label and the field are written as they stand, because the field is finished markup.
    // Stored values must already be encoded, which TextInput does.
    const auto row = [](std::string_view label, const std::string& field) {
        EchoLine("    <tr class=\"winT1\">");
        EchoLine("        <td width=\"80\">" + std::string(label) + "</td>");
        EchoLine("        <td>" + field + "</td>");
        EchoLine("    </tr>");
    };
    const std::string_view wide = " style=\"width:200px\"";
    row("合作域名", TextInput("Domain", *partner, wide) + " <font color=\"#FF0000\">*</font>");
    row("电子邮件", TextInput("Email", *partner, wide));
    row("电话/手机", TextInput("Phone", *partner, wide));
    row("附加参数",
        TextInput("Query", *partner, "") +
            "<br />从合作方站点进入本站附带的并且返回合作方站点时需要附带的QueryString参数名");
    coop::WriteAcceptRow();
}

void ICoop::SaveModify() {
    if (!HasRight("ModifyCoop")) return WriteTextReply(coop::kNoModifyRight);
    const auto partner = LoadPartner();
    if (coop::CoopIdOf(*partner) == 0) return WriteTextReply(kNotFound);
    // Domain is the one required field, as the star in the form shows. It is trimmed before the
    // test, so a value of spaces is refused too; the other three may be stored empty.
    const std::string domain = Posted("Domain");
    if (domain.empty()) return WriteTextReply("合作域名必须输入");
    // Each text is escaped for its place between single quotes. The id comes from the loaded row,
    // so the UPDATE names the partner that was just found.
    shared::ExecuteSQL("UPDATE ZAVIO_COOP SET Domain='" + shared::QuoteSQL(domain) + "',Email='" +
                       shared::QuoteSQL(Posted("Email")) + "',Phone='" +
                       shared::QuoteSQL(Posted("Phone")) + "',Query='" +
                       shared::QuoteSQL(Posted("Query")) +
                       "' WHERE CoopId=" + std::to_string(coop::CoopIdOf(*partner)));
    WriteTextReply("OK");
}

void ICoop::RemoveSelected() {
    if (!HasRight("DeleteCoop")) return WriteTextReply("您没有删除合作方的权限");
    for (const int32_t id : coop::PostedIds("CoopId")) {
        // The rows that refer to the partner go first and his own row last. If a statement in
        // between raises an error, the partner is still in the list and can be removed again.
        const std::string where = " WHERE CoopId=" + std::to_string(id);
        shared::ExecuteSQL("DELETE FROM ZAVIO_COOP_ELEMENT" + where);
        shared::ExecuteSQL("DELETE FROM ZAVIO_COOP_LOGIN" + where);
        shared::ExecuteSQL("DELETE FROM ZAVIO_COOP" + where);
    }
    WriteTextReply("OK");
}

void ICoop::SaveConfig() {
    if (!HasRight("ModifyCoop")) return WriteTextReply(coop::kNoModifyRight);
    // Every section is closed and the chosen ones opened again: a failure half-way must not leave
    // every section closed.
    Transaction transaction;
    // After the reset only the posted sections are opened: posting 3 and 7 leaves exactly those
    // two open, and posting none leaves every section closed.
    shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET Coop=0");
    for (const int32_t id : coop::PostedIds("SeqId")) {
        shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET Coop=1 WHERE SeqId=" + std::to_string(id));
    }
    // The commit comes before the answer, so "OK" is sent only once the whole change has been
    // committed.
    transaction.Commit();
    WriteTextReply("OK");
}

void ICoop::ShowSetupPage() {
    const auto partner = LoadPartner();
    const std::string id = std::to_string(coop::CoopIdOf(*partner));
    coop::SetupLook look;
    look.title = Kernel().Env("ProVName") + " - 合作管理";
    look.stylesheet = "images/qd.css";
    look.library = "jsnx/jsnx.js";
    look.page_script = "images/zv_coop1.js";
    // The form posts back to this class with the partner's id in the query, where LoadPartner
    // looks for it on the POST as well. "Setup" matches the table entry because the Handle is
    // lower-cased before the comparison.
    look.action = shared::Req().ServerVariables("SCRIPT_NAME") + "?Handle=Setup&CoopId=" + id;
    coop::WriteSetupHead(look, *partner);
    // The page head has already been written, so a refusal cannot replace the page; it is handed
    // to the body writer instead. An empty view means that the setup may be shown. The missing
    // right takes precedence over a missing partner.
    std::string_view refusal;
    if (!HasRight("ModifyCoop")) {
        refusal = coop::kNoModifyRight;
    } else if (coop::CoopIdOf(*partner) == 0) {
        refusal = coop::kConfigNotFound;
    }
    coop::WriteSetupBody(look, *partner, refusal);
}

void ICoop::SaveSetup() {
    // The error flag starts out true, so the two refusals only set the message, and the flag is
    // cleared after SaveSetupChoice has returned. All three branches meet at the single answer
    // below.
    if (!HasRight("ModifyCoop")) {
        message_ = coop::kNoModifyRight;
    } else if (const auto partner = LoadPartner(); coop::CoopIdOf(*partner) == 0) {
        message_ = coop::kSetupNotFound;
    } else {
        coop::SaveSetupChoice(*partner);
        error_ = false;
        message_ = coop::kSetupSaved;
    }
    coop::WriteSetupAnswer(error_, message_);
}

// The common gate of the element handlers. It checks the right, then the partner, then the
// section, and returns the two ids only when all three hold. An empty result means that the
// refusal has already been written, so the caller must write nothing more.
std::optional<coop::ElementPlace> ICoop::ElementPreamble(bool boxed) {
    // Writes the refusal as a box or as plain text, as the caller asked, and returns nullopt so
    // that each check can refuse and leave in one statement.
    const auto refuse = [&](std::string_view text) {
        if (boxed) {
            WriteBoxReply(text);
        } else {
            WriteTextReply(text);
        }
        return std::nullopt;
    };
    if (!HasRight("ModifyCoop")) return refuse(coop::kNoModifyRight);
    const auto partner = LoadPartner();
    if (coop::CoopIdOf(*partner) == 0) return refuse(kNotFound);
    // The section number comes from the query and may name any section. It is accepted only if it
    // belongs to this partner's saved setup; otherwise the user is told to save the setup first.
    const int32_t staple = coop::QueryNumber("StapleId");
    if (!coop::IsCoopStaple(*partner, staple)) return refuse(coop::kSaveSetupFirst);
    return coop::ElementPlace{coop::CoopIdOf(*partner), staple};
}

void ICoop::ShowElementList() {
    if (const auto place = ElementPreamble(true)) coop::ShowElementList(*place);
}

void ICoop::ShowModifyElementForm() {
    if (const auto place = ElementPreamble(true)) coop::ShowModifyElementForm(*place);
}

void ICoop::ShowElementSortForm() {
    if (const auto place = ElementPreamble(true)) coop::ShowElementSortForm(*place);
}

void ICoop::SaveAddElement() {
    // Reader() is valid here because the handler's row in DispatchPost opens a reader for the run.
    if (const auto place = ElementPreamble(false)) coop::SaveAddElement(*place, Reader());
}

void ICoop::SaveModifyElement() {
    if (const auto place = ElementPreamble(true)) coop::SaveModifyElement(*place, Reader());
}

void ICoop::RemoveSelectedElements() {
    if (const auto place = ElementPreamble(false)) coop::RemoveSelectedElements(*place);
}

void ICoop::SaveElementSort() {
    if (const auto place = ElementPreamble(false)) coop::SaveElementSort(*place);
}

void ICoop::SaveCopy() {
    if (!HasRight("ModifyCoop")) return WriteTextReply(coop::kNoModifyRight);
    const auto partner = LoadPartner();
    // Only the right and the partner are checked here, since copying names no section through
    // ElementPreamble. The success path sends no reply of its own and leaves the answer to the
    // shared function.
    if (coop::CoopIdOf(*partner) == 0) return WriteTextReply(coop::kSetupNotFound);
    coop::SaveCopy(*partner);
}

}  // namespace zv::admin
