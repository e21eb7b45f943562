// Section and content checks, the partner's page elements and the paid-section list, on both
// database engines.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

// Runs each check once per database engine, on a small set of sections and contents whose ids the
// queries name directly.
class ChecksTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_);
        // 1 a theme, 2 hidden, 3 mapped onto 1, 4 mapped onto the hidden 2, 5 mapped onto nothing,
        // 6 another section.
        site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('theme','1')");
        site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Hidden,Mark) VALUES ('hidden',1,'1_2')");
        site_.Sql(
            "INSERT INTO ZAVIO_STAPLE (Title,Category,Mapping,Mark) VALUES ('map',2,1,'1_3')");
        site_.Sql(
            "INSERT INTO ZAVIO_STAPLE (Title,Category,Mapping,Mark) VALUES "
            "('maphidden',2,2,'1_4')");
        site_.Sql(
            "INSERT INTO ZAVIO_STAPLE (Title,Category,Mapping,Mark) VALUES ('mapgone',2,99,'1_5')");
        site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Mark) VALUES ('other','6')");
        // Contents 1 and 2 of section 1 (2 waits for approval), 3 of the hidden section 2, 4
        // hidden in section 1, 5 of section 6.
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine) VALUES (1,'c1',1)");
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine) VALUES (1,'c2',0)");
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine) VALUES (2,'c3',1)");
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine,Hidden) VALUES (1,'c4',1,1)");
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Examine) VALUES (6,'c5',1)");
    }
    void TearDown() override { End(); }
    // The earlier page is ended first, so an ICore reference from a previous Open is no longer
    // usable after this call. The script defaults to the section page and must be named when the
    // target is another one.
    ICore& Open(const std::string& target, const std::string& script = "/staple.asp") {
        End();
        page_ = site_.Open(RequestBuilder(target).Build(), script);
        return *page_.core;
    }
    void End() {
        // Also runs when nothing is open, at the first Open and in a second End in a row, so
        // ending an empty page has to be harmless. Assigning a fresh page brings back that empty
        // state.
        page_.EndUnsent();
        page_ = {};
    }
    // Declared before page_, so it is destroyed after it and a page never outlives its site.
    FrontSite site_{GetParam()};
    testing::FrontPage page_;
};

TEST_P(ChecksTest, Sections) {
    // Zero, a negative number, letters, nothing, and a number beyond 32 bits (the largest is
    // 2147483647) must all count as no section, without a row being loaded.
    for (const char* id : {"0", "-1", "abc", "", "99999999999"}) {
        ICore& core = Open(std::string("/staple.asp?StapleId=") + id);
        EXPECT_FALSE(core.CheckStaple()) << id;
        EXPECT_FALSE(core.Staple()) << id;
    }
    ICore& hidden = Open("/staple.asp?StapleId=2");
    EXPECT_FALSE(hidden.CheckStaple());
    // A failed check does not mean that no row is there: the hidden section is loaded and
    // readable, it just may not be shown. Code that tests Staple() instead of CheckStaple() would
    // show it.
    ASSERT_TRUE(hidden.Staple());
    EXPECT_EQ(shared::ToStr(hidden.Staple()->Item("Title")), "hidden");
    EXPECT_FALSE(hidden.CheckMapping());

    ICore& missing = Open("/staple.asp?StapleId=77");
    EXPECT_FALSE(missing.CheckStaple());

    ICore& plain = Open("/staple.asp?StapleId=1");
    EXPECT_TRUE(plain.CheckStaple());
    EXPECT_TRUE(plain.CheckMapping());
    // Without a mapping both calls give the same object, so callers can use Mapping() without
    // asking first whether the section is mapped.
    EXPECT_EQ(plain.Mapping(), plain.Staple());
}

TEST_P(ChecksTest, MappedSections) {
    struct Case {
        std::string id;
        std::string mapped_title;
    };
    // The target is not tested: hidden or deleted, the mapped section still shows.
    for (const Case& c : {Case{"3", "theme"}, Case{"4", "hidden"}, Case{"5", ""}}) {
        ICore& core = Open("/staple.asp?StapleId=" + c.id);
        EXPECT_TRUE(core.CheckMapping()) << c.id;
        // Section 5 points at 99, which does not exist. Mapping() still gives a row object, and
        // its Title reads as empty, so callers need no null check after a successful CheckMapping.
        ASSERT_TRUE(core.Mapping()) << c.id;
        EXPECT_EQ(shared::ToStr(core.Mapping()->Item("Title")), c.mapped_title) << c.id;
    }
}

