// The page's host objects for the kernel's code on this thread, for code that runs outside a
// page's objects (the quick answers of the network threads), until the end of the scope.
#pragma once

#include "zv/platform/host.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

class ZV_RUNTIME_API HostScope {
public:
    explicit HostScope(const platform::ScriptingContext& context);
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
    ~HostScope();
};

}  // namespace zv::runtime
