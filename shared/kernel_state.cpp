// Per-thread kernel and dialect code of this deliverable.
#include "zv/shared/kernel_state.hpp"

#include "zv/platform/error.hpp"
#include "zv/runtime/runtime.hpp"

namespace zv::shared {

namespace {
// Keeps one kernel and dialect code per thread, so SetKernel must run on a thread before Kernel is
// called there; ReleaseKernel drops the reference and puts the dialect code back to 0.
thread_local KernelState t_kernel;
}  // namespace

KernelState& KernelEnv() noexcept { return t_kernel; }

void SetKernel(std::shared_ptr<runtime::IRuntime> kernel) noexcept {
    t_kernel.kernel = std::move(kernel);
}

runtime::IRuntime& Kernel() {
    if (!t_kernel.kernel)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Kernel");
    return *t_kernel.kernel;
}

void ReleaseKernel() noexcept { t_kernel = KernelState{}; }

}  // namespace zv::shared
