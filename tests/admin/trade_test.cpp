// Order administration on both engines: the list newest first with its search, the detail with
// and without a handling time, orders moved between handled and not handled (and their Outime),
// removal, and an administrator who may look but not change.
#include <gtest/gtest.h>

#include "members_site.hpp"

namespace zv::admin {
namespace {

using testing::kNowStamp;
using testing::PowerWithout;

// Drives the order pages through GET and POST requests and compares the returned markup or the
// stored rows. The class is value-parameterized, so each test body runs once per database engine
// on the three orders that SetUp stores.
class TradeConsoleTest : public testing::MembersSite {
protected:
    // The base SetUp may skip the test, and a skip there only leaves the base function, so this
    // one must check IsSkipped itself before it touches the database.
    void SetUp() override {
        MembersSite::SetUp();
        if (IsSkipped()) return;
        // Insertion order and Intime order differ on purpose: order 2 is the latest (1715200000),
        // then 3 (1715100000), then 1. A list sorted by SeqId would give 3, 2, 1 and be told apart
        // from one sorted by time. Status takes the values 0, 1 and 2 so that each state has one
        // order.
        Put(1, "Phone <X>", "张三", "010-1", "Beijing Road 1", "100000", 0, 1715000000, 0);
        Put(2, "Ring", "li's", "020-2", "Shanghai Road", "200000", 1, 1715200000, 1715250000);
        Put(3, "Game", "wang", "030-3", "Guangzhou", "510000", 2, 1715100000, 1715260000);
    }
    void Put(int id, const std::string& title, const std::string& name, const std::string& phone,
             const std::string& address, const std::string& zip, int status, int intime,
             int outime) {
        // The INSERT names no SeqId, so the id argument is a claim and not an input: with two rows
        // stored the next order must be 3. The tests address orders by these numbers. A fatal
        // failure here leaves Put and keeps the test body from running.
        ASSERT_EQ(id, Count("ZAVIO_TRADE") + 1)
            << "orders are numbered by the database in this order";
        Sql("INSERT INTO ZAVIO_TRADE "
            "(Title,Name,Phone,Mobile,Address,Zipcode,Status,Intime,Outime) VALUES (" +
            Quoted(title) + "," + Quoted(name) + "," + Quoted(phone) + ",'139&1'," +
            Quoted(address) + "," + Quoted(zip) + "," + std::to_string(status) + "," +
            std::to_string(intime) + "," + std::to_string(outime) + ")");
    }
    // Joins state and handling time into one text, such as "1,1715250000" for order 2, so a single
    // comparison shows that the two columns changed together.
    std::string State(int id) {
        return Value("SELECT Status || ',' || Outime FROM ZAVIO_TRADE WHERE SeqId=" +
                     std::to_string(id));
    }
};

TEST_P(TradeConsoleTest, ListsNewestFirstAndSearchesEveryTypedField) {
    // Every expected list keeps the time order, so a search filters without sorting anew: Road
    // matches the addresses of 1 and 2 and yields 2, 1.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {2, 3, 1}},
        {"&Keyword=Road", {2, 1}},     // address
        {"&Keyword=510000", {3}},      // postal code
        {"&Keyword=li%27s", {2}},      // name, quote and all
        {"&Keyword=010", {1}},         // phone
        {"&Keyword=%20Game%20", {3}},  // product, trimmed
        {"&Keyword=%E5%BC%A0", {1}},   // typed in UTF-8
        {"&Keyword=139", {}},          // the handset number is not searched
    };
    for (const auto& [query, listed] : cases) {
        EXPECT_EQ(Listed(Get(std::string("/admin_trade.asp?Handle=list") + query)), listed)
            << query;
    }
    // The first order proves the encoding of angle brackets and the time shown in local time:
    // 1715000000 is 12:53 UTC and appears as 20:53.
    const std::string f = Get("/admin_trade.asp?Handle=list");
    EXPECT_TRUE(
        Has(f,
            "<td>Phone &lt;X&gt;</td>\r\n        <td>张三</td>\r\n        <td>010-1</td>\r\n"
            "        <td align=\"center\"><font color=\"#FF0000\">未处理</font></td>\r\n"
            "        <td align=\"right\">24-05-06 20:53</td>"))
        << f;
    EXPECT_TRUE(Has(
        f, "<td>li's</td>\r\n        <td>020-2</td>\r\n        <td align=\"center\">已处理</td>"));
    // Order 3 has Status 2 and still carries the same handled label as order 2 with Status 1; in
    // the list only 0 is set apart.
    EXPECT_TRUE(Has(
        f, "<td>wang</td>\r\n        <td>030-3</td>\r\n        <td align=\"center\">已处理</td>"));
    EXPECT_TRUE(Has(
        f,
        "jsnx.Trade.control(this, 3)\"><option value=\"0\">管理</option><option value=\"1\">详情"
        "</option><option value=\"2\">移动</option><option value=\"3\">删除</option>"));
    EXPECT_TRUE(Has(f,
                    "<td colspan=\"6\"><input type=\"button\" class=\"btn\" value=\"移动\" "
                    "onclick=\"jsnx.Trade.moveAll(this.form)\" />"));
    EXPECT_TRUE(Has(f, "<td colspan=\"7\" align=\"right\">共3条信息"));