TEST_P(ChecksTest, Contents) {
    struct Case {
        std::string query;
        bool shown;
    };
    // A content shows when its own section is the one the requested section stands for. Section 3
    // stands for 1, so content 1 passes through it; section 4 stands for 2, so content 3 passes
    // although section 2 itself is hidden. Asked through section 6, which stands for itself, both
    // are refused.
    for (const Case& c : {
             Case{"StapleId=1&ContentId=1", true},
             Case{"StapleId=1&ContentId=2", false},   // waits for approval
             Case{"StapleId=1&ContentId=4", false},   // hidden
             Case{"StapleId=1&ContentId=99", false},  // none
             Case{"StapleId=1&ContentId=0", false},
             Case{"StapleId=1&ContentId=x", false},
             Case{"StapleId=3&ContentId=1", true},  // through the section that shows section 1
             // Through another section: the hidden section's content, or any other, is refused.
             Case{"StapleId=1&ContentId=3", false},
             Case{"StapleId=6&ContentId=3", false},
             Case{"StapleId=6&ContentId=1", false},
             Case{"StapleId=4&ContentId=3", true},   // the hidden section's own mapping shows it
             Case{"StapleId=2&ContentId=3", false},  // the hidden section itself
             Case{"StapleId=6&ContentId=5", true},
             Case{"ContentId=1", false},
         }) {
        ICore& core = Open("/content.asp?" + c.query, "/content.asp");
        EXPECT_EQ(core.CheckContent(), c.shown) << c.query;
    }
    // Rows stay loaded for the rest of the page.
    ICore& core = Open("/content.asp?StapleId=1&ContentId=1", "/content.asp");
    ASSERT_TRUE(core.CheckContent());
    const auto content = core.Content();
    EXPECT_TRUE(core.CheckContent());
    // Comparing the objects, not just their values, shows that the second check reuses the loaded
    // row.
    EXPECT_EQ(core.Content(), content);
    EXPECT_EQ(shared::ToStr(content->Item("Title")), "c1");
}

class CoopElementsTest : public ChecksTest {
protected:
    void SetUp() override {
        ChecksTest::SetUp();
        // The skip in the base SetUp only returns from that function. Without this test the
        // inserts would run against an engine that is not available.
        if (IsSkipped()) return;
        // Partner 1 shares sections 12 and 30; partner 2 shows elements only on search pages.
        site_.Sql(
            "INSERT INTO ZAVIO_COOP (UserId,Staple,IsBBS,IsBook,IsQuery) VALUES "
            "('p1','12,30',1,0,0)");
        site_.Sql(
            "INSERT INTO ZAVIO_COOP (UserId,Staple,IsBBS,IsBook,IsQuery) VALUES ('p2','',0,0,1)");
        // The second argument is the section, the third the category. As the expected output
        // shows, 0 is a link with its title, 1 a text, and 2 a picture whose address is the title
        // and whose content is an optional link. The numbers 999999 and 999998 are no real
        // sections: they hold what the forum page and partner 2's index page show.
        Element(1, 12, 0, "Partner & co", "http://partner.example/?a=1&b=2");
        Element(1, 12, 1, "", "line one\nline <a href=\"x.asp\">two</a>");
        Element(1, 999999, 2, "pic.gif", "http://partner.example/");
        Element(1, 999999, 2, "plain.gif", "");
        Element(1, 999999, 0, "evil", "javascript:alert(1)");
        Element(1, 999999, 2, "javascript:alert(1)", "");
        Element(1, 999999, 5, "unknown", "");
        Element(2, 999998, 0, "search", "/q.asp");
        Element(1, 1, 0, "root", "http://partner.example/root");
    }
    void Element(int coop, int staple, int category, const std::string& title,
                 const std::string& content) {
        site_.Sql(
            "INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content) VALUES (" +
            std::to_string(coop) + "," + std::to_string(staple) + "," + std::to_string(category) +
            ",'" + title + "','" + content + "')");
    }
};

TEST_P(CoopElementsTest, ElementsOfThePagesSection) {
    // The carried values as they stand before filling: %24%28MEMID%29 is "$(MEMID)" in its address
    // form, and the ampersand is already escaped for markup.
    const std::string carried = "MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29";
    ICore& login = Open("/login.asp?CoopId=1", "/login.asp");
    // The login page shows the elements of section 12. The link to the partner's own address gets
    // no carried values, while the relative x.asp inside the text becomes /x.asp with them. The
    // text's markup is itself stored as text, so it is escaped once more, and each &amp; turns
    // into &amp;amp;.
    EXPECT_EQ(
        ICoreInternals::GetCoopElements(login),
        "<a href=\"http://partner.example/?a=1&amp;b=2\" title=\"确定\">Partner &amp; co</a><br/>"
        "<text>line one&lt;br/&gt;line &lt;a href=\"/x.asp?" +
            platform::Replace(carried, "&amp;", "&amp;amp;") +
            "\" title=\"确定\"&gt;two&lt;/a&gt;</text><br/>");

    ICore& forum = Open("/bbs/list.asp?CoopId=1", "/bbs/list.asp");
    // Elements that cannot be shown still leave their line break. The link with a script address
    // keeps only its title, "evil"; the picture with such an address and the unknown category 5
    // leave just a break each, which gives the three breaks at the end.
    EXPECT_EQ(ICoreInternals::GetCoopElements(forum),
              "<a href=\"http://partner.example/\" title=\"确定\"><img src=\"pic.gif\" alt=\"\" "
              "/></a><br/>"
              "<img src=\"plain.gif\" alt=\"\" /><br/>"
              "evil<br/><br/><br/>");

    ICore& search = Open("/index.asp?CoopId=2", "/index.asp");
    EXPECT_EQ(ICoreInternals::GetCoopElements(search),
              "<a href=\"/q.asp\" title=\"确定\">search</a><br/>");

    // Within a shared section the partner's root section decides.
    ICore& section = Open("/staple.asp?StapleId=1&CoopId=1");
    // Changing the shared list from 12,30 to 1,30 makes section 1 one of the partner's, so the
    // element stored for section 1 is now chosen. The page is opened anew afterwards to work with
    // the changed row.
    site_.Sql("UPDATE ZAVIO_COOP SET Staple='1,30' WHERE CoopId=1");
    ICore& root = Open("/staple.asp?StapleId=1&CoopId=1");
    (void)section;
    ASSERT_TRUE(root.CheckStaple());
    EXPECT_EQ(ICoreInternals::GetCoopElements(root),
              "<a href=\"http://partner.example/root\" title=\"确定\">root</a><br/>");

    ICore& nobody = Open("/index.asp?CoopId=9", "/index.asp");
    EXPECT_EQ(ICoreInternals::GetCoopElements(nobody), "");
}

