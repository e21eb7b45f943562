// The answer forms, byte for byte: the answer page of a page posted whole and of a form posted
// into the hidden frame, the console page with its window and panels, and the replies to the
// console's scripts.
#include <gtest/gtest.h>

#include "console_site.hpp"
#include "shell/answer.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {
namespace {

// Checks what the answer writers send by holding whole bodies against literal text. The first test
// runs a console class through RunConsole; the others call the writers directly inside a Bound
// scope, which puts the page's host objects and kernel in the library's state and drops them again
// before the body is read. AnswerHead and kAnswerTail frame each expected answer page, so a test
// spells out just the script lines between them. Page::Body decodes code page 936 unless the
// reply's charset is utf-8, which lets the expected text stand here as UTF-8.
class AnswerTest : public testing::ConsoleTest {};

// What every answer page starts with, titled.
std::string AnswerHead(const std::string& title) {
    // The text stops just after the opening brace of myload(), so whatever follows it must be
    // script statements, and kAnswerTail must come last to close the function. The stylesheet and
    // script addresses begin with a slash here, unlike those of the console page further down.
    return "<html>\r\n<head>\r\n"
           "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\r\n"
           "<meta http-equiv=\"cache-control\" content=\"max-age=0\" />\r\n"
           "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\" />\r\n"
           "<title>Zavio v1.3 - " +
           title +
           "</title>\r\n"
           "<link rel=\"stylesheet\" href=\"/images/qd.css\" />\r\n"
           "<script language=\"javascript\" src=\"/jsnx/jsnx.js\"></script>\r\n"
           "<script language=\"javascript\">\r\n<!--\r\n"
           "_import(\"kobix.Zavio.MessageBox\");\r\n"
           "jsnx.Caption = \"Zavio\";\r\n"
           "-->\r\n</script>\r\n"
           "<script language=\"javascript\">\r\n<!--\r\nfunction myload()\r\n{\r\n";
}

// Starts with the brace that ends myload(), then hooks the function to window.onload in a script
// block of its own. The body element is empty, so all the user sees comes from the statements
// placed in myload().
const std::string kAnswerTail =
    "}\r\n-->\r\n</script>\r\n"
    "<script language=\"javascript\">\r\n<!--\r\nwindow.onload = myload;\r\n-->\r\n</script>\r\n"
    "</head>\r\n<body class=\"system2\">\r\n</body>\r\n</html>\r\n";

TEST_F(AnswerTest, TopLevelAnswerOfTheSettingsPage) {
    // An option that names no form: nothing saved, the untouched message as a warning, and the
    // way back to the settings page on that option.
    auto page = StartPage("POST", "/admin_base.asp?Option=7", "SiteName=x");
    // RunConsole hands in a newly made IPower with no right set by the test.
    RunConsole(*page, "ZVAdmin.IBase");
    const std::string want = AnswerHead("保存配置") +
                             "    MsgBox.show(MSG_WARNING, \"无错误\");\r\n"
                             "    MsgBox.setTitle(\"Zavio\");\r\n"
                             "    MsgBox.doAccept(function()\r\n"
                             "    {\r\n"
                             "        location.replace(\"admin_base.asp?Option=7\");\r\n"
                             "    }, true);\r\n" +
                             kAnswerTail;
    EXPECT_EQ(page->Body(), want);
    // Body() has already decoded the reply, so the raw bytes are compared as well, against the
    // expected text encoded in code page 936.
    EXPECT_EQ(page->context->Response()->Body(), platform::ToCodePage(want, 936));
    // The charset is named just in the page's meta tag. The empty value here is also what makes
    // Page::Body decode from 936.
    EXPECT_EQ(page->context->Response()->Charset(), "");
}

TEST_F(AnswerTest, FrameAnswerShowsTheOutcomeInTheParentsBox) {
    struct Case {
        bool error;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {false, "管理员添加成功", "    prt.MsgBox.show(MSG_HINT, \"管理员添加成功\");\r\n"},
        {true, "您没有添加管理员的权限",
         "    prt.MsgBox.show(MSG_WARNING, \"您没有添加管理员的权限\");\r\n"},
        // Whatever text stands in the literal stays inside it.
        {true, "名称\"a\"\r\n</script>",
         "    prt.MsgBox.show(MSG_WARNING, \"名称\\\"a\\\"\\r\\n\\u003C/script>\");\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh page for each case, since the whole body is compared and a second answer on the
        // same page would be appended to the first.
        auto page = StartPage("POST", "/admin_manager.asp?Handle=Add&Option=2");
        {
            Bound bound(*page);
            // The first list goes before the message box call and the second after it, each entry
            // without its line end, which the writer adds. FrameFormLine declares frm through prt,
            // so it has to follow the writer's own prt line, and kEnableSubmit in turn needs frm.
            WriteFrameAnswer("添加管理员", c.error, c.message, {FrameFormLine("frmMain_2")},
                             {"    prt.MsgBox.doAccept(function()", "    {",
                              "        prt.location.replace(\"admin_manager.asp?Option=0\");",
                              "    }, true);", std::string(kEnableSubmit)});
        }
        const std::string want = AnswerHead("添加管理员") +
                                 "    var prt = window.parent;\r\n"
                                 "    var frm = prt.document.getElementById(\"frmMain_2\");\r\n" +
                                 c.line +
                                 "    prt.MsgBox.doAccept(function()\r\n"
                                 "    {\r\n"
                                 "        prt.location.replace(\"admin_manager.asp?Option=0\");\r\n"
                                 "    }, true);\r\n"
                                 "    frm.SubmitButton.disabled = false;\r\n" +
                                 kAnswerTail;
        EXPECT_EQ(page->Body(), want) << c.message;
    }
}

TEST_F(AnswerTest, ConsolePageWithItsWindowAndPanels) {
    auto page = StartPage("GET", "/admin_staple.asp");
    {
        Bound bound(*page);
        // The title part brings its own " - " because it is appended straight to the product name.
        // The script statement lands after the jsnx.Caption line, and the script files are linked
        // in the order given.
        WriteConsoleHead(" - 栏目管理", {"jsnx.Option = 1;"},
                         {"images/zv_staple.js", "images/zv_contentx.js"});
        BeginConsoleWindow();
        // The panel number becomes the row id, so 0 and 1 give child_0 and child_1. Both rows
        // start hidden with display:none. Panels have to be opened and closed between the window's
        // begin and end calls, which write the table around them.
        for (int n = 0; n < 2; ++n) {
            BeginPanel(n);
            shared::EchoLine(platform::Variant("panel " + std::to_string(n)));
            EndPanel();
        }
        EndConsoleWindow();
    }
    const std::string want =
        "<html>\r\n<head>\r\n"
        "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\r\n"
        "<meta http-equiv=\"cache-control\" content=\"max-age=0\" />\r\n"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\" />\r\n"
        "<title>Zavio v1.3 - 栏目管理</title>\r\n"
        "<link rel=\"stylesheet\" href=\"images/qd.css\" />\r\n"
        "<script language=\"javascript\" src=\"jsnx/jsnx.js\"></script>\r\n"
        "<script language=\"javascript\">\r\n<!--\r\njsnx.Caption = \"Zavio\";\r\njsnx.Option = "
        "1;\r\n-->\r\n</script>\r\n"
        "<script language=\"javascript\" src=\"images/zv_staple.js\"></script>\r\n"
        "<script language=\"javascript\" src=\"images/zv_contentx.js\"></script>\r\n"
        "</head>\r\n"
        "<body style=\"padding:5;margin:0;overflow:auto;border:0\">\r\n"
        "<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"border:1px "
        "solid #000000\">\r\n"
        "    <tr>\r\n"
        "        <td align=\"right\" bgcolor=\"#A2ADC4\" style=\"border-bottom:1px solid "
        "#000000;padding-right:1px;"
        "padding-top:1px\" height=\"24\"><img src=\"images/qd_cls0.gif\" border=\"0\" "
        "align=\"absMiddle\" "
        "onmouseover=\"this.src='images/qd_cls1.gif'\" "
        "onmouseout=\"this.src='images/qd_cls0.gif'\" "
        "onmousedown=\"this.src='images/qd_cls2.gif'\" onmouseup=\"this.src='images/qd_cls1.gif'\" "
        "/></td>\r\n"
        "    </tr>\r\n"
        "    <tr>\r\n"
        "        <td>\r\n"
        "            <table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
        "                <tr>\r\n"
        "                    <td height=\"24\" "
        "style=\"background-image:url(images/qd_back4.gif)\">&nbsp;</td>\r\n"
        "                </tr>\r\n"
        "                <tr>\r\n"
        "                    <td>\r\n"
        "                        <table width=\"98%\" align=\"center\" border=\"0\" "
        "cellpadding=\"0\" cellspacing=\"0\">\r\n"
        "                            <tr id=\"child_0\" style=\"display:none\">\r\n"
        "                                <td>\r\npanel 0\r\n                                "
        "</td>\r\n"
        "                            </tr>\r\n"
        "                            <tr id=\"child_1\" style=\"display:none\">\r\n"
        "                                <td>\r\npanel 1\r\n                                "
        "</td>\r\n"
        "                            </tr>\r\n"
        "                        </table>\r\n"
        "                    </td>\r\n"
        "                </tr>\r\n"
        "            </table>\r\n"
        "        </td>\r\n"
        "    </tr>\r\n"
        "</table>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(page->Body(), want);
}

TEST_F(AnswerTest, RepliesToTheScriptsAreUtf8Xml) {
    auto text = StartPage("POST", "/admin_manager.asp?Handle=Change");
    {
        Bound bound(*text);
        WriteTextReply("您没有编辑管理员的权限");
    }
    // The reference points into the page's context, so it stays valid after Bound is gone, as long
    // as text lives.
    const platform::Response& r = *text->context->Response();
    EXPECT_EQ(r.Charset(), "utf-8");
    EXPECT_EQ(r.ContentType(), "text/xml");
    EXPECT_EQ(r.Body(), "您没有编辑管理员的权限");  // UTF-8, no line end
    // The charset is kept apart from the content type until Finish() joins the two into one
    // header.
    EXPECT_EQ(r.Finish().Header("Content-Type"), "text/xml; charset=utf-8");

    auto box = StartPage("GET", "/admin_ads.asp?Handle=List");
    {
        Bound bound(*box);
        WriteBoxReply("您没有查看广告的权限");
    }
    EXPECT_EQ(box->context->Response()->ContentType(), "text/xml");
    // Just the row with the message is looked for, indentation and line end included; the markup
    // around it is left open. The body is printed when the row is missing.
    EXPECT_NE(box->Body().find("        <td>您没有查看广告的权限</td>\r\n"), std::string::npos)
        << box->Body();
}

}  // namespace
}  // namespace zv::admin
