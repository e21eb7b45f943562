// The per-visitor filling of a finished page: entry links, visitor and request values escaped for
// their place, back links, carried values, image addresses, the content phone and the beacon.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

// Holds one open page at a time over a shared test site. Open ends the page before it, so a core
// reference or a Fill result that depends on the old page must be used before the next Open.
class PlaceholdersTest : public ::testing::Test {
protected:
    void TearDown() override { End(); }
    ICore& Open(const std::string& target, const std::string& script = "/staple.asp",
                const std::string& host = "wap.example") {
        // Ended before page_ is assigned, so the page of an earlier Open is not overwritten while
        // still running.
        End();
        page_ = site_.Open(
            RequestBuilder(target).Header("Host", host).Header("Accept", "text/html").Build(),
            script);
        return *page_.core;
    }
    // The first Open calls this on a page_ that was never opened, and TearDown may call it after a
    // test has ended its page and reset page_, so an empty page has to be accepted here.
    void End() {
        page_.EndUnsent();
        page_ = {};
    }
    // Fills a fragment directly against the open page, without Terminate, so a test can compare
    // the exact result and fill the same text again after changing the visitor.
    std::string Fill(const std::string& text) {
        return ICoreInternals::FillPlaceholders(*page_.core, text);
    }
    // Read from the open page each time, so expected strings are built from its own value and not
    // from a fixed one.
    std::string Memid() { return shared::ToStr(page_.core->Query("MEMID")); }

    FrontSite site_;
    testing::FrontPage page_;
    // The expected 12:34 and 2024 in the time tests rest on this clock.
    testing::FixedClock clock_;
};

TEST_F(PlaceholdersTest, ValuesXmlCannotHoldAreDroppedAndAPageThatStillFailsSaysWhy) {
    // A control character in the guest's nick and bytes that are no UTF-8 in the Host header.
    site_.Sql(
        "UPDATE ZAVIO_USER SET Nick='游' || char(1) || '客' || char(27) WHERE UserId=10000000");
    ICore& core = Open("/staple.asp", "/staple.asp", "wap.example\xFF\xFE");
    // The brackets sit directly against the values, so finding "[游客]" proves that the two control
    // characters left nothing behind.
    core.XMLParser()->Printf(Variant("[$(UserName)] [$(ServerName)] [$(HomeAddr)]"));
    core.XMLParser()->Printf(Variant(core.createText("<i>$(UserName)</i>")));
    core.Terminate();
    platform::HttpResponse out = page_.End();
    page_ = {};
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.body.find("[游客]"), std::string::npos) << out.body;
    EXPECT_NE(out.body.find("<i>游客</i>"), std::string::npos) << out.body;
    EXPECT_NE(out.body.find("[http://wap.example/index.asp]"), std::string::npos) << out.body;

    // Entry links that are no markup: the filled page cannot load, and the visitor is told why.
    site_.SetEntry("Zavio.User.Entry",
                   Variant(platform::Array{Variant("<b>注册"), Variant("<b>注册")}));
    ICore& again = Open("/index.asp", "/index.asp");
    // Both entry items hold the same unclosed b element, so the filled page is malformed whichever
    // item the visitor's level picks.
    again.XMLParser()->Printf(Variant("$(UserEntry)"));
    again.Terminate();
    out = page_.End();
    page_ = {};
    EXPECT_EQ(out.status, 200);
    // The search is case-sensitive, so the type has to be spelled exactly this way.
    EXPECT_NE(out.Header("Content-Type").find("text/htML"), std::string::npos)
        << out.Header("Content-Type");
    EXPECT_FALSE(out.body.empty());
    // Together with the check above: something is sent, but it is not the page's own HTML.
    EXPECT_EQ(out.body.find("<html"), std::string::npos) << out.body;
}

TEST_F(PlaceholdersTest, EntryLinksByMemberLevel) {
    Open("/index.asp", "/index.asp");
    EXPECT_EQ(Fill("<p>$(UserEntry)</p>"), "<p>$(UserEntry)</p>");  // no entry stored yet
    site_.SetEntry("Zavio.User.Entry", Variant(platform::Array{Variant("<a href=\"r\">注册</a>"),
                                                               Variant("<b>m</b>")}));
    // The switch from the first item to the second lies above 999 and no higher than 9999.
    for (const auto& [status, shown] :
         std::vector<std::pair<int32_t, std::string>>{{0, "<a href=\"r\">注册</a>"},
                                                      {999, "<a href=\"r\">注册</a>"},
                                                      {9999, "<b>m</b>"},
                                                      {99999, "<b>m</b>"}}) {
        // Changed on the page that is already open, so each Fill has to look at the current level
        // and not at one kept from the previous round.
        page_.core->User()->SetItem("Status", Variant(status));
        EXPECT_EQ(Fill("<p>$(UserEntry)</p>"), "<p>" + shown + "</p>") << status;
    }
}

