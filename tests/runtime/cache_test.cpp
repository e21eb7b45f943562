// ICache: expiry by date when read, and the companion entries.
#include <gtest/gtest.h>

#include "testing.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/runtime.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;

// The tests share one page and a clock that reads now_, so an entry ages by adding to now_ instead
// of waiting. The cache keeps its entries in the site's application object, which lets a test look
// behind getCache or plant half an entry there.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClasses();
        // The lambda holds this fixture's address, so TearDown has to take it out again before the
        // fixture is destroyed.
        platform::SetTimeSourceForTesting([this] { return now_; });
        ctx_ = site_.Context(testing::RequestBuilder().Build());
        ctx_->Server()->CreateObject("ZVRuntime.IRuntime");
        cache_ = ctx_->Server()->CreateObjectAs<ICache>("ZVRuntime.ICache");
    }
    void TearDown() override {
        ctx_->EndPage();
        platform::SetTimeSourceForTesting(nullptr);
    }
    // Reads the application entry directly, without the expiry check and removal that getCache
    // would do. The key is the stored form: "Zavio.Index" lies under "VBS_Cache_Zavio_Index", its
    // date under the same key plus "_Expires".
    Variant Stored(const char* key) const { return site_.application->Get(key); }
    platform::Date InSeconds(int64_t s) const { return platform::UnixToLocal(now_ + s); }

    int64_t now_ = 1'200'000'000;
    testing::TestSite site_;
    std::unique_ptr<platform::ScriptingContext> ctx_;
    std::shared_ptr<ICache> cache_;
};

TEST_F(CacheTest, ValueLivesUntilItsExpirySecondThenBothEntriesGo) {
    cache_->setCache("Zavio.Index", Variant("<xml/>"), Variant(InSeconds(60)));
    EXPECT_EQ(Stored("VBS_Cache_Zavio_Index_Expires").AsDate(), InSeconds(60));
    now_ += 60;  // the second of the expiry itself
    EXPECT_EQ(cache_->getCache("Zavio.Index").AsString(), "<xml/>");
    // The clock is now 1'200'000'061 against an expiry of 1'200'000'060, so the value is gone.
    // Reading it is what removes the two entries; Stored has to be asked after getCache.
    now_ += 1;
    EXPECT_TRUE(cache_->getCache("Zavio.Index").IsEmpty());
    EXPECT_TRUE(Stored("VBS_Cache_Zavio_Index").IsEmpty());
    EXPECT_TRUE(Stored("VBS_Cache_Zavio_Index_Expires").IsEmpty());
}

TEST_F(CacheTest, MissingCompanionCountsAsExpired) {
    site_.application->Set("VBS_Cache_Zavio_Staple_5", Variant("page"));
    EXPECT_TRUE(cache_->getCache("Zavio.Staple.5").IsEmpty());
    EXPECT_TRUE(Stored("VBS_Cache_Zavio_Staple_5").IsEmpty());

    // The reverse case: a date without a value reads as empty too, but that read removes nothing.
    site_.application->Set("VBS_Cache_Zavio_Staple_6_Expires", Variant(InSeconds(60)));
    EXPECT_TRUE(cache_->getCache("Zavio.Staple.6").IsEmpty());
    EXPECT_FALSE(Stored("VBS_Cache_Zavio_Staple_6_Expires").IsEmpty());  // a lone companion stays
}

TEST_F(CacheTest, ObjectsComeBackByReference) {
    auto doc = std::make_shared<platform::xml::Document>();
    cache_->setCache("Zavio.Doc", Variant(doc), Variant(InSeconds(10)));
    // Comparing the shared pointers compares addresses, so a copy with equal content would fail
    // here.
    EXPECT_EQ(cache_->getCache("Zavio.Doc").ObjectAs<platform::xml::Document>(), doc);
}

TEST_F(CacheTest, CompanionThatIsNoDateIsAnError) {
    // Storing accepts the text as an expiry without complaint; the error comes when the entry is
    // read.
    cache_->setCache("Zavio.Bad", Variant("x"), Variant("tomorrow"));
    EXPECT_THROW(cache_->getCache("Zavio.Bad"), platform::ComError);
}

}  // namespace
}  // namespace zv::runtime
