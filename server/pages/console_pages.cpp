// The console's pages: the login and logout, and one page per console class, each passing the
// login guard before it creates its class.
#include <chrono>
#include <memory>
#include <string>

#include "console_guard.hpp"
#include "pages.hpp"
#include "security.hpp"
#include "zv/admin/console.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::HtmlEncode;
using platform::ScriptStringEncode;

// Failed logins allowed per account name and per address within the window.
constexpr int kLoginFailures = 5;
// The text of kThrottled repeats these 15 minutes, so the two change together.
constexpr auto kLoginWindow = std::chrono::minutes(15);

// One text for an unknown name and a wrong password, so the answer does not tell which names
// exist.
constexpr const char* kRefused = "帐号或密码错误";
constexpr const char* kThrottled = "登录失败次数过多，请15分钟后再试";
constexpr const char* kForbidden = "该帐号已被禁用";
constexpr const char* kEmpty = "请输入帐号和密码";

// The throttle is made at the first call and then shared by the whole process, whatever site or
// request asks.
FailureThrottle& NameThrottle() {
    static FailureThrottle throttle(kLoginFailures, kLoginWindow);
    return throttle;
}

// Kept apart from NameThrottle, so that a name spelled like an address cannot mix the two counts.
FailureThrottle& AddressThrottle() {
    static FailureThrottle throttle(kLoginFailures, kLoginWindow);
    return throttle;
}

std::shared_ptr<runtime::IRuntime> StartKernel(platform::ScriptingContext& context) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    if (!kernel)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    return kernel;
}

// A cross-site post never reaches a console page, the login included.
void RequireSameSite(platform::ScriptingContext& context) {
    if (!IsSameSitePost(*context.Request())) RefuseRequest(context, "拒绝来自其他站点的提交");
}

// The guard, then the console class with the kernel, the administrator and his permission set.
void RunConsole(platform::ScriptingContext& context, std::string_view prog_id) {
    // The test of the post needs no kernel and comes first; the guard needs one. It does not
    // return without an administrator, so no console class is created for a visitor who is not
    // logged in.
    RequireSameSite(context);
    const auto kernel = StartKernel(context);
    const ConsoleLogin login = CheckConsoleLogin(context, *kernel);
    auto console = context.Server()->CreateObjectAs<admin::IConsole>(prog_id);
    if (!console)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    // main takes no arguments: the kernel, the row and the permission set have to be in place
    // before it runs.
    console->SetKernel(kernel);
    console->SetAdmin(login.admin);
    console->SetPower(login.power);
    console->main();
}

// The login form; a refusal is shown in the message box once the page has loaded.
void WriteLoginPage(platform::ScriptingContext& context, runtime::IRuntime& kernel,
                    std::string_view refusal, std::string_view typed_name) {
    platform::Response& response = *context.Response();
    const std::string title = HtmlEncode(kernel.Env("ProVName")) + " - 管理员登录";
    auto line = [&](std::string_view text) { response.Write(std::string(text) + "\r\n"); };
    line("<html>");
    line("<head>");
    line(R"(<meta http-equiv="cache-control" content="no-cache" />)");
    line(R"(<meta http-equiv="cache-control" content="max-age=0" />)");
    line(R"(<meta http-equiv="content-type" content="text/html; charset=gb2312" />)");
    line("<title>" + title + "</title>");
    line(R"(<link rel="stylesheet" href="images/qd.css" />)");
    line(R"(<script language="javascript" src="jsnx/jsnx.js"></script>)");
    line("<script language=\"javascript\">");
    line("<!--");
    // Sent here from inside the console's frames, the login takes the whole window.
    line("if (window.top != window) window.top.location.replace(window.location.href);");
    line("_import(\"kobix.Zavio.MessageBox\");");
    // The value stands inside a script string, so it is escaped for script and not for HTML.
    line("jsnx.Caption = \"" + ScriptStringEncode(kernel.Env("ProName")) + "\";");
    if (!refusal.empty()) {
        line("window.onload = function()");
        line("{");
        line("    MsgBox.show(MSG_WARNING, \"" + ScriptStringEncode(refusal) + "\");");
        line("};");
    }
    line("-->");
    line("</script>");
    line("</head>");
    line("<body class=\"system2\">");
    line(R"(<form id="frmMain" action="admin_login.asp" method="post">)");
    line(
        "<table width=\"300\" align=\"center\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse;margin-top:100px\">");
    line("    <tr class=\"winT0\">");
    line("        <td colspan=\"2\"><b>" + title + "</b></td>");
    line("    </tr>");
    line("    <tr class=\"winT1\">");
    line("        <td width=\"80\">管理员帐号</td>");
    // AdminLogin reads this field and the next by these names. The typed name comes back to the
    // form; the password is never sent back.
    line(R"(        <td><input type="text" name="Name" class="txt" size="20" value=")" +
         HtmlEncode(typed_name) + "\" /></td>");
    line("    </tr>");
    line("    <tr class=\"winT1\">");
    line("        <td>管理员密码</td>");
    line(R"(        <td><input type="password" name="Password" class="txt" size="20" /></td>)");
    line("    </tr>");
    line("    <tr class=\"winT2\">");
    line(
        "        <td colspan=\"2\" align=\"center\"><input type=\"submit\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"登  录\" /></td>");
    line("    </tr>");
    line("</table>");
    line("</form>");
    line("</body>");
    line("</html>");
}

