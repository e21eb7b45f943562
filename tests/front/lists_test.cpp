// The theme and section lists: how many sub-sections a theme shows and how they are cut into
// lines, headings, hidden rows, paid sections, mapped sections and the shared entry links.
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;

// Puts small trees of sections into the database, lets the page core write their lists and
// compares the markup. A ListsTest test inserts rows, opens a page and calls Export methods on its
// core, whose output gathers in one body; a second page in the same test needs TearDown before the
// next Open, while the rows stay. ThemesTest has its own site and page and runs per engine: SetUp
// fills one larger tree, and the list from a single ExportThemes call is held against ExportTheme
// called theme by theme on a fresh page.
class ListsTest : public PageFixture {
protected:
    // Theme 1 with the sub-sections 2 to (1 + n), titles S2, S3, ...
    void Theme(int n, const std::string& more = "", const std::string& values = "") {
        // The extra columns and their values are pasted into the insert, so both texts must begin
        // with a comma and name the same number of items. They apply to the theme alone; the
        // sub-sections keep the column defaults.
        AddStaple(1, 0, "1", "T1", more, values);
        // The third argument is the path of ids from the theme down, joined by underscores.
        // Theme(3) gives the ids 2, 3 and 4 with the paths 1_2, 1_3 and 1_4.
        for (int i = 2; i <= n + 1; ++i)
            AddStaple(i, 1, "1_" + std::to_string(i), "S" + std::to_string(i));
    }
    // The short form of a section link as this fixture's Body shows it, without the MEMID and
    // CoopId parameters and the title attribute that ThemesTest has to strip by itself.
    static std::string Link(int id, const std::string& title) {
        return "<a href=\"/staple.asp?StapleId=" + std::to_string(id) + "\">" + title + "</a>";
    }
};

TEST_F(ListsTest, ACountEndsTheListWithAMoreLinkAndNoCountListsAll) {
    // There are exactly as many sub-sections as the count allows, so the test also fixes that the
    // more link comes as soon as the count is reached, not only when something is left over.
    Theme(3, ",StapleCount", ",3");
    ICore& core = Open("/index.asp");
    core.ExportTheme("1", "0", "", "", "", "", "3", ",");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Link(2, "S2") + "," + Link(3, "S3") + "," +
                          Link(4, "S4") + "<br/>" + Link(1, "更多……") + "</p>");
    // Zero, an empty text and a text that is no number all mean no limit: three links and no more
    // link.
    for (const char* count : {"0", "", "abc"}) {
        TearDown();
        ICore& again = Open("/index.asp");
        again.ExportTheme("1", "0", "", "", "", "", count, ",");
        EXPECT_EQ(Body(), "<p align=\"left\">" + Link(2, "S2") + "," + Link(3, "S3") + "," +
                              Link(4, "S4") + "</p>")
            << count;
    }
}

TEST_F(ListsTest, StapleCountZeroPutsEverySubSectionOnALineOfItsOwn) {
    // StapleCount is not given here, so the theme keeps the column's default. The separator passed
    // below then does not appear, because a line break stands between the two links.
    Theme(2);
    ICore& core = Open("/index.asp");
    core.ExportTheme("1", "0", "", "", "", "", "0", ",");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Link(2, "S2") + "<br/>" + Link(3, "S3") + "</p>");
}

TEST_F(ListsTest, StapleCountCutsTheSubSectionsIntoLines) {
    // With two to a line, five sub-sections give S2 and S3, then S4 and S5, then S6 alone. The
    // separator stands only inside a line, not before a break.
    Theme(5, ",StapleCount", ",2");
    ICore& core = Open("/index.asp");
    // The second argument "1" asks for the heading and the fifth and sixth enclose it. They are
    // escaped as text, so "<" arrives as "&lt;".
    core.ExportTheme("1", "1", "", "", "<", ">", "0", " | ");
    EXPECT_EQ(Body(), "<p align=\"left\">&lt;T1&gt;<br/>" + Link(2, "S2") + " | " + Link(3, "S3") +
                          "<br/>" + Link(4, "S4") + " | " + Link(5, "S5") + "<br/>" +
                          Link(6, "S6") + "</p>");
}