TEST_F(PlaceholdersTest, VisitorValuesShowAsWrittenOnThePage) {
    site_.Sql("UPDATE ZAVIO_USER SET Nick='<b>&amp;\"x' WHERE UserId=10000000");
    ICore& core = Open("/staple.asp");
    // The nick goes to three places with different escaping. Its own "&amp;" is literal text, so
    // it must come out as "&amp;amp;" and not be taken for an entity.
    core.XMLParser()->Printf(Variant("[$(UserName)]"));
    core.XMLParser()->Printf(Variant(core.createText("<i>$(UserName)</i>")));
    core.XMLParser()->Printf(Variant(core.CreateImg("a.gif", "$(UserName)")));
    core.Terminate();
    const std::string body = page_.End().body;
    page_ = {};
    // The same text in the element's text, in the markup of a text element and in an attribute.
    EXPECT_NE(body.find("[&lt;b&gt;&amp;amp;\"x]"), std::string::npos) << body;
    // A text element holds its markup as escaped text, so a value placed there needs one more
    // level of escaping than in plain text; the output takes one level off again.
    EXPECT_NE(body.find("<i>&lt;b&gt;&amp;amp;&quot;x</i>"), std::string::npos) << body;
    EXPECT_NE(body.find("alt=\"&lt;b&gt;&amp;amp;&quot;x\""), std::string::npos) << body;
    EXPECT_EQ(body.find("<b>"), std::string::npos) << body;
}

TEST_F(PlaceholdersTest, AValueThatCannotBeReadLeavesOnlyItsPlaceholder) {
    ICore& core = Open("/staple.asp");
    // Stored after the page is open. The count that depends on it fails and keeps its placeholder,
    // while the values around it are still filled.
    site_.SetEntry("Zavio.Env.Day", Variant("not an array"));
    EXPECT_EQ(Fill("<p>$(UserCount) $(UserName) $(OnlineCount) $(MEMID) $(Time(YYYY))</p>"),
              "<p>$(UserCount) 游客 4 " + Memid() + " 2024</p>");
    (void)core;
}

TEST_F(PlaceholdersTest, TimeFormatsStayWithinTheirPlaceholder) {
    Open("/staple.asp");
    // A time format ends at "))", but the back link ends at the first ")". The bracket after the
    // link is page text and has to survive.
    EXPECT_EQ(Fill("<p>$(Time(HH24)):$(Time(MI)) $(BackHome,0,/index.asp,首页))</p>"),
              "<p>12:34 <a href=\"/index.asp\" title=\"确定\">首页</a>)</p>");
    // The closing "))" comes only after a tag boundary. Filling here would swallow "</p><p>" and
    // break the markup, so the text stays as it is.
    EXPECT_EQ(Fill("<p>$(Time(HH24</p><p>x))</p>"), "<p>$(Time(HH24</p><p>x))</p>");
}

TEST_F(PlaceholdersTest, RequestHostValuesAreFilledPerRequest) {
    ICore& core = Open("/staple.asp", "/staple.asp", "one.example");
    // Built and stored with one host...
    const std::string stored = core.createText("$(HomeAddr) $(ServerName) $(SiteName)")->Xml();
    // The site name is filled in when the text is built, while the two host values stay as
    // placeholders because they differ by request.
    EXPECT_EQ(stored, "<text>$(HomeAddr) $(ServerName) 测试站</text>");
    EXPECT_EQ(Fill(stored), "<text>http://one.example/index.asp one.example 测试站</text>");
    // ...and delivered to another, a host that is no host name included.
    Open("/staple.asp", "/staple.asp", "two.example\"<x>");
    // Inside a text element the host is escaped twice: a quote becomes &quot; and then &amp;quot;.
    EXPECT_EQ(Fill(stored),
              "<text>http://two.example&amp;quot;&amp;lt;x&amp;gt;/index.asp "
              "two.example&amp;quot;&amp;lt;x&amp;gt; 测试站</text>");
}

