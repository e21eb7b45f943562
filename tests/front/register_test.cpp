// The front-site library's ProgIDs: each class made through the host as a page makes it.
#include "zv/front/register.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "testing.hpp"
#include "zv/front/core.hpp"
#include "zv/front/msgbox.hpp"
#include "zv/front/trade.hpp"
#include "zv/front/upload.hpp"
#include "zv/platform/host.hpp"

namespace zv::front {
namespace {

using platform::ObjectPtr;

template <class T>
bool IsA(const ObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(object) != nullptr;
}

TEST(FrontRegistration, EachProgIdMakesANewObjectOfItsClass) {
    RegisterClasses();
    const zv::testing::TestSite site;
    struct Case {
        const char* prog_id;
        std::function<bool(const ObjectPtr&)> is_its_class;
    };
    const Case cases[] = {
        {"ZVFront.ICore", IsA<ICore>},
        {"ZVFront.IMsgbox", IsA<IMsgbox>},
        {"ZVFront.ITrade", IsA<ITrade>},
        {"ZVFront.IUpload", IsA<IUpload>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prog_id);
        const auto context = site.Context(zv::testing::RequestBuilder("/index.asp").Build());
        const ObjectPtr first = context->Server()->CreateObject(c.prog_id);
        EXPECT_TRUE(c.is_its_class(first));
        // Each page gets an object of its own, never a shared one.
        EXPECT_NE(context->Server()->CreateObject(c.prog_id), first);
        context->EndPage();
    }
}

}  // namespace
}  // namespace zv::front
