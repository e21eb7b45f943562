// The site's page templates on the front pages, on both engines: the layouts init ships are the
// site's own, a template chosen for a section, a content or the home page lays that page out, the
// default types stand in where nothing is chosen, a changed body is read again, and a body can
// run nothing outside the engine's table.
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::server {
namespace {

using zv::testing::RequestBuilder;

class TempletEngineTest : public testing::OnEachEngine<testing::SiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        dispatcher_ = MakeDispatcher(init);
        if (!dispatcher_) return;
        // Every page built afresh, so that each one shows the template of the moment.
        platform::xml::Document config;
        ASSERT_TRUE(config.Load(root_ + "/config/config.xml"));
        for (const char* key : {"CacheIndex", "CacheStaple", "CacheContent"})
            config.SetChildText(key, "0");
        ASSERT_TRUE(config.Save(root_ + "/config/config.xml"));
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Title,Content,Mark) VALUES "
            "(1,0,'主题一','主题说明','1')");
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Title,Content,Mark) VALUES "
            "(2,1,'栏目二','栏目说明','1_2')");
        Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Title,Content,Length,Examine,Intime,Mark) "
            "VALUES (3,2,'内容三','正文',2,1,1700000000,'1_2')");
    }

    std::shared_ptr<platform::xml::Document> Registry() const {
        return application_->Get(shared::GetAppCacheKey("Zavio.Templet"))
            .ObjectAs<platform::xml::Document>();
    }
    // A registry entry with its body file, as the console stores them.
    void AddTemplet(const std::string& name, int type, const std::string& file,
                    const std::string& body) const {
        WriteBody(file, body);
        const auto registry = Registry();
        const auto entry = registry->CreateElement("templet");
        entry->SetAttribute("name", name);
        entry->SetAttribute("type", std::to_string(type));
        entry->SetAttribute("file", file);
        registry->DocumentElement()->AppendChild(entry);
    }
    void WriteBody(const std::string& file, const std::string& body) const {
        ASSERT_TRUE(platform::fs::WriteFileAtomic(root_ + "/templet/" + file + ".tpl",
                                                  platform::ToCodePage(body, 936)));
    }

    std::string Get(const std::string& target) const {
        RequestBuilder request(target);
        request.Header("Accept", "application/vnd.wap.xhtml+xml");
        const Reply reply = dispatcher_->Handle(request.Build());
        EXPECT_EQ(reply.response.status, 200) << target << "\n" << reply.response.body;
        // Each request is a new visitor with a memory id of his own.
        static const std::regex kMemid("MEMID=[0-9A-Z]{24}");
        return std::regex_replace(reply.response.body, kMemid, "MEMID=-");
    }
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }

    const std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_P(TempletEngineTest, InitShipsTheSiteLayoutsAsTheDefaultTemplates) {
    const auto registry = Registry();
    ASSERT_TRUE(registry);
    std::vector<std::string> entries;
    for (const auto& node : registry->DocumentElement()->ChildNodes()) {
        const auto e = std::dynamic_pointer_cast<platform::xml::Element>(node);
        if (!e) continue;
        const std::string file = e->Attribute("file").value_or("");
        entries.push_back(e->Attribute("name").value_or("") + "|" +
                          e->Attribute("type").value_or(""));
        EXPECT_EQ(file.size(), 32U);
        const auto body = platform::fs::ReadFile(root_ + "/templet/" + file + ".tpl");
        ASSERT_TRUE(body) << file;
        EXPECT_TRUE(platform::FromCodePage(*body, 936).starts_with("@SiteName()\n")) << *body;
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"默认首页模版|1", "默认主题模版|2",
                                                 "默认栏目模版|3", "默认内容模版|4"}));

    // The shipped bodies give the pages the site's built-in layouts give.
    const std::vector<std::string> targets = {"/staple.asp?StapleId=1", "/staple.asp?StapleId=2",
                                              "/content.asp?ContentId=3&StapleId=2"};
    std::vector<std::string> shipped;
    shipped.reserve(targets.size());
    for (const std::string& t : targets) shipped.push_back(Get(t));
    EXPECT_TRUE(Has(shipped[1], "栏目说明")) << shipped[1];
    EXPECT_TRUE(Has(shipped[1], "内容三"));
    EXPECT_TRUE(Has(shipped[2], "正文")) << shipped[2];
    application_->Remove(shared::GetAppCacheKey("Zavio.Templet"));
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(Get(targets[i]), shipped[i]) << targets[i];
}

