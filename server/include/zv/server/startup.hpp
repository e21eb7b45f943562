// The Application settings that the site's pages rely on, placed once before the first page.
#pragma once

#include <string>

#include "zv/platform/host.hpp"

namespace zv::server {

struct StartupOptions {
    std::string root;        // the site root (physical folder)
    std::string home = "/";  // the site's URL root, beginning and ending with "/"
    std::string connection;  // the database connection string; "" for the site's SQLite file
};

// The connection string of a site: the given one, or "sqlite:" and ROOT/data/zavio.db.
std::string ConnectionFor(const StartupOptions& options);

// Places "Zavio.Connection", "Zavio.DataType", "Zavio.Home", "Zavio.Timeout" and, when
// config/templet.xml exists, "Zavio.Templet". Throws std::runtime_error when the site cannot run.
void PlaceStartupSettings(platform::Application& application, const StartupOptions& options);

// Deletes the temporary files that a server stopped in the middle of a write left anywhere in
// the site root (half-made pictures, stored pages, memories); run before the first page.
void RemoveLeftoverTempFiles(const std::string& root);

}  // namespace zv::server
