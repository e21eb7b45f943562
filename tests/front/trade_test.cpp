// Product orders: who may order where, the product shown, the refused forms, the interval and
// daily limits for members and for guests, and the order row.
#include <gtest/gtest.h>

#include "satellite_site.hpp"
#include "zv/front/trade.hpp"
#include "zv/platform/clock.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;
using testing::RunSatellite;

constexpr int64_t kNoon = 1709181296;  // 2024-02-29 12:34:56 in Asia/Shanghai
// The order tests repeat this number as text in their SQL, so both have to change together.
constexpr int32_t kMember = 30001;

// Outlives each test, so SetUp puts it back to kNoon. Tests move the clock by adding to it, and
// the time source reads it at each call.
int64_t g_now = kNoon;

class TradeTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_);
        g_now = kNoon;
        platform::SetTimeSourceForTesting([] { return g_now; });
        testing::AddMember(site_, kMember, "买家");
        // Section 1 sells to anyone, section 2 to members only, section 3 does not sell.
        site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Mark) VALUES ('商城',1,1,'1')");
        site_.Sql(
            "INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Mark) VALUES ('会员店',1,0,'2')");
        site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Mark) VALUES ('文章',0,1,'3')");
        // The inserts give no ids: sections and contents are numbered in the order they are added,
        // and the tests name them by those numbers. New rows belong after these.
        AddProduct(1, "手机", "999元");  // content 1
        AddProduct(2, "会员卡", "");     // content 2
        AddProduct(3, "文章一", "");     // content 3
    }
    // googletest calls TearDown even when SetUp skipped the test, so this may run without a time
    // source having been set.
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    void AddProduct(int32_t staple, const std::string& title, const std::string& price) {
        site_.Sql("INSERT INTO ZAVIO_CONTENT (StapleId,Title,Price,Examine,Intime) VALUES (" +
                  std::to_string(staple) + ",'" + title + "','" + price + "',1,1709000000)");
    }
    static std::string Query(int32_t staple, int32_t content) {
        return "/trade.asp?StapleId=" + std::to_string(staple) +
               "&ContentId=" + std::to_string(content) + "&PageNo=2";
    }
    testing::SatelliteOutcome Get(int32_t staple, int32_t content, int32_t member = 0) {
        return RunSatellite<ITrade>(site_, RequestBuilder(Query(staple, content)).Build(),
                                    "/trade.asp", "ZVFront.ITrade", member);
    }
    // An order; memory_id continues a visitor memory, the address is the client's.
    testing::SatelliteOutcome Order(
        int32_t member,
        const std::string& body = "Name=%E5%BC%A0%E4%B8%89&Phone=1&Address=a&ZipCode=100000",
        const std::string& memory_id = "", const std::string& address = "10.1.1.1") {
        // The target is fixed to content 1 of section 1, which sells to anyone; a POST for another
        // product has to be built by hand.
        std::string target = Query(1, 1);
        if (!memory_id.empty()) target += "&MEMID=" + memory_id;
        return RunSatellite<ITrade>(
            site_, RequestBuilder(target).Method("POST").Body(body).Remote(address).Build(),
            "/trade.asp", "ZVFront.ITrade", member);
    }
    // Runs the statement through a page of its own and copies the first column of the first row
    // before that page ends. A test that reads one order's column this way needs a single order in
    // the table, or it may read another's.
    std::string Value(const std::string& sql) {
        auto page = site_.Open(RequestBuilder("/x.asp").Build(), "/x.asp", false);
        std::string v = shared::ToStr(page.kernel->Execute(sql)->Field(0));
        page.End();
        return v;
    }
    std::string Orders() { return Value("SELECT COUNT(*) FROM ZAVIO_TRADE"); }
    static bool Has(const testing::SatelliteOutcome& o, std::string_view text) {
        return o.xml.find(text) != std::string::npos;
    }

    FrontSite site_{GetParam()};
};

TEST_P(TradeTest, ProductPageShowsTitlePriceAndForm) {
    const auto page = Get(1, 1);
    EXPECT_TRUE(Has(page, "欢迎订购[手机]"));
    EXPECT_TRUE(Has(page, "产品价格：999元"));
    EXPECT_TRUE(Has(page, "您的姓名："));
    // The ampersands are escaped because the address stands in XML. PageNo comes from the request
    // and Intime from the content's row.
    EXPECT_TRUE(
        Has(page, "StapleId=1&amp;PageNo=2&amp;ContentId=1&amp;Intime=1709000000&amp;PageId="));
    EXPECT_TRUE(Has(Get(2, 2, kMember), "产品价格：价格面议"));
}

