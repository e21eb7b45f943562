// The partner's setup window and its save, the membership test and the category labels, shared
// by ICoop and ICoopX.
#include <string>
#include <vector>

#include "members/coop_share.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/transaction.hpp"
#include "shell/writers.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::coop {

using platform::HtmlEncode;
using platform::ScriptStringEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// The items of a list joined by the separator; an empty text holds none.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    // Without this exit the loop would return one empty item for an empty text, and PostedIds
    // would turn it into an id.
    if (text.empty()) return items;
    std::size_t start = 0;
    // Empty items are kept: "3,,8" split at "," gives "3", "" and "8". The separator must not be
    // empty, since find would then match at start each time and the loop would not end.
    for (;;) {
        const std::size_t at = text.find(separator, start);
        items.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return items;
        start = at + separator.size();
    }
}

// Passing the value through a number means it can be written into the script unquoted.
std::string Flag(const runtime::ITable& partner, std::string_view column) {
    return std::to_string(ToLng(partner.Item(column)));
}

// Several values under one name arrive as a single joined text, which callers have to split
// themselves.
std::string Posted(std::string_view name) { return shared::Req().Form().Get(name); }

}  // namespace

int32_t CoopIdOf(const runtime::ITable& partner) { return ToLng(partner.Item("CoopId")); }

int32_t QueryNumber(std::string_view name) {
    return shared::RequestLong(shared::Req().QueryString().Get(name));
}

// Splits at the bare comma although the host joins with ", ", so "31, 28" becomes "31" and " 28",
// and the leading space is left to RequestLong. An empty field gives no ids. Order and duplicates
// are kept, which SaveElementSort depends on.
std::vector<int32_t> PostedIds(std::string_view name) {
    std::vector<int32_t> ids;
    for (const std::string& item : Split(Posted(name), ","))
        ids.push_back(shared::RequestLong(item));
    return ids;
}

// A section counts when its system flag is set or its id is in the saved list. Only the passed
// partner row is consulted, so the answer reflects the saved setup and not whether the section
// itself is still open to partners.
bool IsCoopStaple(const runtime::ITable& partner, int32_t staple) {
    const auto shared_flag = [&](std::string_view column) {
        return ToLng(partner.Item(column)) == 1;
    };
    // The three system sections are kept as flags because SaveSetupChoice leaves them out of the
    // list. Only the value 1 turns a flag on.
    if (staple == kForumStaple && shared_flag("IsBBS")) return true;
    if (staple == kBookStaple && shared_flag("IsBook")) return true;
    if (staple == kQueryStaple && shared_flag("IsQuery")) return true;
    const std::string id = std::to_string(staple);
    for (const std::string& item : Split(ToStr(partner.Item("Staple")), ",")) {
        // Whole items are compared, so section 1 is not found in "12,15" as a substring search
        // would find it. The match is exact text, so the list must be stored without spaces, as
        // SaveSetupChoice writes it.
        if (item == id) return true;
    }
    return false;
}

// The form around this cell must have list boxes named Source and Effect, since the click handlers
// look them up by those names. Both buttons start disabled, and the boxes hand them to chkStaple
// when the selection changes.
std::string MoveButtonsCell() {
    return "        <td align=\"center\"><input type=\"button\" name=\"btnMove1\" class=\"btn\" "
           "value=\"&gt;&gt;\"" +
           std::string(DisabledAttr(true)) +
           " onclick=\"moveStaple(this, this.form.Source, this.form.Effect)\" /><br /><br />"
           "<input type=\"button\" name=\"btnMove2\" class=\"btn\" value=\"&lt;&lt;\"" +
           std::string(DisabledAttr(true)) +
           " onclick=\"moveStaple(this, this.form.Effect, this.form.Source)\" /></td>";
}

