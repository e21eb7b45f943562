// The kernel's page life cycle, settings, product information and site paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "testing.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"

namespace zv::runtime {
namespace {

using platform::Variant;

// Exercises the kernel as pages use it: settings read from and saved to config.xml, product
// information, site paths and cache names. RunPage creates a kernel through the host, hands it to
// the test body and ends the page. A changed setting is visible to other pages at once, but
// reaches the file when the changing page ends, so the tests look at the file after that. The
// pages of one test share the site, its application state and its folder.
class RuntimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
    void SetUp() override {
        site_.application->Set("VBS_Cache_Zavio_Home", Variant("/"));
        // Only the folder is made. A test that writes no config.xml starts without a settings
        // file, and the first saved change creates it.
        std::filesystem::create_directories(site_.dir / "config");
    }
    // One page: the kernel created through the host, the body run, the page ended.
    template <class F>
    void RunPage(F body) {
        auto ctx = site_.Context(testing::RequestBuilder().Build());
        auto rt = ctx->Server()->CreateObjectAs<IRuntime>("ZVRuntime.IRuntime");
        // A failed ASSERT returns from this function only: the body is not run and the page is not
        // ended, while the calling test goes on.
        ASSERT_TRUE(rt);
        body(*rt);
        ctx->EndPage();
    }
    std::string ConfigPath() const { return site_.dir / "config/config.xml"; }
    testing::TestSite site_;
};

TEST_F(RuntimeTest, AllowAttachIsComposed) {
    site_.dir.Write(
        "config/config.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Zavio><AllowImage>gif|jpg</AllowImage>"
        "<AllowRing>mid</AllowRing><AllowSoft>jar</AllowSoft><AllowAttach>never</AllowAttach>"
        "<Empty></Empty></Zavio>");
    RunPage([](IRuntime& rt) {
        // The stored "never" is ignored; the value is put together from the image, ring and soft
        // lists on each read, so later changes to them show here.
        EXPECT_EQ(rt.Config("AllowAttach").AsString(), "gif|jpg|mid|jar");
        // An element that is present but empty reads as an empty string, while a missing one reads
        // as an Empty variant; callers can tell the two apart.
        EXPECT_EQ(rt.Config("Empty").AsString(), "");
        EXPECT_TRUE(rt.Config("Missing").IsEmpty());
        rt.SetConfig("AllowSoft", Variant(""));
        EXPECT_EQ(rt.Config("AllowAttach").AsString(), "gif|jpg|mid|");
        rt.SetConfig("AllowImage", Variant(""));
        rt.SetConfig("AllowRing", Variant(""));
        // Three empty lists joined by bars give "||", which is collapsed to a single bar. The
        // result is therefore not empty even when nothing is allowed.
        EXPECT_EQ(rt.Config("AllowAttach").AsString(), "|");
    });
}

TEST_F(RuntimeTest, ChangesAreSharedAtOnceAndSavedByTheChangingPage) {
    site_.dir.Write(
        "config/config.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Zavio><SiteName>旧</SiteName></Zavio>");
    auto ctx = site_.Context(testing::RequestBuilder().Build());
    auto writer = ctx->Server()->CreateObjectAs<IRuntime>("ZVRuntime.IRuntime");
    writer->SetConfig("SiteName", Variant("新站"));
    writer->SetConfig("NewKey", Variant(7));
    const auto before = platform::fs::ReadFile(ConfigPath());
    // The reader runs on a thread of its own while the writer's page is still open on this one.
    // The join makes sure that the reading page has ended before the file is compared.
    std::thread([&] {
        RunPage([](IRuntime& reader) {
            EXPECT_EQ(reader.Config("SiteName").AsString(), "新站");
            EXPECT_EQ(reader.Config("NewKey").AsString(), "7");
        });
    }).join();
    EXPECT_EQ(platform::fs::ReadFile(ConfigPath()), before);  // a reading page writes nothing
    ctx->EndPage();
    const auto after = platform::fs::ReadFile(ConfigPath());
    ASSERT_TRUE(after);
    // A known key is changed where it stands, and a new one is added as the last child of the
    // root.
    EXPECT_NE(after->find("<SiteName>新站</SiteName><NewKey>7</NewKey></Zavio>"), std::string::npos)
        << *after;
}

TEST_F(RuntimeTest, BrokenSettingsFileIsKeptAsideBeforeItIsReplaced) {
    site_.dir.Write("config/config.xml", "<Zavio><SiteName>unclosed");
    RunPage([](IRuntime& rt) {
        EXPECT_TRUE(rt.Config("SiteName").IsEmpty());
        rt.SetConfig("SiteName", Variant("x"));
    });
    const auto listing = platform::fs::ListFolder(site_.dir / "config");
    // One file is the new config.xml, the other the copy of the broken one. The copy is read as
    // the second entry, so its name has to be listed after config.xml.
    ASSERT_EQ(listing.files.size(), 2u);
    EXPECT_EQ(platform::fs::ReadFile(site_.dir / ("config/" + listing.files[1])),
              "<Zavio><SiteName>unclosed");
    platform::xml::Document saved;
    EXPECT_TRUE(saved.Load(ConfigPath()));
    EXPECT_EQ(saved.ChildText("SiteName"), "x");
}

TEST_F(RuntimeTest, ProductInformationAndPaths) {
    RunPage([](IRuntime& rt) {
        EXPECT_EQ(rt.Env("ProVName"), rt.Env("ProName") + " v1.3");
        EXPECT_EQ(rt.Env("ProBuild"), "20061101");
        EXPECT_EQ(rt.Env("ProMajor"), "1");
        // Names of product values are case-sensitive, unlike table and column names; an unknown
        // one gives an empty string.
        EXPECT_EQ(rt.Env("proname"), "");
        EXPECT_EQ(rt.PathName("/abs/x.asp"), "/abs/x.asp");
        EXPECT_EQ(rt.PathName("config/config.xml"), "/config/config.xml");
        EXPECT_EQ(rt.PathName(""), "/");
        rt.SetCache("Zavio.Plain", Variant(3));
        // A dot and an underscore in a cache name lead to the same entry.
        EXPECT_EQ(rt.Cache("Zavio_Plain").AsInt32(), 3);
        EXPECT_TRUE(rt.Cache("Zavio.None").IsEmpty());
        // A setting is saved as an XML element of the same name, and such a name cannot contain
        // spaces.
        EXPECT_THROW(rt.SetConfig("not a name", Variant("x")), platform::ComError);
    });
}

TEST_F(RuntimeTest, ManyPagesChangingSettingsLeaveAWellFormedFileWithEveryChange) {
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                RunPage([&](IRuntime& rt) {
                    // Each thread writes a key of its own, so no later writer can hide a lost
                    // change: every key must end at 19, the value of its thread's last page.
                    // Reading K0 adds readers to a key that thread 0 keeps changing.
                    rt.SetConfig("K" + std::to_string(t), Variant(i));
                    (void)rt.Config("K0");
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    platform::xml::Document saved;
    ASSERT_TRUE(saved.Load(ConfigPath()));
    for (int t = 0; t < 8; ++t) EXPECT_EQ(saved.ChildText("K" + std::to_string(t)), "19");
}

TEST(ReplaceAll, CollapsesRuns) {
    // One pass over four bars leaves two, so the replacement has to be repeated until no pair
    // remains.
    EXPECT_EQ(ReplaceAll("a||||b", "||", "|"), "a|b");
    EXPECT_EQ(ReplaceAll("a|b", "||", "|"), "a|b");
}

}  // namespace
}  // namespace zv::runtime
