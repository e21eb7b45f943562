// The forms in which console handlers answer: the console page (a window of its own, with the
// console window's panels), the answer page that shows the outcome in the message box (posted by
// the whole page, or into the hidden frame of the page), the plain-text reply and the fragment
// reply to the console's scripts, the boxed message and the message window.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zv::admin {

// Console page: the head of a window page, title "<ProVName><suffix>", the inline script that sets
// jsnx.Caption followed by the page's own settings lines, then the page's script files; "</head>".
void WriteConsoleHead(std::string_view title_suffix, std::initializer_list<std::string> settings,
                      std::initializer_list<std::string_view> scripts);
// The console window around the panels: the body, the title bar with its close button, the band.
void BeginConsoleWindow();
// Panel n, hidden until the page script shows the one that jsnx.Option names.
void BeginPanel(int n);
void EndPanel();
// With console_frame, the hidden frame "console" that receives the answer pages follows the window.
void EndConsoleWindow(bool console_frame = false);

// The message box line: MsgBox.show with MSG_WARNING when the error flag is set, else MSG_HINT.
// `box` is the object before ".MsgBox" ("" at the top level, "prt." in a frame).
std::string MessageLine(std::string_view box, bool error, std::string_view message);

// Answer page of a page posted as a whole: the message, the product name as the box's title, and
// the navigation line run when the message is accepted.
void WriteTopAnswer(std::string_view title, bool error, std::string_view message,
                    std::string_view navigation);
// Answer page of a form posted into the hidden frame: "var prt = window.parent;", the handler's
// lines before the message, the message line, the handler's closing lines.
void WriteFrameAnswer(std::string_view title, bool error, std::string_view message,
                      std::initializer_list<std::string> before,
                      std::initializer_list<std::string> after);
void WriteFrameAnswer(std::string_view title, bool error, std::string_view message,
                      const std::vector<std::string>& before,
                      const std::vector<std::string>& after);
// "    var frm = prt.document.getElementById("<id>");" and the line that enables its button again.
std::string FrameFormLine(std::string_view form_id);
inline constexpr std::string_view kEnableSubmit = "    frm.SubmitButton.disabled = false;";

// Plain-text reply: UTF-8 "text/xml", the one text, no line end.
void WriteTextReply(std::string_view text);
// Fragment reply: the same headers; the caller writes the fragment's lines.
void BeginFragment();
// Boxed message: a fragment reply holding only the box with the text.
void WriteBoxReply(std::string_view text);

}  // namespace zv::admin
