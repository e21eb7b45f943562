// The kernel's classes by ProgID.
#include "zv/platform/registry.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"

namespace zv::runtime {

// Ties five ProgIDs to factories, each call of which builds a new object under shared ownership;
// the ProgID is plain text, so an odd spelling such as IMemroy is part of the name that callers
// must use.
void RegisterClasses() {
    platform::RegisterClass("ZVRuntime.IRuntime", [] { return std::make_shared<IRuntime>(); });
    platform::RegisterClass("ZVRuntime.ICache", [] { return std::make_shared<ICache>(); });
    platform::RegisterClass("ZVRuntime.IMemroy", [] { return std::make_shared<IMemroy>(); });
    platform::RegisterClass("ZVRuntime.ITable", [] { return std::make_shared<ITable>(); });
    platform::RegisterClass("ZVRuntime.IPage", [] { return std::make_shared<IPage>(); });
}

}  // namespace zv::runtime