TEST_F(ListsTest, HeadingIsTheIconWhenThereIsOneAndOnlyWhenAsked) {
    // The column holds just the file's extension; the name is put together from "icon", the
    // theme's id and that extension, here icon1.gif.
    Theme(1, ",Icon", ",'gif'");
    ICore& core = Open("/index.asp");
    // The brackets belong to the title, so they disappear together with it when the icon takes its
    // place.
    core.ExportTheme("1", "1", "", "", "[", "]", "0", "");
    EXPECT_EQ(Body(), "<p align=\"left\"><img src=\"icon1.gif\" alt=\"加载中……\"/><br/>" +
                          Link(2, "S2") + "</p>");
    TearDown();
    ICore& again = Open("/index.asp");
    // The flag must be "1": with "2" neither the icon nor the title is shown, and the list begins
    // at once.
    again.ExportTheme("1", "2", "", "", "[", "]", "0", "");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Link(2, "S2") + "</p>");
}

TEST_F(ListsTest, HiddenThemesAndSectionsAreNotShown) {
    AddStaple(1, 0, "1", "T1", ",Hidden,Serial", ",1,1");
    AddStaple(2, 0, "2", "T2", ",Serial", ",2");
    AddStaple(3, 2, "2_3", "S3", ",Hidden", ",1");
    AddStaple(4, 2, "2_4", "S4");
    // This row hangs below section 4, one level deeper than a theme's list reaches, so its title
    // must not turn up.
    AddStaple(5, 4, "2_4_5", "not a theme");
    ICore& core = Open("/index.asp");
    // Three ids that give no output for different reasons: theme 1 is hidden, 4 is a section and
    // not a theme, and 99 has no row. Not even an empty paragraph is opened.
    core.ExportTheme("1", "1", "", "", "", "", "0", "");
    core.ExportTheme("4", "1", "", "", "", "", "0", "");
    core.ExportTheme("99", "1", "", "", "", "", "0", "");
    EXPECT_EQ(Body(), "");
    // Here the heading flag comes first and the last argument is a text put after a shown theme.
    // Hidden theme 1 leaves no "~~" behind, and of theme 2 just S4 remains, since S3 is hidden.
    core.ExportThemes("1", "", "", "", "", "0", "", "~~");
    EXPECT_EQ(Body(), "<p align=\"left\">T2<br/>" + Link(4, "S4") + "<br/>~~<br/></p>");
}

TEST_F(ListsTest, AnIconHidesTheBulletAndTheTitle) {
    // Two to a line keeps both sub-sections together, so the separator between them can be checked
    // as well.
    AddStaple(1, 0, "1", "T1", ",StapleCount", ",2");
    // This section has an icon and a bullet number, and the icon wins. The next one has the bullet
    // alone: list3.gif is named after the List value, while icon2.png is named after the section's
    // id.
    AddStaple(2, 1, "1_2", "S2", ",Icon,List", ",'png',3");
    AddStaple(3, 1, "1_3", "S3", ",List", ",3");
    ICore& core = Open("/index.asp");
    core.ExportTheme("1", "0", "", "", "", "", "0", "|");
    EXPECT_EQ(Body(),
              "<p align=\"left\"><a href=\"/staple.asp?StapleId=2\"><img src=\"icon2.png\" "
              "alt=\"加载中……\"/></a>|"
              "<a href=\"/staple.asp?StapleId=3\"><img src=\"list3.gif\" alt=\"\"/>S3</a></p>");
}

TEST_F(ListsTest, PaidSectionsLinkIntoTheirOwnPath) {
    AddStaple(1, 0, "1", "T1");
    // A section with IsMISC set is linked to index.asp in its MISC_Visit path, and its id does not
    // appear in the address.
    AddStaple(2, 1, "1_2", "Paid", ",IsMISC,MISC_Visit", ",1,'/misc/'");
    AddStaple(3, 2, "1_2_3", "Inside");
    AddStaple(4, 3, "1_2_3_4", "Deeper");
    ICore& core = Open("/index.asp");
    core.ExportTheme("1", "0", "", "", "", "", "0", "|");
    EXPECT_EQ(Body(), "<p align=\"left\"><a href=\"/misc/index.asp\">Paid</a></p>");
    TearDown();
    // Section 4 has no path of its own. Its link still goes into /misc/, which comes from section
    // 2, two levels above it, and here staple.asp with the id is kept.
    ICore& inside = Open("/staple.asp?StapleId=3");
    inside.ExportStaples("|");
    EXPECT_EQ(Body(), "<p align=\"left\"><a href=\"/misc/staple.asp?StapleId=4\">Deeper</a></p>");
}

