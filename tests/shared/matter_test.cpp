// Media numbering under the Application lock, categories, folders and paths, and the stored
// picture size of an item, on both engines.
#include "zv/shared/matter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "images.hpp"
#include "kernel_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::shared {
namespace {

using platform::Variant;
namespace db = platform::db;

// Runs the media numbering, category, path and picture-size functions against a test site with its
// own database and folder, once per engine. The clock is fixed at kNow, so marks that start from
// the current time can be predicted exactly. The functions take no page argument: they find host
// and kernel in the state of the calling thread, which ThreadPage fills and releases. The fixture
// keeps one such page for the test's own thread, and the concurrent tests open one more in each
// thread they start, all on the same site and so on the same Application values.
constexpr int64_t kNow = 1'200'000'000;  // 2008-01-11 05:20:00 in Shanghai

// A page of its own on the calling thread: its kernel and host objects in this thread's state.
class ThreadPage {
public:
    // Host and kernel are put in place before GetDataType and KernelEnv are called, since those
    // work on the state just set.
    explicit ThreadPage(testing::KernelSite& site) : page_(site.StartPage()) {
        TakeHost(*page_->context);
        SetKernel(page_->kernel);
        KernelEnv().data_type = GetDataType();
    }
    ThreadPage(const ThreadPage&) = delete;
    ThreadPage& operator=(const ThreadPage&) = delete;
    // The body runs before page_ is destroyed, so the thread's state is released while the context
    // and kernel still exist. It must run on the thread that built the object, because that is the
    // state it releases.
    ~ThreadPage() {
        ReleaseKernel();
        ReleaseHost();
    }
    runtime::IRuntime& Kernel() { return *page_->kernel; }

private:
    std::unique_ptr<testing::KernelSite::Page> page_;
};

class MatterTest : public ::testing::TestWithParam<db::Engine> {
protected:
    static void SetUpTestSuite() { runtime::RegisterClasses(); }
    // The clock is replaced before the site is prepared and the page started, so whatever they
    // read of the time is already kNow.
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        platform::SetTimeSourceForTesting([] { return kNow; });
        site_.Prepare();
        page_ = std::make_unique<ThreadPage>(site_);
    }
    // GoogleTest calls this after a skipped SetUp too; page_ is then null and the reset does
    // nothing. The real clock comes back last, so later tests do not run at kNow.
    void TearDown() override {
        page_.reset();
        platform::SetTimeSourceForTesting(nullptr);
    }
    void AddItem(int32_t category, int32_t mark, const char* ext, int32_t width, int32_t height,
                 Timeval intime) {
        ExecuteSQL("INSERT INTO ZAVIO_MATTER (Category,Ext,Width,Height,Mark,Intime) VALUES (" +
                   std::to_string(category) + ",'" + ext + "'," + std::to_string(width) + "," +
                   std::to_string(height) + "," + std::to_string(mark) + "," +
                   std::to_string(intime) + ")");
    }
    // A failed lookup is reported but does not stop the test, and the row object is returned
    // either way.
    std::shared_ptr<runtime::ITable> Row(int32_t mark) {
        auto row = std::make_shared<runtime::ITable>();
        row->SetName("ZAVIO_MATTER");
        EXPECT_TRUE(row->Exec("*", "Mark=" + std::to_string(mark)));
        return row;
    }
    // Asks the table itself, so the answer, such as "100x50", shows what was written to the
    // database and not what a row object holds in memory.
    std::string StoredSize(int32_t mark) {
        return GetFirstValue("SELECT Width FROM ZAVIO_MATTER WHERE Mark=" + std::to_string(mark)) +
               "x" +
               GetFirstValue("SELECT Height FROM ZAVIO_MATTER WHERE Mark=" + std::to_string(mark));
    }
    std::string Root() const { return site_.site.dir.path(); }

    // Declared before page_ so that it is destroyed after it: the page belongs to this site.
    testing::KernelSite site_{GetParam()};
    std::unique_ptr<ThreadPage> page_;
};

