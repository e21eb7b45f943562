// Invalidation of stored front pages: Application copies and cache files of each kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "kernel_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"

namespace zv::shared {
namespace {

using platform::Variant;

// Checks that ClearCache removes the stored pages of one kind and number, and nothing else, from
// both places that hold them: Application entries and XML files under cache/. Tests plant copies
// with Store and Touch, often beside neighbours with similar names, clear, and then ask Stored and
// Exists what is left. SetUp has to install the page's host and kernel on the thread first,
// because the cache functions find them there. The later tests cover other writers' temporary
// files, pages that store and clear at once, and a file that cannot be deleted.
class PageCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { runtime::RegisterClasses(); }
    void SetUp() override {
        site_.Prepare();
        page_ = site_.StartPage();
        TakeHost(*page_->context);
        SetKernel(page_->kernel);
    }
    // Releases the thread's state while page_ is still alive; the page itself goes with the
    // fixture.
    void TearDown() override {
        ReleaseKernel();
        ReleaseHost();
    }
    std::string Root() const { return site_.site.dir.path(); }
    void Touch(const std::string& rel) const { site_.site.dir.Write(rel, "<xml/>"); }
    bool Exists(const std::string& rel) const { return platform::fs::Exists(Root() + "/" + rel); }
    // A stored page is two entries, the copy and its ".Expires" time, and clearing has to drop
    // both. The date does not matter here, as Stored only asks whether an entry exists.
    void Store(const std::string& name) const {
        SetAppCache(name, Variant("<xml/>"));
        SetAppCache(name + ".Expires", Variant(platform::Date{0}));
    }
    bool Stored(const std::string& name) const { return !GetAppCache(name).IsEmpty(); }