TEST_P(ChecksTest, PaidSections) {
    site_.Sql(
        "INSERT INTO ZAVIO_STAPLE (Title,Mark,IsMISC,MISC_Visit,MISC_Fee,MISC_Type) "
        "VALUES ('paid','3',1,'/a/','/a/fee/',1)");  // SeqId 7
    ICore& core = Open("/staple.asp");
    std::vector<Variant> row;
    // The mark is a path, and the paid section's "3" must be a whole leading step of it. "3_8"
    // lies below it; "3" alone is the section itself and "33_8" only begins with the same digit,
    // so both are refused.
    EXPECT_TRUE(ICoreInternals::FindMiscByMark(core, "3_8", row));
    ASSERT_EQ(row.size(), 8U);
    EXPECT_EQ(shared::ToStr(row[1]), "paid");
    EXPECT_EQ(shared::ToStr(row[3]), "/a/");
    EXPECT_EQ(shared::ToLng(row[5]), 1);
    EXPECT_FALSE(ICoreInternals::FindMiscByMark(core, "3", row));
    EXPECT_FALSE(ICoreInternals::FindMiscByMark(core, "33_8", row));
    // By SeqId the paid section itself is found. Section 1 exists too but is not a paid one, so it
    // is no match.
    EXPECT_TRUE(ICoreInternals::FindMiscBySeqId(core, 7, row));
    EXPECT_FALSE(ICoreInternals::FindMiscBySeqId(core, 1, row));

    // Of the four calls two write a link and two must write nothing: section 1 is not paid, and
    // "4_8" has no paid section above it. The links lead into the paid section's own folder /a/,
    // and $(StapleName) takes its title.
    ICoreInternals::ExportMiscHome(core, "回$(StapleName)", 7);
    ICoreInternals::ExportMiscHome(core, "none", 1);
    ICoreInternals::ExportMiscStaple(core, "返回", 8, "3_8_9");
    ICoreInternals::ExportMiscStaple(core, "none", 8, "4_8");
    const std::string carried = "MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29";
    EXPECT_EQ(core.XMLParser()->Body()->Xml(),
              "<body><p align=\"left\"><a href=\"/a/index.asp?" + carried +
                  "\" title=\"确定\"><img src=\"home.gif\" alt=\"\"/>回paid</a>"
                  "<a href=\"/a/staple.asp?StapleId=8&amp;" +
                  carried +
                  "\" title=\"确定\"><img src=\"staple.gif\" alt=\"\"/>返回</a></p></body>");
}

TEST_P(ChecksTest, ASiteWithoutPaidSections) {
    ICore& core = Open("/staple.asp");
    std::vector<Variant> row;
    EXPECT_FALSE(ICoreInternals::FindMiscByMark(core, "1_2", row));
    // Finding no paid section still stores an array. An empty entry means the list was never
    // loaded, so a site without such sections does not ask the database again on each page.
    EXPECT_TRUE(site_.Entry("Zavio.MISC").IsArray());
    // The stored list is used as it stands; a new paid section shows once the list is stored again.
    site_.Sql(
        "INSERT INTO ZAVIO_STAPLE (Title,Mark,IsMISC,MISC_Visit) VALUES ('paid','1',1,'/p/')");
    ICore& next = Open("/staple.asp");
    EXPECT_FALSE(ICoreInternals::FindMiscByMark(next, "1_2", row));
    // Emptying the entry makes the next lookup load the list. Code that changes paid sections has
    // to do the same, or the old list stays in use.
    site_.SetEntry("Zavio.MISC", Variant());
    ICore& reloaded = Open("/staple.asp");
    EXPECT_TRUE(ICoreInternals::FindMiscByMark(reloaded, "1_2", row));
}

INSTANTIATE_TEST_SUITE_P(Engines, ChecksTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());
// GoogleTest does not pass the tests of a base fixture on to a derived one, so this suite runs its
// own cases and needs its own list of engines.
INSTANTIATE_TEST_SUITE_P(Engines, CoopElementsTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
