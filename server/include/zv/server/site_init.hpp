// zavio init: a new site root made from the default site folder.
#pragma once

#include <string>

namespace zv::server {

struct InitOptions {
    std::string root;            // the new site root; must not exist or be empty
    std::string source;          // the default site folder (site/ of the checkout)
    std::string admin_password;  // the first administrator's password; "" to generate one
    bool demo = false;           // also fill the site with the demonstration content
    // The database to make the site's tables in (sqlite:PATH or a postgresql:// URI); "" for the
    // site's own file data/zavio.db. It must hold none of the tables yet. Nothing of it is
    // written into the site root: serve is given the same string.
    std::string connection;
};

// The folders that the system writes, made in every new site root.
inline constexpr const char* kSiteFolders[] = {"memory",       "cache",        "data",
                                               "images",       "images/image", "images/ring",
                                               "images/video", "images/soft",  "templet"};

// Makes the site root: a copy of the source folder and the folders above, and the database. The
// root is built beside its final place and moved there whole, and tables made in a given
// database are dropped again, so a failure leaves no half-made site. Throws std::runtime_error
// (or the database's error) with a message for the operator.
void InitSite(const InitOptions& options);

}  // namespace zv::server