TEST_F(ListsTest, AMappedSectionListsTheTargetsSubSectionsInItsOwnOrder) {
    AddStaple(1, 0, "1", "T1");
    AddStaple(2, 1, "1_2", "A", ",Hit", ",5");
    AddStaple(3, 1, "1_3", "B", ",Hit", ",9");
    AddStaple(4, 1, "1_4", "C", ",Hit", ",1");
    // Section 9 has no sub-sections; Mapping names theme 1, whose sub-sections are listed instead.
    // Sort and line length are those of row 9: StapleSort 2 puts the highest Hit first, so B with
    // 9, A with 5, C with 1, and three fit on one line.
    AddStaple(9, 0, "9", "Map", ",Category,Mapping,StapleSort,StapleCount", ",2,1,2,3");
    ICore& core = Open("/staple.asp?StapleId=9");
    core.ExportStaples("|");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Link(3, "B") + "|" + Link(2, "A") + "|" +
                          Link(4, "C") + "</p>");
}

TEST_F(ListsTest, ASortOutsideTheTableIsRefusedByTheDatabase) {
    Theme(1, ",StapleSort", ",7");
    ICore& core = Open("/index.asp");
    // The error passes through ExportTheme to the caller; there is no fallback to a default order.
    EXPECT_THROW(core.ExportTheme("1", "0", "", "", "", "", "0", ""), platform::ComError);
}

TEST_F(ListsTest, UserEntryIsBuiltOnceWithTheReturnAddress) {
    ICore& core = Open("/index.asp?PageNo=2");
    // Items are separated by "||", and "&&" parts a label from its address. The last argument goes
    // between the finished links.
    core.ExportUserEntry("注册&&register.asp||登录&&login.asp", "", " - ");
    // The page receives a placeholder only; the links themselves are kept in the site's shared
    // entry.
    EXPECT_EQ(Body(), "<p align=\"left\">$(UserEntry)</p>");
    const Variant entry = site_.Entry("Zavio.User.Entry");
    ASSERT_TRUE(entry.IsArray());
    // The parameters hold the percent-encoded form of $(MEMID), $(CoopId) and $(Referer) and no
    // visitor's values, because this text is shared by all visitors.
    EXPECT_EQ(shared::ToStr(entry.AsArray()(0)),
              "<a "
              "href=\"/"
              "register.asp?MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29&amp;Referer=%24%"
              "28Referer%29\" "
              "title=\"确定\">注册</a> - <a "
              "href=\"/login.asp?MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29&amp;"
              "Referer=%24%28Referer%29\" title=\"确定\">登录</a>");
    EXPECT_EQ(shared::ToStr(entry.AsArray()(1)), "");
    // "Referer" is carried only while the entries are built.
    EXPECT_EQ(core.FormatURL("a.asp"), "/a.asp?MEMID=%24%28MEMID%29&CoopId=%24%28CoopId%29");

    // The entry exists by now, so these other items are ignored and the first links stay. The call
    // still adds its placeholder to the page, which is why the body below has two.
    core.ExportUserEntry("其他&&other.asp", "x&&y.asp", "");
    EXPECT_EQ(shared::ToStr(site_.Entry("Zavio.User.Entry").AsArray()(0)),
              shared::ToStr(entry.AsArray()(0)));
    EXPECT_EQ(Body(), "<p align=\"left\">$(UserEntry)$(UserEntry)</p>");
}

TEST_F(ListsTest, AnEntryItemWithoutAnAddressFailsAndStoresNothing) {
    ICore& core = Open("/index.asp");
    EXPECT_THROW(core.ExportUserEntry("注册", "", ""), platform::ComError);
    // A half-built entry would be kept for later calls, as the test above shows, so a failed build
    // has to leave the entry empty.
    EXPECT_TRUE(site_.Entry("Zavio.User.Entry").IsEmpty());
}

TEST_F(ListsTest, ImagesAreLinkedOnlyWhenALinkIsGiven) {
    ICore& core = Open("/index.asp");
    // The picture's source is printed as given, while link addresses get the leading slash of the
    // site's root.
    core.ExportImage("a.gif", "A", "");
    core.ExportImage("b.gif", "B", "x.asp");
    core.ExportLink("L", "y.asp");
    EXPECT_EQ(
        Body(),
        "<p align=\"left\"><img src=\"a.gif\" alt=\"A\"/><a href=\"/x.asp\"><img src=\"b.gif\" "
        "alt=\"B\"/></a><a href=\"/y.asp\">L</a></p>");
}

