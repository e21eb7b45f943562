// The content page: the body cut into pages with its pager and form, the attached item's place,
// the order line, the neighbours, the publisher, the bookmark and the back links.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page_fixture.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/time.hpp"

namespace zv::front {
namespace {

class ContentPageTest : public PageFixture {
protected:
    // Builds one branch: theme 3, section 8 below it and section 12 below that, the mark spelling
    // the path as 3_8_12. The last two arguments add columns and values to the insert, so each
    // begins with a comma. Section 8 gets Trade for the order line and ContentSort for the order
    // of neighbours.
    void SetUp() override {
        AddStaple(3, 0, "3", "Theme");
        AddStaple(8, 3, "3_8", "Sec", ",ContentSort,Trade", ",1,1");
        AddStaple(12, 8, "3_8_12", "Deep");
    }
    // For contents that should show. The extra text is put behind the address as it is and so has
    // to begin with an ampersand. Pages that are meant to be refused use Open directly.
    ICore& OpenContent(int id, const std::string& more = "") {
        ICore& core = Open("/content.asp?StapleId=8&ContentId=" + std::to_string(id) + more);
        EXPECT_TRUE(core.CheckContent()) << id;
        return core;
    }
    // The body of 250 characters "0123456789" repeated, and pages of 100.
    static std::string Digits(int n) {
        std::string s;
        // The digits start over after each ten, so a cut at a multiple of ten begins with 0 again:
        // characters 101 to 150 of Digits(150) equal Digits(50).
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 10));
        return s;
    }
};

TEST_F(ContentPageTest, BodyPagesPagerAndForm) {
    std::string body;
    // Each round adds 10 characters but 14 bytes, since the two Chinese characters take three
    // bytes each. The 250 characters are 350 bytes, so cutting by bytes instead of characters
    // would give other pages.
    for (int i = 0; i < 25; ++i) body += "汉字" + std::string("abcdefgh");  // 250 characters
    AddContent(1, 8, "3_8", "T", ",Content,Length", ",'" + body + "',100");
    struct Case {
        std::string page;
        int shown;
        bool next, prev;
    };
    // With 100 characters a page there are three pages of 100, 100 and 50. No PageId gives the
    // first, and 9 is brought back to the last one, which then has no link onward.
    for (const Case& c : {Case{"", 1, true, false}, Case{"2", 2, true, true},
                          Case{"3", 3, false, true}, Case{"9", 3, false, true}}) {
        ICore& core = OpenContent(1, c.page.empty() ? "" : "&PageId=" + c.page);
        core.ExportContent();
        // PageId() is read after ExportContent and gives the page really shown, 3 for a request of
        // 9, so links built from it stay in range.
        EXPECT_EQ(core.PageId(), c.shown);
        const std::string xml = Body();
        // Utf8Mid counts from 1: page 2 starts at (2-1)*100+1 = 101, and page 3 starts at 201 and
        // gets the 50 characters that are left.
        const std::string expected_text =
            platform::Utf8Mid(body, static_cast<std::size_t>(c.shown - 1) * 100 + 1, 100);
        EXPECT_NE(xml.find(">" + expected_text + "<br/>"), std::string::npos) << c.page << xml;
        EXPECT_EQ(xml.find("下一页</a>|") != std::string::npos, c.next) << c.page;
        EXPECT_EQ(xml.find("上一页</a>|") != std::string::npos, c.prev) << c.page;
        EXPECT_NE(xml.find("prefix=\"" + std::to_string(c.shown) + "/3页&gt;&gt;跳到\""),
                  std::string::npos)
            << xml;
        // Ends the page so that the next round begins with an empty one. The framework calls
        // TearDown again after the test, so it must bear being called twice.
        TearDown();
    }
}

// The markup of the text elements below the node, in order (the pager, the form and the links
// of bracket tags are elements of their own).
void CollectTextMarkup(const platform::xml::Node& node, std::vector<std::string>& out) {
    for (const auto& child : node.ChildNodes()) {
        if (child->Type() != platform::xml::NodeType::kElement) continue;
        if (child->Name() == "text") {
            // The text of such an element is itself markup in escaped form, so it is handed on as
            // a string and not walked any further. Other elements are searched in document order,
            // which keeps the parts in reading order.
            out.push_back(child->Text());
        } else {
            CollectTextMarkup(*child, out);
        }
    }
}

