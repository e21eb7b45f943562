// ZV_Admin: the procedures with which console pages write their HTML: attribute snippets, the
// colour test, the template select, removing a site image in every allowed type, the head and
// tail of an answer page, the message window and the text box. Text that goes into a script's
// string literal passes platform::ScriptStringEncode.
#pragma once

#include <string>
#include <string_view>

namespace zv::admin {

// The attribute with its leading blank when the flag is true, else "".
std::string_view CheckedAttr(bool flag) noexcept;
std::string_view DisabledAttr(bool flag) noexcept;
std::string_view SelectedAttr(bool flag) noexcept;

// True for "#" and exactly six hexadecimal digits.
bool IsColor(std::string_view text) noexcept;

// The template drop-down of the registry in "Zavio.Templet" (an error when there is none), the
// option whose name equals the selected one (letter case aside) marked, and its button.
void WriteTempletSelect(std::string_view name, std::string_view selected);
// Deletes images/<base>.<ext> for every extension of the "|"-list in the setting, names matched
// without regard to letter case (a file stored as logo.PNG goes with "png"); the file of the name
// keep stays. A failed deletion is an error.
void DeleteFileSet(std::string_view base, std::string_view key, std::string_view keep = {});
void DeleteImageSet(std::string_view base, std::string_view keep = {});

// The opening of a console page up to its title: never cached, in GB2312. The title is HTML.
void WriteHeadStart(std::string_view title);
// The head of an answer page, left open for the page's script.
void WriteAdminHead(std::string_view title);
// The tail of an answer page: load calls myload, the body is empty.
void WriteAdminLoad();
// A full-window table with the message in red and a button that closes the window. The message
// is written as given (the system's fixed texts, some with markup).
void WriteMessageWindow(std::string_view message);
// A small bordered box with the text HTML-encoded.
void WriteBox(std::string_view text);

}  // namespace zv::admin
