// The front-site library's classes by ProgID.
#include "zv/front/register.hpp"

#include "zv/front/core.hpp"
#include "zv/platform/registry.hpp"

namespace zv::front {

void RegisterClasses() {
    platform::RegisterClass("ZVFront.ICore", [] { return std::make_shared<ICore>(); });
}

}  // namespace zv::front
