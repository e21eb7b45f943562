// The visitor of a front page (guest against member), the partner that "CoopId" names, and the
// partner section above the current section, on both database engines.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::kFixedNow;  // also the Timeval of that moment
using testing::RequestBuilder;

class VisitorTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override { ZV_SKIP_UNLESS_AVAILABLE(site_); }

    // A front page of the request whose visitor and partner the body inspects.
    template <class F>
    void Visit(const platform::HttpRequest& request, F body) {
        auto page = site_.Open(request, "/staple.asp");
        body(*page.core);
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }

    // What a login does outside the system: every column of the member's row into the visitor
    // memory, except those named in skip. Gives the memory id for the next request's cookie.
    std::string LogIn(int32_t user_id, const std::vector<std::string>& skip) {
        auto ctx = site_.Site().Context(RequestBuilder("/login.asp").Build(), "/login.asp");
        auto kernel = ctx->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto row = kernel->Table("ZAVIO_USER");
        EXPECT_TRUE(row->Exec("*", "UserId=" + std::to_string(user_id)));
        for (const Variant& column : kernel->TableX("ZAVIO_USER").AsArray().Items()) {
            const std::string name = shared::ToStr(column.AsArray()(0));
            if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
            kernel->Memory()->SetContent(name, row->Item(name));
        }
        std::string id = kernel->Memory()->MemoryId();
        kernel.reset();
        ctx->EndPage();
        return id;
    }

    FrontSite site_{GetParam()};
    testing::FixedClock clock_;
};

TEST_P(VisitorTest, GuestComesFromTheRowOnceThenFromTheRecord) {
    site_.Sql("UPDATE ZAVIO_USER SET RemarkTotal=3 WHERE UserId=10000000");
    Visit(RequestBuilder("/staple.asp")
              .Remote("192.0.2.1")
              .Header("User-Agent", "Nokia6600/1.0")
              .Build(),
          [](ICore& core) {
              const auto& user = core.User();
              EXPECT_EQ(shared::ToLng(user->Item("UserId")), 10000000);
              EXPECT_EQ(shared::ToStr(user->Item("Nick")), "游客");
              EXPECT_EQ(shared::ToLng(user->Item("Status")), 999);
              EXPECT_EQ(shared::ToStr(user->Item("Mobile")), "99910000000");  // the whole row
              // The first use goes into the record only, not into this request's row.
              EXPECT_EQ(shared::ToLng(user->Item("FirstUsedTime")), 0);
          });
    const Variant record = site_.Entry("Zavio.Guest");
    ASSERT_TRUE(record.IsArray());
    const platform::Array& values = record.AsArray();
    ASSERT_EQ(values.UBound(), 10);
    EXPECT_EQ(shared::ToLng(values(1)), 10000000);
    EXPECT_EQ(shared::ToStr(values(2)), "游客");
    EXPECT_EQ(shared::ToLng(values(4)), kFixedNow);
    EXPECT_EQ(shared::ToStr(values(5)), "192.0.2.1");
    EXPECT_EQ(shared::ToStr(values(6)), "Nokia6600/1.0");
    EXPECT_EQ(shared::ToLng(values(7)), 3);

    // The row is no longer read: a change in the database is not seen, and only the record's
    // 11 columns are filled.
    site_.Sql("UPDATE ZAVIO_USER SET Nick='改名' WHERE UserId=10000000");
    Visit(
        RequestBuilder("/staple.asp").Remote("192.0.2.2").Header("User-Agent", "Other/2.0").Build(),
        [](ICore& core) {
            const auto& user = core.User();
            EXPECT_EQ(shared::ToLng(user->Item("UserId")), 10000000);
            EXPECT_EQ(shared::ToStr(user->Item("Nick")), "游客");
            EXPECT_EQ(shared::ToLng(user->Item("Status")), 999);
            EXPECT_EQ(shared::ToLng(user->Item("FirstUsedTime")), kFixedNow);
            EXPECT_EQ(shared::ToLng(user->Item("RemarkTotal")), 3);
            EXPECT_EQ(shared::ToStr(user->Item("Mobile")), "");
        });
    // The first use is filled once.
    const platform::Array& again = site_.Entry("Zavio.Guest").AsArray();
    EXPECT_EQ(shared::ToStr(again(5)), "192.0.2.1");
    EXPECT_EQ(shared::ToStr(again(6)), "Nokia6600/1.0");
}

TEST_P(VisitorTest, MissingGuestRowGivesAClearedVisitorAndNoRecord) {
    site_.Sql("DELETE FROM ZAVIO_USER WHERE UserId=10000000");
    for (int i = 0; i < 2; ++i) {
        Visit(RequestBuilder("/staple.asp").Build(), [](ICore& core) {
            EXPECT_EQ(shared::ToLng(core.User()->Item("SeqId")), 0);
            EXPECT_EQ(shared::ToLng(core.User()->Item("UserId")), 0);
            EXPECT_EQ(shared::ToStr(core.User()->Item("Nick")), "");
        });
        EXPECT_TRUE(site_.Entry("Zavio.Guest").IsEmpty());
    }
}

