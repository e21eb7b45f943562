// The kernel library's state for the page now running on this thread: the page's database
// connection and whether it is open. Host objects are in the shared host state.
#pragma once

#include "zv/platform/db.hpp"

namespace zv::runtime {

struct ModuleState {
    platform::db::ConnectionPtr connection;
    bool connected = false;
};

ModuleState& State() noexcept;

}  // namespace zv::runtime
