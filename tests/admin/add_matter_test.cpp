// A media row stored by a site page through IMatter.AddMatter on both engines: only the columns
// a writer fills are taken, the rest are fixed, and nothing reaches it over HTTP.
#include <gtest/gtest.h>

#include "content/matter.hpp"
#include "staple_site.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/table.hpp"

namespace zv::admin {
namespace {

using platform::Variant;

class AddMatterTest : public testing::StapleSite {
protected:
    // A media row as a site page prepares it, with values in the columns AddMatter must not take.
    static std::shared_ptr<runtime::ITable> Prepared(runtime::IRuntime& kernel) {
        auto row = kernel.Table("ZAVIO_MATTER");
        const std::pair<const char*, Variant> items[] = {
            {"Category", Variant(1)},
            {"Ext", Variant("GIF")},
            {"Title", Variant("it's 图")},
            {"Content", Variant("")},
            {"Source", Variant("C:\\a'.gif")},
            {"Width", Variant(12)},
            {"Height", Variant(8)},
            {"Mark", Variant(255)},
            {"Preview", Variant("")},
            {"Intime", Variant(1000)},
            {"MD5", Variant("abc")},
            {"Hit", Variant(5)},
            {"Download", Variant(6)},
            {"Hidden", Variant(1)},
            {"GroupId", Variant(99)},
            {"UserId", Variant(7)},
            {"UserName", Variant("u")},
        };
        for (const auto& [name, value] : items) row->SetItem(name, value);
        return row;
    }
};

TEST_P(AddMatterTest, StoresTheWritersColumnsAndFixesTheRest) {
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=4 WHERE Name='admin'");
    auto page = StartPage("GET", "/upload.asp");
    auto matter = page->context->Server()->CreateObjectAs<IMatter>("ZVAdmin.IMatter");
    ASSERT_TRUE(matter);
    const auto row = Prepared(*page->kernel);
    // A page that has not set the kernel and the administrator gets "object required".
    for (int step = 0; step < 2; ++step) {
        try {
            matter->AddMatter(row);
            ADD_FAILURE() << "stored without " << (step == 0 ? "Kernel" : "Admin");
        } catch (const platform::ComError& e) {
            EXPECT_EQ(e.Number(), platform::err::kObjectRequired);
        }
        if (step == 0) matter->SetKernel(page->kernel);
    }
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
    matter->SetAdmin(AdminRow(*page->kernel));
    matter->AddMatter(row);
    EXPECT_EQ(Value("SELECT Category || ' ' || Ext || ' ' || Title || ' ' || Source || ' ' || "
                    "Width || 'x' || Height || ' ' || Mark || ' ' || Intime FROM ZAVIO_MATTER"),
              "1 GIF it's 图 C:\\a'.gif 12x8 255 1000");
    EXPECT_EQ(Value("SELECT '[' || Content || '][' || Preview || '][' || MD5 || '] ' || Hit || ' ' "
                    "|| Download || ' ' || Hidden || ' ' || GroupId || ' ' || UserId || ' [' || "
                    "UserName || ']' FROM ZAVIO_MATTER"),
              "[][][] 0 0 0 4 0 []");
    EXPECT_TRUE(Entry("Zavio.Matter").IsEmpty()) << "the mark counter is the caller's";
}

TEST_P(AddMatterTest, NoRequestReachesIt) {
    for (const char* handle : {"AddMatter", "addmatter"}) {
        SCOPED_TRACE(handle);
        auto page = StartPage("POST", std::string("/admin_matter.asp?Handle=") + handle, "Title=x");
        RunConsole(*page, "ZVAdmin.IMatter");
        EXPECT_EQ(page->Body(), "未知请求\r\n");
    }
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, AddMatterTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