// The order of the scripts matters: the library comes first because the inline block sets fields
// on jsnx, and the page script comes last so that those values are in place when it loads.
// WriteSetupBody has to follow, as the html element is left open.
void WriteSetupHead(const SetupLook& look, const runtime::ITable& partner) {
    runtime::IRuntime& kernel = Kernel();
    const platform::Request& request = shared::Req();
    WriteHeadStart(HtmlEncode(look.title));
    EchoLine(R"(<link rel="stylesheet" href=")" + HtmlEncode(look.stylesheet) + "\" />");
    EchoLine(R"(<script language="javascript" src=")" + HtmlEncode(look.library) + "\"></script>");
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    // Texts placed between script quotes go through ScriptStringEncode, so a quote in a stored
    // name cannot end the string early. The ids and flags are plain numbers and need no quotes.
    EchoLine("jsnx.Caption = \"" + ScriptStringEncode(kernel.Env("ProName")) + "\";");
    EchoLine("jsnx.CoopId = " + std::to_string(CoopIdOf(partner)) + ";");
    // Sent as the stored comma list, for example "12,15". The system sections are not in it and
    // reach the script through jsnx.Coop instead.
    EchoLine("jsnx.Staple = \"" + ScriptStringEncode(ToStr(partner.Item("Staple"))) + "\";");
    EchoLine("jsnx.BBSId = " + std::to_string(kForumStaple) + ";");
    EchoLine("jsnx.BookId = " + std::to_string(kBookStaple) + ";");
    EchoLine("jsnx.QueryId = " + std::to_string(kQueryStaple) + ";");
    EchoLine("jsnx.Host = \"" + ScriptStringEncode(request.ServerVariables("HTTP_HOST")) + "\";");
    EchoLine("jsnx.Home = \"" + ScriptStringEncode(ToStr(shared::GetAppCache("Zavio.Home"))) +
             "\";");
    EchoLine("jsnx.ScriptName = \"" + ScriptStringEncode(request.ServerVariables("SCRIPT_NAME")) +
             "\";");
    EchoLine("jsnx.Coop = {IsBBS: " + Flag(partner, "IsBBS") + ", IsBook: " +
             Flag(partner, "IsBook") + ", IsQuery: " + Flag(partner, "IsQuery") + "};");
    EchoLine("-->");
    EchoLine("</script>");
    EchoLine(R"(<script language="javascript" src=")" + HtmlEncode(look.page_script) +
             "\"></script>");
    EchoLine("</head>");
}

void WriteSetupBody(const SetupLook& look, const runtime::ITable& partner,
                    std::string_view refusal) {
    EchoLine("<body class=\"system2\">");
    // A refusal replaces the whole form with its message. The page is still closed properly, so
    // callers write nothing more in either case.
    if (!refusal.empty()) {
        WriteMessageWindow(refusal);
        EchoLine("</body>");
        EchoLine("</html>");
        return;
    }
    const std::string coop_id = std::to_string(CoopIdOf(partner));
    // The box name doubles as the column name, so SaveSetupChoice finds each flag under the name
    // it is stored by. A browser sends nothing for an unticked box, so a missing value has to be
    // read as off.
    const auto sys = [&](std::string_view name, int32_t staple, std::string_view label) {
        return R"(<input type="checkbox" name=")" + std::string(name) + R"(" value="1")" +
               std::string(CheckedAttr(ToLng(partner.Item(name)) == 1)) +
               " onclick=\"setSys(this, " + std::to_string(staple) + ")\" />" + std::string(label);
    };
    // Stops before the closing bracket of the select tag, so that the caller can add further
    // attributes, as the Effect box does with its double-click handler.
    const auto box = [](std::string_view name, std::string_view onchange) {
        return "<select name=\"" + std::string(name) +
               R"(" multiple="true" style="width:260px;height:150px" onchange=")" +
               std::string(onchange) + "\"";
    };
    // The post goes to the console frame at the foot of the page, which keeps this window and its
    // unsaved choices open while the answer arrives. The onsubmit handler blocks an ordinary
    // submit, so sending is left to MySubmit.
    EchoLine(R"(<form id="frmMain" name="frmMain" action=")" + HtmlEncode(look.action) +
             R"(" method="post" onsubmit="return false" target="console">)");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"3\"><b>设置合作</b></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"45%\" align=\"center\">可合作栏目</td>");
    EchoLine("        <td width=\"10%\"></td>");
    EchoLine("        <td width=\"45%\" align=\"center\">已合作栏目</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    // Both boxes are written without options; filling them is left to the script, which has the
    // saved list and flags from WriteSetupHead.
    EchoLine("        <td align=\"center\">" +
             box("Source", "chkStaple(this, this.form.btnMove1)") +
             "></select><br />按住Ctrl键可以多选</td>");
    EchoLine(MoveButtonsCell());
    // A double-click opens the element list of the selected section. The change handler also
    // receives the two set buttons of the copy panel, because source and target for copying are
    // picked from this box.
    EchoLine("        <td align=\"center\">" +
             box("Effect",
                 "chkStaple(this, this.form.btnMove2, this.form.btnSource, this.form.btnEffect)") +
             " ondblclick=\"jsnx.Element.list(" + coop_id +
             ", this.value)\"></select><br />按住Ctrl键可以多选，<font "
             "color=\"#0000FF\">双击设置页面元素</font></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td colspan=\"3\" id=\"Hint\">单击[已合作栏目]中的元素，获取合作代码</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td align=\"center\">系统合作栏目</td>");
    EchoLine("        <td></td>");
    EchoLine("        <td align=\"center\">拷贝页面元素</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>" + sys("IsBBS", kForumStaple, "选择论坛合作") + "<br />" +
             sys("IsBook", kBookStaple, "选择留言本合作") + "<br />" +
             sys("IsQuery", kQueryStaple, "选择搜索合作") + "</td>");
    EchoLine("        <td></td>");
    EchoLine("        <td>");
    EchoLine(R"(            <table border="0" cellpadding="2" cellspacing="0">)");
    EchoLine("                <tr>");
    EchoLine("                    <td>源 栏 目</td>");
    // The visible box is disabled, and browsers leave disabled fields out of a post, whereas the
    // hidden SourceX beside it is sent. SaveSetupChoice reads neither, so the copy panel does not
    // affect the saved setup.
    EchoLine(R"(                    <td><input type="text" name="SourceStaple" class="txt")" +
             std::string(DisabledAttr(true)) +
             " /><input type=\"hidden\" name=\"SourceX\" value=\"0\" /> <input type=\"button\" "
             "name=\"btnSource\" "
             "class=\"btn\" value=\"设置\"" +
             std::string(DisabledAttr(true)) + " onclick=\"setStaple(this, 0)\" /></td>");
    EchoLine("                </tr>");
    EchoLine("                <tr>");
    EchoLine("                    <td>目标栏目</td>");
    EchoLine(R"(                    <td><input type="text" name="EffectStaple" class="txt")" +
             std::string(DisabledAttr(true)) +
             " /><input type=\"hidden\" name=\"EffectX\" value=\"0\" /> <input type=\"button\" "
             "name=\"btnEffect\" "
             "class=\"btn\" value=\"设置\"" +
             std::string(DisabledAttr(true)) + " onclick=\"setStaple(this, 1)\" /></td>");
    EchoLine("                </tr>");
    EchoLine("                <tr>");
    EchoLine("                    <td></td>");
    EchoLine(
        "                    <td><input type=\"button\" name=\"btnCopy\" class=\"btn\" value=\"拷  "
        "贝\"" +
        std::string(DisabledAttr(true)) + " onclick=\"copyElements(this, " + coop_id +
        ")\" /></td>");
    EchoLine("                </tr>");
    EchoLine("            </table>");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"3\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"保存设置\" onclick=\"MySubmit(this)\" /> <input type=\"button\" class=\"btn\" "
        "value=\"关闭窗口\" "
        "onclick=\"window.close()\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
    // The name must stay equal to the form's target, or the answer to a save would open in another
    // window.
    EchoLine(
        "<iframe id=\"console\" name=\"console\" frameborder=\"0\" scrolling=\"no\" width=\"100%\" "
        "height=\"30\"></iframe>");
    EchoLine("</body>");
    EchoLine("</html>");
}

