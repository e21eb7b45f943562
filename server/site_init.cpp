// zavio init: the new site root and its database.
#include "zv/server/site_init.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pages/default_templets.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/variant.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/server/demo_site.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/time.hpp"

namespace zv::server {

namespace fs = std::filesystem;
namespace db = platform::db;

namespace {

// The tables and views of the schema that unqualified names would create into: SQLite's main
// database, or PostgreSQL's current schema (the first of the search path that exists).
std::vector<std::string> RelationNames(db::Connection& c) {
    const char* sql =
        c.EngineKind() == db::Engine::kPostgresql
            ? "SELECT relname FROM pg_class WHERE relkind IN ('r','p','v','m','f') AND "
              "relnamespace=(SELECT oid FROM pg_namespace WHERE nspname=current_schema())"
            : "SELECT name FROM sqlite_master WHERE type IN ('table','view')";
    std::vector<std::string> names;
    for (auto rs = c.Execute(sql); !rs->Eof(); rs->MoveNext())
        names.push_back(rs->Field(0).AsString());
    return names;
}

// Refuses a database that already holds any of the site's tables: init makes a new site and
// never takes over, adds to or mixes with another one's rows.
void RequireNoSiteTables(const std::string& connection, const runtime::Schema& schema) {
    db::Connection c;
    try {
        c.Open(connection);
    } catch (const platform::ComError& e) {
        // An SQLite file that does not exist yet holds nothing; CreateDatabase makes it.
        if (db::EngineOf(connection) == db::Engine::kSqlite && !fs::exists(connection.substr(7)))
            return;
        throw std::runtime_error("the database cannot be opened: " + std::string(e.what()));
    }
    std::string found;
    for (const std::string& name : RelationNames(c)) {
        if (schema.Table(name)) found += (found.empty() ? "" : ", ") + platform::UCase(name);
    }
    if (!found.empty()) {
        throw std::runtime_error("the database already holds a site's tables (" + found +
                                 "); give init an empty database; nothing was changed");
    }
}

// Undoes CreateDatabase in a database that held none of the tables before; best effort. The
// names are qualified by the schema they were made in, so that a table of the same name further
// along PostgreSQL's search path is never touched.
void DropSiteTables(const std::string& connection, const runtime::Schema& schema) noexcept {
    try {
        db::Connection c;
        c.Open(connection);
        std::string qualifier = "main.";
        if (c.EngineKind() == db::Engine::kPostgresql) {
            const auto rs = c.Execute("SELECT current_schema()");
            if (rs->Eof() || rs->Field(0).IsNull()) return;
            qualifier = "\"" + platform::Replace(rs->Field(0).AsString(), "\"", "\"\"") + "\".";
        }
        for (const auto& t : schema.tables) {
            try {
                c.Execute("DROP TABLE IF EXISTS " + qualifier + t.name, nullptr,
                          db::kCmdText | db::kExecuteNoRecords);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zavio init: the table %s could not be removed: %s\n",
                             t.name.c_str(), e.what());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zavio init: the tables made so far could not be removed: %s\n",
                     e.what());
    }
}

// The site's own layouts as the registry's first templates, one per default type, unless the
// source folder's registry already names a template so.
void ShipDefaultTemplets(const fs::path& work) {
    const std::string registry_file = (work / "config" / "templet.xml").string();
    platform::xml::Document registry;
    if (!fs::exists(registry_file) || !registry.Load(registry_file) || !registry.HasRoot())
        registry.Reset("templets", "utf-8");
    const auto root = registry.DocumentElement();
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    for (const pages::DefaultTemplet& t : pages::DefaultTemplets()) {
        bool named = false;
        for (const auto& node : root->ChildNodes()) {
            const auto element = std::dynamic_pointer_cast<platform::xml::Element>(node);
            if (element && element->Attribute("name") == t.name) named = true;
        }
        if (named) continue;
        const std::string file =
            shared::GetMD5(platform::Variant(std::string(t.name) + "@" + std::to_string(now)));
        const std::string body = (work / "templet" / (file + ".tpl")).string();
        if (!shared::WriteTextFile(body, t.body, "gb2312", true))
            throw std::runtime_error("cannot write the template " + body);
        const auto entry = registry.CreateElement("templet");
        entry->SetAttribute("name", t.name);
        entry->SetAttribute("type", std::to_string(static_cast<int>(t.type)));
        entry->SetAttribute("file", file);
        root->AppendChild(entry);
    }
    if (!registry.Save(registry_file))
        throw std::runtime_error("cannot write the template registry " + registry_file);
}

}  // namespace

void InitSite(const InitOptions& options) {
    const fs::path source = options.source;
    if (!fs::is_regular_file(source / "config" / "config.xml")) {
        throw std::runtime_error("no site folder at " + source.string() +
                                 " (config/config.xml is missing)");
    }
    const fs::path root = fs::absolute(options.root).lexically_normal();
    std::error_code ec;
    if (fs::exists(root, ec)) {
        if (!fs::is_directory(root, ec))
            throw std::runtime_error(root.string() + " exists and is not a folder");
        if (!fs::is_empty(root, ec)) {
            throw std::runtime_error(root.string() +
                                     " already exists and is not empty; nothing was changed");
        }
    }
    const bool own_file = options.connection.empty();
    const runtime::Schema schema = runtime::LoadSchema((source / runtime::kSchemaFile).string());
    if (!own_file) {
        if (db::EngineOf(options.connection) == db::Engine::kNone) {
            throw std::runtime_error(
                "--connection names no database: give sqlite:PATH or a postgresql:// URI");
        }
        RequireNoSiteTables(options.connection, schema);
    }
    fs::path parent = root.parent_path();
    if (root.filename().empty()) parent = root.parent_path().parent_path();
    fs::create_directories(parent);

    std::string tmpl = (parent / ("." + root.filename().string() + ".init-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a folder in " + parent.string());
    const fs::path work = tmpl;
    bool tables_made = false;
    try {
        // mkdtemp makes a private folder; the root gets the modes any new folder would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fs::permissions(work, static_cast<fs::perms>(0777 & ~mask));

        fs::copy(source, work, fs::copy_options::recursive);
        for (const char* folder : kSiteFolders) fs::create_directories(work / folder);
        ShipDefaultTemplets(work);

        // Every table, the shared guest member and the first administrator: in the site's own
        // file inside the folder that is not yet the root, or in the database given. The root
        // keeps no trace of a given connection string (serve is given it again).
        const std::string connection =
            own_file ? "sqlite:" + (work / "data/zavio.db").string() : options.connection;
        const bool generated = options.admin_password.empty();
        const std::string password =
            generated ? runtime::GeneratePassword() : options.admin_password;
        runtime::FirstAdmin admin;
        admin.passwd = shared::GetMD5(platform::Variant(password));
        tables_made = true;
        runtime::CreateDatabase(connection, schema, admin);
        if (options.demo) SeedDemoSite(work.string(), connection);

        fs::rename(work, root);
        if (generated) {
            std::printf(
                "zavio init: the first administrator is \"%s\" with the password %s (shown only "
                "now)\n",
                admin.name.c_str(), password.c_str());
        } else {
            std::printf("zavio init: the first administrator is \"%s\"\n", admin.name.c_str());
        }
    } catch (...) {
        fs::remove_all(work, ec);
        if (tables_made && !own_file) DropSiteTables(options.connection, schema);
        throw;
    }
}

}  // namespace zv::server
