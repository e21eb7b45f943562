// zavio init: a new site root made from the default site folder.
#pragma once

#include <string>

namespace zv::server {

struct InitOptions {
    std::string root;    // the new site root; must not exist or be empty
    std::string source;  // the default site folder (site/ of the checkout)
    std::string admin_password;  // the first administrator's password; "" to generate one
    bool demo = false;           // also fill the site with the demonstration content
};

// The folders that the system writes, made in every new site root.
inline constexpr const char* kSiteFolders[] = {"memory",      "cache",      "data",        "images",
                                               "images/image", "images/ring", "images/video", "images/soft"};

// Makes the site root: a copy of the source folder and the folders above. The root is built
// beside its final place and moved there whole, so a failure leaves no half-made site. Throws
// std::runtime_error with a message for the operator.
void InitSite(const InitOptions& options);

}  // namespace zv::server