TEST_P(TradeTest, MembersOnlySectionPromptsGuests) {
    const auto guest = Get(2, 2);
    EXPECT_TRUE(Has(guest, "只有注册用户才能订购产品"));
    EXPECT_FALSE(Has(guest, "欢迎订购"));
    EXPECT_TRUE(Has(Get(2, 2, kMember), "欢迎订购[会员卡]"));
}

TEST_P(TradeTest, OnlyProductsOfASellingSectionThatHoldsThem) {
    // The closing digit tells the reason: 1 when the section is not found, 2 when the section does
    // not offer the product.
    EXPECT_TRUE(Has(Get(9, 1), "找不到您要订购的产品1"));
    EXPECT_TRUE(Has(Get(1, 99), "找不到您要订购的产品2"));
    // A section that does not sell, and a product named under a section that does not hold it.
    EXPECT_TRUE(Has(Get(3, 3), "找不到您要订购的产品2"));
    EXPECT_TRUE(Has(Get(1, 3), "找不到您要订购的产品2"));
    const auto elsewhere = RunSatellite<ITrade>(
        site_, RequestBuilder(Query(1, 3)).Method("POST").Body("Name=x").Build(), "/trade.asp",
        "ZVFront.ITrade");
    EXPECT_TRUE(Has(elsewhere, "找不到您要订购的产品2"));
    EXPECT_EQ(Orders(), "0");
}

TEST_P(TradeTest, MissingProductKeepsTheSectionBackLinks) {
    // Section 4 under the theme 1: its page leads back to the theme and home.
    site_.Sql(
        "INSERT INTO ZAVIO_STAPLE (Title,Trade,RemarkType,Follow,Mark) VALUES "
        "('子店',1,1,1,'1_4')");
    const auto page = Get(4, 99);
    EXPECT_TRUE(Has(page, "找不到您要订购的产品2"));
    // The xml still holds its placeholders unfilled, so the links are looked for by the start of
    // the placeholder and not by a finished address.
    EXPECT_TRUE(Has(page, "$(BackTheme,1,")) << page.xml;
    EXPECT_TRUE(Has(page, "$(BackHome,1,"));
    EXPECT_TRUE(Has(page, "返回首页"));
    // Without a section only the home link follows.
    const auto lost = Get(9, 1);
    EXPECT_FALSE(Has(lost, "$(BackTheme"));
    EXPECT_TRUE(Has(lost, "$(BackHome,1,"));
}

TEST_P(TradeTest, RefusedFormsComeBack) {
    // +++ decodes to three blanks, which count as no name. The second body is 15 + 1100 = 1115
    // bytes long, over the 1024 allowed.
    const auto blank = Order(kMember, "Name=+++&Phone=1");
    EXPECT_TRUE(Has(blank, "请输入您的姓名"));
    EXPECT_TRUE(Has(blank, "您的姓名："));
    const auto big = Order(kMember, "Name=x&Address=" + std::string(1100, 'a'));
    EXPECT_TRUE(Has(big, "超过最大数据请求长度：1024"));
    EXPECT_TRUE(Has(big, "您的姓名："));
    EXPECT_EQ(Orders(), "0");
}

TEST_P(TradeTest, OrderRowHoldsWhatWasTyped) {
    // The + after the name decodes to a blank that is trimmed; %27 is an apostrophe, which has to
    // reach the column without ending the SQL string.
    const auto done =
        Order(kMember, "Name=%E5%BC%A0%E4%B8%89+&Phone=010-1&Address=O%27Hare&ZipCode=100080");
    EXPECT_TRUE(Has(done, "您已成功订购了[手机]"));
    EXPECT_TRUE(Has(done, "近期我们的销售人员将会联系您。"));
    EXPECT_FALSE(Has(done, "您的姓名："));
    EXPECT_EQ(Value("SELECT Name FROM ZAVIO_TRADE"), "张三");
    EXPECT_EQ(Value("SELECT Address FROM ZAVIO_TRADE"), "O'Hare");
    EXPECT_EQ(Value("SELECT Zipcode FROM ZAVIO_TRADE"), "100080");
    EXPECT_EQ(Value("SELECT UserId FROM ZAVIO_TRADE"), std::to_string(kMember));
    // Not a field of the posted form, so it has to come from the member's record.
    EXPECT_EQ(Value("SELECT Mobile FROM ZAVIO_TRADE"), "13900001");
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_TRADE"), "手机");
    EXPECT_EQ(Value("SELECT Intime FROM ZAVIO_TRADE"), std::to_string(kNoon));
    EXPECT_EQ(Value("SELECT TradeTotal FROM ZAVIO_USER WHERE UserId=30001"), "1");
    EXPECT_EQ(shared::ToLng(done.memory->Content("LastTrade")), kNoon);
}

