// The hit beacon (log.asp) and the media page's hit through the site's pages, on both engines: what
// one view leaves in each log table, one row per title or member and day, the day boundaries of
// the server's clock, and the beacon queries that count nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_site.hpp"
#include "images.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/server/hit_log.hpp"

namespace zv::server {
namespace {

using testing::At;

const shared::Timeval kNow = At(2024, 3, 31, 10);
constexpr const char* kMember = "MEMBER0000000000000000AA";
constexpr const char* kOtherMember = "MEMBER0000000000000000BB";
constexpr const char* kGif = "GIF89a";

void SetClock(shared::Timeval now) {
    platform::SetTimeSourceForTesting(
        [unix = platform::LocalToUnix(shared::StampToDate(now))] { return unix; });
}

class LogPageTest : public testing::EngineSiteTest {
protected:
    void SetUp() override {
        SetClock(kNow);
        EngineSiteTest::SetUp();
        if (IsSkipped()) return;
        // Written only when the test asks: no write happens on a clock of its own.
        log_ = std::make_shared<HitLog>(HitLogOptions{Database(), std::chrono::hours(1)});
        HitLog::Place(*application_, log_);
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (1,'新闻','1')");
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (2,'It''s','2')");
        Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Title,Examine) VALUES "
            "(7,1,'1','头条',1)");
        // Visitor memories of two members, as their logins leave them.
        std::ofstream(root_ + "/memory/" + kMember + ".mem") << "0;127.0.0.1;userid=50001;nick=a";
        std::ofstream(root_ + "/memory/" + kOtherMember + ".mem")
            << "0;127.0.0.1;userid=50002;nick=b";
    }
    void TearDown() override {
        if (log_) log_->Stop();
        platform::SetTimeSourceForTesting(nullptr);
    }

    // The beacon answers the image whatever its query.
    void Beacon(const std::string& query, const std::string& memid = {}) const {
        const Answer a = Get("/log.asp?" + query, memid);
        EXPECT_EQ(a.status, 200) << query;
        EXPECT_EQ(a.raw.Header("Content-Type"), "image/gif") << query;
        EXPECT_EQ(a.raw.body.rfind(kGif, 0), 0u) << query;
        EXPECT_NE(a.raw.Header("Cache-Control").find("no-cache"), std::string::npos) << query;
    }
    std::vector<std::string> Logged(const std::string& table, const std::string& columns) const {
        return Rows("SELECT " + columns + " FROM " + table + " ORDER BY Intime," + columns);
    }
    static std::string Noon(shared::Timeval day_start) { return std::to_string(day_start + 43200); }

    std::shared_ptr<HitLog> log_;
};

TEST_P(LogPageTest, SectionAndContentViewsLeaveOneRowPerTitleAndDay) {
    // The beacon exactly as the section page writes it.
    const Answer page = Get("/staple.asp?StapleId=1");
    ASSERT_EQ(page.status, 200);
    const std::size_t at = page.body.find("/log.asp?");
    ASSERT_NE(at, std::string::npos) << page.body;
    std::string beacon = page.body.substr(at, page.body.find('"', at) - at);
    beacon = platform::Replace(beacon, "&amp;", "&");
    ASSERT_NE(beacon.find("File=staple&Id=1"), std::string::npos) << beacon;

    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(beacon).status, 200);
    Beacon("File=staple&Id=2&Refer=x");
    Beacon("File=content&Id=7&Refer=%2Fcontent%2Easp");
    Beacon("File=content&Id=7");
    ASSERT_TRUE(log_->Flush());
    const std::string today = Noon(At(2024, 3, 31));
    EXPECT_EQ(Logged("ZAVIO_STAPLE_LOG", "Title,Hit,Intime"),
              (std::vector<std::string>{"It's|1|" + today, "新闻|3|" + today}));
    EXPECT_EQ(Logged("ZAVIO_CONTENT_LOG", "Title,Hit,Intime"),
              (std::vector<std::string>{"头条|2|" + today}));

    // Later writes of the same day add to the same rows.
    Beacon("File=staple&Id=1");
    Beacon("File=STAPLE&Id=1.0");  // read as the page reads its StapleId
    ASSERT_TRUE(log_->Flush());
    EXPECT_EQ(Logged("ZAVIO_STAPLE_LOG", "Title,Hit"),
              (std::vector<std::string>{"It's|1", "新闻|5"}));
    // Nothing counted, nothing written.
    ASSERT_TRUE(log_->Flush());
    EXPECT_EQ(Logged("ZAVIO_STAPLE_LOG", "Title,Hit"),
              (std::vector<std::string>{"It's|1", "新闻|5"}));
}