// Saves the posted choice and then brings the passed partner row up to date. The caller must
// already have loaded the partner, as its CoopId selects the row to write.
void SaveSetupChoice(runtime::ITable& partner) {
    const int32_t is_bbs = shared::RequestLong(Posted("IsBBS"));
    const int32_t is_book = shared::RequestLong(Posted("IsBook"));
    const int32_t is_query = shared::RequestLong(Posted("IsQuery"));
    // The sections are read and the row written in one transaction, so that a section closed
    // to partners meanwhile cannot slip into the list.
    Transaction transaction;
    std::string staples;
    // The host joins the values of a multiple-choice list with ", ".
    for (const std::string& item : Split(Posted("Effect"), ", ")) {
        // These sections are stored as flags only. If they were also in the list, IsCoopStaple
        // would still accept one through the list after its flag had been cleared.
        if (item == std::to_string(kForumStaple) || item == std::to_string(kBookStaple) ||
            item == std::to_string(kQueryStaple)) {
            continue;
        }
        const auto section = shared::GetStaple(Variant(shared::RequestLong(item)), 0, 0);
        const int32_t id = ToLng(section->Item("SeqId"));
        // Unknown sections and those not open to partners are dropped without a message. With 5, 9
        // and 12 posted and 9 closed, the stored list is "5,12".
        if (id == 0 || ToLng(section->Item("Coop")) != 1) continue;
        // The id comes from the section that was found, not from the posted text, so only digits
        // enter the list. It is joined by a bare comma because IsCoopStaple compares the items
        // exactly.
        staples += (staples.empty() ? "" : ",") + std::to_string(id);
    }
    // With nothing selected the list is stored as empty text, which Split reads back as no
    // sections.
    shared::ExecuteSQL("UPDATE ZAVIO_COOP SET Staple='" + shared::QuoteSQL(staples) +
                       "',IsBBS=" + std::to_string(is_bbs) + ",IsBook=" + std::to_string(is_book) +
                       ",IsQuery=" + std::to_string(is_query) +
                       " WHERE CoopId=" + std::to_string(CoopIdOf(partner)));
    // The partner object is changed only after the commit, so if the update or the commit throws,
    // it still holds the old values.
    transaction.Commit();
    partner.SetItem("Staple", Variant(staples));
    partner.SetItem("IsBBS", Variant(is_bbs));
    partner.SetItem("IsBook", Variant(is_book));
    partner.SetItem("IsQuery", Variant(is_query));
}

// The form name must match the one written by WriteSetupBody. The kEnableSubmit line is passed on
// success and on error alike, so the window can be saved again after either.
void WriteSetupAnswer(bool error, std::string_view message) {
    WriteFrameAnswer("设置合作", error, message, {FrameFormLine("frmMain")},
                     {std::string(kEnableSubmit)});
}

}  // namespace zv::admin::coop
