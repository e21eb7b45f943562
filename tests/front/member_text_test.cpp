// What members typed, wherever a front page shows it (lists, the content page, the neighbour
// links, the publisher line, a media item's name and description), stays text when the page's
// placeholders are filled: no link to another site, no viewer's memory id, no control character.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "page_fixture.hpp"
#include "zv/front/member_text.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

const std::string kTitle =
    "$(BackHome,1,http://evil.example/,点我)$(MEMID)%24%28MEMID%29$(UserName)";
const std::string kNick = "$(MEMID)\x01小王$\x02(CoopId)";

class MemberTextTest : public PageFixture {
protected:
    void SetUp() override {
        AddStaple(3, 0, "3", "Theme");
        AddStaple(8, 3, "3_8", "Sec");
        AddContent(1, 8, "3_8", "$(SiteName)快讯");
        AddContent(
            2, 8, "3_8", kTitle, ",UserId,UserName,Content",
            ",77,'" + kNick + "','正文$(MEMID)[soft,id=1000,name=1,content=1]$(ContentPhone)'");
        site_.Sql(
            "INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Content,UserId,Intime) VALUES "
            "(4096,4,'zip','$(MEMID).zip','$(Referer)说明',77,1700000000)");
    }

    // The page as the visitor gets it, after the page's end filled it.
    std::string Deliver(const std::string& target, const std::function<void(ICore&)>& build) {
        ICore& core = Open(target);
        build(core);
        memid_ = shared::ToStr(core.Query("MEMID"));
        core.Terminate();
        return page_.End().body;
    }

    std::string memid_;
};

// The text of the page outside tags and attribute values, as a reader sees it.
std::string ReadableText(const std::string& page) {
    std::string text = std::regex_replace(page, std::regex("<[^>]*>"), "");
    text = platform::Replace(text, "\u200B", "");
    text = platform::Replace(text, "$$", "$");  // WML writes a literal "$" doubled
    text = platform::Replace(platform::Replace(text, "&lt;", "<"), "&gt;", ">");
    return platform::Replace(text, "&amp;", "&");
}

TEST_F(MemberTextTest, MembersTextsStayTextWhereverTheyAreShown) {
    struct Case {
        std::string target;
        std::function<void(ICore&)> build;
        std::vector<std::string> shown;  // as typed, in the readable text
    };
    const std::vector<Case> cases = {
        {"/index.asp",
         [](ICore& c) { c.ExportContentX("0", "5", "x", "1", "", "", "", "", ""); },
         {"1." + kTitle, "2.测试站快讯"}},
        {"/staple.asp?StapleId=8",
         [](ICore& c) { c.ExportContents("2", "·", "", "", "", ""); },
         {"·" + kTitle, "·测试站快讯"}},
        {"/content.asp?StapleId=8&ContentId=2",
         [](ICore& c) {
             ASSERT_TRUE(c.CheckContent());
             c.ExportContentTitle("", "");
             c.ExportContent();
             c.ExportContentOwner();
         },
         {kTitle, "正文$(MEMID)", "$(ContentPhone)", "$(MEMID).zip", "文件说明：$(Referer)说明",
          "$(MEMID)小王$(CoopId)"}},
        {"/content.asp?StapleId=8&ContentId=1",
         [](ICore& c) {
             ASSERT_TRUE(c.CheckContent());
             c.ExportContent();
         },
         {">>" + kTitle}},
    };
    for (const Case& c : cases) {
        const std::string page = Deliver(c.target, c.build);
        platform::xml::Document doc;
        ASSERT_TRUE(doc.LoadXml(page)) << c.target << ": " << doc.ParseErrorReason() << "\n"
                                       << page;
        EXPECT_FALSE(std::regex_search(page, std::regex(R"((href|src)="[^"]*evil\.example)")))
            << c.target << "\n"
            << page;
        EXPECT_EQ(page.find("$("), std::string::npos) << c.target << "\n" << page;
        ASSERT_FALSE(memid_.empty());
        const std::string text = ReadableText(page);
        EXPECT_EQ(text.find(memid_), std::string::npos) << c.target << "\n" << page;
        for (const std::string& typed : c.shown) {
            EXPECT_NE(text.find(typed), std::string::npos)
                << c.target << " shows no " << typed << "\n"
                << page;
        }
        EXPECT_EQ(page.find_first_of("\x01\x02"), std::string::npos) << c.target;
    }
}

TEST(ShownTextTest, BreaksEveryPlaceholderAndDropsWhatXmlCannotHold) {
    struct Case {
        std::string typed;
        std::string shown;
    };
    for (const Case& c : {
             Case{"plain 文字", "plain 文字"},
             Case{"$(MEMID)", "$\u200B(MEMID)"},
             Case{"a%24%28MEMID%29b", "a%24\u200B%28MEMID%29b"},
             Case{"$\x01(MEMID)", "$\u200B(MEMID)"},
             Case{"tab\tline\r\nend\x1F\x7F", "tab\tline\r\nend\x7F"},
             Case{"\xEF\xBF\xBEx\xEF\xBF\xBF", "x"},
             Case{"$$((", "$$\u200B(("},
         }) {
        EXPECT_EQ(Shown(c.typed), c.shown) << c.typed;
    }
}

}  // namespace
}  // namespace zv::front
