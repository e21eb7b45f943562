// The small pieces the settings page's forms are written with: the current value of a setting,
// its text box, check box and text area, and one row of a form.
#pragma once

#include <string>
#include <string_view>

namespace zv::admin::base {

// The setting as text ("" when it has no value).
std::string Setting(std::string_view key);
// True when the setting is "1", as switches are stored.
bool On(std::string_view key);

// <input type="text"> for the setting of that name, its value HTML-encoded; sizing is the size
// or style attribute, extra any further attributes (each with its leading blank).
std::string Text(std::string_view name, std::string_view sizing, std::string_view extra = {});
// A check box of value "1", checked when the setting is "1".
std::string CheckBox(std::string_view name, std::string_view extra = {});
std::string TextArea(std::string_view name, int cols, int rows);

// One row of a form: the label cell and the cell of the controls.
void Row(std::string_view label, std::string_view controls);

// The text as a single-quoted script string.
std::string ScriptQuoted(std::string_view text);

}  // namespace zv::admin::base