TEST_F(ListsTest, SectionHeadingLogoTitleAndDescription) {
    // The "\n" is a real line break inside the stored text and comes out as "<br/>".
    AddStaple(5, 0, "5", "栏目", ",Logo,Content", ",'png','一行\n两行'");
    AddStaple(6, 0, "6", "无标志", ",Hidden", ",0");
    ICore& core = Open("/staple.asp?StapleId=5");
    // The logo exists, so this call leaves the title out; the title in the expected body comes
    // from the next call.
    core.ExportStapleLogoOrTitle("", "");
    core.ExportStapleTitle("", "");
    core.ExportStapleContent("", "");
    EXPECT_EQ(Body(),
              "<p align=\"left\"><img src=\"logo5.png\" alt=\"加载中……\"/>栏目一行<br/>两行</p>");
    TearDown();
    ICore& plain = Open("/staple.asp?StapleId=6");
    // Without a logo this prints nothing, whereas the next call falls back to the title.
    plain.ExportStapleLogo();
    plain.ExportStapleLogoOrTitle("", "");
    EXPECT_EQ(Body(), "<p align=\"left\">无标志</p>");
    // Not a number, negative, without a row, too large for 32 bits, and absent: all of them must
    // give an empty page and no error.
    for (const char* target :
         {"/staple.asp?StapleId=abc", "/staple.asp?StapleId=-3", "/staple.asp?StapleId=99",
          "/staple.asp?StapleId=99999999999", "/staple.asp"}) {
        TearDown();
        ICore& missing = Open(target);
        missing.ExportStapleLogoOrTitle("", "");
        missing.ExportStaples("");
        EXPECT_EQ(Body(), "") << target;
    }
}

// The home page's theme list on both engines: the whole list as one call gives it must be what
// each theme by its id gives, one after the other, for themes with every sort, an empty one, a
// hidden one, two on the same place, paid and hidden sections, with a count and without.
class ThemesTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_);
        // id, parent, title, then Serial, Hit, Hidden, StapleSort, StapleCount, Icon, IsMISC.
        const char* rows[] = {
            "1,0,'按点击',2,0,0,2,2,'',0",    "11,1,'A',0,5,0,0,0,'',0",
            "12,1,'B',0,9,0,0,0,'',0",        "13,1,'C',0,5,0,0,0,'',0",
            "14,1,'隐藏',0,99,1,0,0,'',0",    "15,1,'付费',0,1,0,0,0,'',1",
            "16,11,'更深',0,50,0,0,0,'',0",   "2,0,'空',1,0,0,1,0,'',0",
            "3,0,'按序号',3,0,0,3,3,'gif',0", "31,3,'D',2,0,0,0,0,'',0",
            "32,3,'E',1,0,0,0,0,'png',0",     "33,3,'F',2,0,0,0,0,'',0",
            "34,3,'G',0,0,0,0,0,'',0",        "4,0,'藏',0,0,1,0,0,'',0",
            "41,4,'H',0,0,0,0,0,'',0",        "5,0,'同位',3,0,0,0,0,'',0",
            "52,5,'J',0,0,0,0,0,'',0",        "51,5,'I',0,0,0,0,0,'',0",
            "6,0,'倒序',4,0,0,1,9,'',0",      "61,6,'K',0,0,0,0,0,'',0",
            "62,6,'L',0,0,0,0,0,'',0",
        };
        // A row is pasted in as it stands, so its ten values must follow the column order below
        // and texts bring their own quotes.
        for (const char* row : rows) {
            site_.Sql(
                "INSERT INTO ZAVIO_STAPLE "
                "(SeqId,Follow,Title,Serial,Hit,Hidden,StapleSort,StapleCount,Icon,IsMISC) "
                "VALUES (" +
                std::string(row) + ")");
        }
        // Section 15 has the lowest Hit in theme 1, so it is cut off by the counts 3 and 1 and is
        // listed in the run with count 0.
        site_.Sql("UPDATE ZAVIO_STAPLE SET MISC_Visit='/misc/' WHERE SeqId=15");
    }
    void TearDown() override { page_.EndUnsent(); }
    // The raw body, with the parameters and title attributes still in the links.
    std::string Body() const { return page_.core->XMLParser()->Body()->Xml(); }
    ICore& Open() {
        // Ends the page before, since a test opens several in turn. References to the old core
        // must not be used after this.
        page_.EndUnsent();
        page_ = site_.Open(testing::RequestBuilder("/index.asp")
                               .Header("Host", "wap.example")
                               .Header("Accept", "text/vnd.wap.wml, image/gif")
                               .Build(),
                           "/index.asp");
        return *page_.core;
    }

    // Declared before page_, so the page opened from this site is destroyed first.
    testing::FrontSite site_{GetParam()};
    testing::FrontPage page_;
};

