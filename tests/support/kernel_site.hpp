// A site whose kernel reaches a real database: the test database of one engine made from the
// site's own schema file, and the Application settings a start-up would place.
#pragma once

#include <memory>
#include <string>

#include "test_database.hpp"
#include "testing.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::testing {

class KernelSite {
public:
    explicit KernelSite(platform::db::Engine engine) : db(engine) {}

    // Makes every table from site/config/schema.txt and places the settings; dialect 3.
    void Prepare() {
        schema = runtime::LoadSchema(SourceDir() + "/site/" + runtime::kSchemaFile);
        runtime::CreateDatabase(db.ConnectionString(), schema, {"admin", std::string(32, 'a')});
        Set("Zavio.Home", platform::Variant("/"));
        Set("Zavio.Connection", platform::Variant(db.ConnectionString()));
        Set("Zavio.DataType", platform::Variant(3));
        Set("Zavio.Table", platform::Variant(runtime::BuildTableArray(schema)));
    }
    void Set(std::string_view name, platform::Variant value) {
        site.application->Set(shared::GetAppCacheKey(name), std::move(value));
    }
    // A page with its kernel started, as the host creates it.
    struct Page {
        std::unique_ptr<platform::ScriptingContext> context;
        std::shared_ptr<runtime::IRuntime> kernel;
        ~Page() {
            if (context) context->EndPage();
        }
    };
    std::unique_ptr<Page> StartPage(std::string target = "/index.asp") {
        auto page = std::make_unique<Page>();
        page->context = site.Context(RequestBuilder(std::move(target)).Build());
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        return page;
    }
    // Runs the statement on a connection of its own, outside any page.
    platform::db::RecordsetPtr Direct(const std::string& sql) { return db.Connect()->Execute(sql); }

    TestDatabase db;
    TestSite site;
    runtime::Schema schema;
};

}  // namespace zv::testing
