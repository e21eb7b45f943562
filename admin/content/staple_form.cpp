// The shared pieces of the section forms.
#include "content/staple_form.hpp"

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"

namespace zv::admin::staple_form {

using platform::HtmlEncode;
using shared::EchoLine;

// Builds the HTML of the section forms in two ways: some functions return a piece of markup as a
// string, others write finished lines straight to the response through EchoLine. A caller starts
// with BeginForm, which leaves the form and its table open, then writes rows through one FormRows
// object, and must close the table and the form itself. Text encodes its value; names, labels and
// extra attributes go out as given, so callers pass them as ready HTML.
std::string Setting(std::string_view key) { return shared::ToStr(Kernel().Config(key)); }

// The setting is a list split by |, so gif|jpg shows as gif、jpg. The separators are swapped first
// and the result is encoded as a whole.
std::string ImageHint() {
    return " 支持" + HtmlEncode(platform::Replace(Setting("AllowImage"), "|", "、")) +
           "等格式的图片";
}

void FormRows::Row(std::string_view label, const std::string& field) {
    Open(label);
    EchoLine("        <td" + std::string(first_ ? " width=\"80%\"" : "") + ">" + field + "</td>");
    EchoLine("    </tr>");
    // Cleared last, because Open and the field cell both test it: the first row gets 20% and 80%,
    // later rows get no width. A new table needs a new FormRows.
    first_ = false;
}

void FormRows::Open(std::string_view label) {
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td" + std::string(first_ ? " width=\"20%\"" : "") + ">" +
             std::string(label) + "</td>");
}

void BeginForm(std::string_view id, std::string_view action, std::string_view head) {
    // The browser's own submit is cancelled, so sending is left to the script behind the form's
    // button. The multipart encoding is needed for file inputs.
    EchoLine("<form id=\"" + std::string(id) + "\" action=\"" + std::string(action) +
             "\" method=\"post\" enctype=\"multipart/form-data\" target=\"console\" "
             "onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>" + std::string(head) +
             "</b>[标记为<font color=\"#FF0000\">*</font>的表单必填]</td>");
    EchoLine("    </tr>");
}

std::string Text(std::string_view name, std::string_view width, std::string_view value) {
    return R"(<input type="text" name=")" + std::string(name) + R"(" class="txt" style="width:)" +
           std::string(width) + "\" value=\"" + HtmlEncode(value) + "\" />";
}

// The extra text lands right after the class attribute, so it must begin with a space.
std::string Select(std::string_view name, std::span<const Choice> choices, std::string_view extra,
                   const std::optional<std::string>& selected) {
    std::string out =
        "<select name=\"" + std::string(name) + R"(" class="sel")" + std::string(extra) + ">";
    for (const Choice& c : choices) {
        out.append("<option value=\"").append(c.value).append("\"");
        // No selection and a selection that matches no option both leave the list unmarked, and
        // the browser then shows the first option.
        out.append(SelectedAttr(selected && *selected == c.value));
        out.append(">").append(c.label).append("</option>");
    }
    return out + "</select>";
}

std::string Select(std::string_view name, std::initializer_list<Choice> choices,
                   std::string_view extra, const std::optional<std::string>& selected) {
    return Select(name, std::span<const Choice>(choices.begin(), choices.size()), extra, selected);
}

// Browsers post a checkbox just when it is ticked, so the handler gets 1 or no field.
std::string Checkbox(std::string_view name, std::string_view extra) {
    return R"(<input type="checkbox" name=")" + std::string(name) + R"(" value="1")" +
           std::string(extra) + " />";
}

void WriteLayoutRows(FormRows& rows, const runtime::ITable* row) {
    // The stored number of the column, or the creation default.
    const auto number = [row](std::string_view column, std::string_view fallback) {
        return row ? std::to_string(shared::ToLng(row->Item(column))) : std::string(fallback);
    };
    // Without a row nothing is marked and the first option, value 0, shows. With one, the number
    // is turned into text to match the option values: a stored 99 gives "99" and marks 删除用户 in the
    // access list.
    const auto chosen = [row](std::string_view column) -> std::optional<std::string> {
        if (!row) return std::nullopt;
        return std::to_string(shared::ToLng(row->Item(column)));
    };
    rows.Row("栏目分页", Text("StaplePage", "40px", number("StaplePage", "0")) +
                             std::string(kRequired) + " 栏目分页的条数，0表示不分页");
    rows.Row("内容分页", Text("ContentPage", "40px", number("ContentPage", "20")) +
                             std::string(kRequired) + " 内容分页的条数，0表示不分页");
    rows.Row("下级栏目对齐方式", Select("StapleAlign", kAlign, {}, chosen("StapleAlign")));
    rows.Row("下级栏目并列个数", Text("StapleCount", "40px", number("StapleCount", "1")) +
                                     std::string(kRequired) +
                                     " 一行里并列显示的下级栏目个数，建议不要超过4个并列栏目");
    rows.Row(
        "下级栏目排序方式",
        Select("StapleSort",
               {{"0", "按输入顺序"}, {"1", "按输入反序"}, {"2", "按点击率"}, {"3", "自定义排序"}},
               {}, chosen("StapleSort")));
    rows.Row("下级内容对齐方式", Select("ContentAlign", kAlign, {}, chosen("ContentAlign")));
    rows.Row("下级内容并列个数", Text("ContentCount", "40px", number("ContentCount", "1")) +
                                     std::string(kRequired) +
                                     " 一行里并列显示的下级内容个数，非特殊情况不要使用该属性");
    rows.Row("下级内容排序方式",
             Select("ContentSort", {{"0", "按输入顺序"}, {"1", "按输入反序"}, {"2", "按点击率"}},
                    {}, chosen("ContentSort")));
    rows.Row("用户访问权限",
             Select("UserStatus",
                    {{"0", "所有用户"},
                     {"9", "屏蔽用户"},
                     {"99", "删除用户"},
                     {"999", "访问用户"},
                     {"9999", "注册用户"},
                     {"99999", "VIP用户"}},
                    {}, chosen("UserStatus")) +
                 "<br />权限顺序：所有用户-屏蔽用户-删除用户-访问用户-注册用户-VIP用户"
                 "<br "
                 "/>"
                 "访问规则：向后兼容。例如：选择该栏目的权限从“访问用户”开始，那么包括后面的“注册用"
                 "户”和“VIP用户”都可以访问");
    rows.Row("积分访问权限",
             Text("UserCent", "40px", number("UserCent", "0")) +
                 " 注册用户访问需要的最少积分，当[用户访问权限]设置为[注册用户]时，该属性有效");
}

std::string LinkPickers(bool shown) {
    std::string out =
        Select("LinkParent", {{"0", "插件连接"}, {"1", "栏目连接"}},
               std::string(shown ? "" : R"( style="display:none")") +
                   R"js( onchange="Kernel.setLink(this.form, 'LinkChild', this.value)")js");
    // The style attribute stays open here so that the hiding rule can still be added before the
    // closing quote. The list is written without options; the first select passes its name to
    // setLink.
    out += R"( <select name="LinkChild" class="sel" style="width:200px)";
    if (!shown) out += ";display:none";
    return out + R"js(" onchange="Kernel.putLink(this.value)"></select>)js";
}

}  // namespace zv::admin::staple_form