TEST_P(ThemesTest, TheListIsEachThemeByItsIdInTurn) {
    for (const char* count : {"3", "0", "1"}) {
        ICore& core = Open();
        core.ExportThemes("1", "", "", "【", "】", count, " | ", "~~");
        // Copied now, because the next Open replaces the page that Body reads.
        const std::string listed = Body();

        ICore& by_id = Open();
        // Themes 3 and 5 both have Serial 3 and nothing breaks the tie, so the comparison relies
        // on the engine returning them in the same order for this query as for the list.
        platform::db::RecordsetPtr themes = page_.kernel->Execute(
            "SELECT SeqId FROM ZAVIO_STAPLE WHERE Hidden=0 AND Follow=0 ORDER BY Serial");
        while (!themes->Eof()) {
            by_id.ExportTheme(shared::ToStr(themes->Field("SeqId")), "1", "", "", "【", "】", count,
                              " | ");
            // Repeats by hand what ExportThemes puts after a theme: a break, the text and another
            // break.
            by_id.XMLParser()->Println(Variant("\r\n~~"));
            themes->MoveNext();
        }
        EXPECT_EQ(listed, Body()) << count;
    }
    // The list itself, without the two themes that share a place (the engine orders those).
    ICore& core = Open();
    // Theme 5 has StapleSort 0 and lists 51 before 52, although 52 was inserted first. Theme 6 has
    // StapleSort 1, which turns the ids round: 62, then 61. Both stay below the count of 3 and get
    // no more link.
    core.ExportThemes("1", "", "", "【", "】", "3", " | ", "~~");
    const std::string body = platform::Replace(
        platform::Replace(Body(), "&amp;MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29", ""),
        " title=\"确定\"", "");
    const auto link = [](int id, const std::string& text) {
        return "<a href=\"/staple.asp?StapleId=" + std::to_string(id) + "\">" + text + "</a>";
    };
    // In theme 1 B leads with Hit 9; A and C tie at 5 and the lower id goes first. Hidden 14 is
    // left out despite its 99, and the count of 3 stops before 15. Theme 3 sorts by Serial: G with
    // 0, E with 1, then D before F, which tie at 2, and F is cut.
    for (const std::string& block : {
             "<p align=\"left\">【空】<br/><br/>~~<br/>【按点击】<br/>" + link(12, "B") + " | " +
                 link(11, "A") + "<br/>" + link(13, "C") + "<br/>" + link(1, "更多……") +
                 "<br/>~~<br/>",
             std::string("<img src=\"icon3.gif\" alt=\"加载中……\"/><br/>") + link(34, "G") +
                 " | <a href=\"/staple.asp?StapleId=32\"><img src=\"icon32.png\" "
                 "alt=\"加载中……\"/></a> | " +
                 link(31, "D") + "<br/>" + link(3, "更多……") + "<br/>~~<br/>",
             "【同位】<br/>" + link(51, "I") + "<br/>" + link(52, "J") + "<br/>~~<br/>",
             "【倒序】<br/>" + link(62, "L") + " | " + link(61, "K") + "<br/>~~<br/></p>",
         }) {
        // The blocks are looked for one at a time because themes 3 and 5 may come either way
        // round. The opening and closing paragraph tags pin the first and the last block to the
        // ends.
        EXPECT_NE(body.find(block), std::string::npos) << block << "\nin\n" << body;
    }
    // This character is in the title of hidden theme 4 and also in that of hidden section 14, so
    // one search covers both.
    EXPECT_EQ(body.find("藏"), std::string::npos);
    // Section 16 has Hit 50 and would lead theme 1 if deeper levels were mixed into the list.
    EXPECT_EQ(body.find("更深"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, ThemesTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
