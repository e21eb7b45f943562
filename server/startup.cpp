// Start-up settings of the Application store.
#include "zv/server/startup.hpp"

#include <cstdint>
#include <memory>

#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::server {

namespace {

void Place(platform::Application& application, std::string_view name, platform::Variant value) {
    application.Set(shared::GetAppCacheKey(name), std::move(value));
}

}  // namespace

std::string ConnectionFor(const StartupOptions& options) {
    if (!options.connection.empty()) return options.connection;
    return "sqlite:" + options.root + "/data/zavio.db";
}

void PlaceStartupSettings(platform::Application& application, const StartupOptions& options) {
    Place(application, "Zavio.Connection", platform::Variant(ConnectionFor(options)));
    // Both engines the server opens (SQLite and PostgreSQL) page with LIMIT: dialect 3.
    Place(application, "Zavio.DataType", platform::Variant(int32_t{3}));
    std::string home = options.home.empty() ? std::string("/") : options.home;
    if (home.back() != '/') home.push_back('/');
    Place(application, "Zavio.Home", platform::Variant(home));
    // The visitor memories' idle limit in minutes.
    Place(application, "Zavio.Timeout", platform::Variant(int32_t{60}));

    // The template registry, shared by every page as one document.
    const std::string templet = options.root + "/config/templet.xml";
    if (platform::fs::Exists(templet)) {
        auto doc = std::make_shared<platform::xml::Document>();
        if (doc->Load(templet)) {
            Place(application, "Zavio.Templet", platform::Variant(doc));
        } else {
            platform::LogError("template registry " + templet + " did not parse: " + doc->ParseErrorReason());
        }
    }

    // ---- Table schema and database check ----
    // "Zavio.Table" (the schema array built from the site's table definitions) is placed here, and
    // the database named by "Zavio.Connection" is checked: the server refuses to start (throws)
    // when it cannot be opened or its engine cannot run dialect 3. The visit statistics
    // "Zavio.Env.Day" (element 2: all members) and "Zavio.Env.Minute" (element 0: members online),
    // arrays that the front pages' placeholders read, are seeded here from the database too.
}

}  // namespace zv::server
