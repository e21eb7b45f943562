// The content page on both engines: the markup preview's lines for each tag kind, the batch
// actions with the rows, files and caches after them, and saving with a library attachment.
#include <gtest/gtest.h>

#include "content/content.hpp"
#include "staple_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"

namespace zv::admin {
namespace {

class ContentTest : public testing::StapleSite {
protected:
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        Put(1, 0, "1");
        Put(5, 1, "1_5");
    }
    Reply SendContent(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& content_type, std::shared_ptr<IPower> power = testing::FullPower()) {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        if (!body.empty() || method == "POST") b.Body(body, content_type);
        page->context = site_.site.Context(b.Build(), "/admin_content.asp");
        page->kernel = page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IContent");
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        Reply r;
        r.body = page->Body();
        return r;
    }
    std::string Post(const std::string& handle, const std::string& fields,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        return SendContent("POST", "/admin_content.asp?Handle=" + handle, fields,
                           "application/x-www-form-urlencoded", std::move(power))
            .body;
    }
    std::string Preview(const std::string& text) {
        return SendContent("POST", "/admin_content.asp?Handle=preview",
                           "Content=" + platform::UrlEncode(text), "application/x-www-form-urlencoded")
            .body;
    }
    void PutMatter(int mark, int category, const std::string& ext) {
        Sql("INSERT INTO ZAVIO_MATTER (Category,Ext,Title,Mark,Intime) VALUES (" + std::to_string(category) + ",'" +
            ext + "','m" + std::to_string(mark) + "'," + std::to_string(mark) + ",0)");
    }
};

TEST_P(ContentTest, PreviewRendersEachTagKindAndEscapesTheRest) {
    PutMatter(0x10000001, 2, "mid");
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"a\r\nb", "a<br/>b"},
        {"<b>&", "&lt;b&gt;&amp;"},
        {"[link,href=a,b,text=c]", "<a href=\"a\" title=\"确定\" target=\"_blank\">c</a>"},
        {"[img,src=x.gif,text=t]", "<img src=\"x.gif\" alt=\"t\" />"},
        {"[img,src=x.gif,text=t,href=u]",
         "<a href=\"u\" title=\"确定\" target=\"_blank\"><img src=\"x.gif\" alt=\"t\" /></a>"},
        {"[link,href=javascript:alert(1),text=c]", "<a href=\"\" title=\"确定\" target=\"_blank\">c</a>"},
        {"[img,src=data:image/gif;base64=AA,text=t]", "<img src=\"\" alt=\"t\" />"},
        {"[IMAGE,id=10000001,name=1]", ""},
        {"[image,id=ABCDEF12]", "<li><font color=\"#FF0000\">素材（ABCDEF12）丢失</font></li>"},
        // More than eight digits reads as missing, never as a wrapped number.
        {"[image,id=110000001]", "<li><font color=\"#FF0000\">素材（110000001）丢失</font></li>"},
        {"[ring,id=10000001,name=1,count=1]", "文件名称：m268435457<br/>下载次数：0<br/><font color=\"#0000FF\">下载到手机</font><br/>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Preview(c.text), c.line + "\r\n") << c.text;
}

TEST(ContentMarkup, CutsAndReferences) {
    EXPECT_EQ(CutCharacters("ab中文", 3), "ab中");
    EXPECT_EQ(CutCharacters(std::string(1030, 'x'), 1024).size(), 1024u);
    EXPECT_EQ(ReferencedMarks("[image,id=000000FF,a=1][soft,id=FFF,a=1][ring,id=123456789,a=1]"),
              std::vector<int32_t>{255});
    EXPECT_EQ(TagMark("G1"), 0);
    EXPECT_EQ(TagMark("FFFFFFFFF"), 0);
}

TEST_P(ContentTest, BatchActionsChangeRowsAndClearTheFrontPages) {
    PutContent(100, 5, "1_5");
    PutContent(101, 5, "1_5");
    Put(7, 1, "1_7", "", ",Category", ",1");
    Put(8, 1, "1_8");
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    EXPECT_EQ(Post("change", "SeqId=100,x&Type=0"), "OK");
    EXPECT_EQ(Value("SELECT Hidden FROM ZAVIO_CONTENT WHERE SeqId=100"), "1");
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_EQ(Post("change", "SeqId=&Type=2"), "请指定您要恢复的栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=99"), "请选择您要移动的目标栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=7"), "不能将内容移动到非普通栏目下");
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    EXPECT_EQ(Post("move", "Content=100&Staple=8"), "OK");
    EXPECT_EQ(Value("SELECT Mark FROM ZAVIO_CONTENT WHERE SeqId=100"), "1_8");
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_EQ(Post("examine", "SeqId=101", testing::PowerWithout({"ModifyContent"})), "您没有审核内容的权限");
    EXPECT_EQ(Post("examine", "SeqId=101"), "OK");

    // Removing a content with its media clears Matter in every other content naming it.
    PutMatter(0x20, 1, "gif");
    site_.site.dir.Write("images/image/19700101/20.gif", "GIF89a");
    Sql("UPDATE ZAVIO_CONTENT SET Matter=32, Content='[image,id=00000020,a=1]'");
    EXPECT_EQ(Post("remove", "SeqId=100&Type=1"), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT", "SeqId=100"), 0);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
    EXPECT_FALSE(platform::fs::Exists(Root() + "/images/image/19700101/20.gif"));
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=101"), "0");
    EXPECT_EQ(Post("remove", "SeqId=101", testing::PowerWithout({"DeleteContent"})), "您没有删除内容的权限");
}

INSTANTIATE_TEST_SUITE_P(Engines, ContentTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
