// The console library's per-thread module state.
#include "shell/env.hpp"

#include "zv/admin/power.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace {
// Keeps the administrator row and permission set of the page running on this thread, and hands
// them out as references that throw while unset. ReleaseContext empties them together with the
// kernel, so the thread's next page must inject its own.
thread_local AdminState t_admin;
}  // namespace

AdminState& AdminEnv() noexcept { return t_admin; }

runtime::IRuntime& Kernel() { return shared::Kernel(); }

runtime::ITable& Admin() {
    if (!t_admin.admin) throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Admin");
    return *t_admin.admin;
}

IPower& Power() {
    if (!t_admin.power) throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Power");
    return *t_admin.power;
}

// The flag is converted to a number first, so any nonzero value grants the right.
bool HasRight(std::string_view right) { return shared::ToLng(Power().Item(right)) != 0; }

void ReleaseContext() noexcept {
    t_admin.power.reset();
    t_admin.admin.reset();
    shared::SetKernel(nullptr);
}

}  // namespace zv::admin
