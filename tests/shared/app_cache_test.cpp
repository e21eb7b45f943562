// Application-store access through the page's host objects.
#include <gtest/gtest.h>

#include "testing.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::shared {
namespace {

class AppCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = site_.Context(testing::RequestBuilder().Build());
        TakeHost(*ctx_);
    }
    void TearDown() override { ReleaseHost(); }
    testing::TestSite site_;
    std::unique_ptr<platform::ScriptingContext> ctx_;
};

TEST_F(AppCacheTest, KeysReplaceDots) {
    EXPECT_EQ(GetAppCacheKey("Zavio.Index.Expires"), "VBS_Cache_Zavio_Index_Expires");
    EXPECT_EQ(GetAppCacheKey("Plain"), "VBS_Cache_Plain");
    SetAppCache("Zavio.Index", platform::Variant("page"));
    EXPECT_EQ(GetAppCache("Zavio_Index").AsString(), "page");
    EXPECT_TRUE(GetAppCache("Zavio.Never").IsEmpty());
}

TEST_F(AppCacheTest, ObjectsAreKeptByReferenceAndReleasedOnRemove) {
    auto doc = std::make_shared<platform::xml::Document>();
    std::weak_ptr<platform::xml::Document> weak = doc;
    SetAppCache("Zavio.Config", platform::Variant(doc));
    EXPECT_EQ(GetAppCache("Zavio.Config").ObjectAs<platform::xml::Document>(), doc);
    doc.reset();
    EXPECT_FALSE(weak.expired());
    RemoveAppCache("Zavio.Config");
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(GetAppCache("Zavio.Config").IsEmpty());
    RemoveAppCache("Zavio.Config");  // absent: no error
}

TEST(InList, ComparesEntriesExactlyOrLowerCased) {
    EXPECT_TRUE(InList("gif|jpg|png", "JPG", false));
    EXPECT_FALSE(InList("gif|jpg|png", "JPG", true));
    EXPECT_FALSE(InList("", "", false));
    EXPECT_TRUE(InList("a||b", "", true));
    EXPECT_TRUE(InList("png", "png", true));
}

}  // namespace
}  // namespace zv::shared
