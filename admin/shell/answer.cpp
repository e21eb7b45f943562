// The answer forms of the console handlers.
#include "shell/answer.hpp"

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::Echo;
using shared::EchoLine;

void WriteConsoleHead(std::string_view title_suffix, std::initializer_list<std::string> settings,
                      std::initializer_list<std::string_view> scripts) {
    runtime::IRuntime& kernel = Kernel();
    WriteHeadStart(HtmlEncode(kernel.Env("ProVName")) + HtmlEncode(title_suffix));
    EchoLine(R"(<link rel="stylesheet" href="images/qd.css" />)");
    EchoLine(R"(<script language="javascript" src="jsnx/jsnx.js"></script>)");
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    EchoLine("jsnx.Caption = \"" + platform::ScriptStringEncode(kernel.Env("ProName")) + "\";");
    for (const std::string& line : settings) EchoLine(line);
    EchoLine("-->");
    EchoLine("</script>");
    for (std::string_view script : scripts) {
        EchoLine(R"(<script language="javascript" src=")" + HtmlEncode(script) + "\"></script>");
    }
    EchoLine("</head>");
}

void BeginConsoleWindow() {
    EchoLine("<body style=\"padding:5;margin:0;overflow:auto;border:0\">");
    EchoLine(
        R"(<table width="100%" border="0" cellpadding="0" cellspacing="0" style="border:1px solid #000000">)");
    EchoLine("    <tr>");
    EchoLine(
        "        <td align=\"right\" bgcolor=\"#A2ADC4\" style=\"border-bottom:1px solid "
        "#000000;padding-right:1px;"
        "padding-top:1px\" height=\"24\"><img src=\"images/qd_cls0.gif\" border=\"0\" "
        "align=\"absMiddle\" "
        "onmouseover=\"this.src='images/qd_cls1.gif'\" "
        "onmouseout=\"this.src='images/qd_cls0.gif'\" "
        "onmousedown=\"this.src='images/qd_cls2.gif'\" onmouseup=\"this.src='images/qd_cls1.gif'\" "
        "/></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr>");
    EchoLine("        <td>");
    EchoLine(R"(            <table width="100%" border="0" cellpadding="0" cellspacing="0">)");
    EchoLine("                <tr>");
    EchoLine(
        "                    <td height=\"24\" "
        "style=\"background-image:url(images/qd_back4.gif)\">&nbsp;</td>");
    EchoLine("                </tr>");
    EchoLine("                <tr>");
    EchoLine("                    <td>");
    EchoLine(
        R"(                        <table width="98%" align="center" border="0" cellpadding="0" cellspacing="0">)");
}

void BeginPanel(int n) {
    EchoLine("                            <tr id=\"child_" + std::to_string(n) +
             R"(" style="display:none">)");
    EchoLine("                                <td>");
}

void EndPanel() {
    EchoLine("                                </td>");
    EchoLine("                            </tr>");
}

void EndConsoleWindow(bool console_frame) {
    EchoLine("                        </table>");
    EchoLine("                    </td>");
    EchoLine("                </tr>");
    EchoLine("            </table>");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    if (console_frame) {
        EchoLine(
            "<iframe id=\"console\" name=\"console\" frameborder=\"0\" scrolling=\"no\" "
            "width=\"100%\" "
            "height=\"30\"></iframe>");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

std::string MessageLine(std::string_view box, bool error, std::string_view message) {
    return "    " + std::string(box) + "MsgBox.show(" + (error ? "MSG_WARNING" : "MSG_HINT") +
           ", \"" + platform::ScriptStringEncode(message) + "\");";
}

namespace {

void BeginMyload(std::string_view title) {
    WriteAdminHead(title);
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    EchoLine("function myload()");
    EchoLine("{");
}

void EndMyload() {
    EchoLine("}");
    EchoLine("-->");
    EchoLine("</script>");
    WriteAdminLoad();
}

}  // namespace

void WriteTopAnswer(std::string_view title, bool error, std::string_view message,
                    std::string_view navigation) {
    BeginMyload(title);
    EchoLine(MessageLine("", error, message));
    EchoLine("    MsgBox.setTitle(\"" + platform::ScriptStringEncode(Kernel().Env("ProName")) +
             "\");");
    EchoLine("    MsgBox.doAccept(function()");
    EchoLine("    {");
    EchoLine(navigation);
    EchoLine("    }, true);");
    EndMyload();
}

void WriteFrameAnswer(std::string_view title, bool error, std::string_view message,
                      std::initializer_list<std::string> before,
                      std::initializer_list<std::string> after) {
    WriteFrameAnswer(title, error, message, std::vector<std::string>(before),
                     std::vector<std::string>(after));
}

void WriteFrameAnswer(std::string_view title, bool error, std::string_view message,
                      const std::vector<std::string>& before,
                      const std::vector<std::string>& after) {
    BeginMyload(title);
    EchoLine("    var prt = window.parent;");
    for (const std::string& line : before) EchoLine(line);
    EchoLine(MessageLine("prt.", error, message));
    for (const std::string& line : after) EchoLine(line);
    EndMyload();
}

std::string FrameFormLine(std::string_view form_id) {
    return "    var frm = prt.document.getElementById(\"" + platform::ScriptStringEncode(form_id) +
           "\");";
}

void WriteTextReply(std::string_view text) {
    BeginFragment();
    Echo(platform::Variant(text));
}

void BeginFragment() {
    platform::Response& response = shared::Resp();
    response.SetCharset("utf-8");
    response.SetContentType("text/xml");
}

void WriteBoxReply(std::string_view text) {
    BeginFragment();
    WriteBox(text);
}

}  // namespace zv::admin
