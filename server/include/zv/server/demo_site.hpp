// The demonstration content of "zavio init --demo".
#pragma once

#include <string>

namespace zv::server {

// Fills the new site at root (its database behind the connection string, its images/ folder)
// with themes, sections, contents and media items. Throws std::runtime_error or the database's
// error when something cannot be made.
void SeedDemoSite(const std::string& root, const std::string& connection_string);

}  // namespace zv::server
