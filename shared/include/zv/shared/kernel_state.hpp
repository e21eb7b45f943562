// The page's kernel and SQL dialect code as this deliverable's components received them (the
// injected Kernel property and the request preparation), kept per thread like the host objects.
#pragma once

#include <cstdint>
#include <memory>

namespace zv::runtime {
class IRuntime;
}

namespace zv::shared {

struct KernelState {
    std::shared_ptr<runtime::IRuntime> kernel;
    int16_t data_type = 0;  // the dialect code read by GetDataType when the request was prepared
};

KernelState& KernelEnv() noexcept;
void SetKernel(std::shared_ptr<runtime::IRuntime> kernel) noexcept;
// The kernel, or the "object required" error when no component of this page has set it.
runtime::IRuntime& Kernel();
void ReleaseKernel() noexcept;

}  // namespace zv::shared
