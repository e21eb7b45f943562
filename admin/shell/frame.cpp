// IFrame: the frameset and the pages of its frames.
#include "shell/frame.hpp"

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

namespace {

// Writes the console's outer frameset and the small pages loaded into it, all from one script
// address told apart by the Handle query value. A request without a known Handle gets the
// frameset, whose frames then call the same address again with Head, Left and Foot. Each page
// opens its head through WritePageHead, adds its own links or scripts, and closes the head itself.
// The output is written in document order, so the order of the calls is the order of the markup.
constexpr std::string_view kStylesheet = R"(<link rel="stylesheet" href="images/qd.css" />)";

// An image whose source follows the mouse: over, down and up show the lit and pressed states.
std::string Rollover(std::string_view name, std::string_view extra = {}) {
    // The digit before .gif is the state: "qd_min" shows images/qd_min0.gif at rest, qd_min1.gif
    // under the mouse and qd_min2.gif while pressed. Releasing the button goes back to 1, not 0,
    // because the pointer is still over the image.
    const std::string base = "images/" + std::string(name);
    return "<img src=\"" + base + R"(0.gif" border="0" align="absMiddle" onmouseover="this.src=')" +
           base + "1.gif'\" onmouseout=\"this.src='" + base + "0.gif'\" onmousedown=\"this.src='" +
           base + "2.gif'\" onmouseup=\"this.src='" + base + "1.gif'\"" + std::string(extra) +
           " />";
}

}  // namespace

// The class name ends up in the source of the error for a missing injected object, as
// "ZVAdmin.IFrame". The page name can stay empty because the pages here pass their own titles.
IFrame::IFrame() : IConsole("IFrame", "") {}

