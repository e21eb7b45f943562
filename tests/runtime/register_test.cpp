// The kernel library's ProgIDs: each class made through the host as a page makes it.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "testing.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {
namespace {

using platform::ObjectPtr;

template <class T>
bool IsA(const ObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(object) != nullptr;
}

TEST(RuntimeRegistration, EachProgIdMakesANewObjectOfItsClass) {
    RegisterClasses();
    const zv::testing::TestSite site;
    site.application->Set("VBS_Cache_Zavio_Home", platform::Variant("/"));
    site.dir.Write(
        "config/config.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Zavio><SiteName>站</SiteName></Zavio>");
    constexpr std::string_view kKernel = "ZVRuntime.IRuntime";
    // One page making the class: its kernel comes first, as on every page, for the host objects
    // that the other classes read.
    const auto made_on_a_page = [&site, kKernel](std::string_view prog_id) {
        const auto context = site.Context(zv::testing::RequestBuilder("/index.asp").Build());
        ObjectPtr object = context->Server()->CreateObject(kKernel);
        if (prog_id != kKernel) object = context->Server()->CreateObject(prog_id);
        context->EndPage();
        return object;
    };
    struct Case {
        const char* prog_id;
        std::function<bool(const ObjectPtr&)> is_its_class;
    };
    const Case cases[] = {
        {"ZVRuntime.IRuntime", IsA<IRuntime>}, {"ZVRuntime.ICache", IsA<ICache>},
        {"ZVRuntime.IMemroy", IsA<IMemroy>},   {"ZVRuntime.ITable", IsA<ITable>},
        {"ZVRuntime.IPage", IsA<IPage>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prog_id);
        const ObjectPtr first = made_on_a_page(c.prog_id);
        EXPECT_TRUE(c.is_its_class(first));
        // Each page gets an object of its own, never a shared one.
        EXPECT_NE(made_on_a_page(c.prog_id), first);
    }
    // The kernel is started by the host: it has read the site's settings.
    const auto context = site.Context(zv::testing::RequestBuilder("/index.asp").Build());
    const auto kernel = context->Server()->CreateObjectAs<IRuntime>(kKernel);
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->Config("SiteName").AsString(), "站");
    context->EndPage();
}

}  // namespace
}  // namespace zv::runtime