TEST_F(PlaceholdersTest, BackLinks) {
    ICore& core = Open("/staple.asp?StapleId=5");
    // The title contains brackets and a comma, which also delimit the placeholder's fields, so the
    // helper has to protect them for the title to come back whole.
    const std::string staple = ICoreInternals::MakeBackLinkPlaceholder(
        "BackStaple", "1", core.FormatURL("staple.asp?StapleId=8"), "返回(上级),好");
    const std::string home1 = ICoreInternals::MakeBackLinkPlaceholder(
        "BackHome", "0", core.FormatURL("index.asp"), "首页");
    // The second field "1" puts the theme image before the title, and "0" leaves it out. The
    // percent sign in the title must not be read as an escape.
    const std::string home2 = ICoreInternals::MakeBackLinkPlaceholder(
        "BackHome", "1", core.FormatURL("index.asp"), "返回首页 100%");
    core.XMLParser()->Printf(Variant(staple));
    core.XMLParser()->Println(Variant(home1));
    core.XMLParser()->Println(Variant(home2 + home1));
    const std::string filled = Fill(core.XMLParser()->Core()->Xml());
    // A visitor without a partner carries CoopId=0. The parameters follow "&amp;" when the address
    // already has a query, as with StapleId=8, and "?" when it has none, as with /index.asp.
    const std::string carried = "MEMID=" + Memid() + "&amp;CoopId=0";
    EXPECT_NE(filled.find(
                  "<a href=\"/staple.asp?StapleId=8&amp;" + carried +
                  "\" title=\"确定\"><img src=\"/images/theme.gif\" alt=\"\" />返回(上级),好</a>"),
              std::string::npos)
        << filled;
    EXPECT_NE(filled.find("<a href=\"/index.asp?" + carried +
                          "\" title=\"确定\">首页</a><br/>"
                          "<a href=\"/index.asp?" +
                          carried +
                          "\" title=\"确定\"><img src=\"/images/theme.gif\" alt=\"\" />"
                          "返回首页 100%</a><a href=\"/index.asp?" +
                          carried + "\" title=\"确定\">首页</a>"),
              std::string::npos)
        << filled;
    EXPECT_EQ(filled.find("$(Back"), std::string::npos) << filled;

    // Fewer than four fields: removed; an address no link may carry keeps only its title.
    EXPECT_EQ(Fill("<p>a$(BackTheme,1,x)b</p>"), "<p>ab</p>");
    // This address has no brackets, so it can be written by hand; the next one contains "(1)" and
    // goes through the helper, since its ")" would otherwise end the placeholder early.
    EXPECT_EQ(Fill("<p>$(BackTheme,0,javascript:void,t)</p>"), "<p>t</p>");
    EXPECT_EQ(
        Fill("<p>" +
             ICoreInternals::MakeBackLinkPlaceholder("BackTheme", "0", "javascript:alert(1)", "t") +
             "</p>"),
        "<p>t</p>");
    // Without a closing bracket there is no placeholder, so nothing is removed.
    EXPECT_EQ(Fill("<p>$(BackTheme,0,x</p>"), "<p>$(BackTheme,0,x</p>");
}

TEST_F(PlaceholdersTest, BackLinksOfAPartnerVisitor) {
    // The two rows are expected to get ids 1 and 2 in this order; Follow, the mark '1_2', the
    // partner's Staple and the targets below all refer to them.
    site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('theme','1')");
    site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Follow,Mark) VALUES ('sub',1,'1_2')");
    site_.Sql("INSERT INTO ZAVIO_COOP (UserId,Staple) VALUES ('p','1')");
    site_.Sql(
        "INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content) VALUES "
        "(1,1,0,'P','http://p.example/')");
    const std::string staple = "<p>$(BackStaple,1,/staple.asp?StapleId=1,s)</p>";
    const std::string theme = "<p>$(BackTheme,1,/staple.asp?StapleId=1,t)</p>";
    const std::string home = "<p>$(BackHome,1,/index.asp,h)</p>";
    const std::string partner = "<p><a href=\"http://p.example/\" title=\"确定\">P</a><br/></p>";

    ICore& root = Open("/staple.asp?StapleId=1&CoopId=1");
    ASSERT_TRUE(root.CheckStaple());
    // Section 1 is the partner's own top section, so the links leading up from it disappear, and
    // the home link gives way to the partner's element.
    EXPECT_EQ(Fill(staple), "<p></p>");
    EXPECT_EQ(Fill(theme), "<p></p>");
    EXPECT_EQ(Fill(home), partner);

    ICore& below = Open("/staple.asp?StapleId=2&CoopId=1");
    ASSERT_TRUE(below.CheckStaple());
    // From section 2 the way back to section 1 stays within the partner's part, so this link
    // remains, while the theme link is still dropped.
    EXPECT_NE(Fill(staple).find("<a href=\"/staple.asp?StapleId=1\""), std::string::npos);
    EXPECT_EQ(Fill(theme), "<p></p>");

    // A partner id that names no partner: the partner's elements, which are none.
    Open("/index.asp?CoopId=9", "/index.asp");
    EXPECT_EQ(Fill(home), "<p></p>");
}