// The refusal text of a login attempt, "" when it succeeded (the login is then recorded).
std::string TryLogin(platform::ScriptingContext& context, runtime::IRuntime& kernel,
                     const std::string& name, const std::string& password) {
    if (name.empty() || password.empty()) return kEmpty;
    // The counts belong to the site: one server process may serve several roots.
    const std::string site = context.Server()->Site().root + "\n";
    // The line break parts the root from the name: root "/srv/a" and name "bob" give "/srv/a", a
    // line break, "bob".
    const std::string name_key = site + name;
    const std::string address_key = site + context.Request()->ServerVariables("REMOTE_ADDR");
    // Either count is enough to refuse. The test comes before the table is read, so a blocked
    // attempt learns nothing about the password, and it adds no further failure.
    if (NameThrottle().Blocked(name_key) || AddressThrottle().Blocked(address_key))
        return kThrottled;

    auto admin = kernel.Table("ZAVIO_ADMIN");
    // Doubled quotes keep the name inside the SQL text: O'Neil becomes Name='O''Neil'.
    const bool found = admin->Exec("*", "Name='" + platform::Replace(name, "'", "''") + "'");
    const std::string digest = shared::GetMD5(platform::Variant(password));
    // An unknown name costs the same comparison as a wrong password.
    const std::string stored =
        found ? shared::ToStr(admin->Item("Passwd")) : std::string(digest.size(), '-');
    // The comparison stands before the test of found because || stops at the first true operand;
    // turned round, an unknown name would skip it. The dashes alone never decide: without a row,
    // !found refuses in any case.
    if (!ConstantTimeEquals(stored, digest) || !found) {
        NameThrottle().RecordFailure(name_key);
        AddressThrottle().RecordFailure(address_key);
        return kRefused;
    }
    // Asked only after the password matched, so only someone who knows it learns that the account
    // is disabled. This way out neither counts a failure nor clears the earlier ones.
    if (shared::ToLng(admin->Item("Forbid")) == 1) return kForbidden;
    // The address keeps its count: otherwise one good account could clear the failures made on
    // other names from the same address.
    NameThrottle().Reset(name_key);

    // One stamp serves both the row's Outime and the memory. The guard wants the two to agree, so
    // a later login with a new stamp ends this one.
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    const int32_t seq_id = shared::ToLng(admin->Item("SeqId"));
    // The database adds the 1 itself, so two logins at once both count.
    kernel.Execute("UPDATE ZAVIO_ADMIN SET LoginCount=LoginCount+1,Outime=" + std::to_string(now) +
                       " WHERE SeqId=" + std::to_string(seq_id),
                   nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    runtime::IMemroy& memory = *kernel.Memory();
    // A fresh id at every login: an id that someone planted before cannot ride on it.
    memory.Renew();
    // Written after Renew, so the entries belong to the new id. The name is the row's own, and the
    // second entry is the stored digest, not the typed password.
    memory.SetContent(kAdminNameKey, admin->Item("Name"));
    memory.SetContent(kAdminPassKey, platform::Variant(stored));
    memory.SetContent(kAdminTimeKey, platform::Variant(std::to_string(now)));
    return {};
}

}  // namespace

void AdminLogin(platform::ScriptingContext& context) {
    RequireSameSite(context);
    const auto kernel = StartKernel(context);
    if (context.Request()->ServerVariables("REQUEST_METHOD") != "POST") {
        WriteLoginPage(context, *kernel, {}, {});
        return;
    }
    platform::Request& request = *context.Request();
    // Spaces around the name and the password are dropped, so TryLogin sees a field of spaces as
    // empty.
    const std::string name = platform::Trim(request.Form().Get("Name"));
    const std::string refusal =
        TryLogin(context, *kernel, name, platform::Trim(request.Form().Get("Password")));
    // The code counts on Redirect ending the page, as in classic ASP; the form below is for a
    // refusal only. The redirect also keeps a reload from posting the password again.
    if (refusal.empty()) context.Response()->Redirect(kernel->PathName("admin.asp"));
    WriteLoginPage(context, *kernel, refusal, name);
}

void AdminLogout(platform::ScriptingContext& context) {
    RequireSameSite(context);
    const auto kernel = StartKernel(context);
    runtime::IMemroy& memory = *kernel->Memory();
    // As for the guard, only the cookie names the console's memory.
    if (memory.FoundByCookie()) {
        // Empty values leave the guard no name, digest or time to find. Other entries of the
        // memory are not touched.
        for (std::string_view key : {kAdminNameKey, kAdminPassKey, kAdminTimeKey}) {
            memory.SetContent(key, platform::Variant());
        }
    }
    context.Response()->Redirect(kernel->PathName("admin_login.asp"));
}

// The pages differ only in the class they name. RunConsole gives them the same-site test and the
// guard, so a new console page has to go through it too.
void Admin(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IFrame"); }
void AdminBase(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IBase"); }
void AdminManager(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IManager"); }
void AdminRecord(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IRecord"); }
void AdminStaple(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IStaple"); }
void AdminContent(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IContent"); }
void AdminMatter(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IMatter"); }
void AdminTemplet(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.ITemplet"); }
void AdminUser(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IUser"); }
void AdminAds(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IAds"); }
void AdminTrade(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.ITrade"); }
void AdminCoop(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.ICoop"); }
void AdminUa(platform::ScriptingContext& context) { RunConsole(context, "ZVAdmin.IUA"); }

}  // namespace zv::server::pages
