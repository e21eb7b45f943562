// The site's front pages and the page cache, without sockets: the home page kept in the
// Application store, section and content pages as files, each page number on its own, copies
// that are too old or damaged built afresh, and kinds the settings leave uncached.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using platform::Variant;
using zv::testing::RequestBuilder;

constexpr int32_t kIntime = 1700000000;  // 2023-11-15 in Asia/Shanghai

class PageCacheTest : public testing::SiteTest {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        dispatcher_ = MakeDispatcher(init);
        // Section 5 lists one content per page over three pages, and content 8 has two body
        // pages, so that the pages shown are the pages asked for; section 3 shows section 5's
        // contents.
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,ContentPage) VALUES (5,'栏目','5',1)");
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,Category,Mapping) VALUES "
            "(3,'映射','3',2,5)");
        Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Title,Content,Length,Examine,Intime) VALUES "
            "(8,5,'内容','一二三四五六七八九十一二三四五六七八九十',10,1," +
            std::to_string(kIntime) + ")");
        for (const char* id : {"9", "10"}) {
            Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Title,Examine,Intime) VALUES (" +
                std::string(id) + ",5,'内容',1," + std::to_string(kIntime) + ")");
        }
    }

    void Sql(const std::string& sql) const {
        platform::db::Connection c;
        c.Open("sqlite:" + root_ + "/data/zavio.db");
        c.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }

    // Changes a setting: in the shared settings document once a page loaded it, else in the file.
    void Setting(const std::string& key, const std::string& value) const {
        const Variant loaded = application_->Get(shared::GetAppCacheKey("Zavio.Config"));
        if (const auto doc =
                loaded.IsObject() ? loaded.ObjectAs<platform::xml::Document>() : nullptr) {
            doc->SetChildText(key, value);
            return;
        }
        platform::xml::Document file;
        ASSERT_TRUE(file.Load(root_ + "/config/config.xml"));
        file.SetChildText(key, value);
        ASSERT_TRUE(file.Save(root_ + "/config/config.xml"));
    }

    // The answer body, as the server gives it (the network thread's quick answer, else the
    // page); the handset takes WML.
    std::string Get(const std::string& target, const std::string& cookie = "") const {
        RequestBuilder request(target);
        request.Header("Accept", "text/vnd.wap.wml");
        request.Header("User-Agent", "Handset/1.0");
        if (!cookie.empty()) request.Header("Cookie", cookie);
        std::optional<Reply> quick = dispatcher_->HandleWithoutPage(request.Build());
        const Reply reply = quick ? std::move(*quick) : dispatcher_->Handle(request.Build());
        EXPECT_EQ(reply.response.status, 200) << target;
        return reply.response.body;
    }
    static bool Shows(const std::string& body, const std::string& text) {
        return body.find(text) != std::string::npos;
    }
    bool Exists(const std::string& rel) const { return platform::fs::Exists(root_ + "/" + rel); }

    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_F(PageCacheTest, TheHomePageIsServedFromTheApplicationStoreUntilCleared) {
    Setting("SiteName", "旧站名");
    EXPECT_TRUE(Shows(Get("/"), "旧站名"));
    const Variant stored = application_->Get(shared::GetAppCacheKey("Zavio.Index"));
    ASSERT_TRUE(stored.IsString());
    EXPECT_TRUE(application_->Get(shared::GetAppCacheKey("Zavio.Index.Expires")).Type() ==
                platform::VarType::kDate);
    EXPECT_FALSE(Exists("cache/index.xml"));

    Setting("SiteName", "新站名");
    const std::string served = Get("/");
    EXPECT_TRUE(Shows(served, "旧站名")) << served;
    EXPECT_FALSE(Shows(served, "$(")) << served;
    // Served, not stored again, and the visits still count.
    EXPECT_EQ(application_->Get(shared::GetAppCacheKey("Zavio.Index")).AsString(),
              stored.AsString());
    EXPECT_EQ(shared::ToLng(application_->Get(shared::GetAppCacheKey("Zavio.VisitCount"))), 2);

    application_->Remove(shared::GetAppCacheKey("Zavio.Index.Expires"));  // as when it runs out
    EXPECT_TRUE(Shows(Get("/"), "新站名"));
}