void IFrame::DispatchGet() {
    static constexpr HandleRow<IFrame> kRows[] = {
        {"head", &IFrame::ShowHead, false},
        {"left", &IFrame::ShowLeft, false},
        {"foot", &IFrame::ShowFoot, false},
        {"about", &IFrame::ShowAbout, false},
    };
    // A frame address whose Handle has no row in the table would load the whole frameset again
    // inside that frame, so the names in ShowMainPage and the table must be changed together.
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

// Does the HTML encoding of the title, so callers pass plain text; an already encoded title would
// be encoded twice. The head element is left open for the caller to finish.
void IFrame::WritePageHead(std::string_view title) { WriteHeadStart(HtmlEncode(title)); }

void IFrame::ShowMainPage() {
    WritePageHead(Kernel().Env("ProVName"));
    EchoLine("</head>");
    // The frames point back at the running script by its own address, so the page keeps working if
    // the script is renamed. It is encoded because it is placed in src attributes.
    const std::string self = HtmlEncode(shared::Req().ServerVariables("SCRIPT_NAME"));
    // Children fill the rows in the order they are written: the title bar takes the first 24
    // pixels, the nested frameset the flexible middle, and the footer the last 24.
    EchoLine(
        "<frameset rows=\"24,*,24\" frameborder=\"1\" framespacing=\"1\" border=\"1\" "
        "bordercolor=\"#000000\" "
        "marginwidth=\"0\" marginheight=\"0\">");
    EchoLine("    <frame src=\"" + self + R"(?Handle=Head" noresize="true" scrolling="no" />)");
    EchoLine(
        "    <frameset name=\"mainfrm\" cols=\"150,*\" frameborder=\"1\" framespacing=\"1\" "
        "border=\"1\" "
        "bordercolor=\"#000000\" marginwidth=\"0\" marginheight=\"0\">");
    EchoLine("        <frame src=\"" + self +
             R"(?Handle=Left" noresize="true" scrolling="auto" />)");
    // The name lets links and scripts in the other frames load pages into this working area. It
    // takes the width left over by the 150-pixel navigation column.
    EchoLine(
        R"(        <frame name="rightfrm" src="admin_base.asp?option=0" noresize="true" scrolling="auto" />)");
    EchoLine("    </frameset>");
    EchoLine("    <frame src=\"" + self + R"(?Handle=Foot" noresize="true" scrolling="no" />)");
    EchoLine("</frameset>");
    EchoLine("</html>");
}

void IFrame::ShowHead() {
    const std::string vname = Kernel().Env("ProVName");
    WritePageHead(vname);
    EchoLine(kStylesheet);
    EchoLine("</head>");
    EchoLine("<body class=\"system\">");
    EchoLine(R"(<table width="100%" border="0" cellpadding="2" cellspacing="0">)");
    EchoLine("    <tr class=\"winHead\">");
    // Admin() cannot throw here for a missing row, since main checks the injected objects before
    // it dispatches.
    EchoLine(R"(        <td width="50%" style="padding-left:5px;">)" + HtmlEncode(vname) + " - " +
             HtmlEncode(shared::ToStr(Admin().Item("Name"))) + "，您好！欢迎登录后台管理</td>");
    // This page runs inside a frame, so closing must go through window.top to reach the console's
    // outer window.
    EchoLine(R"(        <td width="50%" align="right">)" + Rollover("qd_min") + Rollover("qd_max") +
             Rollover("qd_cls", " onclick=\"window.top.close()\"") + "</td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</body>");
    EchoLine("</html>");
}

void IFrame::ShowLeft() {
    runtime::IRuntime& kernel = Kernel();
    const std::string name = kernel.Env("ProName");
    WritePageHead(kernel.Env("ProVName"));
    EchoLine(kStylesheet);
    EchoLine(R"(<script language="javascript" src="jsnx/jsnx.js"></script>)");
    EchoLine("<script language=\"javascript\">");
    EchoLine("<!--");
    // The value sits in a double-quoted script string, so it takes script encoding where the
    // visible uses below take HTML encoding. The assignment has to follow jsnx.js, the only script
    // loaded before it, which must define jsnx.
    EchoLine("jsnx.Caption = \"" + platform::ScriptStringEncode(name) + "\";");
    EchoLine("-->");
    EchoLine("</script>");
    EchoLine(R"(<script language="javascript" src="images/zv_menu.js"></script>)");
    EchoLine("</head>");
    EchoLine("<body class=\"system2\">");
    // Shared hover attributes for three of the navigation cells: background 1 under the mouse, 0
    // otherwise. The leading blank separates them from the class attribute they are appended to.
    const std::string lit =
        " onmouseover=\"this.style.backgroundImage='url(images/qd_back1.gif)'\" "
        "onmouseout=\"this.style.backgroundImage='url(images/qd_back0.gif)'\"";
    EchoLine(R"(<table id="nav0" width="100%" border="0" cellpadding="0" cellspacing="0">)");
    EchoLine("    <tr>");
    EchoLine("        <td class=\"winNav0\"" + lit + " onclick=\"frameHidden()\">" +
             HtmlEncode(name) + " 导航</td>");
    EchoLine(R"(        <td width="24" class="winNav1")" + lit +
             " onclick=\"frameHidden()\"><img src=\"images/qd_point3.gif\" border=\"0\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    // Counterpart of nav0: it starts hidden and its cells call frameShow, while the visible nav0
    // calls frameHidden.
    EchoLine(
        "<table id=\"nav1\" style=\"width:100%;height:100%;display:none\" border=\"0\" "
        "cellpadding=\"0\" "
        "cellspacing=\"0\">");
    EchoLine("    <tr>");
    EchoLine("        <td class=\"winNav1\"" + lit +
             " onclick=\"frameShow()\"><img src=\"images/qd_point1.gif\" border=\"0\" /></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr>");
    EchoLine(
        "        <td class=\"winNav2\" "
        "onmouseover=\"this.style.backgroundImage='url(images/qd_back3.gif)'\" "
        "onmouseout=\"this.style.backgroundImage='url(images/qd_back2.gif)'\" "
        "onclick=\"frameShow()\">导航栏</td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine(R"(<table id="menu" width="100%" border="0" cellpadding="0" cellspacing="0">)");
    EchoLine("    <tr>");
    EchoLine("        <td id=\"vector\"></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</body>");
    EchoLine("</html>");
    // Comes after the markup so that the menu table is already parsed when it runs. It relies on
    // menu, MenuItem, seq and fid being defined by the scripts loaded in the head. Since seq++
    // numbers the entries as they run, moving or inserting a line renumbers those after it.
    EchoLine("<script language=\"javascript\">");
    EchoLine("menu.add(new MenuItem(seq++, \"UA管理\", \"admin_ua.asp\", null, fid[0]));");
    // This entry passes null where the others give a page address, and puts a script call in the
    // next argument instead. The call is itself a string, hence the single quotes inside the
    // double ones.
    EchoLine(
        "menu.add(new MenuItem(seq++, \"MISC下载统计\", null, "
        "\"getRecord('admin_record.asp?Handle=MISC')\", fid[4]));");
    EchoLine("menu.add(new MenuItem(seq++, \"订单管理\", \"admin_trade.asp\", null, fid[5]));");
    EchoLine("menu.add(new MenuItem(seq++, \"广告管理\", \"admin_ads.asp\", null, fid[5]));");
    EchoLine("menu.add(new MenuItem(seq++, \"合作管理\", \"admin_coop.asp\", null, fid[5]));");
    EchoLine("</script>");
}

void IFrame::ShowFoot() {
    WritePageHead(Kernel().Env("ProVName"));
    EchoLine(kStylesheet);
    EchoLine("</head>");
    EchoLine("<body class=\"system\">");
    EchoLine(R"(<table width="100%" border="0" cellpadding="2" cellspacing="0">)");
    EchoLine("    <tr class=\"winFoot\">");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</body>");
    EchoLine("</html>");
}

void IFrame::ShowAbout() {
    const std::string name = Kernel().Env("ProName");
    WritePageHead("关于 " + name);
    EchoLine(kStylesheet);
    EchoLine("</head>");
    EchoLine("<body class=\"system1\">");
    EchoLine(
        R"(<table border="0" cellpadding="20" cellspacing="0" style="width:100%;height:100%">)");
    EchoLine("    <tr>");
    EchoLine(R"(        <td valign="top" style="font-size:12px;font-family:Arial">)");
    // The picture's file name comes from ProName, so a changed name needs a matching .gif in the
    // images folder.
    EchoLine("            <p><img src=\"images/" + HtmlEncode(name) + R"(.gif" border="0" /></p>)");
    EchoLine(
        "            <center><input type=\"button\" value=\"确  定\" class=\"btn\" "
        "onclick=\"window.close()\" /></center>");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</body>");
    EchoLine("</html>");
}

}  // namespace zv::admin
