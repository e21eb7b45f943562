// IFrame: the frameset naming the page itself, the title bar greeting the administrator, the
// navigation column with the frame's own menu lines after the document, the footer and the About
// window.
#include <gtest/gtest.h>

#include "console_site.hpp"

namespace zv::admin {
namespace {

// Checks the pages that ZVAdmin.IFrame writes by comparing the response body with expected markup,
// down to the CR LF line ends. The Handle query value picks the page: with none a GET gets the
// frameset, and Head, Left, Foot and about get the pages the console shows around its content.
// Requests mostly go through the fixture's Answer; the title bar test builds its page, kernel,
// administrator row and power by hand, because the name has to be changed before main() writes
// anything.
class FrameTest : public testing::ConsoleTest {};

// Stops before the title, because the About window has a title of its own while the other pages
// share one. Each line keeps its CR LF, since the comparisons are byte for byte.
const std::string kHead =
    "<html>\r\n<head>\r\n"
    "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\r\n"
    "<meta http-equiv=\"cache-control\" content=\"max-age=0\" />\r\n"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\" />\r\n";

// The requested path comes back in the frame addresses: /console/admin.asp gives
// /console/admin.asp?Handle=Head, Left and Foot. The right frame's admin_base.asp?option=0 is
// relative, so a browser resolves it against /console/.
TEST_F(FrameTest, FramesetLoadsThePageItselfForItsFrames) {
    EXPECT_EQ(Answer("ZVAdmin.IFrame", "GET", "/console/admin.asp"),
              kHead +
                  "<title>Zavio v1.3</title>\r\n</head>\r\n"
                  "<frameset rows=\"24,*,24\" frameborder=\"1\" framespacing=\"1\" border=\"1\" "
                  "bordercolor=\"#000000\" "
                  "marginwidth=\"0\" marginheight=\"0\">\r\n"
                  "    <frame src=\"/console/admin.asp?Handle=Head\" noresize=\"true\" "
                  "scrolling=\"no\" />\r\n"
                  "    <frameset name=\"mainfrm\" cols=\"150,*\" frameborder=\"1\" "
                  "framespacing=\"1\" border=\"1\" "
                  "bordercolor=\"#000000\" marginwidth=\"0\" marginheight=\"0\">\r\n"
                  "        <frame src=\"/console/admin.asp?Handle=Left\" noresize=\"true\" "
                  "scrolling=\"auto\" />\r\n"
                  "        <frame name=\"rightfrm\" src=\"admin_base.asp?option=0\" "
                  "noresize=\"true\" scrolling=\"auto\" />\r\n"
                  "    </frameset>\r\n"
                  "    <frame src=\"/console/admin.asp?Handle=Foot\" noresize=\"true\" "
                  "scrolling=\"no\" />\r\n"
                  "</frameset>\r\n</html>\r\n");
    // A POST without a Handle gets an empty body, so the frameset is not the answer to every
    // method.
    EXPECT_EQ(Answer("ZVAdmin.IFrame", "POST", "/admin.asp"), "");
}

TEST_F(FrameTest, TitleBarGreetsTheAdministratorByHisEncodedName) {
    auto page = StartPage("GET", "/admin.asp?Handle=Head");
    auto frame = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IFrame");
    frame->SetKernel(page->kernel);
    auto row = AdminRow(*page->kernel);
    // The name mixes a non-ASCII character with markup: 李<b>& must come out as 李&lt;b&gt;&amp;,
    // with 李 itself left as it is. It is set on the row before SetAdmin and main(), so the
    // greeting is written from it.
    row->SetItem("Name", platform::Variant("李<b>&"));
    frame->SetAdmin(row);
    // A power with nothing set is enough here: the greeting and the buttons are expected without
    // any right being granted.
    frame->SetPower(std::make_shared<IPower>());
    frame->main();
    const std::string body = page->Body();
    // Cuts the body at its first table row, so everything before it is compared exactly. If the
    // row were missing, find would return npos, substr would give the whole body and the
    // comparison would fail.
    EXPECT_EQ(body.substr(0, body.find("    <tr class")),
              kHead +
                  "<title>Zavio v1.3</title>\r\n<link rel=\"stylesheet\" href=\"images/qd.css\" "
                  "/>\r\n</head>\r\n"
                  "<body class=\"system\">\r\n<table width=\"100%\" border=\"0\" cellpadding=\"2\" "
                  "cellspacing=\"0\">\r\n");
    EXPECT_NE(body.find("        <td width=\"50%\" style=\"padding-left:5px;\">Zavio v1.3 - "
                        "李&lt;b&gt;&amp;，您好！"
                        "欢迎登录后台管理</td>\r\n"),
              std::string::npos)
        << body;
    // The close button acts on window.top, so a click closes the whole frameset and not just the
    // title bar's own frame.
    EXPECT_NE(body.find("onmouseup=\"this.src='images/qd_cls1.gif'\" "
                        "onclick=\"window.top.close()\" /></td>\r\n"),
              std::string::npos);
    // The expected text runs on to the end of the tag, which pins that the minimise picture only
    // changes its image and carries no onclick.
    EXPECT_NE(body.find("<img src=\"images/qd_min0.gif\" border=\"0\" align=\"absMiddle\" "
                        "onmouseover=\"this.src='images/qd_min1.gif'\" "
                        "onmouseout=\"this.src='images/qd_min0.gif'\" "
                        "onmousedown=\"this.src='images/qd_min2.gif'\" "
                        "onmouseup=\"this.src='images/qd_min1.gif'\" />"),
              std::string::npos);
    // Pins the end of the page: nothing may follow the closing html line here, unlike in the
    // navigation column.
    EXPECT_TRUE(body.ends_with("</td>\r\n    </tr>\r\n</table>\r\n</body>\r\n</html>\r\n")) << body;
}

TEST_F(FrameTest, NavigationColumnEndsWithTheFramesMenuLines) {
    const std::string body = Answer("ZVAdmin.IFrame", "GET", "/admin.asp?Handle=Left");
    EXPECT_NE(
        body.find(
            "<title>Zavio v1.3</title>\r\n<link rel=\"stylesheet\" href=\"images/qd.css\" />\r\n"
            "<script language=\"javascript\" src=\"jsnx/jsnx.js\"></script>\r\n"
            "<script language=\"javascript\">\r\n<!--\r\njsnx.Caption = "
            "\"Zavio\";\r\n-->\r\n</script>\r\n"
            "<script language=\"javascript\" src=\"images/zv_menu.js\"></script>\r\n</head>\r\n"
            "<body class=\"system2\">\r\n"),
        std::string::npos)
        << body;
    // Each part is looked for on its own, so their order is not checked; a missing one is named in
    // the failure message. The second table, nav1, must start hidden with display:none.
    for (const char* part :
         {"<table id=\"nav0\"", R"(<table id="nav1" style="width:100%;height:100%;display:none")",
          "Zavio 导航</td>", "images/qd_point3.gif", "images/qd_point1.gif", ">导航栏</td>",
          "<table id=\"menu\"", "        <td id=\"vector\"></td>\r\n"}) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
    // Compares everything from the closing body tag on, so the menu script must come after the
    // document and be the last thing written. Each line takes its number from seq++, which makes
    // their order part of the result. The statistics line passes null for the address and a script
    // call in its place.
    EXPECT_EQ(body.substr(body.find("</body>")),
              "</body>\r\n</html>\r\n<script language=\"javascript\">\r\n"
              "menu.add(new MenuItem(seq++, \"UA管理\", \"admin_ua.asp\", null, fid[0]));\r\n"
              "menu.add(new MenuItem(seq++, \"MISC下载统计\", null, "
              "\"getRecord('admin_record.asp?Handle=MISC')\", "
              "fid[4]));\r\n"
              "menu.add(new MenuItem(seq++, \"订单管理\", \"admin_trade.asp\", null, fid[5]));\r\n"
              "menu.add(new MenuItem(seq++, \"广告管理\", \"admin_ads.asp\", null, fid[5]));\r\n"
              "menu.add(new MenuItem(seq++, \"合作管理\", \"admin_coop.asp\", null, fid[5]));\r\n"
              "</script>\r\n");
}

TEST_F(FrameTest, FooterAndAboutWindow) {
    // The footer's only row has no cells, and the row and table must be written all the same.
    EXPECT_EQ(Answer("ZVAdmin.IFrame", "GET", "/admin.asp?Handle=Foot"),
              kHead +
                  "<title>Zavio v1.3</title>\r\n<link rel=\"stylesheet\" href=\"images/qd.css\" "
                  "/>\r\n</head>\r\n"
                  "<body class=\"system\">\r\n<table width=\"100%\" border=\"0\" cellpadding=\"2\" "
                  "cellspacing=\"0\">\r\n"
                  "    <tr class=\"winFoot\">\r\n    </tr>\r\n</table>\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(Answer("ZVAdmin.IFrame", "GET", "/admin.asp?Handle=about"),
              kHead +
                  "<title>关于 Zavio</title>\r\n<link rel=\"stylesheet\" href=\"images/qd.css\" "
                  "/>\r\n</head>\r\n"
                  "<body class=\"system1\">\r\n"
                  "<table border=\"0\" cellpadding=\"20\" cellspacing=\"0\" "
                  "style=\"width:100%;height:100%\">\r\n"
                  "    <tr>\r\n"
                  "        <td valign=\"top\" style=\"font-size:12px;font-family:Arial\">\r\n"
                  "            <p><img src=\"images/Zavio.gif\" border=\"0\" /></p>\r\n"
                  "            <center><input type=\"button\" value=\"确  定\" class=\"btn\" "
                  "onclick=\"window.close()\" "
                  "/></center>\r\n"
                  "        </td>\r\n    </tr>\r\n</table>\r\n</body>\r\n</html>\r\n");
}

}  // namespace
}  // namespace zv::admin