    testing::KernelSite site_{platform::db::Engine::kSqlite};
    std::unique_ptr<testing::KernelSite::Page> page_;
};

// The kind is given once in capitals and once in small letters; both are accepted. The user entry
// list goes together with the home page.
TEST_F(PageCacheTest, IndexDropsTheHomePageEntriesAndItsFile) {
    Store("Zavio.Index");
    SetAppCache("Zavio.User.Entry", Variant(platform::Array{Variant("a"), Variant("b")}));
    Touch("cache/index.xml");
    ClearCache("INDEX", 0, 0, 0);
    EXPECT_FALSE(Stored("Zavio.Index"));
    EXPECT_FALSE(Stored("Zavio.Index.Expires"));
    EXPECT_FALSE(Stored("Zavio.User.Entry"));
    EXPECT_FALSE(Exists("cache/index.xml"));
    ClearCache("index", 0, 0, 0);  // nothing left: no error
}

// Numbers must match in full: clearing 12 leaves folder staple1 and the entries of 120 alone.
// Index_2.xml goes despite its capital letter, while content pages stay, even in the same folder.
TEST_F(PageCacheTest, StapleDropsEveryListPageOfThatSectionOnly) {
    Touch("cache/staple12/index_1.xml");
    Touch("cache/staple12/Index_2.xml");
    Touch("cache/staple12/content_5_1.xml");
    Touch("cache/staple12/20070317/content_5_1.xml");
    Touch("cache/staple1/index_1.xml");
    Store(StoredPageName("staple", 12, 1));
    // Page 2 is not stored, so clearing must not stop at the first gap in the page numbers.
    Store(StoredPageName("staple", 12, 3));
    Store(StoredPageName("staple", 120, 1));
    ClearCache("staple", 12, 0, 0);
    EXPECT_FALSE(Exists("cache/staple12/index_1.xml"));
    EXPECT_FALSE(Exists("cache/staple12/Index_2.xml"));
    EXPECT_TRUE(Exists("cache/staple12/content_5_1.xml"));
    EXPECT_TRUE(Exists("cache/staple12/20070317/content_5_1.xml"));
    EXPECT_TRUE(Exists("cache/staple1/index_1.xml"));
    EXPECT_FALSE(Stored(StoredPageName("staple", 12, 1)));
    EXPECT_FALSE(Stored(StoredPageName("staple", 12, 3) + ".Expires"));
    EXPECT_TRUE(Stored(StoredPageName("staple", 120, 1)));
    ClearCache("staple", 99, 0, 0);  // never cached: nothing happens
}

TEST_F(PageCacheTest, ContentDropsThatContentsPagesInItsDayFolder) {
    // 37 years of 365 days, 9 leap days from 1972 to 2004, and 75 days (31 + 28 + 16) lead to 17
    // March 2007; the 3600 seconds make it one o'clock.
    const Timeval intime =
        DateToStamp(platform::Date{((2007 - 1970) * 365 + 9 + 75) * 86400LL + 3600});
    const std::string day = "cache/staple12/" + FormatDate(StampToDate(intime), "YYYYMMDD");
    // Stops the test on a mismatch, since every check below relies on this folder name.
    ASSERT_EQ(day, "cache/staple12/20070317");
    Touch(day + "/content_5_1.xml");
    Touch(day + "/content_5_2.xml");
    // Content 55 begins with the same digit as 5, so a match on the bare prefix "content_5" would
    // wrongly delete it.
    Touch(day + "/content_55_1.xml");
    Store(StoredPageName("content", 5, 2));
    Store(StoredPageName("content", 55, 1));
    // For content, the first number is the content, the second its section, and the time picks the
    // day folder.
    ClearCache("content", 5, 12, intime);
    EXPECT_FALSE(Exists(day + "/content_5_1.xml"));
    EXPECT_FALSE(Exists(day + "/content_5_2.xml"));
    EXPECT_TRUE(Exists(day + "/content_55_1.xml"));
    EXPECT_FALSE(Stored(StoredPageName("content", 5, 2)));
    EXPECT_TRUE(Stored(StoredPageName("content", 55, 1)));
    ClearCache("other", 5, 12, intime);  // unknown kind: nothing
    EXPECT_TRUE(Exists(day + "/content_55_1.xml"));
}

TEST_F(PageCacheTest, AnotherPagesHalfWrittenFileIsLeftToItsWriter) {
    Touch("cache/staple12/index_1.xml");
    // TempPathFor gives a name that a page writes to before renaming it into place. Deleting such
    // a file would make that page's rename fail.
    const std::string writing = platform::fs::TempPathFor(Root() + "/cache/staple12/index_2.xml");
    const std::string writing_home = platform::fs::TempPathFor(Root() + "/cache/index.xml");
    for (const std::string& path : {writing, writing_home})
        ASSERT_TRUE(platform::fs::WriteFileAtomic(path, "<x"));
    ClearCache("staple", 12, 0, 0);
    ClearCache("index", 0, 0, 0);
    EXPECT_FALSE(Exists("cache/staple12/index_1.xml"));
    EXPECT_TRUE(platform::fs::Exists(writing));
    EXPECT_TRUE(platform::fs::Exists(writing_home));
}

// Pages store their copies (a temporary file renamed into place) while other pages clear the same
// section and the home page: no clearing fails for a file another one deleted first, and no
// page's copy is lost half-written.
TEST_F(PageCacheTest, PagesStoringAndClearingTheSameSectionAtOnce) {
    // Puts the section's folder in place before the threads start writing into it.
    Touch("cache/staple12/index_0.xml");
    // Failures are counted across threads and checked after the joins, so the counters have to be
    // atomic.
    std::atomic<int> failed_clears{0};
    std::atomic<int> failed_writes{0};
    std::vector<std::thread> pages;
    pages.reserve(4);
    for (int t = 0; t < 4; ++t) {
        pages.emplace_back([&, t] {
            const auto page = site_.StartPage();
            TakeHost(*page->context);
            SetKernel(page->kernel);
            for (int round = 0; round < 150; ++round) {
                for (int n = 0; n < 3; ++n) {
                    // Thread 0 writes index_0 to index_2 and thread 3 writes index_9 to index_11,
                    // so no two threads write the same list page. They still compete, because each
                    // clearing deletes the pages of all four, and index.xml below is written by
                    // all of them.
                    const std::string name = "index_" + std::to_string(t * 3 + n) + ".xml";
                    if (!platform::fs::WriteFileAtomic(Root() + "/cache/staple12/" + name,
                                                       "<xml/>"))
                        ++failed_writes;
                }
                if (!platform::fs::WriteFileAtomic(Root() + "/cache/index.xml", "<xml/>"))
                    ++failed_writes;
                // An exception that leaves a thread's function ends the whole process, so a failed
                // clearing is caught and counted here.
                try {
                    ClearCache("staple", 12, 0, 0);
                    ClearCache("index", 0, 0, 0);
                } catch (const platform::ComError&) {
                    ++failed_clears;
                }
            }
            ReleaseKernel();
            ReleaseHost();
        });
    }
    for (std::thread& page : pages) page.join();
    EXPECT_EQ(failed_clears.load(), 0);
    EXPECT_EQ(failed_writes.load(), 0);
}

TEST_F(PageCacheTest, AFileThatCannotBeDeletedIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may delete files in a read-only folder";
    Touch("cache/staple7/index_1.xml");
    // Deleting a file needs write permission on its folder. Read and execute remain, so ClearCache
    // can still list the folder and find the file, and only the deletion fails.
    std::filesystem::permissions(Root() + "/cache/staple7", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
    EXPECT_THROW(ClearCache("staple", 7, 0, 0), platform::ComError);
    // Gives write permission back so that the folder's contents can be deleted again after the
    // test.
    std::filesystem::permissions(Root() + "/cache/staple7", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace zv::shared