TEST_F(PageCacheTest, ADamagedStoredPageIsDroppedAndBuiltAfresh) {
    Setting("SiteName", "站名");
    application_->Set(shared::GetAppCacheKey("Zavio.Index"), Variant("<xml><head>"));
    application_->Set(shared::GetAppCacheKey("Zavio.Index.Expires"),
                      Variant(platform::Date{platform::Now().seconds + 60}));
    EXPECT_TRUE(Shows(Get("/"), "站名"));
    platform::xml::Document again;
    EXPECT_TRUE(again.LoadXml(application_->Get(shared::GetAppCacheKey("Zavio.Index")).AsString()));

    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5"), "站名"));
    ASSERT_TRUE(platform::fs::WriteFileAtomic(root_ + "/cache/staple5/index_1.xml", "<xml><body>"));
    Setting("SiteName", "新站名");
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5"), "新站名"));
    platform::xml::Document file;
    EXPECT_TRUE(file.Load(root_ + "/cache/staple5/index_1.xml"));
}

TEST_F(PageCacheTest, EachListPageOfASectionIsStoredOnItsOwn) {
    Setting("SiteName", "第三页");
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5&PageNo=3"), "第三页"));
    EXPECT_TRUE(Exists("cache/staple5/index_3.xml"));
    EXPECT_FALSE(Exists("cache/staple5/index_1.xml"));

    Setting("SiteName", "第一页");
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5"), "第一页"));
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5&PageNo=3"), "第三页"));
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5&PageNo=1"), "第一页"));

    // A section that does not exist gets no folder.
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=99"), "第一页"));
    EXPECT_FALSE(Exists("cache/staple99"));
}

TEST_F(PageCacheTest, AContentPageIsFoundWithOrWithoutItsTimeAndNeverRewrittenOnAHit) {
    const std::string own = "/content.asp?StapleId=5&ContentId=8";
    Setting("SiteName", "内容页");
    // Stored in the folder of the content's own section and day, whatever the link carries.
    EXPECT_TRUE(Shows(Get(own + "&PageId=2"), "内容页"));
    const std::string file = "cache/staple5/20231115/content_8_2.xml";
    ASSERT_TRUE(Exists(file));
    const auto version = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((root_ + "/" + file).c_str(), &st), 0);
        return std::tuple{st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    };
    const auto stored = version();

    Setting("SiteName", "改了");
    for (const std::string& target :
         {own + "&PageId=2", own + "&Intime=" + std::to_string(kIntime) + "&PageId=2",
          own + "&Intime=123&PageId=2", own + "&PageId=2&Intime=" + std::to_string(kIntime)}) {
        EXPECT_TRUE(Shows(Get(target), "内容页")) << target;
    }
    EXPECT_EQ(version(), stored);
    EXPECT_TRUE(Shows(Get(own), "改了"));  // page 1 is not page 2
    // Under a section that maps to the content's own, the page links to that section: it is
    // built for it and stored nowhere, and the content's own stored page stays as it was.
    EXPECT_TRUE(Shows(Get("/content.asp?StapleId=3&ContentId=8&PageId=2"), "改了"));
    EXPECT_FALSE(Exists("cache/staple3"));
    EXPECT_EQ(version(), stored);

    Setting("SiteName", "又改了");
    EXPECT_TRUE(Shows(Get(own + "&PageId=2"), "内容页"));
    // A copy older than the lifetime is built again and replaced.
    Setting("CacheContent", "10");
    ASSERT_TRUE(platform::fs::SetModifiedTime(root_ + "/" + file, platform::UnixNow() - 600));
    EXPECT_TRUE(Shows(Get(own + "&PageId=2"), "又改了"));
    Setting("SiteName", "再改");
    EXPECT_TRUE(Shows(Get(own + "&PageId=2"), "又改了"));

    EXPECT_TRUE(
        Shows(Get("/content.asp?ContentId=77"), "再改"));  // no such content: nothing stored
    EXPECT_EQ(platform::fs::ListFolder(root_ + "/cache").folders.size(), 1u);
}

TEST_F(PageCacheTest, APageBuiltForAPartnersVisitorIsNeverStored) {
    Setting("SiteName", "旧");
    Get("/staple.asp?StapleId=5");
    Setting("SiteName", "新");
    // The partner's visitor gets a page built for him, whether or not the id names a partner...
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5&CoopId=3"), "新"));
    // ...which shows the partner's elements and leaves out what lies outside his sections: the
    // next visitor still gets the page stored for everyone.
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5"), "旧"));
    EXPECT_TRUE(Shows(Get("/content.asp?StapleId=5&ContentId=8&CoopId=3"), "新"));
    EXPECT_FALSE(Exists("cache/staple5/20231115"));
    EXPECT_TRUE(Shows(Get("/?CoopId=3"), "新"));
    EXPECT_TRUE(application_->Get(shared::GetAppCacheKey("Zavio.Index")).IsEmpty());
}

