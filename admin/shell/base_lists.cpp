// IBase's list settings: the MIME tables of the four media categories (form 3), and the editors of
// the IP access rule (form 4) and of the refused handsets (form 5).
#include <vector>

#include "shell/base.hpp"
#include "shell/base_text.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

namespace {

// Keeps empty entries, so positions can be relied on: "a||b" gives "a", "" and "b", and an empty
// text gives one empty entry rather than none. Callers that want no entry for an empty text must
// test for it. The separator must not be empty, or the search would stop advancing.
std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // Without a further separator the rest of the text is the last entry, and the function
        // returns just below.
        out.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + separator.size();
    }
}

// The options of a list setting, one entry of the "|"-list each; an empty entry has no option.
void WriteOptions(std::string_view list, std::string_view indent) {
    for (const std::string& entry : SplitAt(list, "|")) {
        // An unset list yields one empty entry from SplitAt; skipping it leaves the drop-down
        // empty instead of showing a blank line.
        if (entry.empty()) continue;
        // Encoded once and used as both value and text, so the browser posts back the entry as it
        // was stored.
        const std::string shown = HtmlEncode(entry);
        EchoLine(std::string(indent)
                     .append("<option value=\"")
                     .append(shown)
                     .append("\">")
                     .append(shown)
                     .append("</option>"));
    }
}

}  // namespace

// Writes one row per extension, each with a hidden name and a MIME type to edit. SaveMimeTable
// reads the two back as parallel lists.
void IBase::ShowMimeTable(std::string_view category, std::string_view extensions) {
    const std::string name(category);
    EchoLine(
        "<table width=\"400\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "style=\"border-collapse:collapse;margin-top:5px\" bordercolor=\"#000000\">");
    EchoLine("  <tr>");
    EchoLine("      <td width=\"100\" class=\"winT3\">扩展名</td>");
    EchoLine("      <td width=\"300\" class=\"winT3\">MIME类型</td>");
    EchoLine("  </tr>");
    // SplitAt would return one empty entry for an empty list, which would show as a row without an
    // extension.
    if (!extensions.empty()) {
        for (const std::string& ext : SplitAt(extensions, "|")) {
            const std::string shown = HtmlEncode(ext);
            EchoLine("      <tr class=\"winT1\">");
            // The extension is posted as a hidden field because the visible cell text is not sent.
            // All rows of a category use the same field name, such as image_name, and their order
            // is what links them to the types.
            std::string name_cell = "          <td>" + shown;
            name_cell.append(R"(<input type="hidden" name=")")
                .append(name)
                .append("_name\" value=\"");
            name_cell.append(shown).append("\" /></td>");
            EchoLine(name_cell);
            std::string mime_cell = R"(          <td><input type="text" name=")" + name;
            // The type comes from the table loaded in InitRequest and is encoded, as it stands in
            // an attribute.
            mime_cell.append("_mime\" value=\"").append(HtmlEncode(mime_.Type(ext)));
            mime_cell.append(R"(" size="40" class="txt" /></td>)");
            EchoLine(mime_cell);
            EchoLine("      </tr>");
        }
    }
    EchoLine("</table>");
}

// Takes the extensions from the posted rows and not from the Allow settings. For each one it moves
// the stored items to the category and sets the MIME type in memory; the caller writes the file.
void IBase::SaveMimeTable(int category, std::string_view name) {
    markup::IIO& io = Reader();
    const std::string prefix(name);
    // Fields of the same name arrive joined by ", ". From image_name "gif, jpg" and image_mime
    // "image/gif, image/jpeg", index 1 pairs jpg with image/jpeg.
    const std::vector<std::string> extensions = SplitAt(io.Form(prefix + "_name", 936), ", ");
    const std::vector<std::string> types = SplitAt(io.Form(prefix + "_mime", 936), ", ");
    // The index must run over every entry, the skipped ones too, since it also picks the type from
    // the other list.
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const std::string& ext = extensions[i];
        // Only letters and digits: such an extension is one name in the table and one word in
        // the statement (an empty list posts no row at all).
        if (!IsPlainExtension(ext)) continue;
        // Stored items carry their extension as their files were named, in any letter case.
        shared::ExecuteSQL("UPDATE ZAVIO_MATTER SET Category=" + std::to_string(category) +
                           " WHERE LOWER(Ext)='" + shared::QuoteSQL(platform::LCase(ext)) + "'");
        // The list of types may be shorter than that of the extensions; an extension without a
        // partner gets an empty type instead of a read past the end.
        mime_.SetType(ext, i < types.size() ? std::string_view(types[i]) : std::string_view());
    }
}

