// The console's HTML writers.
#include "shell/writers.hpp"

#include <memory>
#include <set>
#include <system_error>

#include "shell/env.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

// Writes the shared pieces of the console's pages, line by line in call order, and deletes stored
// file sets below images. WriteAdminHead leaves the head element open so that a page can add its
// own script; WriteAdminLoad then closes it and writes an empty body. The attribute helpers begin
// with a space, so their result can follow a closing quote directly.
std::string_view CheckedAttr(bool flag) noexcept { return flag ? " checked=\"true\"" : ""; }
std::string_view DisabledAttr(bool flag) noexcept { return flag ? " disabled=\"true\"" : ""; }
std::string_view SelectedAttr(bool flag) noexcept { return flag ? " selected=\"true\"" : ""; }

bool IsColor(std::string_view text) noexcept {
    // The size counts the sign and six digits: "#FF00aa" passes, "#FFF" and "FF00AA" do not.
    if (text.size() != 7 || text[0] != '#') return false;
    for (char c : text.substr(1)) {
        if (platform::HexDigitValue(c) < 0) return false;
    }
    return true;
}

void WriteTempletSelect(std::string_view name, std::string_view selected) {
    const platform::Variant entry = shared::GetAppCache("Zavio.Templet");
    const auto registry = entry.ObjectAs<platform::xml::Document>();
    // Checked before the first line is echoed, so a missing registry leaves no half-written select
    // on the page.
    if (!registry)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Zavio.Templet");
    EchoLine("<select name=\"" + HtmlEncode(name) + "\">");
    EchoLine("<option value=\"\">系统默认模版</option>");
    // Names are compared in lower case. When none matches, no option is marked and the browser
    // shows the first one, the default.
    const std::string wanted = platform::LCase(selected);
    if (const auto root = registry->DocumentElement()) {
        for (const auto& node : root->ChildNodes()) {
            const auto element = std::dynamic_pointer_cast<platform::xml::Element>(node);
            // Text and comment nodes between the elements fail the cast and are skipped.
            if (!element) continue;
            const std::string templet = element->Attribute("name").value_or("");
            const std::string shown = HtmlEncode(templet);
            std::string option = "<option value=\"" + shown;
            option.append("\"").append(SelectedAttr(platform::LCase(templet) == wanted));
            option.append(">").append(shown).append("</option>");
            EchoLine(option);
        }
    }
    EchoLine("</select>");
    EchoLine(
        "<input type=\"button\" class=\"btn\" value=\"模版管理\" onclick=\"callTemplet()\" />");
}

void DeleteFileSet(std::string_view base_path, std::string_view key, std::string_view keep) {
    const std::string list = shared::ToStr(Kernel().Config(key));
    if (list.empty()) return;
    // A base below a subfolder of images/ (a media item's day folder) is looked for in that folder.
    const std::size_t slash = base_path.rfind('/');
    const std::string under =
        slash == std::string_view::npos ? "" : "/" + std::string(base_path.substr(0, slash));
    const std::string_view base =
        slash == std::string_view::npos ? base_path : base_path.substr(slash + 1);
    std::set<std::string> doomed;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = list.find('|', start);
        const std::string ext =
            list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // "jpg||png" yields jpg, an empty piece and png; the empty one is skipped, as it would
        // name a file "ab.". The last piece has no bar after it and is stored before the loop
        // ends.
        if (!ext.empty()) doomed.insert(platform::LCase(std::string(base) + "." + ext));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    const std::string folder = Kernel().MapPath("images" + under);
    // The folder is listed instead of building the paths, so a file stored as AB.JPG is found for
    // the base "ab" even where the file system tells case apart.
    for (const std::string& name : shared::ListFolder(folder).files) {
        // keep is compared with its exact case, unlike the doomed names, so it must be spelled as
        // the file is stored.
        if (name == keep || platform::fs::IsTempName(name) ||
            !doomed.contains(platform::LCase(name)))
            continue;
        const std::error_code ec =
            platform::fs::RemoveFile(std::string(folder).append("/").append(name));
        // A file that vanished after the listing counts as deleted. Any other error stops the
        // loop, and the files removed before it stay removed.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            throw platform::fs::FileError(
                ec, std::string("images").append(under).append("/").append(name));
        }
    }
}

void DeleteImageSet(std::string_view base, std::string_view keep) {
    DeleteFileSet(base, "AllowImage", keep);
}

// The title is written as given, so the caller encodes it, as WriteAdminHead does. The html and
// head elements stay open for the caller to close.
void WriteHeadStart(std::string_view title) {
    EchoLine("<html>");
    EchoLine("<head>");
    EchoLine(R"(<meta http-equiv="cache-control" content="no-cache" />)");
    EchoLine(R"(<meta http-equiv="cache-control" content="max-age=0" />)");
    EchoLine(R"(<meta http-equiv="content-type" content="text/html; charset=gb2312" />)");
    EchoLine("<title>" + std::string(title) + "</title>");
}

void WriteAdminHead(std::string_view title) {
    runtime::IRuntime& kernel = Kernel();
    WriteHeadStart(HtmlEncode(kernel.Env("ProVName")) + " - " + HtmlEncode(title));
    EchoLine(R"(<link rel="stylesheet" href=")" + HtmlEncode(kernel.PathName("images/qd.css")) +
             "\" />");
    EchoLine(R"(<script language="javascript" src=")" +
             HtmlEncode(kernel.PathName("jsnx/jsnx.js")) + "\"></script>");
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    EchoLine("_import(\"kobix.Zavio.MessageBox\");");
    // The name lands inside a script string, so it needs script escaping here, not the HTML
    // encoding used for the attributes above.
    EchoLine("jsnx.Caption = \"" + platform::ScriptStringEncode(kernel.Env("ProName")) + "\";");
    EchoLine("-->");
    EchoLine("</script>");
}

void WriteAdminLoad() {
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    // myload is read when this line runs, so the page must have defined it in an earlier script.
    EchoLine("window.onload = myload;");
    EchoLine("-->");
    EchoLine("</script>");
    EchoLine("</head>");
    EchoLine("<body class=\"system2\">");
    EchoLine("</body>");
    EchoLine("</html>");
}

// The message goes into the cell as it stands, markup included, so the caller must encode any
// plain text in it. WriteBox encodes its text itself.
void WriteMessageWindow(std::string_view message) {
    EchoLine(
        R"(<table border="0" cellpadding="0" cellspacing="0" style="width:100%;height:100%">)");
    EchoLine("    <tr>");
    EchoLine(R"(        <td align="center" valign="center">)");
    EchoLine(R"(            <table width="100%" border="0" cellpadding="2" cellspacing="0">)");
    EchoLine("                <tr>");
    EchoLine(R"(                    <td align="center"><font color="#FF0000"><b>)" +
             std::string(message) + "</b></font></td>");
    EchoLine("                </tr>");
    EchoLine("                <tr class=\"winT2\">");
    EchoLine(
        "                    <td><input type=\"button\" class=\"btn\" value=\"关闭窗口\" "
        "onclick=\"window.close()\" /></td>");
    EchoLine("                </tr>");
    EchoLine("            </table>");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
}

void WriteBox(std::string_view text) {
    EchoLine(
        "<table width=\"250\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>" + shared::Srv().HTMLEncode(text) + "</td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
}

}  // namespace zv::admin