    // With no orders the table keeps its remove button but shows one full-width notice, and the
    // line with the total disappears instead of reporting zero.
    Sql("DELETE FROM ZAVIO_TRADE");
    const std::string empty = Get("/admin_trade.asp?Handle=list");
    EXPECT_TRUE(Has(empty, "<td colspan=\"7\">尚无任何订单</td>")) << empty;
    EXPECT_TRUE(Has(empty, "jsnx.Trade.removeAll(this.form)"));
    EXPECT_FALSE(Has(empty, "条信息"));
}

TEST_P(TradeConsoleTest, TheDetailShowsTheHandlingTimeOnlyForAHandledOrder) {
    // Gives order 1 the handled state without a time, a pair the fixture lacks. Together the three
    // orders show that the row needs both Status 1 and a nonzero Outime: order 1 fails on the
    // time, order 3 on its Status 2 although its time is set.
    Sql("UPDATE ZAVIO_TRADE SET Status=1,Outime=0 WHERE SeqId=1");
    struct Case {
        int id;
        bool handled_row;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, false}}) {
        const auto reply =
            Send("GET", "/admin_trade.asp?Handle=detail&SeqId=" + std::to_string(c.id));
        EXPECT_EQ(reply.content_type, "text/xml");
        EXPECT_EQ(Has(reply.body, "处理时间"), c.handled_row) << c.id << "\n" << reply.body;
        EXPECT_TRUE(Has(reply.body, "<td>手机号码</td>\r\n        <td>139&amp;1</td>"))
            << reply.body;
    }
    const std::string two = Get("/admin_trade.asp?Handle=detail&SeqId=2");
    EXPECT_TRUE(Has(two, "<table width=\"300\""));
    EXPECT_TRUE(Has(two, "<td width=\"100\">产品名称</td>\r\n        <td width=\"200\">Ring</td>"));
    EXPECT_TRUE(Has(two, "<td>邮政编码</td>\r\n        <td>200000</td>"));
    // The detail prints full local times with seconds. Intime 1715200000 is 2024-05-08 20:26:40
    // UTC, hence the next day at 04:26:40 here; Outime is 50000 seconds later.
    EXPECT_TRUE(Has(two, "<td>订单时间</td>\r\n        <td>2024-05-09 04:26:40</td>"));
    EXPECT_TRUE(Has(two, "<td>处理时间</td>\r\n        <td>2024-05-09 18:20:00</td>")) << two;
    EXPECT_TRUE(Has(Get("/admin_trade.asp?Handle=detail&SeqId=1"),
                    "<td width=\"200\">Phone &lt;X&gt;</td>"));

    // An unknown number, a text and an absent SeqId all end in the same notice, in a table 200
    // wide instead of 300.
    for (const char* query : {"&SeqId=9", "&SeqId=x", ""}) {
        const std::string missing = Get(std::string("/admin_trade.asp?Handle=detail") + query);
        EXPECT_TRUE(Has(missing, "<table width=\"200\"")) << query;
        EXPECT_TRUE(Has(missing, "<tr class=\"winT4\">\r\n        <td>找不到您要查看的订单</td>"))
            << query;
    }
    EXPECT_EQ(Get("/admin_trade.asp?Handle=detail&SeqId=2", PowerWithout({"ViewTrade"})),
              "您没有查看订单的权限\r\n");
}