void IBase::ShowConfigIPRuleForm() {
    // Rule 1 allows and rule 2 forbids every address except those listed, and 0 applies no rule.
    // Another number leaves all three options unmarked.
    const int16_t rule = shared::ToInt(Kernel().Config("IPRule"));
    BeginForm(4, false);
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>IP访问规则</td>");
    EchoLine("        <td>");
    EchoLine("            <select name=\"IPRule\" class=\"sel\" onChange=\"SetIPRule(this)\">");
    EchoLine("                <option value=\"0\"" + std::string(SelectedAttr(rule == 0)) +
             ">不使用IP访问规则</option>");
    EchoLine("                <option value=\"1\"" + std::string(SelectedAttr(rule == 1)) +
             ">允许任何IP访问</option>");
    EchoLine("                <option value=\"2\"" + std::string(SelectedAttr(rule == 2)) +
             ">禁止任何IP访问</option>");
    EchoLine("            </select><br/>");
    // Both lists are written whatever the rule is, so the script can switch between them without a
    // new request. Hiding by style does not keep a field from being posted, so the hidden list can
    // be saved as well.
    ShowIPRuleList(0);
    ShowIPRuleList(1);
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EndForm("IPSubmit(this)");
}

// The list k belongs to rule k + 1: list 0 holds the exceptions of rule 1, list 1 those of rule 2.
// Under rule 0 both are hidden.
void IBase::ShowIPRuleList(int k) {
    const std::string n = std::to_string(k);
    const bool shown = shared::ToInt(Kernel().Config("IPRule")) == k + 1;
    EchoLine("<div id=\"IP_DIV" + n + "\" style=\"position:relative;" +
             (shown ? "" : "display:none") + "\">");
    EchoLine(std::string(k == 0 ? "<font color=\"#0000FF\">允许</font>"
                                : "<font color=\"#FF0000\">禁止</font>") +
             "任何IP访问，以下IP除外，支持模糊IP，可以模糊匹配到最后两位，例如：192.168.*.*<br/>");
    // The name, IPRule0 or IPRule1, is also the setting that SaveConfig writes. A browser posts
    // just the selected options of such a list, so the entries have to be selected when the form
    // is sent.
    EchoLine("    <select name=\"IPRule" + n +
             "\" class=\"sel\" style=\"width:300;height:100\" multiple=\"true\" "
             "onChange=\"ChkSelect(this, this.form.IP_delbtn" +
             n + ")\">");
    WriteOptions(base::Setting("IPRule" + n), "            ");
    EchoLine("    </select><br/>");
    // An entry field for AddIPRule alone; SaveConfig does not read it, so text left here without
    // being added is not stored.
    EchoLine("    IP地址：<input type=\"text\" name=\"IP" + n +
             R"(" class="txt" style="width:135" />)");
    EchoLine(
        "    <input type=\"button\" value=\"添  加\" class=\"btn\" "
        "onclick=\"AddIPRule(this.form.IPRule" +
        n + ", this.form.IP" + n + ")\" />");
    // Starts disabled, as nothing is selected yet. Its id must keep matching the IP_delbtn name in
    // the onChange of the list above, with the same number.
    EchoLine(
        "    <input type=\"button\" value=\"删  除\" class=\"btn\" "
        "onclick=\"DelIPRule(this.form.IPRule" +
        n + ", this)\" disabled=\"true\" id=\"IP_delbtn" + n + "\" />");
    EchoLine("</div>");
}

void IBase::ShowConfigUARuleForm() {
    // The number 5 leads the post to case 5 of SaveConfig, and the save button below runs UASubmit
    // instead of the common submit.
    BeginForm(5, false);
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>屏蔽模拟器列表</td>");
    EchoLine("        <td>");
    EchoLine(
        "            "
        "根据USER_AGENT（即UA）判断，只需要输入一个UA标识即可，例如M3Gate的UA为：M3Gate 0.6，"
        "那么只要输入M3Gate即可<br/>");
    ShowUARuleList();
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EndForm("UASubmit(this)");
}

void IBase::ShowUARuleList() {
    // A single list with one setting, UARule, so unlike the IP lists its names carry no number.
    // The onchange finds the delete button through its id, UA_delbtn.
    EchoLine(
        "          <select name=\"UARule\" class=\"sel\" style=\"width:300;height:100\" "
        "multiple=\"true\" "
        "onchange=\"ChkSelect(this, this.form.UA_delbtn)\">");
    WriteOptions(base::Setting("UARule"), "              ");
    EchoLine("          </select><br/>");
    // Feeds AddUARule and is not itself a setting; the list above is what gets saved.
    EchoLine(
        "          终端标识：<input type=\"text\" name=\"UA\" class=\"txt\" style=\"width:135\" "
        "/>");
    EchoLine(
        "          <input type=\"button\" value=\"添  加\" class=\"btn\" "
        "onclick=\"AddUARule(this.form.UARule, "
        "this.form.UA)\" />");
    EchoLine(
        "          <input type=\"button\" value=\"删  除\" class=\"btn\" "
        "onclick=\"DelUARule(this.form.UARule, this)\" "
        "disabled=\"true\" id=\"UA_delbtn\" />");
}

}  // namespace zv::admin
