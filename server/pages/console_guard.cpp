// The console's login guard and the permission set it builds.
#include "console_guard.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "security.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// Decides whether a console request comes from a logged-in administrator, and with which
// permissions. CheckConsoleLogin asks FindLogin, which compares the name, password and time kept
// in the visitor's memory with the ZAVIO_ADMIN row and merges the administrator's permissions with
// the group's through CombinePower. Without a match the page ends by a redirection or by
// RefuseRequest, so code after CheckConsoleLogin runs only with a login. Quoted builds the SQL
// text literals, turning O'Neil into 'O''Neil'.
std::string Quoted(std::string_view text) { return "'" + platform::Replace(text, "'", "''") + "'"; }

std::optional<ConsoleLogin> FindLogin(runtime::IRuntime& kernel) {
    const std::shared_ptr<runtime::IMemroy> memory = kernel.Memory();
    // Only the cookie names the console's memory: an id in a link could be someone else's.
    if (!memory || !memory->FoundByCookie()) return std::nullopt;
    const std::string name = shared::ToStr(memory->Content(kAdminNameKey));
    const std::string pass = shared::ToStr(memory->Content(kAdminPassKey));
    const std::string time = shared::ToStr(memory->Content(kAdminTimeKey));
    // An absent value reads as empty here, and stopping now keeps an empty password in the memory
    // from matching an empty one in the row.
    if (name.empty() || pass.empty()) return std::nullopt;

    auto admin = kernel.Table("ZAVIO_ADMIN");
    if (!admin->Exec("*", "Name=" + Quoted(name))) return std::nullopt;
    // The two are compared as they stand, so the memory must hold the password in the same form as
    // the Passwd column.
    if (!ConstantTimeEquals(shared::ToStr(admin->Item("Passwd")), pass)) return std::nullopt;
    // A later login (or a password change) elsewhere moves Outime on and ends this one.
    if (std::to_string(shared::ToLng(admin->Item("Outime"))) != time) return std::nullopt;
    // Checked with each lookup and not just at login, so forbidding an administrator also ends a
    // session already open.
    if (shared::ToLng(admin->Item("Forbid")) == 1) return std::nullopt;

    auto group = kernel.Table("ZAVIO_ADMIN_GROUP");
    // A GroupId without a row is no error: the group's power stays empty and the administrator's
    // own permissions decide.
    const bool has_group =
        group->Exec("Power", "SeqId=" + std::to_string(shared::ToLng(admin->Item("GroupId"))));
    const std::string group_power = has_group ? shared::ToStr(group->Item("Power")) : std::string();
    return ConsoleLogin{admin, CombinePower(shared::ToStr(admin->Item("Power")), group_power)};
}

}  // namespace

std::shared_ptr<admin::IPower> CombinePower(std::string_view own, std::string_view group) {
    admin::IPower mine;
    mine.setPower(own);
    admin::IPower theirs;
    theirs.setPower(group);
    auto power = std::make_shared<admin::IPower>();
    // The higher of the two statuses wins, and any status but 0 grants every key below whatever
    // the single keys say.
    const int16_t status = std::max(mine.Status(), theirs.Status());
    power->SetStatus(status);
    for (std::size_t i = 0; i < admin::IPower::kKeyCount; ++i) {
        const std::string_view key = admin::IPower::KeyName(i);
        // With status 0 a key needs a grant from one side only: own 0 and group 1 give 1, so a
        // group can add permissions but not take any away.
        const bool granted = status != 0 || shared::ToLng(mine.Item(key)) != 0 ||
                             shared::ToLng(theirs.Item(key)) != 0;
        power->SetItem(key, platform::Variant(static_cast<int16_t>(granted ? 1 : 0)));
    }
    return power;
}

ConsoleLogin CheckConsoleLogin(platform::ScriptingContext& context, runtime::IRuntime& kernel) {
    if (std::optional<ConsoleLogin> login = FindLogin(kernel)) return std::move(*login);
    const std::string method = context.Request()->ServerVariables("REQUEST_METHOD");
    // Only a GET or HEAD is sent to the login page; a POST would lose its form data on the way, so
    // it gets the 403 instead.
    if (method == "GET" || method == "HEAD")
        context.Response()->Redirect(kernel.PathName("admin_login.asp"));
    // Ends the page by an exception like Redirect above, which is why no return follows.
    RefuseRequest(context, "请先登录后台管理");
}

void RefuseRequest(platform::ScriptingContext& context, std::string_view reason) {
    platform::Response& response = *context.Response();
    // Drops what the page has already buffered, so the refusal is not appended to half a page.
    response.Clear();
    response.SetStatus("403 Forbidden");
    response.SetContentType("text/html");
    response.Write(
        "<html>\r\n<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; "
        "charset=gb2312\" />\r\n"
        "<title>403 Forbidden</title>\r\n</head>\r\n<body>\r\n<p>" +
        platform::HtmlEncode(reason) + "</p>\r\n</body>\r\n</html>\r\n");
    response.End();
}

}  // namespace zv::server::pages
