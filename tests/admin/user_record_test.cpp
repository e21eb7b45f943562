// The member statistics window on both engines: the counts of a small fixture at the edges of
// today and yesterday, the online window, the site's own counters as stored (and 0 where the
// site has not placed them), the days of a site in another time zone, and the missing right.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "members_site.hpp"
#include "zv/platform/variant.hpp"

namespace zv::admin {
namespace {

using platform::Variant;
using testing::kNowStamp;
using testing::PowerWithout;

// The Timeval of a local date-time.
int32_t Local(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    const sys_days day = year{y} / month{mo} / std::chrono::day{d};
    return static_cast<int32_t>(int64_t{day.time_since_epoch().count()} * 86400 + h * 3600 +
                                mi * 60 + s - 8 * 3600);
}

// The process's zone for one scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* now = std::getenv("TZ")) saved_ = now;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;
    ~ZoneScope() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

class UserRecordTest : public testing::MembersSite {
protected:
    void PutUser(int user_id, int32_t last_used) {
        Sql("INSERT INTO ZAVIO_USER (UserId,LastUsedTime) VALUES (" + std::to_string(user_id) +
            "," + std::to_string(last_used) + ")");
    }
    void PutLog(int32_t intime) {
        Sql("INSERT INTO ZAVIO_USER_LOG (UserId,Intime) VALUES (1," + std::to_string(intime) + ")");
    }
    void PutAddress(const std::string& address, int32_t intime, int32_t outime) {
        Sql("INSERT INTO ZAVIO_IPDB (IPAddr,Intime,Outime) VALUES ('" + address + "'," +
            std::to_string(intime) + "," + std::to_string(outime) + ")");
    }
    // The value cell of a label of the window.
    static std::string Shown(const std::string& page, const std::string& label) {
        return Between(page, label + "</td>\r\n        <td width=\"30%\" align=\"right\">",
                       "</td>");
    }
};

TEST_P(UserRecordTest, CountsTheDaysAndTheOnlineWindow) {
    // Now is 2024-05-10 12:00:00.
    const int32_t today = Local(2024, 5, 10);
    const int32_t yesterday = Local(2024, 5, 9);
    PutUser(10000001, today);      // seen today, at midnight
    PutUser(10000002, kNowStamp);  // seen today
    PutUser(10000003, today - 1);  // seen yesterday
    PutLog(yesterday);             // yesterday's first second
    PutLog(today);                 // today's midnight still closes yesterday
    PutLog(yesterday - 1);         // the day before
    PutLog(today + 1);
    PutAddress("10.0.0.1", today, kNowStamp - 900);  // online at the window's edge
    PutAddress("10.0.0.1", yesterday + 3600, kNowStamp - 901);
    PutAddress("10.0.0.2", yesterday - 3600, 0);
    PutAddress("10.0.0.3", kNowStamp - 60, kNowStamp - 60);
    SetEntry("Zavio.Env.Day", Variant(platform::Array{Variant(3), Variant(4), Variant(120)}));
    SetEntry("Zavio.Env.Minute", Variant(platform::Array{Variant(7)}));

    const std::string page = Get("/admin_user.asp?Handle=record");
    const std::pair<const char*, const char*> expected[] = {
        {"今日注册用户", "3"}, {"昨日注册用户", "4"},   {"今日来访用户", "2"},
        {"昨日来访用户", "2"}, {"所有注册用户", "120"}, {"当前在线用户", "7"},
        {"今日来访IP", "2"},   {"昨日来访IP", "2"},     {"所有来访IP", "3"},
        {"当前在线IP", "2"},
    };
    for (const auto& [label, value] : expected)
        EXPECT_EQ(Shown(page, label), value) << label << "\n" << page;
    EXPECT_TRUE(Has(page, "<title>Zavio v1.3 - 用户统计</title>"));
    EXPECT_TRUE(Has(page, "_import(\"kobix.Zavio.Kernel\");"));
    EXPECT_TRUE(Has(page, "<body class=\"system2\">\r\n<form id=\"frmMain\">"));
    EXPECT_FALSE(Has(page, "zv_user.js"));
}

TEST_P(UserRecordTest, CountersTheSiteHasNotPlacedShowZero) {
    struct Case {
        const char* what;
        Variant day;
        Variant minute;
        const char* today;
        const char* all;
        const char* online;
    };
    const Case cases[] = {
        {"none", Variant(), Variant(), "0", "0", "0"},
        {"no arrays", Variant("12"), Variant(5), "0", "0", "0"},
        {"short", Variant(platform::Array{Variant(6), Variant(1)}), Variant(platform::Array{}), "6",
         "0", "0"},
        {"empty elements", Variant(platform::Array{Variant(), Variant(2), Variant("9")}),
         Variant(platform::Array{Variant("<1>")}), "0", "9", "&lt;1&gt;"},
    };
    for (const Case& c : cases) {
        SetEntry("Zavio.Env.Day", c.day);
        SetEntry("Zavio.Env.Minute", c.minute);
        const std::string page = Get("/admin_user.asp?Handle=record");
        EXPECT_EQ(Shown(page, "今日注册用户"), c.today) << c.what;
        EXPECT_EQ(Shown(page, "所有注册用户"), c.all) << c.what;
        EXPECT_EQ(Shown(page, "当前在线用户"), c.online) << c.what;
        EXPECT_EQ(Shown(page, "今日来访IP"), "0") << c.what;
    }
}

TEST_P(UserRecordTest, DaysFollowTheSitesZone) {
    // 2024-05-09 22:00 UTC: already 2024-05-10 06:00 in Shanghai, still 2024-05-09 18:00 at a
    // site in New York, whose today began at its own midnight.
    platform::SetTimeSourceForTesting([] { return testing::kNowUnix - 6 * 3600; });
    const ZoneScope zone("America/New_York");
    const int32_t today = Local(2024, 5, 9);
    PutAddress("10.0.0.1", today + 60, 0);  // 00:01 in New York: today
    PutAddress("10.0.0.2", today - 60, 0);  // 23:59 of the day before: yesterday
    PutUser(10000001, today + 3600);
    const std::string page = Get("/admin_user.asp?Handle=record");
    EXPECT_EQ(Shown(page, "今日来访IP"), "1") << page;
    EXPECT_EQ(Shown(page, "昨日来访IP"), "1");
    EXPECT_EQ(Shown(page, "今日来访用户"), "1");
}

TEST_P(UserRecordTest, WithoutTheRightOnlyTheRefusalShows) {
    PutAddress("10.0.0.1", kNowStamp, kNowStamp);
    const std::string page = Get("/admin_user.asp?Handle=record", PowerWithout({"ViewUserRecord"}));
    EXPECT_TRUE(Has(page, "您没有查看用户访问记录的权限")) << page;
    EXPECT_TRUE(Has(page, "关闭窗口"));
    EXPECT_FALSE(Has(page, "今日来访IP"));
}

INSTANTIATE_TEST_SUITE_P(Engines, UserRecordTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