TEST_P(TempletEngineTest, AChosenTemplateLaysOutItsPage) {
    const std::string before = Get("/staple.asp?StapleId=2");
    AddTemplet("mine", 0, std::string(32, 'a'),
               "@SiteName()\r\n我的栏目版式 $(SiteName)\r\n@ExportContents(\"0\", \"\", \"\", "
               "\"1\", \"\", \"24\")\r\n");
    Sql("UPDATE ZAVIO_STAPLE SET Templet='mine' WHERE SeqId=2");
    const std::string mine = Get("/staple.asp?StapleId=2");
    EXPECT_TRUE(Has(mine, "我的栏目版式 我的WAP站")) << mine;
    EXPECT_TRUE(Has(mine, "内容三"));
    EXPECT_FALSE(Has(mine, "栏目说明"));
    EXPECT_FALSE(Has(mine, "返回"));
    // The theme keeps its own layout; a name the registry lacks falls back to the default type.
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=1"), "主题说明"));
    Sql("UPDATE ZAVIO_STAPLE SET Templet='gone' WHERE SeqId=2");
    EXPECT_EQ(Get("/staple.asp?StapleId=2"), before);

    // A changed body is read again; a body file that is gone counts as no template.
    Sql("UPDATE ZAVIO_STAPLE SET Templet='mine' WHERE SeqId=2");
    WriteBody(std::string(32, 'a'), "改过的版式");
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=2"), "改过的版式"));
    // Also one written over in place, to the same length and the same time, after standing still.
    const std::string path = root_ + "/templet/" + std::string(32, 'a') + ".tpl";
    ASSERT_TRUE(platform::fs::SetModifiedTime(path, 1000000000));
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=2"), "改过的版式"));
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out << platform::ToCodePage("改好的版式", 936);
    }
    ASSERT_TRUE(platform::fs::SetModifiedTime(path, 1000000000));
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=2"), "改好的版式"));
    std::filesystem::remove(root_ + "/templet/" + std::string(32, 'a') + ".tpl");
    EXPECT_EQ(Get("/staple.asp?StapleId=2"), before);
}

TEST_P(TempletEngineTest, DefaultTypesAndTheHomeSettingChooseTheRest) {
    // The first entry of a type stands for it; the home page follows the setting before it.
    AddTemplet("home 1", 1, std::string(32, 'b'), "首页甲");
    AddTemplet("home 2", 1, std::string(32, 'c'), "首页乙");
    AddTemplet("content", 4, std::string(32, 'd'), "@ExportContent()\n内容版式");
    AddTemplet("section", 3, std::string(32, 'e'), "栏目版式");
    // Registered before these four, the shipped templates still come first: take them out.
    const auto root = Registry()->DocumentElement();
    for (int i = 0; i < 4; ++i) root->RemoveChild(root->ChildNodes().front());
    EXPECT_TRUE(Has(Get("/"), "首页甲"));
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=2"), "栏目版式"));
    EXPECT_TRUE(Has(Get("/staple.asp?StapleId=1"), "主题说明"));
    const std::string content = Get("/content.asp?ContentId=3&StapleId=2");
    EXPECT_TRUE(Has(content, "内容版式"));
    EXPECT_TRUE(Has(content, "正文"));
    Sql("UPDATE ZAVIO_CONTENT SET Templet='home 2' WHERE SeqId=3");
    EXPECT_TRUE(Has(Get("/content.asp?ContentId=3&StapleId=2"), "首页乙"));

    const auto config = application_->Get(shared::GetAppCacheKey("Zavio.Config"))
                            .ObjectAs<platform::xml::Document>();
    ASSERT_TRUE(config);
    config->SetChildText("Templet", "home 2");
    EXPECT_TRUE(Has(Get("/"), "首页乙"));
}

TEST_P(TempletEngineTest, CallsOutsideTheTableAreInert) {
    AddTemplet("odd", 0, std::string(32, 'f'),
               "@Unknown(\"x\")\n"
               "@system(\"rm -rf /\")\n"
               "@ExportContent()\n"          // a content's part on a section page
               "@Println(\"a\", \"b\")\n"    // more arguments than it takes
               "@Println(\"unterminated)\n"  // broken syntax
               "@Println(\"x\") trailing\n"  // text after the call
               "@Println(\"say \"\"hi\"\"\")\n"
               "@Println()\n"
               "@@at the start\n"
               "@ExportStaples\n"
               "plain $(SiteName) line\n");
    Sql("UPDATE ZAVIO_STAPLE SET Templet='odd' WHERE SeqId=2");
    const std::string page = Get("/staple.asp?StapleId=2");
    EXPECT_TRUE(Has(page, "say &quot;hi&quot;") || Has(page, "say \"hi\"")) << page;
    EXPECT_TRUE(Has(page, "@at the start"));
    EXPECT_TRUE(Has(page, "plain 我的WAP站 line"));
    for (const char* absent : {"Unknown", "system", "rm -rf", "unterminated", "trailing", "正文",
                               ">a<", "ExportStaples"}) {
        EXPECT_FALSE(Has(page, absent)) << absent << "\n" << page;
    }
}

ZV_ON_EACH_ENGINE(TempletEngineTest);

}  // namespace
}  // namespace zv::server