TEST_P(LogPageTest, DaysEndAtMidnightOfTheServersClockAndReportsCountEachDayOnce) {
    SetClock(At(2024, 3, 31, 23, 59, 59));
    Beacon("File=staple&Id=1");
    SetClock(At(2024, 4, 1, 0, 0, 0));
    Beacon("File=staple&Id=1");
    Beacon("File=staple&Id=1");
    ASSERT_TRUE(log_->Flush());
    EXPECT_EQ(
        Logged("ZAVIO_STAPLE_LOG", "Hit,Intime"),
        (std::vector<std::string>{"1|" + Noon(At(2024, 3, 31)), "2|" + Noon(At(2024, 4, 1))}));

    // A report of one day runs to the next midnight, that bound included: it holds that day alone.
    const std::string memid = LogIn();
    const auto hits = [&](const std::string& range) {
        const std::string body = Get("/admin_record.asp?Handle=Staple&" + range, memid).body;
        const std::string cell = "<td align=\"right\">";
        const std::size_t at = body.find(cell);
        return at == std::string::npos
                   ? std::string()
                   : body.substr(at + cell.size(),
                                 body.find('<', at + cell.size()) - at - cell.size());
    };
    EXPECT_EQ(hits("Year0=2024&Month0=3&Day0=31&Year1=2024&Month1=3&Day1=31"), "1");
    EXPECT_EQ(hits("Year0=2024&Month0=4&Day0=1&Year1=2024&Month1=4&Day1=1"), "2");
    EXPECT_EQ(hits("Year0=2024&Month0=3&Day0=31&Year1=2024&Month1=4&Day1=1"),
              "1");  // the 1st is its first second
    EXPECT_EQ(hits("Year0=2024&Month0=3&Day0=31&Year1=2024&Month1=4&Day1=2"), "3");
}

TEST_P(LogPageTest, MembersGetOneActivityRowPerDay) {
    Beacon("File=staple&Id=1", kMember);
    Beacon("File=staple&Id=2", kMember);
    Beacon("File=content&Id=7", kMember);
    Beacon("File=index&Refer=%2F", kMember);
    Beacon("File=staple&Id=999", kMember);  // no such section: not a section hit of his either
    Beacon("File=other", kOtherMember);     // seen, nothing else
    Beacon("File=staple&Id=1");             // a guest
    Beacon("File=staple&Id=1", "NOSUCHMEMORY000000000000");
    ASSERT_TRUE(log_->Flush());
    const std::string today = Noon(At(2024, 3, 31));
    EXPECT_EQ(Logged("ZAVIO_USER_LOG", "UserId,SHit,CHit,VHit,DHit,Intime"),
              (std::vector<std::string>{"50001|2|1|0|0|" + today, "50002|0|0|0|0|" + today}));
    EXPECT_EQ(Logged("ZAVIO_STAPLE_LOG", "Title,Hit"),
              (std::vector<std::string>{"It's|1", "新闻|3"}));

    Beacon("File=content&Id=7", kMember);
    ASSERT_TRUE(log_->Flush());
    EXPECT_EQ(Logged("ZAVIO_USER_LOG", "UserId,SHit,CHit"),
              (std::vector<std::string>{"50001|2|2", "50002|0|0"}));
}