TEST_P(TradeTest, IntervalBetweenAMembersOrders) {
    site_.Setting("TradeInterval", "60");
    site_.Setting("TradeTotal", "10");
    EXPECT_TRUE(Has(Order(kMember), "您已成功订购了"));
    // At 30 seconds the order is refused, at exactly 60 it passes. The refused try does not
    // restart the wait, or only 30 seconds would have passed by then. An empty TradeInterval
    // switches the wait off: the last order follows in the same second.
    g_now += 30;
    const auto soon = Order(kMember);
    EXPECT_TRUE(Has(soon, "感谢您的关注，请不要频繁订购产品1"));
    EXPECT_TRUE(Has(soon, "您的姓名："));
    g_now += 30;
    EXPECT_TRUE(Has(Order(kMember), "您已成功订购了"));
    site_.Setting("TradeInterval", "");
    EXPECT_TRUE(Has(Order(kMember), "您已成功订购了"));
    EXPECT_EQ(Orders(), "3");
}

TEST_P(TradeTest, DailyLimitStartsAgainTheNextDay) {
    site_.Setting("TradeTotal", "3");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Has(Order(kMember), "您已成功订购了"));
    // A refused order is not counted, so the total stays at 3.
    EXPECT_TRUE(Has(Order(kMember), "感谢您的关注，请不要频繁订购产品2"));
    EXPECT_EQ(Value("SELECT TradeTotal FROM ZAVIO_USER WHERE UserId=30001"), "3");
    // 12:34:56 plus 12 hours is 00:34:56 on 1 March. Only half a day has passed, so the limit goes
    // by the calendar day, and the count starts again at 1 instead of going on to 4.
    g_now += 12 * 3600;  // past midnight
    EXPECT_TRUE(Has(Order(kMember), "您已成功订购了"));
    EXPECT_EQ(Value("SELECT TradeTotal FROM ZAVIO_USER WHERE UserId=30001"), "1");
}

TEST_P(TradeTest, GuestsAreLimitedByMemoryAndByAddress) {
    site_.Setting("TradeTotal", "2");
    const auto first = Order(0);
    EXPECT_TRUE(Has(first, "您已成功订购了"));
    EXPECT_EQ(Value("SELECT UserId FROM ZAVIO_TRADE"), "10000000");
    const std::string memory_id = first.memory->MemoryId();
    // With a limit of 2, this order uses up both the memory and the address 10.1.1.1. Of the two
    // refusals that follow, the second comes with a new memory, so only the address can hold it
    // back.
    EXPECT_TRUE(Has(Order(0, "Name=x", memory_id), "您已成功订购了"));
    // The same guest memory again, and a new memory from the same address.
    EXPECT_TRUE(Has(Order(0, "Name=x", memory_id), "感谢您的关注，请不要频繁订购产品2"));
    EXPECT_TRUE(Has(Order(0, "Name=x", "", "10.1.1.1"), "感谢您的关注，请不要频繁订购产品2"));
    // Another guest elsewhere is not held back, nor is the shared guest row counted.
    EXPECT_TRUE(Has(Order(0, "Name=x", "", "10.3.3.3"), "您已成功订购了"));
    // Guests share the user 10000000, so counting orders on that row would let one guest use up
    // the limit of the others.
    EXPECT_EQ(Value("SELECT TradeTotal FROM ZAVIO_USER WHERE UserId=10000000"), "0");
    EXPECT_EQ(Orders(), "3");
}

INSTANTIATE_TEST_SUITE_P(Engines, TradeTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
