// The kernel's classes by ProgID.
#include "zv/platform/registry.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {

void RegisterClasses() {
    platform::RegisterClass("ZVRuntime.IRuntime", [] { return std::make_shared<IRuntime>(); });
    platform::RegisterClass("ZVRuntime.ITable", [] { return std::make_shared<ITable>(); });
    platform::RegisterClass("ZVRuntime.IPage", [] { return std::make_shared<IPage>(); });
}

}  // namespace zv::runtime
