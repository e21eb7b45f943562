// The settings page's form pieces.
#include "shell/base_text.hpp"

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::base {

using platform::HtmlEncode;

// Builds the settings page's form controls as HTML strings, each filled from the kernel
// configuration entry whose key is also the control's name. Values are read through Setting, and
// the text controls HTML-encode them before placing them in the markup. Row differs from the
// builders: it writes straight to the response, so its calls must come in page order.
std::string Setting(std::string_view key) { return shared::ToStr(Kernel().Config(key)); }

bool On(std::string_view key) { return Setting(key) == "1"; }

std::string Text(std::string_view name, std::string_view sizing, std::string_view extra) {
    return R"(<input type="text" name=")" + std::string(name) + "\" value=\"" +
           HtmlEncode(Setting(name)) + "\" " + std::string(sizing) + " class=\"txt\"" +
           std::string(extra) + " />";
}

std::string CheckBox(std::string_view name, std::string_view extra) {
    return R"(<input type="checkbox" name=")" + std::string(name) + R"(" value="1")" +
           std::string(CheckedAttr(On(name))) + std::string(extra) + " />";
}

std::string TextArea(std::string_view name, int cols, int rows) {
    return "<textarea name=\"" + std::string(name) + "\" cols=\"" + std::to_string(cols) +
           "\" rows=\"" + std::to_string(rows) + R"(" class="area">)" + HtmlEncode(Setting(name)) +
           "</textarea>";
}

void Row(std::string_view label, std::string_view controls) {
    shared::EchoLine("    <tr class=\"winT1\">");
    shared::EchoLine("        <td>" + std::string(label) + "</td>");
    shared::EchoLine("        <td>" + std::string(controls) + "</td>");
    shared::EchoLine("    </tr>");
}

std::string ScriptQuoted(std::string_view text) {
    // Apostrophes are escaped after the general encoding, so the backslash added here does not
    // pass through the encoder. An apostrophe left bare would end the literal early.
    return "'" + platform::Replace(platform::ScriptStringEncode(text), "'", "\\'") + "'";
}

}  // namespace zv::admin::base
