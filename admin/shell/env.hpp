// ZV_Env, the console library's module state for the page running on this thread: the host
// objects and the kernel (this library's copies of the shared per-thread states), the logged-in
// administrator's row and permission set, and the dialect code of the request.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"

namespace zv::runtime {
class IRuntime;
class ITable;
}  // namespace zv::runtime

namespace zv::admin {

class IPower;

struct AdminState {
    std::shared_ptr<runtime::ITable> admin;
    std::shared_ptr<IPower> power;
};

AdminState& AdminEnv() noexcept;

// The injected objects, or the "object required" error naming the one that is missing.
runtime::IRuntime& Kernel();
runtime::ITable& Admin();
IPower& Power();
// True when the administrator's permission set grants the right: its flag is neither 0 nor
// empty (a name the set does not know).
bool HasRight(std::string_view right);
inline int16_t DataType() noexcept { return shared::KernelEnv().data_type; }

// Power, Admin and Kernel set to nothing, in that order.
void ReleaseContext() noexcept;

}  // namespace zv::admin
