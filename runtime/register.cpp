// The kernel's classes by ProgID.
#include "zv/platform/registry.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"

namespace zv::runtime {

void RegisterClasses() {
    platform::RegisterClass("ZVRuntime.IRuntime", [] { return std::make_shared<IRuntime>(); });
    platform::RegisterClass("ZVRuntime.ICache", [] { return std::make_shared<ICache>(); });
    platform::RegisterClass("ZVRuntime.IMemroy", [] { return std::make_shared<IMemroy>(); });
}

}  // namespace zv::runtime