TEST_P(MatterTest, WithNoEntryAndNoItemsMarksStartAtTheCurrentTime) {
    EXPECT_EQ(GetLastMark(), kNow);
    EXPECT_TRUE(GetAppCache("Zavio.Matter").IsEmpty());  // GetLastMark stores nothing
    EXPECT_EQ(NextMark(), kNow + 1);
    EXPECT_EQ(GetAppCache("Zavio.Matter"), Variant(static_cast<int32_t>(kNow + 1)));
    EXPECT_EQ(NextMark(), kNow + 2);
    EXPECT_EQ(GetLastMark(), kNow + 2);
}

// Rows in the table take precedence over the clock: the largest mark is 1000, so the next is 1001
// and not kNow + 1. Without the Application entry, a mark that was drawn but never written to a
// row is handed out again.
TEST_P(MatterTest, WithNoEntryMarksContinueFromTheLargestStored) {
    AddItem(1, 7, "gif", 0, 0, 0);
    AddItem(1, 1000, "gif", 0, 0, 0);
    EXPECT_EQ(NextMark(), 1001);
    RemoveAppCache("Zavio.Matter");  // as after a restart
    EXPECT_EQ(NextMark(), 1001);     // nothing was stored in the table meanwhile
}

TEST_P(MatterTest, SetLastMarkNeverLowersTheStoredMark) {
    // Accepted although kNow is far larger: the current time is only a fallback for reading and
    // does not count as a stored mark.
    SetLastMark(50);
    EXPECT_EQ(GetLastMark(), 50);
    SetLastMark(40);
    EXPECT_EQ(GetLastMark(), 50);
    SetLastMark(60);
    EXPECT_EQ(NextMark(), 61);
}

TEST_P(MatterTest, PagesAtTheSameTimeNeverReceiveTheSameMark) {
    constexpr int kThreads = 6;
    constexpr int kEach = 40;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed around the results.
    std::vector<std::vector<int32_t>> got(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Built inside the thread because the host and kernel state belongs to the thread that
            // sets it.
            ThreadPage page(site_);
            for (int i = 0; i < kEach; ++i) got[t].push_back(NextMark());
        });
    }
    for (std::thread& th : threads) th.join();
    std::set<int32_t> all;
    for (const auto& marks : got) {
        EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end()));
        all.insert(marks.begin(), marks.end());
    }
    // 6 * 40 = 240 different marks rule out duplicates. With the first at kNow + 1 and the last at
    // kNow + 240, there are no gaps either.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), kNow + 1);
    EXPECT_EQ(*all.rbegin(), kNow + kThreads * kEach);
}

// Each writer draws a mark and records it after its row is written, as the attachments and
// imports do, while others record marks they drew long ago: the recorded mark only ever grows.
TEST_P(MatterTest, RecordingMarksAtTheSameTimeNeverLowersTheLastMark) {
    constexpr int kWriters = 6;
    constexpr int kEach = 40;
    std::vector<std::vector<int32_t>> got(kWriters);
    std::vector<std::thread> threads;
    threads.reserve(kWriters + 2);
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            ThreadPage page(site_);
            for (int i = 0; i < kEach; ++i) {
                const int32_t mark = NextMark();
                got[t].push_back(mark);
                SetLastMark(mark);
                // What this page reads afterwards is never below what it recorded itself.
                EXPECT_GE(GetLastMark(), mark);
            }
        });
    }
    // These two threads record kNow to kNow + 39, values that soon lie below the marks being
    // drawn. A SetLastMark that stored without comparing would pull the mark back, and NextMark
    // would then repeat numbers.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            ThreadPage page(site_);
            for (int i = 0; i < kEach; ++i) SetLastMark(static_cast<int32_t>(kNow) + i);
        });
    }
    for (std::thread& th : threads) th.join();
    std::set<int32_t> all;
    for (const auto& marks : got) all.insert(marks.begin(), marks.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kWriters * kEach));
    // At least 240 marks were drawn above kNow, so the highest exceeds the kNow + 39 of the other
    // recorders and must be the last mark. The exact end is not fixed: if kNow + 5 is recorded
    // before the first draw, numbering starts at kNow + 6.
    EXPECT_EQ(GetLastMark(), *all.rbegin());
    EXPECT_EQ(NextMark(), *all.rbegin() + 1);
}