TEST_F(PlaceholdersTest, ImageAddressesInElementsAndTexts) {
    site_.Setting("AllowImage", "gif|png");
    ICore& core = Open("/staple.asp");
    core.XMLParser()->Printf(Variant(core.CreateImg("logo.gif", "")));
    core.XMLParser()->Printf(
        Variant(core.createText(R"(<img src="/x/p.gif"> <img src="http://o.example/q.gif">)")));
    // The bare file name must not reach the visitor; below it gets the /images/ prefix, while
    // rooted and absolute addresses keep theirs.
    EXPECT_EQ(Fill(core.XMLParser()->Core()->Xml()).find("<img src=\"logo.gif\""),
              std::string::npos);
    const std::string filled = Fill(core.XMLParser()->Core()->Xml());
    EXPECT_NE(filled.find("<img src=\"/images/logo.gif\" alt=\"\"/>"), std::string::npos) << filled;
    EXPECT_NE(filled.find(
                  "&lt;img src=\"/x/p.gif\" alt=\"\" /&gt; &lt;img src=\"http://o.example/q.gif\""),
              std::string::npos)
        << filled;
    // The second address never closes its quote, so it is left alone while the first is still
    // completed.
    EXPECT_EQ(Fill("<p><img src=\"a.gif\"/><img src=\"b.gif</p>"),
              "<p><img src=\"/images/a.gif\"/><img src=\"b.gif</p>");
    // A data address is emptied, but the element itself stays.
    EXPECT_EQ(Fill("<p><img src=\"data:image/gif;base64,R0\"/></p>"), "<p><img src=\"\"/></p>");
}

TEST_F(PlaceholdersTest, ContentPhone) {
    site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('s','1')");
    site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine,Phone) VALUES (1,'c',1,'138<0>')");
    ICore& core = Open("/content.asp?StapleId=1&ContentId=1", "/content.asp");
    ASSERT_TRUE(core.CheckContent());
    const std::string page = "<p>$(ContentPhone)</p><p><text>tel $(Phone)</text></p>";
    // For a guest the two placeholders differ: the first turns into a notice that registration is
    // needed, the second stays unfilled.
    EXPECT_EQ(Fill(page), "<p>需要注册才能查看</p><p><text>tel $(Phone)</text></p>");
    core.User()->SetItem("Status", Variant(9999));
    // The number's angle brackets are escaped once in the link's attribute and twice inside the
    // text element.
    EXPECT_EQ(Fill(page),
              "<p><a href=\"wtai://wp/mc;138&lt;0&gt;\" title=\"确定\">直接拨打</a></p>"
              "<p><text>tel 138&amp;lt;0&amp;gt;</text></p>");
    EXPECT_EQ(Fill("<p>no phone</p>"), "<p>no phone</p>");

    // A section page has no content row, so even a member of level 9999 gets an empty value and
    // not the notice.
    ICore& other = Open("/staple.asp?StapleId=1");
    other.User()->SetItem("Status", Variant(9999));
    EXPECT_EQ(Fill("<p>[$(ContentPhone)]</p>"), "<p>[]</p>");
}

TEST_F(PlaceholdersTest, HitBeacon) {
    struct Case {
        std::string target;
        std::string script;
        std::string address;  // before the carried parameters
    };
    // File follows the script, with "other" for a page that has no name of its own here, and "/"
    // is reported as /index.asp. In the third case the id decodes to "7&File=x" and is encoded
    // again, so it cannot add a second File parameter; Refer encodes the raw query once more,
    // turning %26 into %2526.
    for (const Case& c : {
             Case{"/", "/index.asp", "/log.asp?File=index&amp;Refer=%2Findex%2Easp"},
             Case{"/staple.asp?StapleId=5", "/staple.asp",
                  "/log.asp?File=staple&amp;Id=5&amp;Refer=%2Fstaple%2Easp%3FStapleId%3D5"},
             Case{"/content.asp?ContentId=7%26File%3Dx", "/content.asp",
                  "/log.asp?File=content&amp;Id=7%26File%3Dx&amp;Refer=%2Fcontent%2Easp%"
                  "3FContentId%3D7%2526File%253Dx"},
             Case{"/msgbox.asp", "/msgbox.asp", "/log.asp?File=other&amp;Refer=%2Fmsgbox%2Easp"},
         }) {
        ICore& core = Open(c.target, c.script);
        ICoreInternals::ExportLogBeacon(core);
        // MEMID and CoopId are still placeholders in URL-encoded form, %24%28 being "$(", because
        // the beacon is added before the page is filled.
        EXPECT_EQ(core.XMLParser()->Body()->Xml(),
                  "<body><p align=\"left\"><img src=\"" + c.address +
                      "&amp;MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29\" alt=\"\" width=\"0\" "
                      "height=\"0\"/></p></body>")
            << c.target;
    }
}

}  // namespace
}  // namespace zv::front