TEST_P(TradeConsoleTest, OrdersMoveBetweenStatesWithTheirHandlingTime) {
    // The entries 0, empty and x are passed over without stopping the list, so order 3 behind them
    // still moves. Its earlier Outime of 1715260000 is replaced by the present, while order 2, not
    // selected, keeps its own.
    EXPECT_EQ(Post("/admin_trade.asp?Handle=move", "SeqId=1,0,,x,3&Status=1"), "OK");
    EXPECT_EQ(State(1), "1," + std::to_string(kNowStamp));
    EXPECT_EQ(State(3), "1," + std::to_string(kNowStamp));
    EXPECT_EQ(State(2), "1,1715250000");

    // Moving back to 0 also clears Outime, so an unhandled order carries no leftover handling
    // time.
    EXPECT_EQ(Post("/admin_trade.asp?Handle=move", "SeqId=1,2&Status=0"), "OK");
    EXPECT_EQ(State(1), "0,0");
    EXPECT_EQ(State(2), "0,0");
    // Status 2 stamps the time just as 1 does, and the unknown id 77 neither fails the request nor
    // changes the answer.
    EXPECT_EQ(Post("/admin_trade.asp?Handle=move", "SeqId=2,77&Status=2"), "OK");
    EXPECT_EQ(State(2), "2," + std::to_string(kNowStamp));
    // Not a number: not handled.
    EXPECT_EQ(Post("/admin_trade.asp?Handle=move", "SeqId=3&Status=yes"), "OK");
    // The text reads as 0, so the time that the first move gave order 3 is wiped as well.
    EXPECT_EQ(State(3), "0,0");

    // Entries that are no positive number are ignored, and the answer is still OK; order 2 is the
    // one left.
    EXPECT_EQ(Post("/admin_trade.asp?Handle=remove", "SeqId=1,abc,,3,-1"), "OK");
    EXPECT_EQ(Column("SELECT SeqId FROM ZAVIO_TRADE"), std::vector<std::string>{"2"});
}

TEST_P(TradeConsoleTest, LookingNeedsOneRightAndChangingAnother) {
    // DeleteTrade governs both moving and removing, so taking away this one right must block two
    // actions while list and detail stay open.
    const auto may_look = PowerWithout({"DeleteTrade"});
    EXPECT_EQ(Listed(Get("/admin_trade.asp?Handle=list", may_look)), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(Has(Get("/admin_trade.asp?Handle=detail&SeqId=1", may_look), "张三"));
    EXPECT_EQ(Post("/admin_trade.asp?Handle=move", "SeqId=1&Status=1", may_look),
              "您没有移动订单的权限");
    EXPECT_EQ(Post("/admin_trade.asp?Handle=remove", "SeqId=1", may_look), "您没有删除订单的权限");
    // The refusals must come before any write: order 1 still has no handling time and all three
    // rows remain.
    EXPECT_EQ(State(1), "0,0");
    EXPECT_EQ(Count("ZAVIO_TRADE"), 3);

    // The refusal stands inside the table, after its heading row and in place of the order rows,
    // so the page still closes properly and lists no ids.
    const std::string refused = Get("/admin_trade.asp?Handle=list", PowerWithout({"ViewTrade"}));
    EXPECT_TRUE(Has(refused, "<b>管理</b></td>\r\n    </tr>\r\n您没有查看订单的权限\r\n</table>"))
        << refused;
    EXPECT_TRUE(Listed(refused).empty());
}

// Binds the tests above to the engines and names each run after its engine. Without it none of the
// TEST_P bodies would run.
INSTANTIATE_TEST_SUITE_P(Engines, TradeConsoleTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
