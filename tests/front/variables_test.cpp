// Page variables (site values and visitor values), the time placeholder, the markup snippets and
// the escaping of visitor values when the page ends.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::kFixedNow;
using testing::RequestBuilder;

class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        site_.Setting("SiteIntro", "简介");
        site_.Setting("SiteEmail", "a@b.example");
        site_.Setting("SitePhone", "010-1234");
        site_.Setting("SiteCopy", "(c) 2024");
    }
    // The tests here do not send their pages, so the page is dropped unsent. Two of them never
    // open one, so this also runs on page_ as it was constructed.
    void TearDown() override { page_.EndUnsent(); }
    // The returned core belongs to page_: another Open replaces it, and a reference from the
    // earlier call must not be used after that.
    ICore& Open(const std::string& script = "/index.asp") {
        page_ =
            site_.Open(RequestBuilder(script).Header("Host", "wap.example:8080").Build(), script);
        return *page_.core;
    }

    FrontSite site_;
    testing::FrontPage page_;
    testing::FixedClock clock_;
};

// visitor picks the set of values: false fills the site's, true the visitor's and the time. A name
// from the other set stays as written.
struct VariableCase {
    std::string in;
    bool visitor;
    std::string out;
};

TEST_F(VariablesTest, Table) {
    // SiteLogo holds an extension, not a file name: gif gives logo.gif. $(SMSCount) is taken from
    // the guest's MsgNew, set in the next line.
    site_.Setting("SiteLogo", "gif");
    site_.Sql("UPDATE ZAVIO_USER SET MsgNew=3 WHERE UserId=10000000");
    ICore& core = Open();
    for (const VariableCase& c : {
             VariableCase{"$(SiteName)", false, "测试站"},
             // The request's host is filled when the page ends (placeholders).
             VariableCase{"$(ServerName)", false, "$(ServerName)"},
             VariableCase{"$(SiteLogo)", false, "logo.gif"},
             VariableCase{"$(SiteIntro)|$(SiteEmail)|$(SitePhone)|$(SiteCopy)", false,
                          "简介|a@b.example|010-1234|(c) 2024"},
             VariableCase{"$(HomeAddr)", false, "$(HomeAddr)"},
             VariableCase{"$(SiteName)$(SiteName) $(sitename)", false, "测试站测试站 $(sitename)"},
             VariableCase{"$(UserName) $(SiteName)", false,
                          "$(UserName) 测试站"},  // each mode its own values
             VariableCase{"$(UserCount)", true, "30"},
             VariableCase{"$(UserName)", true, "游客"},
             VariableCase{"$(VisitCount)", true, "1"},  // this home-page view included
             VariableCase{"$(OnlineCount)", true, "4"},
             VariableCase{"$(SMSCount)", true, "3"},
             VariableCase{"$(Time(YYYY-MM-DD))", true, "2024-02-29"},
             VariableCase{"at $(TIME(HH24:MI)) now", true, "at 12:34 now"},
             // Each placeholder ends at its own "))".
             VariableCase{"$(Time(HH24)):$(Time(MI))", true, "12:34"},
             VariableCase{"$(Time(HH24))\n$(Time(MI))", true, "12\n34"},
             VariableCase{"$(Time(YYYY)", true, "$(Time(YYYY)"},
             VariableCase{"$(SiteName) $(VisitCount)", true, "$(SiteName) 1"},
         }) {
        // One core serves all rows, and $(VisitCount) gives 1 both times, so filling a text must
        // not count as a visit. $(sitename) stays because names are case-sensitive, while the time
        // placeholder is accepted as Time and as TIME.
        EXPECT_EQ(core.getVariables(c.in, c.visitor), c.out) << c.in;
    }
}

TEST_F(VariablesTest, EmptySettingsAndNegativeCounts) {
    site_.Setting("SiteLogo", "");
    site_.SetEntry("Zavio.VisitCount", Variant(int32_t{-9}));
    ICore& core = Open("/staple.asp");
    EXPECT_EQ(core.getVariables("[$(SiteLogo)][$(SiteIntro)]"), "[][简介]");
    // Changes the user object of the open page, not the table. Counts below zero are shown as 0,
    // so -9 and -2 give 0/0.
    core.User()->SetItem("MsgNew", Variant(int32_t{-2}));
    EXPECT_EQ(core.getVariables("$(VisitCount)/$(SMSCount)", true), "0/0");
}

