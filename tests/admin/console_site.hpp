// The fixture of the console library's tests: a site whose kernel reaches a real SQLite database,
// and console classes created through the host, fed as the site's console pages feed them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel_site.hpp"
#include "shell/env.hpp"
#include "testing.hpp"
#include "zv/admin/console.hpp"
#include "zv/admin/power.hpp"
#include "zv/admin/register.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"

namespace zv::admin::testing {

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() = default;
    // A site whose database is on the engine (its test skips itself when the engine is missing).
    explicit ConsoleTest(platform::db::Engine engine) : site_(engine) {}

    static void SetUpTestSuite() {
        runtime::RegisterClasses();
        markup::RegisterClasses();
        RegisterClasses();
    }
    void SetUp() override {
        site_.Prepare();
        site_.site.dir.Write("config/config.xml",
                             R"(<?xml version="1.0" encoding="utf-8"?><config></config>)");
    }

    // A page with its kernel started, for the request.
    struct Page {
        std::unique_ptr<platform::ScriptingContext> context;
        std::shared_ptr<runtime::IRuntime> kernel;
        Page() = default;
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;
        ~Page() {
            if (context) context->EndPage();
        }
        // What the page wrote, decoded from GB2312 (the console's pages) or kept (UTF-8 replies).
        std::string Body() const {
            const platform::Response& r = *context->Response();
            return r.Charset() == "utf-8" ? r.Body() : platform::FromCodePage(r.Body(), 936);
        }
    };
    std::unique_ptr<Page> StartPage(const std::string& method, const std::string& target,
                                    const std::string& body = {}) {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method);
        if (!body.empty()) b.Body(body);
        const std::string path = target.substr(0, target.find('?'));
        page->context = site_.site.Context(b.Build(), path);
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        return page;
    }
    // The page's host objects and kernel in the console library's state, as a console class's
    // OnStartPage and Kernel put them there, for driving the writers directly; dropped again at
    // the end of the scope.
    class Bound {
    public:
        explicit Bound(Page& page) {
            shared::TakeHost(*page.context);
            shared::SetKernel(page.kernel);
        }
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;
        ~Bound() {
            ReleaseContext();
            shared::ReleaseHost();
        }
    };

    // The first administrator's row and a permission set, as the login guard hands them in.
    std::shared_ptr<runtime::ITable> AdminRow(runtime::IRuntime& kernel) const {
        auto row = kernel.Table("ZAVIO_ADMIN");
        EXPECT_TRUE(row->Exec("*", "Name='admin'"));
        return row;
    }
    // Creates the class through the host, injects the kernel, the administrator and his
    // permission set, and runs main.
    std::shared_ptr<IConsole> RunConsole(Page& page, const std::string& prog_id) const {
        auto console = page.context->Server()->CreateObjectAs<IConsole>(prog_id);
        EXPECT_TRUE(console) << prog_id;
        if (!console) return nullptr;
        console->SetKernel(page.kernel);
        console->SetAdmin(AdminRow(*page.kernel));
        console->SetPower(std::make_shared<IPower>());
        console->main();
        return console;
    }
    // The whole answer of one request to the class.
    std::string Answer(const std::string& prog_id, const std::string& method,
                       const std::string& target, const std::string& body = {}) {
        auto page = StartPage(method, target, body);
        RunConsole(*page, prog_id);
        return page->Body();
    }

    zv::testing::KernelSite site_{platform::db::Engine::kSqlite};
};

}  // namespace zv::admin::testing
