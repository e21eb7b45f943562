// The zavio command line: "serve" and "init".
#pragma once

#include <functional>

#include "zv/server/page_host.hpp"

namespace zv::server {

// Adds pages beyond the site's own (the load benchmark's trivial page).
using PageRegistrar = std::function<void(PageTable& table)>;

// Runs the command; returns the process's exit code (0 done, 1 failed, 2 bad command line).
int Main(int argc, const char* const* argv, const PageRegistrar& extra_pages = {});

}  // namespace zv::server
