// Stored pages answered again by the network thread without their page: the same answer as the
// page gives (but for the visitor's new id), for each markup, and no quick answer once anything
// the page read for it has changed or the visitor brings something of his own.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using platform::Variant;
using zv::testing::RequestBuilder;

constexpr const char* kWml = "text/vnd.wap.wml, image/vnd.wap.wbmp";
constexpr const char* kXhtml = "application/vnd.wap.xhtml+xml, application/xhtml+xml, image/gif";
constexpr const char* kDesktop = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
// A visitor id of the right form whose memory file does not exist.
constexpr const char* kStrangerId = "ABCDEFGHIJKLMNOPQRSTUVWX";

// The visitor id that the answer's cookie gives.
std::string VisitorId(const platform::HttpResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (name == "Set-Cookie" && value.starts_with("MEMID=")) return value.substr(6, 24);
    }
    return "";
}

// An answer with what differs from one visitor or second to the next made alike: the visitor's
// new id and the cookies' expiry.
std::string Normalised(const platform::HttpResponse& response) {
    static const std::regex id("[A-Z0-9]{24}");
    static const std::regex expires("expires=[^;]*");
    std::string text = std::to_string(response.status) + "\n";
    for (const auto& [name, value] : response.headers) {
        text += name;
        text += ": ";
        text += value;
        text += "\n";
    }
    text += "\n";
    text += response.body;
    return std::regex_replace(std::regex_replace(text, id, "ID"), expires, "expires=X");
}

class KeptHitsTest : public testing::SiteTest {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        dispatcher_ = MakeDispatcher(init);
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark,ContentPage) VALUES (5,'栏目','5',2)");
        for (const char* id : {"8", "9", "10"}) {
            Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Title,Content,Length,Examine,Intime) "
                "VALUES (" +
                std::string(id) + ",5,'内容" + id + "','正文',2,1,1700000000)");
        }
    }

    static platform::HttpRequest Request(const std::string& target, const std::string& accept,
                                         const std::string& cookie = "") {
        RequestBuilder request(target);
        request.Header("Host", "site.example");
        request.Header("Accept", accept);
        request.Header("User-Agent", "Handset/1.0");
        if (!cookie.empty()) request.Header("Cookie", cookie);
        return request.Build();
    }
    // The network thread's quick answer, if it gives one.
    std::optional<platform::HttpResponse> Quick(const platform::HttpRequest& request) const {
        std::optional<Reply> reply = dispatcher_->HandleWithoutPage(request);
        if (!reply) return std::nullopt;
        return std::move(reply->response);
    }
    // The page's own answer.
    platform::HttpResponse Page(const platform::HttpRequest& request) const {
        return dispatcher_->Handle(request).response;
    }
    // Runs the page until its hit is kept for the quick answer; the last answer of the page.
    std::optional<platform::HttpResponse> PageUntilKept(const platform::HttpRequest& request) {
        for (int i = 0; i < 5; ++i) {
            const platform::HttpResponse page = Page(request);
            EXPECT_EQ(page.status, 200);
            if (Quick(request)) return page;
        }
        return std::nullopt;
    }

    void Setting(const std::string& key, const std::string& value) const {
        const Variant loaded = application_->Get(shared::GetAppCacheKey("Zavio.Config"));
        loaded.ObjectAs<platform::xml::Document>()->SetChildText(key, value);
    }
    int32_t Visits() const {
        return shared::ToLng(application_->Get(shared::GetAppCacheKey("Zavio.VisitCount")));
    }

    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST_F(KeptHitsTest, AKeptHitGivesThePagesOwnAnswerForEachMarkupAndPage) {
    for (const char* accept : {kWml, kXhtml, kDesktop}) {
        for (const std::string target :
             {"/", "/staple.asp?StapleId=5", "/staple.asp?StapleId=5&PageNo=2",
              "/content.asp?StapleId=5&ContentId=8"}) {
            SCOPED_TRACE(std::string(accept) + " " + target);
            const platform::HttpRequest request = Request(target, accept);
            const std::optional<platform::HttpResponse> page = PageUntilKept(request);
            ASSERT_TRUE(page);
            const int32_t visits = Visits();
            const std::optional<platform::HttpResponse> quick = Quick(request);
            ASSERT_TRUE(quick);
            EXPECT_EQ(Normalised(*quick), Normalised(*page));
            EXPECT_NE(VisitorId(*quick), VisitorId(*page));
            EXPECT_NE(quick->body.find(VisitorId(*quick)), std::string::npos);
            EXPECT_EQ(Visits(), visits + (target == "/" ? 1 : 0));

            // A visitor who keeps cookies gets no probe, and a new id for one that names no
            // memory; a visitor id in the address names the same kept hit.
            const std::string cookie = std::string("COOKIE=1; MEMID=") + kStrangerId;
            const std::optional<platform::HttpResponse> back =
                Quick(Request(target, accept, cookie));
            ASSERT_TRUE(back);
            EXPECT_EQ(Normalised(*back), Normalised(Page(Request(target, accept, cookie))));
            EXPECT_EQ(back->body.find(kStrangerId), std::string::npos);
            const std::string with_id =
                target + (target == "/" ? "?" : "&") + "MEMID=" + kStrangerId;
            const std::optional<platform::HttpResponse> linked = Quick(Request(with_id, accept));
            ASSERT_TRUE(linked);
            EXPECT_EQ(Normalised(*linked), Normalised(*quick));
        }
    }
}

