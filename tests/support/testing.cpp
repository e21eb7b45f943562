// Test helpers.
#include "testing.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zv::testing {

// Provides the temporary folder, the site around it and the source location that page tests build
// on. A TestSite owns its folder and uses it as the site root, and the contexts it makes share one
// Application, so settings carry over from page to page.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvtest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error-code form does not throw for a file that cannot be removed, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view rel, std::string_view data) const {
    // The name must be relative: an absolute one would replace the folder when joined.
    const std::filesystem::path p = std::filesystem::path(path_) / std::string(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

TestSite::TestSite() : site(std::make_shared<platform::SiteInfo>()) { site->root = dir.path(); }

std::unique_ptr<platform::ScriptingContext> TestSite::Context(const platform::HttpRequest& req,
                                                              std::string script_name) const {
    return std::make_unique<platform::ScriptingContext>(req, application, site,
                                                        std::move(script_name));
}

std::string SourceDir() {
    // CTest's discovered tests get only the first of the suite's environment entries, so the
    // checkout built from stands behind the variable.
    const char* d = std::getenv("ZV_SOURCE_DIR");
    return d && *d ? d : ZV_CHECKOUT_DIR;
}

}  // namespace zv::testing