// The character data of markup, its entities read; nullopt when it is no well-formed fragment.
std::optional<std::string> CharacterData(const std::string& markup) {
    platform::xml::Document doc;
    // The wrapping element turns a fragment with bare text or several elements into a document
    // with a single root. Tags fall away and entities are read, so "<b>a&amp;b</b>" gives "a&b".
    if (!doc.LoadXml("<x>" + markup + "</x>")) return std::nullopt;
    return doc.DocumentElement()->Text();
}

// Joins the text of all pages and compares it with the text of the whole body. That catches a
// character lost or shown twice at a cut, while parsing each part catches a tag or entity cut in
// two.
TEST_F(ContentPageTest, MarkupBodiesAreCutOnlyWhereEveryPageStaysWellFormed) {
    const std::string body =
        "<b>粗体&amp;文字</b>普通&#x4E2D;&#20013;<a href=\"staple.asp?StapleId=8\">链接文字</a>\n"
        "<i>斜[link,href=staple.asp?StapleId=3,text=看]体<u>下</u></i><!-- 注释 -->末尾<img "
        "src=\"p.gif\">&lt;完&gt;";
    // The characters of the body's markup: the line feed becomes a line break, the picture is
    // closed by the rewriting.
    std::string without_tag =
        platform::Replace(body, "[link,href=staple.asp?StapleId=3,text=看]", "");
    // The bracket tag was taken out because its link becomes an element of its own and is not
    // among the collected parts. A line feed must turn into a break, or it would count as a
    // character, and the picture must be closed, or the expected markup would not parse.
    without_tag =
        platform::Replace(platform::Replace(without_tag, "\n", "<br/>"), "p.gif\">", "p.gif\"/>");
    const std::optional<std::string> expected = CharacterData(without_tag);
    ASSERT_TRUE(expected);
    // A length of 1 asks for a cut at nearly every character, inside entities and nested tags
    // included; 30 gives a few long pages. Each length has its own content, with ids 1 to 4.
    const std::vector<int> lengths = {1, 4, 9, 30};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        AddContent(static_cast<int>(i + 1), 8, "3_8", "T", ",Content,Length,IsWML",
                   ",'" + body + "'," + std::to_string(lengths[i]) + ",1");
    }
    for (const std::string accept : {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml"}) {
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            std::string shown;
            bool more = true;
            // The number of pages is not known beforehand, as cuts may move to keep the markup
            // whole. The loop follows the link to the next page, and the limit of 200 stops it
            // should that link never disappear.
            for (int page = 1; more; ++page) {
                ASSERT_LT(page, 200) << "no last page";
                ICore& core = Open(
                    "/content.asp?StapleId=8&ContentId=" + id + "&PageId=" + std::to_string(page),
                    accept);
                ASSERT_TRUE(core.CheckContent());
                core.ExportContent();
                more = Body().find("下一页") != std::string::npos;
                std::vector<std::string> parts;
                CollectTextMarkup(*core.XMLParser()->Body(), parts);
                const std::string where = accept + ", length " + std::to_string(lengths[i]) +
                                          ", page " + std::to_string(page);
                for (const std::string& part : parts) {
                    const std::optional<std::string> text = CharacterData(part);
                    ASSERT_TRUE(text) << where << ": " << part;
                    shown += *text;
                }
                // The whole answer is parsed as well, because the parts may be well formed while
                // the exported page around them is not.
                core.Terminate();
                const std::string answer = page_.End().body;
                platform::xml::Document exported;
                EXPECT_TRUE(exported.LoadXml(answer))
                    << where << ": " << exported.ParseErrorReason() << "\n"
                    << answer;
            }
            // Every character once, in its order: nothing cut away, nothing shown twice.
            EXPECT_EQ(shown, *expected) << accept << ", length " << lengths[i];
        }
    }
}

