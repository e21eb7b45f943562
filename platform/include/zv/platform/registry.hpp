// Creation of component objects by ProgID, as the host's CreateObject did.
#pragma once

#include <functional>
#include <string_view>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform {

using ObjectFactory = std::function<ObjectPtr()>;

// Registers a class under its ProgID (compared without regard to letter case); a second
// registration of the same ProgID replaces the first.
ZV_PLATFORM_API void RegisterClass(std::string_view prog_id, ObjectFactory factory);

// A new object of the class, or the error "cannot create object" for an unknown ProgID.
ZV_PLATFORM_API ObjectPtr CreateRegisteredObject(std::string_view prog_id);

}  // namespace zv::platform