TEST_P(VisitorTest, MemberComesFromTheVisitorMemory) {
    site_.Sql(
        "INSERT INTO ZAVIO_USER (UserId,Nick,Mobile,Status,MsgNew,MsgRecv) VALUES (20000001,'会员',"
        "'13900000000',9999,2,5)");
    // The memory lacks two columns: they become empty or 0.
    const std::string memid = LogIn(20000001, {"MSGRECV", "MOBILE"});
    site_.Sql("UPDATE ZAVIO_USER SET Nick='changed' WHERE UserId=20000001");
    Visit(
        RequestBuilder("/staple.asp").Header("Cookie", "MEMID=" + memid).Build(), [&](ICore& core) {
            const auto& user = core.User();
            EXPECT_EQ(shared::ToLng(user->Item("UserId")), 20000001);
            EXPECT_EQ(shared::ToStr(user->Item("Nick")), "会员");  // from the memory, not the table
            EXPECT_EQ(shared::ToLng(user->Item("Status")), 9999);
            EXPECT_EQ(shared::ToLng(user->Item("MsgNew")), 2);
            EXPECT_NE(shared::ToLng(user->Item("SeqId")), 0);
            EXPECT_EQ(shared::ToLng(user->Item("MsgRecv")), 0);
            EXPECT_EQ(shared::ToStr(user->Item("Mobile")), "");
            EXPECT_EQ(shared::ToStr(core.Query("MEMID")), memid);
        });
    EXPECT_TRUE(site_.Entry("Zavio.Guest").IsEmpty());  // a member page never reads the guest
}

TEST_P(VisitorTest, PartnerNamedByCoopId) {
    site_.Sql(
        "INSERT INTO ZAVIO_COOP (CoopId,UserId,Domain,Staple,IsBBS) VALUES "
        "(12,'p1','partner.example','5,9',1)");
    const std::string id = "12";

    for (const std::string none : {"", "0", "-3", "word", "99999999999", "1e10"}) {
        Visit(RequestBuilder("/staple.asp?CoopId=" + none).Build(), [&](ICore& core) {
            EXPECT_EQ(core.Coop(), nullptr) << none;
            EXPECT_EQ(shared::ToLng(core.Query("CoopId")), 0) << none;
        });
    }
    Visit(RequestBuilder("/staple.asp?CoopId=" + id).Build(), [&](ICore& core) {
        ASSERT_NE(core.Coop(), nullptr);
        EXPECT_EQ(shared::ToStr(core.Coop()->Item("Domain")), "partner.example");
        EXPECT_EQ(shared::ToStr(core.Query("CoopId")), id);
        // The memory id and the partner are carried first, in this order.
        const auto& carried = ICoreInternals::Carried(core);
        ASSERT_EQ(carried.size(), 2U);
        EXPECT_EQ(carried[0].first, "MEMID");
        EXPECT_EQ(carried[1].first, "CoopId");
    });
    Visit(RequestBuilder("/staple.asp?CoopId=" + id + "77").Build(), [&](ICore& core) {
        ASSERT_NE(core.Coop(), nullptr);  // named, not found: an empty row
        EXPECT_EQ(shared::ToLng(core.Coop()->Item("CoopId")), 0);
        EXPECT_EQ(shared::ToLng(core.Query("CoopId")), 0);
    });
}

TEST_P(VisitorTest, PartnerRootIsThePartnerSectionAboveTheCurrentOne) {
    for (int id : {2, 5, 9, 14}) {
        site_.Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title) VALUES (" + std::to_string(id) + ",'s" +
                  std::to_string(id) + "')");
    }
    site_.Sql("INSERT INTO ZAVIO_COOP (CoopId,UserId,Staple) VALUES (3,'p','5,9')");
    site_.Sql("INSERT INTO ZAVIO_COOP (CoopId,UserId,Staple) VALUES (4,'q','')");
    struct Case {
        std::string coop;
        std::string mark;  // "" for no current section
        int32_t root;
    };
    for (const Case& c :
         {Case{"3", "2_9_14", 9}, Case{"3", "2_14", 0}, Case{"3", "9", 9}, Case{"3", "19_14", 0},
          Case{"4", "2_9_14", 0}, Case{"", "2_9_14", 0}, Case{"3", "", 0}}) {
        Visit(RequestBuilder("/staple.asp?CoopId=" + c.coop).Build(), [&](ICore& core) {
            if (!c.mark.empty()) {
                auto row = std::make_shared<runtime::ITable>();
                row->SetName("ZAVIO_STAPLE");
                row->SetItem("Mark", Variant(c.mark));
                ICoreInternals::SetStaple(core, row);
            }
            ICoreInternals::FindCoopRoot(core);
            EXPECT_EQ(ICoreInternals::PartnerRoot(core), c.root) << c.coop << " " << c.mark;
            // Searched once: a second search on another section changes nothing.
            auto other = std::make_shared<runtime::ITable>();
            other->SetName("ZAVIO_STAPLE");
            other->SetItem("Mark", Variant("5"));
            ICoreInternals::SetStaple(core, other);
            ICoreInternals::FindCoopRoot(core);
            EXPECT_EQ(ICoreInternals::PartnerRoot(core), c.root);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, VisitorTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