TEST_F(KeptHitsTest, TheVisitCountAndTheTimeAreThoseOfEachAnswer) {
    // The home page's template shows both.
    const std::optional<std::string> registry =
        platform::fs::ReadFile(root_ + "/config/templet.xml");
    ASSERT_TRUE(registry);
    std::smatch home;
    ASSERT_TRUE(std::regex_search(*registry, home, std::regex("type=\"1\" file=\"([0-9a-f]+)\"")));
    const std::string file = root_ + "/templet/" + home[1].str() + ".tpl";
    const std::optional<std::string> body = platform::fs::ReadFile(file);
    ASSERT_TRUE(body);
    ASSERT_TRUE(
        platform::fs::WriteFileAtomic(file, "visits $(VisitCount) in $(Time(yyyy))\r\n" + *body));

    const platform::HttpRequest request = Request("/", kXhtml);
    const std::optional<platform::HttpResponse> page = PageUntilKept(request);
    ASSERT_TRUE(page);
    for (int i = 0; i < 2; ++i) {
        const std::optional<platform::HttpResponse> quick = Quick(request);
        ASSERT_TRUE(quick);
        const std::string year = shared::FormatDate(platform::Now(), "yyyy");
        EXPECT_NE(quick->body.find("visits " + std::to_string(Visits()) + " in " + year),
                  std::string::npos)
            << quick->body;
    }
}

TEST_F(KeptHitsTest, TheFirstHandsetNamedIsRecordedByThePage) {
    platform::HttpRequest nameless = Request("/", kXhtml);
    std::erase_if(nameless.headers, [](const auto& h) { return h.first == "User-Agent"; });
    ASSERT_TRUE(PageUntilKept(nameless));
    // The guest's first handset is still unknown: this request's page records it.
    const platform::HttpRequest named = Request("/", kXhtml);
    EXPECT_FALSE(Quick(named));
    EXPECT_TRUE(PageUntilKept(named));
    const Variant guest = application_->Get(shared::GetAppCacheKey("Zavio.Guest"));
    ASSERT_TRUE(guest.IsArray());
    EXPECT_EQ(shared::ToStr(guest.AsArray()(6)), "Handset/1.0");
}

TEST_F(KeptHitsTest, TheNetworkThreadNeverWaitsForAPageThatHoldsTheStore) {
    const platform::HttpRequest home = Request("/", kXhtml);
    const platform::HttpRequest section = Request("/staple.asp?StapleId=5", kXhtml);
    ASSERT_TRUE(PageUntilKept(home));
    ASSERT_TRUE(PageUntilKept(section));
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        application_->Lock();
        locked.set_value();
        release.get_future().wait();
        application_->UnLock();
    });
    locked.get_future().wait();
    const int32_t visits = Visits();
    // The home page counts its visit in the store: its page answers once the lock is let go.
    EXPECT_FALSE(Quick(home));
    EXPECT_TRUE(Quick(section));
    EXPECT_EQ(Visits(), visits);
    release.set_value();
    holder.join();
    EXPECT_TRUE(Quick(home));
    EXPECT_EQ(Visits(), visits + 1);
}

TEST_F(KeptHitsTest, NoQuickAnswerOnceAnythingThePageReadHasChanged) {
    const std::string content = "/content.asp?StapleId=5&ContentId=9";
    struct Case {
        const char* what;
        std::string target;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"a setting", "/", [&] { Setting("Keywords", "新"); }},
        {"a row of the database", content,
         [&] { Sql("UPDATE ZAVIO_CONTENT SET Title='改' WHERE SeqId=10"); }},
        {"the stored home page ran out", "/",
         [&] { application_->Remove(shared::GetAppCacheKey("Zavio.Index.Expires")); }},
        {"the stored section page was replaced", "/staple.asp?StapleId=5",
         [&] {
             const std::string file = root_ + "/cache/staple5/index_1.xml";
             const std::optional<std::string> text = platform::fs::ReadFile(file);
             ASSERT_TRUE(text);
             ASSERT_TRUE(platform::fs::WriteFileAtomic(file, *text));
         }},
        {"the guest record", "/",
         [&] { application_->Remove(shared::GetAppCacheKey("Zavio.Guest")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::HttpRequest request = Request(c.target, kXhtml);
        ASSERT_TRUE(PageUntilKept(request));
        c.change();
        EXPECT_FALSE(Quick(request));
        // The page then answers, and keeps the hit again.
        EXPECT_TRUE(PageUntilKept(request));
    }
}

TEST_F(KeptHitsTest, RequestsThatBringSomethingOfTheirOwnGoToThePage) {
    const platform::HttpRequest request = Request("/", kXhtml);
    ASSERT_TRUE(PageUntilKept(request));

    // A visitor whose memory exists (a member, or values of his own).
    const std::string id = "ZYXWVUTSRQPONMLKJIHGFEDC";
    ASSERT_TRUE(platform::fs::WriteFileAtomic(root_ + "/memory/" + id + ".mem", "0;127.0.0.1"));
    EXPECT_FALSE(Quick(Request("/", kXhtml, "MEMID=" + id)));
    EXPECT_FALSE(Quick(Request("/?MEMID=" + id, kXhtml)));
    // Another markup, host or address than the kept one, a body or another method.
    EXPECT_FALSE(Quick(Request("/", kWml)));
    platform::HttpRequest other_host = Request("/", kXhtml);
    other_host.headers[0].second = "other.example";
    EXPECT_FALSE(Quick(other_host));
    EXPECT_FALSE(Quick(Request("/?PageNo=2", kXhtml)));
    platform::HttpRequest post = Request("/", kXhtml);
    post.method = "POST";
    EXPECT_FALSE(Quick(post));

    // With access rules set, the visitor's address decides: every request runs its page.
    Setting("IPRule", "1");
    Setting("IPRule0", "10.0.0.1");
    EXPECT_FALSE(PageUntilKept(request));
}

}  // namespace
}  // namespace zv::server