TEST_F(PageCacheTest, AMembersStoredContentPageKeepsThePhoneLink) {
    Sql("UPDATE ZAVIO_CONTENT SET Content='请拨打 $(ContentPhone)',Length=100,Phone='13800000000' "
        "WHERE SeqId=9");
    Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Status) VALUES (20000001,'会员',9999)");
    std::string memid;
    {
        auto site = std::make_shared<platform::SiteInfo>();
        site->root = root_;
        platform::ScriptingContext context(RequestBuilder("/login.asp").Build(), application_, site,
                                           "/login.asp");
        auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto row = kernel->Table("ZAVIO_USER");
        ASSERT_TRUE(row->Exec("*", "UserId=20000001"));
        for (const char* column : {"SeqId", "UserId", "Nick", "Status"})
            kernel->Memory()->SetContent(column, row->Item(column));
        memid = kernel->Memory()->MemoryId();
        kernel.reset();
        context.EndPage();
    }
    const std::string page = "/content.asp?StapleId=5&ContentId=9";
    EXPECT_TRUE(Shows(Get(page), "需要注册才能查看"));  // stored by a guest's visit
    ASSERT_TRUE(Exists("cache/staple5/20231115/content_9_1.xml"));
    // A member gets the page from the store as it is built for him, each time.
    for (int i = 0; i < 3; ++i) {
        const std::string out = Get(page, "MEMID=" + memid);
        EXPECT_TRUE(Shows(out, "wtai://wp/mc;13800000000")) << out;
        EXPECT_TRUE(Shows(out, "直接拨打")) << out;
    }
    EXPECT_TRUE(Shows(Get(page), "需要注册才能查看"));
}

TEST_F(PageCacheTest, AnUncachedPageBuiltAgainShowsWhatIsThereNow) {
    for (const char* key : {"CacheIndex", "CacheStaple", "CacheContent"}) Setting(key, "0");
    // Each visitor's memory id stands in his links: the rest of the page is the same for all.
    const auto page = [&](const std::string& target) {
        std::string body = Get(target);
        const std::size_t at = body.find("MEMID=");
        if (at == std::string::npos) return body;
        const std::string memid = body.substr(at + 6, 24);
        for (std::size_t p = body.find(memid); p != std::string::npos; p = body.find(memid, p))
            body.replace(p, 24, "@");
        return body;
    };
    const std::string first = page("/staple.asp?StapleId=5&PageNo=2");
    EXPECT_TRUE(Shows(first, "内容"));
    // The same page text again and again: the same page each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page("/staple.asp?StapleId=5&PageNo=2"), first);
    // What the page shows changed: so does the page, at once.
    Sql("UPDATE ZAVIO_CONTENT SET Title='改过的标题' WHERE SeqId=9");
    const std::string changed = page("/staple.asp?StapleId=5&PageNo=2");
    EXPECT_TRUE(Shows(changed, "改过的标题")) << changed;
    EXPECT_EQ(page("/staple.asp?StapleId=5&PageNo=2"), changed);
    Setting("SiteName", "新站名");
    EXPECT_TRUE(Shows(page("/staple.asp?StapleId=5&PageNo=2"), "新站名"));
}

TEST_F(PageCacheTest, KindsTheSettingsLeaveUncachedAreBuiltEveryTime) {
    for (const char* key : {"CacheIndex", "CacheStaple", "CacheContent"}) Setting(key, "0");
    Setting("SiteName", "一");
    Get("/");
    Get("/staple.asp?StapleId=5");
    Get("/content.asp?ContentId=8");
    Setting("SiteName", "二");
    EXPECT_TRUE(Shows(Get("/"), "二"));
    EXPECT_TRUE(Shows(Get("/staple.asp?StapleId=5"), "二"));
    EXPECT_TRUE(Shows(Get("/content.asp?ContentId=8"), "二"));
    EXPECT_TRUE(application_->Get(shared::GetAppCacheKey("Zavio.Index")).IsEmpty());
    EXPECT_TRUE(platform::fs::ListFolder(root_ + "/cache").folders.empty());
}

}  // namespace
}  // namespace zv::server
