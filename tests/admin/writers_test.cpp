// The console's HTML writers: attribute snippets, the colour test, the template select, removing
// a site image in every allowed type, the box and the message window.
#include <gtest/gtest.h>

#include "console_site.hpp"
#include "shell/writers.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::admin {
namespace {

// Checks the text that the console's writers produce and the files that their delete helpers
// remove. The attribute and colour tests call plain functions and need no site. The others open a
// page with StartPage and put a Bound around the calls, because the writers take no page argument,
// and then read the page's body or look into the site's images directory.
class WritersTest : public testing::ConsoleTest {};

// The blank in front belongs to the result, so a caller can append it straight after the previous
// attribute, and a false flag leaves no stray blank.
TEST(Attributes, GiveTheAttributeWithItsBlankOnlyWhenTheFlagIsSet) {
    EXPECT_EQ(CheckedAttr(true), " checked=\"true\"");
    EXPECT_EQ(CheckedAttr(false), "");
    EXPECT_EQ(DisabledAttr(true), " disabled=\"true\"");
    EXPECT_EQ(DisabledAttr(false), "");
    EXPECT_EQ(SelectedAttr(true), " selected=\"true\"");
    EXPECT_EQ(SelectedAttr(false), "");
}

// Exactly seven characters are accepted, with hex letters in either case. "#FFF" is too short,
// "#FF00001" one digit too long, and a leading blank is not trimmed away.
TEST(IsColor, IsAHashAndSixHexDigits) {
    struct Case {
        const char* text;
        bool color;
    };
    const Case cases[] = {
        {"#ff00Aa", true},   {"#000000", true},  {"#FFF", false},     {"FF0000", false},
        {"#FF00001", false}, {"#GG0000", false}, {" #FF0000", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsColor(c.text), c.color) << c.text;
}

TEST_F(WritersTest, TempletSelectMarksTheSelectedTemplateWhateverItsCase) {
    auto registry = std::make_shared<platform::xml::Document>();
    // The comment between the two items must not turn into an option.
    ASSERT_TRUE(
        registry->LoadXml("<templet><item name=\"default\" file=\"a.tpl\"/><!-- x -->"
                          "<item name=\"R&amp;D\" file=\"b.tpl\"/></templet>"));
    // WriteTempletSelect takes its templates from this application entry.
    site_.Set("Zavio.Templet", platform::Variant(registry));
    struct Case {
        const char* selected;
        // Written in its encoded form, because it is compared with the encoded name in the
        // expected text below.
        const char* marked;  // the option written as selected, "" for none
    };
    // "r&d" has to select the item whose decoded name is R&D, although its option is written as
    // R&amp;D. The empty selection marks no option.
    for (const Case& c : {Case{"", ""}, Case{"DEFAULT", "default"}, Case{"r&d", "R&amp;D"}}) {
        auto page = StartPage("GET", "/admin_base.asp");
        {
            Bound bound(*page);
            WriteTempletSelect("Templet", c.selected);
        }
        const std::string want =
            std::string(
                "<select name=\"Templet\">\r\n<option value=\"\">系统默认模版</option>\r\n") +
            "<option value=\"default\"" +
            (std::string_view(c.marked) == "default" ? " selected=\"true\"" : "") +
            ">default</option>\r\n<option value=\"R&amp;D\"" +
            (std::string_view(c.marked) == "R&amp;D" ? " selected=\"true\"" : "") +
            ">R&amp;D</option>\r\n</select>\r\n"
            "<input type=\"button\" class=\"btn\" value=\"模版管理\" onclick=\"callTemplet()\" "
            "/>\r\n";
        EXPECT_EQ(page->Body(), want) << c.selected;
    }
}

// With no Zavio.Templet entry the call throws instead of writing a select that holds only the
// system default.
TEST_F(WritersTest, TempletSelectWithoutARegistryIsAnError) {
    auto page = StartPage("GET", "/admin_base.asp");
    Bound bound(*page);
    EXPECT_THROW(WriteTempletSelect("Templet", ""), platform::ComError);
}

TEST_F(WritersTest, DeleteFileSetRemovesEveryAllowedTypeThatIsThere) {
    site_.site.dir.Write("images/logo.png", "png");
    site_.site.dir.Write("images/logo.jpg", "jpg");
    auto page = StartPage("GET", "/admin_base.asp");
    Bound bound(*page);
    // An empty type list allows nothing, so the call below must leave logo.png in place.
    page->kernel->SetConfig("AllowRing", platform::Variant(""));
    DeleteFileSet("logo", "AllowRing");
    EXPECT_TRUE(platform::fs::Exists(site_.site.dir / "images/logo.png"));
    // No logo.gif exists, and that must not stop the png from being removed. The jpg stays because
    // its type is not listed.
    page->kernel->SetConfig("AllowImage", platform::Variant("gif|png"));
    DeleteImageSet("logo");
    EXPECT_FALSE(platform::fs::Exists(site_.site.dir / "images/logo.png"));
    EXPECT_TRUE(platform::fs::Exists(site_.site.dir / "images/logo.jpg"));
}

TEST_F(WritersTest, DeleteFileSetMatchesNamesInAnyLetterCaseAndSparesTheFileToKeep) {
    for (const char* name :
         {"logo.PNG", "logo.Gif", "logo.jpg", "logo.txt", "logo2.png", "LOGO.BMP"}) {
        site_.site.dir.Write(std::string("images/") + name, "x");
    }
    auto page = StartPage("GET", "/admin_base.asp");
    Bound bound(*page);
    page->kernel->SetConfig("AllowImage", platform::Variant("gif|png|jpg|bmp"));
    // The second argument names the file to spare; logo.jpg would otherwise go, as jpg is an
    // allowed type.
    DeleteImageSet("logo", "logo.jpg");
    const auto there = [&](const char* name) {
        return platform::fs::Exists(site_.site.dir / (std::string("images/") + name));
    };
    EXPECT_FALSE(there("logo.PNG"));
    EXPECT_FALSE(there("logo.Gif"));
    EXPECT_FALSE(there("LOGO.BMP"));
    EXPECT_TRUE(there("logo.jpg"));
    // Two different reasons to stay: txt is not in the list, and logo2 is another base name that
    // merely begins with logo.
    EXPECT_TRUE(there("logo.txt"));
    EXPECT_TRUE(there("logo2.png"));
}

TEST_F(WritersTest, BoxEncodesAndMessageWindowWritesTheSystemsText) {
    auto page = StartPage("GET", "/admin_user.asp");
    {
        Bound bound(*page);
        WriteBox("a<b");
        WriteMessageWindow("找不到您要编辑的管理员");
    }
    const std::string body = page->Body();
    // The box's own table starts with a width attribute, so the first table with border="0" marks
    // where the message window begins. Cutting there lets the box be compared as a whole.
    EXPECT_EQ(body.substr(0, body.find("<table border=\"0\"")),
              "<table width=\"250\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
              "bordercolor=\"#000000\" "
              "style=\"border-collapse:collapse\">\r\n    <tr class=\"winT4\">\r\n        "
              "<td>a&lt;b</td>\r\n"
              "    </tr>\r\n</table>\r\n");
    // The window is checked in pieces, the red message first and then the row with the close
    // button.
    EXPECT_NE(body.find("                    <td align=\"center\"><font "
                        "color=\"#FF0000\"><b>找不到您要编辑的管理员"
                        "</b></font></td>\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("                <tr class=\"winT2\">\r\n                    <td><input "
                        "type=\"button\" "
                        "class=\"btn\" value=\"关闭窗口\" onclick=\"window.close()\" /></td>\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zv::admin
