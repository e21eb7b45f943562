// The markup library's ProgIDs: each class made through the host as a page makes it.
#include "zv/markup/register.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "testing.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/host.hpp"

namespace zv::markup {
namespace {

using platform::ObjectPtr;
using zv::testing::RequestBuilder;

TEST(MarkupRegistration, EachProgIdMakesANewObjectOfItsClassThatAnswers) {
    RegisterClasses();
    const zv::testing::TestSite site;
    const std::string unsaved = site.dir / "unsaved.bin";
    struct Case {
        const char* prog_id;
        std::function<void(const ObjectPtr&)> check;
    };
    const Case cases[] = {
        {"ZVMarkup.IXML",
         [](const ObjectPtr& object) {
             const auto page = std::dynamic_pointer_cast<IXML>(object);
             ASSERT_TRUE(page);
             EXPECT_EQ(page->Root()->Name(), "xml");
             EXPECT_TRUE(page->Body());
         }},
        {"ZVMarkup.IIO",
         [](const ObjectPtr& object) {
             const auto io = std::dynamic_pointer_cast<IIO>(object);
             ASSERT_TRUE(io);
             // Started by the host on this page, it reads the page's own query string.
             EXPECT_EQ(io->QueryString("id"), "7");
         }},
        {"ZVMarkup.IForm",
         [&unsaved](const ObjectPtr& object) {
             const auto item = std::dynamic_pointer_cast<IForm>(object);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->Types(), IForm::kQueryItem);
             // An item without bytes writes no file.
             EXPECT_FALSE(item->Save(unsaved));
             EXPECT_FALSE(std::filesystem::exists(unsaved));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prog_id);
        const auto context = site.Context(RequestBuilder("/page.asp?id=7").Build());
        const ObjectPtr first = context->Server()->CreateObject(c.prog_id);
        c.check(first);
        // Each page gets an object of its own, never a shared one.
        EXPECT_NE(context->Server()->CreateObject(c.prog_id), first);
        context->EndPage();
    }
}

}  // namespace
}  // namespace zv::markup
