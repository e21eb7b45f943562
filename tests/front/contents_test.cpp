// The content lists: scopes, counts, prefixes, paid paths, the paged list with its pager and
// page-jump form, and the display-width cut of titles.
#include <gtest/gtest.h>

#include "page_fixture.hpp"

namespace zv::front {
namespace {

// Compares the markup written by the short list (ExportContentX) and the paged list
// (ExportContents) with expected links. A test adds sections and contents, opens a page, makes one
// export call and reads Body(). To open another page it first calls TearDown() itself; gtest calls
// that once more after the test, so it must also work when the page has already ended.
class ContentsTest : public PageFixture {
protected:
    // A link of the short list. Intime is 1700000000 plus the id, 1700000003 for content 3, and
    // must agree with the rows AddContent makes. The text is not escaped, so a caller can pass
    // markup such as an image prefix.
    static std::string Item(int staple, int id, const std::string& text) {
        return "<a href=\"/content.asp?StapleId=" + std::to_string(staple) +
               "&amp;ContentId=" + std::to_string(id) +
               "&amp;Intime=" + std::to_string(1700000000 + id) + "\">" + text + "</a>";
    }
    // A row of the paged list. The closing br is part of it, so joined calls match neighbouring
    // rows.
    static std::string Listed(int staple, int page, int id, const std::string& text) {
        return "<a href=\"/content.asp?StapleId=" + std::to_string(staple) +
               "&amp;PageNo=" + std::to_string(page) + "&amp;ContentId=" + std::to_string(id) +
               "&amp;Intime=" + std::to_string(1700000000 + id) + "\">" + text + "</a><br/>";
    }
};

TEST_F(ContentsTest, CountsAndLineBreaks) {
    AddStaple(1, 0, "1", "T");
    for (int i = 1; i <= 3; ++i) AddContent(i, 1, "1", "C" + std::to_string(i));
    ICore& core = Open("/index.asp");
    core.ExportContentX("0", "0", "x", "0", "", "", "", "", "0");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Item(1, 3, "C3") + "</p>");
    TearDown();
    ICore& five = Open("/index.asp");
    // Type "1" numbers rows by their place in the list, not by id: C3 is the newest and becomes
    // "1.".
    five.ExportContentX("0", "5", "x", "1", "", "", "", "", "0");
    EXPECT_EQ(Body(), "<p align=\"left\">" + Item(1, 3, "1.C3") + "<br/>" + Item(1, 2, "2.C2") +
                          "<br/>" + Item(1, 1, "3.C1") + "</p>");
}

TEST_F(ContentsTest, ScopesOfTheShortList) {
    AddStaple(3, 0, "3", "T3", ",Hidden", ",1");
    AddStaple(8, 3, "3_8", "S8");
    AddStaple(12, 8, "3_8_12", "S12");
    AddStaple(40, 12, "3_8_12_40", "S40");
    // The mark "3_80" begins with the text "3_8", yet section 80 is not below section 8. A bare
    // text comparison of marks would let "d" into scope "8".
    AddStaple(80, 3, "3_80", "S80");
    AddStaple(7, 0, "7", "T7");
    AddContent(1, 8, "3_8", "a");
    AddContent(2, 12, "3_8_12", "b");
    AddContent(3, 40, "3_8_12_40", "c");
    AddContent(4, 80, "3_80", "d");
    AddContent(5, 7, "7", "e");
    AddContent(6, 7, "7", "hidden", ",Hidden", ",1");
    site_.Sql("UPDATE ZAVIO_CONTENT SET Examine=0 WHERE SeqId=3");
    // Content 9 stays at Examine 0, so "new" is in none of the expected lists.
    site_.Sql(
        "INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Title,Examine,Intime) VALUES "
        "(9,8,'3_8','new',0,1)");
    site_.Sql("UPDATE ZAVIO_CONTENT SET Examine=1 WHERE SeqId=3");
    struct Case {
        std::string scope;
        std::string titles;
    };
    // "x" takes the whole site, even what lies below the hidden section 3, while "3" itself gives
    // nothing. A single id includes the sections below it; ids joined by "+" give just their own
    // contents, so "8+80+x" yields "d a" without b and c. "y" stands for the section in the page's
    // address, here 8.
    for (const Case& c :
         {Case{"x", "e d c b a"}, Case{"8", "c b a"}, Case{"3+7", "e"}, Case{"8+80+x", "d a"},
          Case{"y", "c b a"}, Case{"3", ""}, Case{"99", ""}}) {
        ICore& core = Open("/staple.asp?StapleId=8");
        core.ExportContentX("0", "10", c.scope, "0", "", "", "", "", "0");
        std::string titles;
        const std::string body = Body();
        for (std::size_t end = body.find("</a>"); end != std::string::npos;
             end = body.find("</a>", end + 1)) {
            // The last ">" before the closing tag ends the opening one, as type "0" puts no markup
            // inside the link.
            const std::size_t at = body.rfind('>', end);
            if (!titles.empty()) titles += " ";
            titles += body.substr(at + 1, end - at - 1);
        }
        EXPECT_EQ(titles, c.titles) << c.scope;
        TearDown();
    }
    ICore& none = Open("/index.asp");
    none.ExportContentX("0", "10", "y", "0", "", "", "", "", "0");
    EXPECT_EQ(Body(), "");
}

TEST_F(ContentsTest, PaidSectionsKeepTheVisitorUnderTheirPath) {
    AddStaple(3, 0, "3", "Paid", ",IsMISC,MISC_Visit", ",1,'/misc/'");
    // Section 8 has no path of its own and takes "/misc/" from its parent. Type "5" puts a section
    // link before each content; for section 3, which holds the path, it leads to index.asp.
    AddStaple(8, 3, "3_8", "Inside");
    AddContent(1, 3, "3", "own", ",StapleTitle", ",'Paid'");
    AddContent(2, 8, "3_8", "below", ",StapleTitle", ",'Inside'");
    ICore& core = Open("/index.asp");
    core.ExportContentX("0", "5", "x", "5", "", "", "", "", "0");
    EXPECT_EQ(Body(),
              "<p align=\"left\">[<a href=\"/misc/staple.asp?StapleId=8\">Inside</a>]<a "
              "href=\"/misc/content.asp?StapleId=8&amp;ContentId=2&amp;Intime=1700000002\">below</"
              "a><br/>[<a "
              "href=\"/misc/index.asp\">Paid</a>]<a "
              "href=\"/misc/content.asp?StapleId=3&amp;ContentId=1&amp;"
              "Intime=1700000001\">own</a></p>");
}

// A section path may itself name the values of the address; they are filled there too.
TEST_F(ContentsTest, PaidPathsHoldingPlaceholders) {
    // The unknown $(Prefix) stays as text, and of $($(StapleId)) just the inner name is filled,
    // which leaves $(5).
    AddStaple(5, 0, "5", "Paid", ",IsMISC,MISC_Visit,ContentPage",
              ",1,'/m/$(StapleId)/$(PageNo)/$(ContentId)-$(Intime)$(Prefix)$($(StapleId))/',10");
    AddContent(1, 5, "5", "one");
    ICore& list = Open("/staple.asp?StapleId=5");
    list.ExportContents("0", "", "", "", "", "0");
    EXPECT_NE(Body().find("<a href=\"/m/5/1/1-1700000001$(Prefix)$(5)/content.asp?StapleId=5&amp;"
                          "PageNo=1&amp;ContentId=1&amp;Intime=1700000001\">one</a>"),
              std::string::npos)
        << Body();
    TearDown();
    ICore& short_list = Open("/index.asp");
    short_list.ExportContentX("0", "5", "x", "0", "", "", "", "", "0");
    // The short list has no page number, so $(PageNo) stays unfilled.
    EXPECT_NE(Body().find("<a href=\"/m/5/$(PageNo)/1-1700000001$(Prefix)$(5)/content.asp?"
                          "StapleId=5&amp;ContentId=1&amp;Intime=1700000001\">one</a>"),
              std::string::npos)
        << Body();
}

TEST_F(ContentsTest, PrefixesSuffixAndTitleCut) {
    AddStaple(1, 0, "1", "T");
    AddContent(1, 1, "1", "一二三四五六七八九十壹贰", ",Hit,StapleTitle", ",4,'栏'");
    struct Case {
        std::string type, prefix, suffix, bytes, shown;
    };
    // A Chinese character is two wide, so 10 keeps five of the twelve and "0" cuts nothing. Only
    // the title is measured; prefix and suffix come on top. Type "4" shows the StapleTitle of the
    // content row, not the section's own title "T".
    for (const Case& c : {Case{"2", "=", "", "10", "=一二三四五"},
                          Case{"4", "", "", "0", "[栏]一二三四五六七八九十壹贰"},
                          Case{"0", "", "($(Hit))", "4", "一二(4)"},
                          Case{"3", "x", "", "2", "<img src=\"frontx.gif\" alt=\"\"/>一"}}) {
        ICore& core = Open("/index.asp");
        core.ExportContentX("0", "1", "x", c.type, c.prefix, c.suffix, "", "", c.bytes);
        EXPECT_EQ(Body(), "<p align=\"left\">" + Item(1, 1, c.shown) + "</p>") << c.type;
        TearDown();
    }
}

TEST_F(ContentsTest, PagedListNumbersPagesAndJumpForm) {
    AddStaple(5, 0, "5", "S", ",ContentPage,ContentSort", ",10,0");
    // 25 contents at 10 a page make three pages, and row numbers run on: page 3 starts at 20 + 1 =
    // 21. ContentSort 0 puts low ids first, so that row is C21.
    for (int i = 1; i <= 25; ++i) AddContent(i, 5, "5", "C" + std::to_string(i));
    ICore& core = Open("/staple.asp?StapleId=5&PageNo=3");
    core.ExportContents("1", "", "", "", "", "0");
    EXPECT_EQ(core.PageNo(), 3);
    const std::string body = Body();
    EXPECT_NE(body.find(Listed(5, 3, 21, "21.C21") + Listed(5, 3, 22, "22.C22")), std::string::npos)
        << body;
    EXPECT_EQ(body.find("下一页"), std::string::npos);
    EXPECT_NE(body.find("<a href=\"/staple.asp?StapleId=5&amp;PageNo=2\">上一页</a>|<a "
                        "href=\"/staple.asp?StapleId=5&amp;PageNo=1\">第一页</a><br/>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<form action=\"staple.asp\" method=\"get\""), std::string::npos) << body;
    EXPECT_NE(body.find("prefix=\"3/3页&gt;&gt;跳到\" suffix=\"页\""), std::string::npos) << body;
}

TEST_F(ContentsTest, PagerAndFormByTheNumberOfPages) {
    AddStaple(5, 0, "5", "S", ",ContentPage,ContentSort", ",2,1");
    for (int i = 1; i <= 6; ++i) AddContent(i, 5, "5", "C" + std::to_string(i));
    AddStaple(6, 0, "6", "One", ",ContentPage", ",2");
    AddContent(7, 6, "6", "only");
    AddStaple(9, 0, "9", "Two", ",ContentPage", ",2");
    for (int i = 10; i <= 12; ++i) AddContent(i, 9, "9", "x");
    struct Case {
        std::string target;
        bool next, prev, form;
        std::string first;
    };
    // With two contents a page, section 6 fills one page and gets no pager, section 9 fills two
    // and gets links but no form, and section 5 fills three and gets both. ContentSort 1 lists C6
    // C5, C4 C3, C2 C1, so page 2 starts with C4; page 999 becomes the last page, which starts
    // with C2.
    for (const Case& c : {Case{"/staple.asp?StapleId=6", false, false, false, "only"},
                          Case{"/staple.asp?StapleId=9", true, false, false, "x"},
                          Case{"/staple.asp?StapleId=5&PageNo=2", true, true, true, "C4"},
                          Case{"/staple.asp?StapleId=5&PageNo=999", false, true, true, "C2"}}) {
        ICore& core = Open(c.target);
        core.ExportContents("0", "", "", "", "", "0");
        const std::string body = Body();
        EXPECT_EQ(body.find("下一页</a>|") != std::string::npos, c.next) << c.target << body;
        EXPECT_EQ(body.find("上一页</a>|") != std::string::npos, c.prev) << c.target << body;
        EXPECT_EQ(body.find("<form") != std::string::npos, c.form) << c.target << body;
        EXPECT_NE(body.find(">" + c.first + "</a>"), std::string::npos) << c.target << body;
        if (c.target.ends_with("PageNo=2")) {
            EXPECT_NE(body.find("prefix=\"2/3页&gt;&gt;跳到\""), std::string::npos) << body;
        }
        TearDown();
    }
}

TEST_F(ContentsTest, SectionsWithoutContentsWriteNothing) {
    AddStaple(5, 0, "5", "S");
    AddContent(1, 5, "5", "waiting", ",Hidden", ",1");
    // The one content is hidden and counts as none, and the other two addresses name no section.
    // The body must be empty, without a pager or an empty paragraph.
    for (const char* target : {"/staple.asp?StapleId=5", "/staple.asp?StapleId=x", "/staple.asp"}) {
        ICore& core = Open(target);
        core.ExportContents("0", "", "", "", "", "0");
        EXPECT_EQ(Body(), "") << target;
        TearDown();
    }
}

}  // namespace
}  // namespace zv::front