TEST_F(VariablesTest, VisitorValuesNeedTheStatisticsArrays) {
    ICore& core = Open("/staple.asp");
    site_.SetEntry("Zavio.Env.Day", Variant("30"));
    // The text has no placeholder and the call still throws: the visitor mode needs the array
    // whether or not there is anything to fill.
    EXPECT_THROW(core.getVariables("no placeholder", true), platform::ComError);
    // Day is put right first, so the next failure can come only from the empty Minute entry.
    site_.SetEntry("Zavio.Env.Day", Variant(platform::Array{Variant(1), Variant(2), Variant(3)}));
    site_.SetEntry("Zavio.Env.Minute", Variant());
    EXPECT_THROW(core.getVariables("$(OnlineCount)", true), platform::ComError);
    EXPECT_EQ(core.getVariables("$(SiteName)"), "测试站");  // the site values need neither
}

TEST_F(VariablesTest, TimeVariablesAcrossLines) {
    const platform::Date d = platform::UnixToLocal(kFixedNow);
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, "a $(Time(DD)) b\r\nc $(time(MM)) d"),
              "a 29 b\r\nc 02 d");
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, "$(Time())"), "");
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, "$(Time()))"), ")");
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, "))$(Time(x"), "))$(Time(x");
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, ""), "");
    // The first opening has a single ) before the next $(Time( starts, so it stays as written and
    // does not swallow the second, which gives 02.
    EXPECT_EQ(ICoreInternals::ReplaceTimeVariables(d, "$(Time(DD) x $(Time(MM))"),
              "$(Time(DD) x 02");
}

TEST_F(VariablesTest, MarkupSnippets) {
    // The last argument says whether the strings still need escaping: true turns & into &amp;,
    // false passes the already escaped address on unchanged, so this call and the next end with
    // the same href.
    EXPECT_EQ(ICoreInternals::BuildLinkMarkup("a.asp?x=1&y=2", "<b>", "", true),
              "<a href=\"a.asp?x=1&amp;y=2\" title=\"确定\">&lt;b&gt;</a>");
    EXPECT_EQ(
        ICoreInternals::BuildLinkMarkup("a.asp?x=1&amp;y=2", "<b>", "theme.gif", false),
        "<a href=\"a.asp?x=1&amp;y=2\" title=\"确定\"><img src=\"theme.gif\" alt=\"\" /><b></a>");
    EXPECT_EQ(ICoreInternals::BuildLinkMarkup("u", "", "p\"q.gif", true),
              "<a href=\"u\" title=\"确定\"><img src=\"p&quot;q.gif\" alt=\"\" /></a>");
    EXPECT_EQ(ICoreInternals::BuildImageMarkup("a.gif", "x<y", true),
              "<img src=\"a.gif\" alt=\"x&lt;y\" />");
    EXPECT_EQ(ICoreInternals::BuildImageMarkup("a.gif", "x<y", false),
              "<img src=\"a.gif\" alt=\"x<y\" />");
    EXPECT_EQ(ICoreInternals::EscapeXML("<a & \"b\">"), "&lt;a &amp; \"b\"&gt;");
}

TEST_F(VariablesTest, VisitorValuesAreEscapedIntoThePageText) {
    site_.Sql("UPDATE ZAVIO_USER SET Nick='<b>&\"x\"' WHERE UserId=10000000");
    ICore& core = Open("/staple.asp");
    EXPECT_EQ(core.getVariables("$(UserName)", true), "<b>&\"x\"");
    // getVariables gives the raw nick; the escaping happens on the way into the page. The same
    // result has to serve in an attribute and in text, so quotes are escaped too, or the first one
    // would end the attribute.
    EXPECT_EQ(ICoreInternals::FillPlaceholders(core, "<p a=\"$(UserName)\">$(UserName)</p>"),
              "<p a=\"&lt;b&gt;&amp;&quot;x&quot;\">&lt;b&gt;&amp;&quot;x&quot;</p>");
}

}  // namespace
}  // namespace zv::front