TEST_P(LogPageTest, MediaViewsAndDownloadsAreCountedByTitle) {
    const std::string day = shared::FormatDate(shared::StampToDate(kNow), "YYYYMMDD");
    std::filesystem::create_directories(root_ + "/images/image/" + day);
    std::ofstream(root_ + "/images/image/" + day + "/A1.png", std::ios::binary)
        << zv::testing::MakePicture("PNG", 40, 30);
    Sql("INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Width,Height,Intime) VALUES "
        "(161,1,'png','海报.png',40,30," +
        std::to_string(kNow) + ")");
    Sql("UPDATE ZAVIO_CONTENT SET Matter=161 WHERE SeqId=7");
    const std::string view = "/view.asp?Type=0&StapleId=1&ContentId=7&Matter=A1&Width=40&Height=30";
    const std::string download = "/download/1/7/image/" + day + "/40/30/A1/p.png";

    EXPECT_EQ(Get(view, kMember).status, 200);
    EXPECT_EQ(Get(download, kMember).status, 200);
    EXPECT_EQ(Get(download).status, 200);
    EXPECT_EQ(Get("/view.asp?Type=1&StapleId=1&ContentId=7&Matter=A1&Width=40&Height=30").status,
              200);
    EXPECT_EQ(Get("/download/1/7/image/" + day + "/40/30/A2/p.png").status,
              404);  // no such item: no hit
    ASSERT_TRUE(log_->Flush());
    const std::string today = Noon(At(2024, 3, 31));
    EXPECT_EQ(Logged("ZAVIO_MATTER_LOG", "Title,Hit,Download,Intime"),
              (std::vector<std::string>{"海报.png|1|3|" + today}));
    EXPECT_EQ(Logged("ZAVIO_USER_LOG", "UserId,SHit,CHit,VHit,DHit"),
              (std::vector<std::string>{"50001|0|0|1|1"}));
    // The download counter of the item itself still counts too.
    EXPECT_EQ(Rows("SELECT Download FROM ZAVIO_MATTER"), (std::vector<std::string>{"3"}));
}

TEST_P(LogPageTest, AMalformedBeaconAnswersTheImageAndCountsNothing) {
    for (const char* query : {
             "",
             "File=staple",
             "File=staple&Id=",
             "File=staple&Id=abc",
             "File=staple&Id=0",
             "File=staple&Id=-1",
             "File=staple&Id=99999",                     // names no section
             "File=content&Id=1",                        // names no content
             "File=staple&Id=1%27%20OR%20%271%27=%271",  // SQL
             "File=staple&Id=1;DROP%20TABLE%20ZAVIO_STAPLE_LOG",
             "File=staple&Id=1&Id=2",                      // two ids
             "File=staple&Id=00000000000000000000000001",  // too long to be an id
             "File=staple&Id=1e30",
             "File=ZAVIO_STAPLE&Id=1",
             "Id=1",
             "File=staple&File=content&Id=7",
         }) {
        Beacon(query, kMember);
    }
    ASSERT_TRUE(log_->Flush());
    for (const char* table :
         {"ZAVIO_STAPLE_LOG", "ZAVIO_CONTENT_LOG", "ZAVIO_MATTER_LOG", "ZAVIO_USER_LOG"}) {
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + table),
                  (std::vector<std::string>{"0"}))
            << table;
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ZAVIO_STAPLE"), (std::vector<std::string>{"2"}));
}

// Without a hit log (a site run without the server) the beacon still answers.
TEST_P(LogPageTest, TheBeaconAnswersWithoutAHitLog) {
    HitLog::Place(*application_, nullptr);
    Beacon("File=staple&Id=1");
}

INSTANTIATE_TEST_SUITE_P(Engines, LogPageTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::server
