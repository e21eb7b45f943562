// zavio init: the new site root.
#include "zv/server/site_init.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "zv/platform/variant.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/server/demo_site.hpp"
#include "zv/shared/md5.hpp"

namespace zv::server {

namespace fs = std::filesystem;

void InitSite(const InitOptions& options) {
    const fs::path source = options.source;
    if (!fs::is_regular_file(source / "config" / "config.xml")) {
        throw std::runtime_error("no site folder at " + source.string() + " (config/config.xml is missing)");
    }
    const fs::path root = fs::absolute(options.root).lexically_normal();
    std::error_code ec;
    if (fs::exists(root, ec)) {
        if (!fs::is_directory(root, ec)) throw std::runtime_error(root.string() + " exists and is not a folder");
        if (!fs::is_empty(root, ec)) {
            throw std::runtime_error(root.string() + " already exists and is not empty; nothing was changed");
        }
    }
    fs::path parent = root.parent_path();
    if (root.filename().empty()) parent = root.parent_path().parent_path();
    fs::create_directories(parent);

    std::string tmpl = (parent / ("." + root.filename().string() + ".init-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + parent.string());
    const fs::path work = tmpl;
    try {
        // mkdtemp makes a private folder; the root gets the modes any new folder would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fs::permissions(work, static_cast<fs::perms>(0777 & ~mask));

        fs::copy(source, work, fs::copy_options::recursive);
        for (const char* folder : kSiteFolders) fs::create_directories(work / folder);

        // The database with every table, the shared guest member and the first administrator,
        // made inside the folder that is not yet the root.
        const runtime::Schema schema = runtime::LoadSchema((work / runtime::kSchemaFile).string());
        const bool generated = options.admin_password.empty();
        const std::string password = generated ? runtime::GeneratePassword() : options.admin_password;
        runtime::FirstAdmin admin;
        admin.passwd = shared::GetMD5(platform::Variant(password));
        runtime::CreateDatabase("sqlite:" + (work / "data/zavio.db").string(), schema, admin);
        if (options.demo) SeedDemoSite(work.string(), "sqlite:" + (work / "data/zavio.db").string());
        if (generated) {
            std::printf("zavio init: the first administrator is \"%s\" with the password %s (shown only now)\n",
                        admin.name.c_str(), password.c_str());
        } else {
            std::printf("zavio init: the first administrator is \"%s\"\n", admin.name.c_str());
        }

        fs::rename(work, root);
    } catch (...) {
        fs::remove_all(work, ec);
        throw;
    }
}

}  // namespace zv::server