TEST_F(ContentPageTest, TextBodiesAreNeverCutInsideABracketTag) {
    // With three characters a page the first cut would fall just behind the opening bracket: two
    // Chinese characters and "[". The cut moves ahead of the tag instead, so the pages hold the
    // two characters, the finished link, and "abc".
    AddContent(1, 8, "3_8", "T", ",Content,Length",
               ",'汉字[link,href=staple.asp?StapleId=3,text=更多]abc',3");
    std::vector<std::string> pages;
    for (int page = 1; page <= 3; ++page) {
        ICore& core = OpenContent(1, "&PageId=" + std::to_string(page));
        core.ExportContent();
        pages.push_back(Body());
        EXPECT_EQ(pages.back().find("[link"), std::string::npos) << pages.back();
        EXPECT_EQ(pages.back().find("3,text="), std::string::npos) << pages.back();
        TearDown();
    }
    EXPECT_NE(pages[0].find(">汉字<br/>"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("StapleId=3\">更多</a>"), std::string::npos) << pages[1];
    EXPECT_NE(pages[2].find(">abc<br/>"), std::string::npos) << pages[2];
    EXPECT_EQ(pages[2].find("下一页"), std::string::npos) << pages[2];
}

TEST_F(ContentPageTest, ShortBodiesHaveFewerPages) {
    // The same 200 characters with three lengths: 100 gives two pages, with a link onward but no
    // form to jump; 200 fits exactly on one page and must not leave an empty second one; 0 means
    // the body is not cut.
    AddContent(1, 8, "3_8", "T", ",Content,Length", ",'" + Digits(200) + "',100");
    AddContent(2, 8, "3_8", "T", ",Content,Length", ",'" + Digits(200) + "',200");
    AddContent(3, 8, "3_8", "T", ",Content,Length", ",'" + Digits(200) + "',0");
    for (int id : {1, 2, 3}) {
        ICore& core = OpenContent(id);
        core.ExportContent();
        const std::string xml = Body();
        EXPECT_EQ(xml.find("<form"), std::string::npos) << id;
        EXPECT_EQ(xml.find("下一页") != std::string::npos, id == 1) << id;
        EXPECT_EQ(xml.find(Digits(200)) != std::string::npos, id != 1) << id;
        TearDown();
    }
}

TEST_F(ContentPageTest, TheAttachedItemByItsPlace) {
    site_.Sql(
        "INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Intime) VALUES (17,4,'zip','z.zip',1)");
    // Place decides where the item goes: 0 ahead of the title, 1 behind it, 2 behind the body.
    // With 2 and a body of two pages it waits for the last page, so page 1 shows no trace of it.
    AddContent(1, 8, "3_8", "Title", ",Content,Length,Matter,Place",
               ",'" + Digits(150) + "',100,17,2");
    AddContent(2, 8, "3_8", "Title", ",Matter,Place", ",17,0");
    AddContent(3, 8, "3_8", "Title", ",Matter,Place", ",17,1");
    ICore& first = OpenContent(1);
    first.ExportContentTitle("", "");
    first.ExportContent();
    EXPECT_EQ(Body().find("下载次数"), std::string::npos);
    TearDown();
    ICore& last = OpenContent(1, "&PageId=2");
    last.ExportContent();
    // The last 50 digits, the line break and the item's size line are searched as one piece, which
    // proves that the item directly follows the end of the body.
    EXPECT_NE(Body().find(Digits(50) + "<br/>文件大小"), std::string::npos) << Body();
    for (int id : {2, 3}) {
        TearDown();
        ICore& core = OpenContent(id);
        core.ExportContentTitle("", "");
        const std::string xml = Body();
        const std::size_t title = xml.find("Title<br/>");
        const std::size_t item = xml.find("下载次数");
        ASSERT_NE(title, std::string::npos);
        ASSERT_NE(item, std::string::npos);
        // Both contents have title and item, so only the order tells them apart: content 2 has
        // Place 0 and shows the item first, content 3 has Place 1 and shows it second.
        EXPECT_EQ(item < title, id == 2) << xml;
    }
}

TEST_F(ContentPageTest, OrderLineAndNeighboursNewestFirst) {
    // Content 2 is hidden and content 4 lies in the deeper section 12. Seen from 3, the hidden one
    // still counts as neighbour, while 4 has a larger id but belongs to another section and must
    // not show up.
    AddContent(1, 8, "3_8", "one");
    AddContent(2, 8, "3_8", "two", ",Hidden", ",1");
    AddContent(3, 8, "3_8", "three");
    AddContent(4, 12, "3_8_12", "elsewhere");
    ICore& core = OpenContent(3);
    core.ExportContent();
    const std::string xml = Body();
    EXPECT_NE(xml.find("产品价格：价格面议<br/><a "
                       "href=\"/trade.asp?StapleId=8&amp;PageNo=1&amp;ContentId=3\">订购产品</a>"),
              std::string::npos)
        << xml;
    // Newest first: ">>" goes to the next smaller id, hidden or not; there is no larger one.
    EXPECT_NE(
        xml.find("<a "
                 "href=\"/"
                 "content.asp?StapleId=8&amp;ContentId=2&amp;Intime=1700000002\">&gt;&gt;two</a>"),
        std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("&lt;&lt;"), std::string::npos) << xml;
}

TEST_F(ContentPageTest, PublisherLineOnlyForMembersContents) {
    AddContent(1, 8, "3_8", "by admin");
    AddContent(2, 8, "3_8", "by member", ",UserId,UserName", ",77,'小王'");
    ICore& admin = OpenContent(1);
    admin.ExportContentOwner();
    // A content without a UserId has no publisher to write to, so the method leaves the body
    // entirely empty, without even the time.
    EXPECT_EQ(Body(), "");
    TearDown();
    ICore& member = OpenContent(2);
    member.ExportContentOwner();
    // The publishing time is expected as 1700000002 because the contents added here get 1700000000
    // plus their id. It goes through the same date functions as the page, so the result does not
    // depend on the time zone.
    EXPECT_EQ(Body(),
              "<p align=\"left\">发 布 人：<a "
              "href=\"/msgbox.asp?Handle=Send&amp;UserId=77\">小王</a><br/>发布时间：" +
                  shared::FormatDate(shared::StampToDate(1700000002), "YYYY-MM-DD HH24:MI:SS") +
                  "</p>");
}

TEST_F(ContentPageTest, BackLinksOfSectionAndContentPages) {
    AddContent(1, 8, "3_8", "c");
    // On a section page the back links are written as placeholders that keep the flag, the address
    // and the text, with the names already filled in. From section 12 the section link goes to its
    // parent 8 and the theme link to 3.
    ICore& deep = Open("/staple.asp?StapleId=12");
    deep.ExportBackStaple("1", "返回$(StapleName)");
    deep.ExportBackTheme("0", "回$(ThemeName)");
    deep.ExportBackHome("1", "$(SiteName)");
    // (the carried parameters of the addresses left out)
    EXPECT_EQ(Body(),
              "<p "
              "align=\"left\">$(BackStaple,1,/staple.asp?StapleId=8,返回Sec)$(BackTheme,0,/"
              "staple.asp?StapleId=3,"
              "回Theme)$(BackHome,1,/index.asp,测试站)</p>");
    TearDown();
    ICore& section = Open("/staple.asp?StapleId=8");
    // Section 8 lies directly below its theme, so there is no section in between to go back to and
    // nothing is written. The theme link is still offered.
    section.ExportBackStaple("1", "x");
    EXPECT_EQ(Body(), "");
    section.ExportBackTheme("1", "t");
    EXPECT_NE(Body().find("$(BackTheme,1,"), std::string::npos);
    TearDown();
    ICore& content = OpenContent(1);
    content.ExportBackStaple("1", "返回$(StapleName)");
    // On a content page the link is written out at once, and it leads to the content's own section
    // 8 instead of that section's parent.
    EXPECT_EQ(Body(),
              "<p align=\"left\"><a href=\"/staple.asp?StapleId=8\"><img src=\"staple.gif\" "
              "alt=\"\"/>返回Sec</a></p>");
}

TEST_F(ContentPageTest, MissingOrHiddenContentsWriteNothing) {
    AddContent(1, 8, "3_8", "hidden", ",Hidden", ",1");
    AddContent(2, 8, "3_8", "waiting");
    site_.Sql("UPDATE ZAVIO_CONTENT SET Examine=0 WHERE SeqId=2");
    // In order: hidden, waiting for approval, not there, no number, negative, and beyond 32 bits.
    for (const char* id : {"1", "2", "99", "abc", "-5", "99999999999"}) {
        ICore& core = Open("/content.asp?StapleId=8&ContentId=" + std::string(id));
        EXPECT_FALSE(core.CheckContent()) << id;
        // The three exports are called although the check failed, because each has to hold back by
        // itself and not count on the page script to stop.
        core.ExportContentTitle("", "");
        core.ExportContent();
        core.ExportContentOwner();
        EXPECT_EQ(Body(), "") << id;
        TearDown();
    }
}

TEST_F(ContentPageTest, BookmarkLinkFollowsTheSetting) {
    site_.Setting("IsMarker", "1");
    ICore& core = Open("/index.asp?PageNo=2");
    core.ExportMarkerEntry("1");
    // The address of the page travels as one parameter, so its own slash, dot, question mark and
    // equals sign are all escaped; otherwise PageNo would be read as a parameter of marker.asp.
    EXPECT_EQ(Body(),
              "<p align=\"left\"><a "
              "href=\"/marker.asp?Handle=Add&amp;URL=%2Findex%2Easp%3FPageNo%3D2\"><img "
              "src=\"marker.gif\" alt=\"\"/>加入书签</a></p>");
    TearDown();
    // The setting is changed between two pages, and the second page must already follow it.
    site_.Setting("IsMarker", "0");
    ICore& off = Open("/index.asp");
    off.ExportMarkerEntry("1");
    EXPECT_EQ(Body(), "");
}

}  // namespace
}  // namespace zv::front