TEST_P(MatterTest, AFailedNextMarkReleasesTheLock) {
    // The largest int32_t, so adding one in NextMark must overflow.
    SetAppCache("Zavio.Matter", Variant(int32_t{2147483647}));
    try {
        NextMark();
        ADD_FAILURE() << "no overflow";
    } catch (const platform::ComError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    // Another page can take the lock (it would wait for ever if the lock were still held).
    std::thread other([&] {
        ThreadPage page(site_);
        SetLastMark(5);
    });
    other.join();
    // The failed call left the entry as it was, and the 5 from the other page was too low to
    // replace it.
    EXPECT_EQ(GetLastMark(), 2147483647);
}

// Extensions match whole list entries without regard to case: "JPG" finds "jpg", but "jp" finds
// nothing. "mid" is in both the ring and the soft list and counts as a ring tone, so the order in
// which the lists are tried matters.
TEST_P(MatterTest, CategoriesFollowTheAllowedLists) {
    runtime::IRuntime& k = page_->Kernel();
    k.SetConfig("AllowImage", Variant("gif|jpg|png"));
    k.SetConfig("AllowRing", Variant("mid|amr"));
    k.SetConfig("AllowVideo", Variant("3gp"));
    k.SetConfig("AllowSoft", Variant("jar|mid"));
    const std::pair<const char*, int16_t> cases[] = {{"JPG", 1}, {"gif", 1}, {"mid", 2}, {"3GP", 3},
                                                     {"jar", 4}, {"exe", 0}, {"", 0},    {"jp", 0}};
    for (const auto& [ext, category] : cases) EXPECT_EQ(GetMatterCategory(ext), category) << ext;

    const std::tuple<int16_t, const char*, const char*> names[] = {
        {1, "image", "图片"}, {2, "ring", "铃声"}, {3, "video", "视频"},
        {4, "soft", "软件"},  {0, "", ""},         {5, "", ""}};
    for (const auto& [category, folder, title] : names) {
        EXPECT_EQ(GetMatterFolder(category), folder);
        EXPECT_EQ(GetMatterTitle(category), title);
    }
}

// The mark is written in hexadecimal without padding (255 is FF, 4096 is 1000) and the extension
// in lower case. Zavio.Home goes in front of the URL, and the file path is the site's root
// followed by that same URL.
TEST_P(MatterTest, PathsNameTheDayFolderAndTheMarkInHex) {
    const Timeval intime = DateToStamp(platform::Date{1174122303});  // 2007-03-17 09:05:03
    EXPECT_EQ(GetMatterURL(1, intime, 255, "JPG"), "/images/image/20070317/FF.jpg");
    site_.Set("Zavio.Home", Variant("/site/"));
    EXPECT_EQ(GetMatterURL(1, intime, 255, "JPG"), "/site/images/image/20070317/FF.jpg");
    EXPECT_EQ(GetMatterURL(4, intime, 0x7FFFFFFF, "Jar"),
              "/site/images/soft/20070317/7FFFFFFF.jar");
    EXPECT_EQ(GetMatterPath(2, intime, 4096, "mid"),
              Root() + "/site/images/ring/20070317/1000.mid");
}

// Only the kind and day folders are created. A missing images folder is an error, so it has to
// exist before the first call.
TEST_P(MatterTest, MakeMatterFolderMakesWhatIsMissingOnce) {
    const auto intime = static_cast<Timeval>(kNow);
    const std::string day = FormatDate(StampToDate(intime), "YYYYMMDD");
    try {
        MakeMatterFolder(1, intime);  // images/ itself is missing
        ADD_FAILURE() << "no error";
    } catch (const platform::ComError& e) {
        EXPECT_EQ(e.Number(), platform::err::kPathNotFound);
    }
    std::filesystem::create_directories(Root() + "/images");
    MakeMatterFolder(1, intime);
    EXPECT_TRUE(platform::fs::IsDirectory(Root() + "/images/image/" + day));
    // This file must survive the second call, which shows that an existing day folder is neither
    // emptied nor made anew.
    site_.site.dir.Write("images/image/" + day + "/keep.txt", "x");
    MakeMatterFolder(1, intime);  // nothing to do the second time
    EXPECT_EQ(platform::fs::ListFolder(Root() + "/images/image/" + day).files,
              std::vector<std::string>{"keep.txt"});
    // A file where a folder should be is an error.
    site_.site.dir.Write("images/ring", "not a folder");
    EXPECT_THROW(MakeMatterFolder(2, intime), platform::ComError);
}

TEST_P(MatterTest, UpdateMatterSizeFitsAndStoresOnlyWhatIsNeeded) {
    runtime::IRuntime& k = page_->Kernel();
    k.SetConfig("KeepWidth", Variant("176"));
    k.SetConfig("KeepHeight", Variant("208"));
    std::filesystem::create_directories(Root() + "/images");
    const auto intime = static_cast<Timeval>(kNow);
    MakeMatterFolder(1, intime);
    MakeMatterFolder(2, intime);
    auto put = [&](int16_t category, int32_t mark, const char* ext, const std::string& bytes) {
        // GetMatterPath gives a full path while Write takes one relative to the site's folder, so
        // the root and the slash after it are cut off.
        std::string path = GetMatterPath(category, intime, mark, ext);
        site_.site.dir.Write(path.substr(Root().size() + 1), bytes);
        return path;
    };
    const std::string small = testing::MakePicture("GIF", 100, 50);
    const std::string large = testing::MakePicture("PNG", 640, 480);

    AddItem(2, 1, "mid", 0, 0, intime);  // a ring tone of unknown size: nothing to measure
    put(2, 1, "mid", "MThd");
    AddItem(1, 2, "gif", 0, 0, intime);  // a picture never measured, within the box
    const std::string p2 = put(1, 2, "gif", small);
    AddItem(1, 3, "PNG", 640, 480, intime);  // a known size beyond the box
    const std::string p3 = put(1, 3, "PNG", large);
    // The file is really 640x480, unlike the stored 100x50. If it were measured, the stored size
    // or the file would change, and the checks on item 4 would show it.
    AddItem(1, 4, "png", 100, 50, intime);  // a known size within the box: never measured again
    const std::string p4 = put(1, 4, "png", large);
    AddItem(1, 5, "gif", 0, 0, intime);  // its file is missing

    for (int32_t mark = 1; mark <= 5; ++mark) UpdateMatterSize(*Row(mark));

    EXPECT_EQ(StoredSize(1), "0x0");
    EXPECT_EQ(StoredSize(2), "100x50");
    EXPECT_EQ(platform::fs::ReadFile(p2), small);
    // The width is the tighter limit: 640 shrinks to 176, and 480 * 176 / 640 = 132, which is
    // within 208. The file is scaled as well as the row.
    EXPECT_EQ(StoredSize(3), "176x132");
    EXPECT_EQ(GetImageSize(p3).width, 176);
    EXPECT_EQ(StoredSize(4), "100x50");
    EXPECT_EQ(platform::fs::ReadFile(p4), large);
    // A missing file leaves the size unknown and throws nothing, so one lost picture does not stop
    // the caller.
    EXPECT_EQ(StoredSize(5), "0x0");

    // The row object gets the size too.
    AddItem(1, 6, "gif", 0, 0, intime);
    put(1, 6, "gif", small);
    // The same object is kept across the call here; the loop above used temporary rows and could
    // only check the table.
    auto row = Row(6);
    UpdateMatterSize(*row);
    EXPECT_EQ(row->Item("Width"), Variant(100));
    EXPECT_EQ(row->Item("Height"), Variant(50));
}

// Each engine gets its own run of every test; an engine that is not available is skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, MatterTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::shared
