// The module state of this library for the page running on this thread, shared by ICore and its
// satellites: the host objects (taken by ICore.OnStartPage), the page's kernel (ICore.Kernel,
// cleared by ICore.Terminate) and the SQL dialect code (set by ICore.Initialize). They live in
// this library's own copies of the shared per-thread states.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

// The page's kernel, or the "object required" error before Kernel was set.
inline runtime::IRuntime& Kernel() { return shared::Kernel(); }
inline int16_t DataType() noexcept { return shared::KernelEnv().data_type; }

// A column of a row read as text or as a Long, as the lists and pages show it.
inline std::string Text(const runtime::ITable& row, std::string_view column) {
    return shared::ToStr(row.Value(column));
}
inline int32_t Long(const runtime::ITable& row, std::string_view column) {
    return shared::ToLng(row.Value(column));
}

// The guest record that pages keep in the Application store, and its columns in its order.
inline constexpr const char* kGuestEntry = "Zavio.Guest";
inline constexpr std::array<const char*, 11> kGuestColumns = {
    "SeqId",          "UserId",      "Nick",       "Status",    "FirstUsedTime", "FirstUsedIP",
    "FirstUserAgent", "RemarkTotal", "LastRemark", "BookTotal", "LastBook"};

}  // namespace zv::front
