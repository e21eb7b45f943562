// The console library's classes by ProgID.
#pragma once

#include "zv/admin/export.hpp"

namespace zv::admin {

// Registers every console class ("ZVAdmin.IPower", "ZVAdmin.IFrame", "ZVAdmin.IStaple", ...) with
// the host.
ZV_ADMIN_API void RegisterClasses();

}  // namespace zv::admin
