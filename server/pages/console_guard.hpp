// The console's login guard: every console page passes it before any console class is created.
// The visitor memory (found by its cookie only) names the administrator, his password digest and
// the time of his login; the row must still exist with that digest and that last login, and must
// not be disabled.
#pragma once

#include <memory>
#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::runtime {
class IRuntime;
class ITable;
}  // namespace zv::runtime

namespace zv::admin {
class IPower;
}

namespace zv::server::pages {

// The visitor-memory keys of the console's login.
inline constexpr std::string_view kAdminNameKey = "ZV_Admin_Name";
inline constexpr std::string_view kAdminPassKey = "ZV_Admin_Pass";
inline constexpr std::string_view kAdminTimeKey = "ZV_Admin_Time";

struct ConsoleLogin {
    std::shared_ptr<runtime::ITable> admin;  // the administrator's ZAVIO_ADMIN row
    std::shared_ptr<admin::IPower> power;    // his permission set
};

// The administrator of this request. Without one the page ends here: a GET (or HEAD) is sent to the
// login page, anything else is refused with 403.
ConsoleLogin CheckConsoleLogin(platform::ScriptingContext& context, runtime::IRuntime& kernel);

// The permission set of an administrator from his own power string and his group's: the status
// is the larger of the two; a super status (not 0) grants every flag; otherwise a flag is granted
// (1) when either string grants it and refused (0) otherwise.
std::shared_ptr<admin::IPower> CombinePower(std::string_view own, std::string_view group);

// Ends the request with 403 and a short page saying why.
[[noreturn]] void RefuseRequest(platform::ScriptingContext& context, std::string_view reason);

}  // namespace zv::server::pages
