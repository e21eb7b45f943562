// Start-up settings of the Application store.
#include "zv/server/startup.hpp"

#include <cstdint>
#include <memory>

#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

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
            platform::LogError("template registry " + templet +
                               " did not parse: " + doc->ParseErrorReason());
        }
    }

    // The table schema, from the site's one definition.
    const runtime::Schema schema = runtime::LoadSchema(options.root + "/" + runtime::kSchemaFile);
    Place(application, "Zavio.Table", platform::Variant(runtime::BuildTableArray(schema)));

    // The server refuses to start on a database it cannot open or whose engine cannot run the
    // dialect, rather than failing on every page.
    const std::string connection = ConnectionFor(options);
    if (std::string why = runtime::CheckDialect(3, connection); !why.empty())
        throw std::runtime_error(why);
    platform::db::Connection db;
    try {
        db.Open(connection);
    } catch (const platform::ComError& e) {
        throw std::runtime_error("the database cannot be opened: " + std::string(e.what()));
    }

    // The visit statistics that front pages show: "Zavio.Env.Day" (element 2: all members) and
    // "Zavio.Env.Minute" (element 0: members online). Members online are not tracked; 0.
    int32_t members = 0;
    try {
        auto rs = db.Execute("SELECT COUNT(*) FROM ZAVIO_USER WHERE UserId<>" +
                             std::to_string(runtime::kGuestUserId));
        if (rs && rs->IsOpen() && !rs->Eof()) members = shared::ToLng(rs->Field(0));
    } catch (const platform::ComError& e) {
        throw std::runtime_error("the database has no member table: " + std::string(e.what()));
    }
    Place(application, "Zavio.Env.Day",
          platform::Variant(platform::Array{platform::Variant(0), platform::Variant(0),
                                            platform::Variant(members)}));
    Place(application, "Zavio.Env.Minute",
          platform::Variant(platform::Array{platform::Variant(0)}));
}

void RemoveLeftoverTempFiles(const std::string& root) {
    if (const std::size_t removed = platform::fs::RemoveTempFiles(root); removed > 0) {
        platform::LogInfo("removed " + std::to_string(removed) +
                          " temporary files left by an earlier stop");
    }
}

}  // namespace zv::server
