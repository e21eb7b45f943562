// Application-store access through the page's host objects.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "testing.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::shared {
namespace {

// Drives the application store through free functions that are given no store: TakeHost binds the
// page's context first, and the calls after it work on that context's application until
// ReleaseHost. The cases follow one entry through writing, reading, updating and removal, and
// check that a read never returns something remembered from before a write or from another store.
// The list lookup at the end needs no host and so runs without the fixture.
class AppCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = site_.Context(testing::RequestBuilder().Build());
        TakeHost(*ctx_);
    }
    void TearDown() override { ReleaseHost(); }
    testing::TestSite site_;
    // Declared after site_ so that it is destroyed first, while the site it was made from still
    // exists.
    std::unique_ptr<platform::ScriptingContext> ctx_;
};

TEST_F(AppCacheTest, KeysReplaceDots) {
    EXPECT_EQ(GetAppCacheKey("Zavio.Index.Expires"), "VBS_Cache_Zavio_Index_Expires");
    EXPECT_EQ(GetAppCacheKey("Plain"), "VBS_Cache_Plain");
    // Written with a dot and read with an underscore: both names become VBS_Cache_Zavio_Index, so
    // they share one entry.
    SetAppCache("Zavio.Index", platform::Variant("page"));
    EXPECT_EQ(GetAppCache("Zavio_Index").AsString(), "page");
    EXPECT_TRUE(GetAppCache("Zavio.Never").IsEmpty());
}

TEST_F(AppCacheTest, ObjectsAreKeptByReferenceAndReleasedOnRemove) {
    auto doc = std::make_shared<platform::xml::Document>();
    std::weak_ptr<platform::xml::Document> weak = doc;
    SetAppCache("Zavio.Config", platform::Variant(doc));
    EXPECT_EQ(GetAppCache("Zavio.Config").ObjectAs<platform::xml::Document>(), doc);
    // With the test's own pointer gone, only the store can keep the document alive. After the
    // removal the weak pointer must expire, which also shows that the read above left no hidden
    // copy behind.
    doc.reset();
    EXPECT_FALSE(weak.expired());
    RemoveAppCache("Zavio.Config");
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(GetAppCache("Zavio.Config").IsEmpty());
    RemoveAppCache("Zavio.Config");  // absent: no error
}

TEST_F(AppCacheTest, RepeatedReadsSeeEveryWrite) {
    // A page reads the same entries many times; each read must give what the store holds then,
    // whoever wrote it in between.
    struct Case {
        const char* name;
        std::function<void()> write;
        platform::Variant expected;
    };
    const std::vector<Case> cases = {
        {"set by this page", [] { SetAppCache("Zavio.Kept", platform::Variant(2)); },
         platform::Variant(2)},
        {"set by another thread",
         [this] {
             // Joined before the step returns, so the write is complete when the next read
             // happens. It goes straight to the store with the full key in lower case, which must
             // still reach the same entry.
             std::thread([app = site_.application] {
                 app->Set("vbs_cache_zavio_kept", platform::Variant("other"));
             }).join();
         },
         platform::Variant("other")},
        {"updated", [] { UpdateAppCache("Zavio.Kept", [](const auto&) { return "u"; }); },
         platform::Variant("u")},
        {"removed", [] { RemoveAppCache("Zavio.Kept"); }, platform::Variant()},
        {"family removed", [] { RemoveAppCacheFamily("Zavio"); }, platform::Variant()},
        {"all removed", [this] { site_.application->RemoveAll(); }, platform::Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a known 1. The reads before the write give a stale value its
        // chance to be kept under both spellings.
        SetAppCache("Zavio.Kept", platform::Variant(1));
        EXPECT_EQ(GetAppCache("Zavio.Kept"), platform::Variant(1));
        EXPECT_EQ(GetAppCache("Zavio_Kept"), platform::Variant(1));
        c.write();
        EXPECT_EQ(GetAppCache("Zavio.Kept"), c.expected);
        EXPECT_EQ(GetAppCache("Zavio_Kept"), c.expected);
    }

    // Absent, then added.
    EXPECT_TRUE(GetAppCache("Zavio.Later").IsEmpty());
    SetAppCache("Zavio.Later", platform::Variant("now"));
    EXPECT_EQ(GetAppCache("Zavio.Later").AsString(), "now");

    // Another store on this thread (the next page's site) has its own entries, even one that
    // takes the address of a store gone.
    ReleaseHost();
    // The context goes before its application, and both before the new site is built, so the new
    // store may land on the old address.
    ctx_.reset();
    site_.application.reset();
    testing::TestSite other;
    other.application->Set("VBS_Cache_Zavio_Kept", platform::Variant("elsewhere"));
    auto ctx = other.Context(testing::RequestBuilder().Build());
    TakeHost(*ctx);
    EXPECT_EQ(GetAppCache("Zavio.Kept").AsString(), "elsewhere");
    EXPECT_TRUE(GetAppCache("Zavio.Later").IsEmpty());
}

TEST(InList, ComparesEntriesExactlyOrLowerCased) {
    EXPECT_TRUE(InList("gif|jpg|png", "JPG", false));
    EXPECT_FALSE(InList("gif|jpg|png", "JPG", true));
    EXPECT_FALSE(InList("", "", false));
    // The doubled bar makes an empty entry between a and b, which matches the empty text, whereas
    // an empty list above matches nothing.
    EXPECT_TRUE(InList("a||b", "", true));
    EXPECT_TRUE(InList("png", "png", true));
}

}  // namespace
}  // namespace zv::shared
