// The front-site library's classes by ProgID.
#pragma once

#include "zv/front/export.hpp"

namespace zv::front {

// Registers "ZVFront.ICore" (and the satellites as they join) with the host.
ZV_FRONT_API void RegisterClasses();

}  // namespace zv::front
