// The partners' own pages under coop/: registration and login, and once logged in the partner's
// setup and page-element pages (ICoopX) on the row of the partner whose login was verified; the
// list of sections open to partners for the setup page's script.
#include <chrono>
#include <memory>
#include <string>

#include "console_guard.hpp"
#include "pages.hpp"
#include "password.hpp"
#include "security.hpp"
#include "zv/admin/coopx.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::HtmlEncode;
using platform::Variant;
using namespace std::chrono_literals;

// The memory entry that names the logged-in partner: only his CoopId, never his password.
constexpr std::string_view kCoopIdKey = "ZV_Coop_Id";

// CheckRegistration measures the name, domain, email and query in bytes, the password and phone in
// code points. The forms use the upper limits as maxlength, and several messages and hints spell
// the numbers out, so a changed limit needs its texts changed as well.
constexpr std::size_t kNameMin = 3;
constexpr std::size_t kNameMax = 32;
constexpr std::size_t kPasswordMin = 6;
constexpr std::size_t kPasswordMax = 64;
constexpr std::size_t kDomainMax = 255;
constexpr std::size_t kEmailMax = 254;
constexpr std::size_t kPhoneMax = 32;
constexpr std::size_t kQueryMax = 64;

// Failed logins: a few per login name, more per address (one office may hold several partners).
FailureThrottle& NameThrottle() {
    // Separate from the console's throttle of the same name: each file has its own in an unnamed
    // namespace, so failures there do not count here.
    static FailureThrottle throttle(5, 15min);
    return throttle;
}
FailureThrottle& AddressThrottle() {
    static FailureThrottle throttle(20, 15min);
    return throttle;
}

std::shared_ptr<runtime::IRuntime> StartKernel(platform::ScriptingContext& context) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    if (!kernel)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    return kernel;
}

bool IsPost(platform::ScriptingContext& context) {
    return context.Request()->ServerVariables("REQUEST_METHOD") == "POST";
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True for an empty text, so a caller that needs at least one character tests that itself, as
// IsDomain does for the port. An empty Query passes this way.
bool AllOf(std::string_view text, bool (*allowed)(char)) {
    for (char c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}

// A host name, with a port if any: letters, digits, "-" and "." before an optional ":digits".
bool IsDomain(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (char c : host) {
        if (!IsNameChar(c) && c != '-' && c != '.') return false;
        // IsNameChar also lets "_" through, which is right for login names but not for a host, so
        // it is taken out again here.
        if (c == '_') return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = text.substr(colon + 1);
    // One to five digits. "example.com:" fails because its port is empty, and a second colon fails
    // because it is not a digit.
    return !port.empty() && port.size() <= 5 &&
           AllOf(port, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsEmail(std::string_view text) {
    const std::size_t at = text.find('@');
    // Exactly one "@" with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do
    // not.
    if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    if (at + 1 >= text.size()) return false;
    for (char c : text) {
        // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative
        // there, fall under 0x20 and be refused as control characters. Spaces, quotes and angle
        // brackets are refused on purpose.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"')
            return false;
    }
    return true;
}

bool IsPrintable(std::string_view text) {
    for (char32_t cp : platform::DecodeUtf8(text)) {
        // Control characters would break the line the value is shown on. 0xFFFD is Unicode's
        // replacement character, the usual sign of bytes that were not valid UTF-8. An empty text
        // passes, since the phone is optional.
        if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD) return false;
    }
    return true;
}

// The order of the fields matters: CoopIndex fills them by position. All are strings, so two that
// changed places would still compile.
struct Registration {
    std::string name;
    std::string password;
    std::string again;
    std::string domain;
    std::string email;
    std::string phone;
    std::string query;
};

// "" when a partner can be made of the typed values; else what to change.
std::string CheckRegistration(const Registration& r) {
    // The tests follow the order of the form and stop at the first failure, so the partner gets
    // one message at a time.
    if (r.name.empty()) return "请输入用户名";
    if (r.name.size() < kNameMin || r.name.size() > kNameMax || !AllOf(r.name, IsNameChar)) {
        return "用户名只能由3到32个英文字母、数字或下划线组成";
    }
    // Counted in characters as the messages promise: six Chinese characters are 18 bytes in UTF-8
    // but count as 6 and just reach the minimum.
    const std::size_t password = platform::CodePointCount(r.password);
    if (password < kPasswordMin) return "密码至少需要6个字符";
    if (password > kPasswordMax) return "密码不能超过64个字符";
    if (r.password == r.name) return "密码不能与用户名相同";
    if (r.password != r.again) return "两次输入的密码不一致";
    if (r.domain.empty()) return "合作域名必须输入";
    if (r.domain.size() > kDomainMax || !IsDomain(r.domain))
        return "合作域名的格式不正确，例如：www.example.com";
    if (r.email.empty()) return "请输入电子邮件";
    if (r.email.size() > kEmailMax || !IsEmail(r.email)) return "电子邮件的格式不正确";
    if (platform::CodePointCount(r.phone) > kPhoneMax || !IsPrintable(r.phone))
        return "电话/手机不能超过32个字符";
    if (r.query.size() > kQueryMax || !AllOf(r.query, IsNameChar)) {
        return "附加参数只能由英文字母、数字或下划线组成，且不超过64个字符";
    }
    return {};
}

// The outer quotes are added here, so callers must not write their own. Typed texts enter the SQL
// of these pages through this function; ids enter as numbers turned into text.
std::string Quoted(std::string_view text) { return "'" + shared::QuoteSQL(text) + "'"; }

void Run(runtime::IRuntime& kernel, const std::string& sql) {
    kernel.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

// The first column of the first row as text, "" when there is no row; CreatePartner takes "" to
// mean that the name is free. The record set is closed before returning, so it is not left open
// while the next statement runs.
std::string FirstValue(runtime::IRuntime& kernel, const std::string& sql) {
    const platform::db::RecordsetPtr rs = kernel.Execute(sql);
    std::string value;
    if (rs && rs->IsOpen() && !rs->Eof()) value = shared::ToStr(rs->Field(0));
    if (rs) rs->Close();
    return value;
}

bool IsUniqueViolation(const platform::db::DbError& e) {
    const std::string& code = e.EngineCode();
    // 2067 and 1555 are SQLite's extended codes for a broken unique or primary key constraint;
    // 23505 is the SQLSTATE for a unique violation. Other errors are not about a taken name and
    // must not be reported as one.
    return code == "2067" || code == "1555" || code == "23505";
}

// The partner's row and his password, made together or not at all.
class Transaction {
public:
    // If BEGIN itself throws, the object was never made and its destructor does not run, so no
    // ROLLBACK is sent for a transaction that did not start.
    explicit Transaction(runtime::IRuntime& kernel) : kernel_(kernel) {
        const std::string connection = shared::ToStr(kernel.Cache("Zavio.Connection"));
        const bool sqlite = platform::db::EngineOf(connection) == platform::db::Engine::kSqlite;
        // SQLite takes the write lock at once, so that two registrations wait for each other.
        Run(kernel_, sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        // Each way out without a Commit ends in a rollback, an early return as well as an
        // exception.
        if (!open_) return;
        try {
            Run(kernel_, "ROLLBACK");
        } catch (const std::exception& e) {
            platform::LogError(std::string("coop: the rollback failed: ") + e.what());
        }
    }
    void Commit() {
        Run(kernel_, "COMMIT");
        // Cleared only after COMMIT went through: if it throws, the destructor still rolls back.
        open_ = false;
    }

private:
    runtime::IRuntime& kernel_;
    bool open_ = true;
};

// The new partner's CoopId; 0 when the login name was taken.
int32_t CreatePartner(runtime::IRuntime& kernel, const Registration& r) {
    const std::string where = " FROM ZAVIO_COOP WHERE UserId=" + Quoted(r.name);
    // A first look without the lock spares the slow hash when the name is plainly taken. It does
    // not settle the matter: another registration can still come in between, and the insert below
    // decides.
    if (!FirstValue(kernel, "SELECT CoopId" + where).empty()) return 0;
    // The slow hash is made before the write lock is taken.
    const std::string hash = HashPassword(r.password);
    const std::string now = std::to_string(shared::DateToStamp(platform::Now()));
    // Declared outside the try block, so it is still open in the handler; the return of 0 and the
    // rethrow both leave through its destructor and undo the insert.
    Transaction transaction(kernel);
    try {
        // Twelve columns, twelve values: five typed texts, an empty Staple, five zeros from IsBBS
        // to ContentHit, and the stamp for Intime.
        Run(kernel,
            "INSERT INTO ZAVIO_COOP "
            "(UserId,Domain,Email,Phone,Query,Staple,IsBBS,IsBook,IsQuery,StapleHit,"
            "ContentHit,Intime) VALUES (" +
                Quoted(r.name) + "," + Quoted(r.domain) + "," + Quoted(r.email) + "," +
                Quoted(r.phone) + "," + Quoted(r.query) + ",'',0,0,0,0,0," + now + ")");
    } catch (const platform::db::DbError& e) {
        // Another registration took the name at the same moment.
        if (IsUniqueViolation(e)) return 0;
        throw;
    }
    // The new id is read back by the login name inside the transaction, which needs no engine's
    // own way of asking for the last id. Without a positive id the exception undoes the row.
    const int32_t coop_id = shared::RequestLong(FirstValue(kernel, "SELECT CoopId" + where));
    if (coop_id <= 0)
        throw platform::ComError(platform::err::kUnspecified, "合作方注册失败", "coop");
    // The hash lives in a table of its own. VerifyPartner joins the two, so a partner without this
    // second row could never log in; that is why both are made in one transaction.
    Run(kernel, "INSERT INTO ZAVIO_COOP_LOGIN (CoopId,Passwd) VALUES (" + std::to_string(coop_id) +
                    "," + Quoted(hash) + ")");
    transaction.Commit();
    return coop_id;
}

// The partner's CoopId when the name and the password belong together; 0 otherwise, after the
// same work whether or not the name exists.
int32_t VerifyPartner(runtime::IRuntime& kernel, const std::string& name,
                      const std::string& password) {
    const platform::db::RecordsetPtr rs = kernel.Execute(
        "SELECT C.CoopId,L.Passwd FROM ZAVIO_COOP C,ZAVIO_COOP_LOGIN L WHERE C.CoopId=L.CoopId AND "
        "C.UserId=" +
        Quoted(name));
    int32_t coop_id = 0;
    std::string stored;
    if (rs && rs->IsOpen() && !rs->Eof()) {
        coop_id = shared::ToLng(rs->Field(0));
        stored = shared::ToStr(rs->Field(1));
    }
    // Closed before the password is checked, so the query is not held open during the slow hash.
    if (rs) rs->Close();
    if (coop_id <= 0) {
        // Its result is not used; the call only spends the time that a real check would take.
        VerifyNobody(password);
        return 0;
    }
    return VerifyPassword(stored, password) ? coop_id : 0;
}

// Moves the memory to a fresh id and names the partner in it.
void LogIn(runtime::IRuntime& kernel, int32_t coop_id) {
    runtime::IMemroy& memory = *kernel.Memory();
    // Renew comes before the entry is written, so an id known before the login does not lead to
    // the logged-in partner. Registration passes through here too.
    memory.Renew();
    memory.SetContent(kCoopIdKey, Variant(std::to_string(coop_id)));
}

// The logged-in partner's row, or null. Only the cookie names the partner's memory (an id in a
// link could be someone else's), and the row is loaded by the id the login stored there.
std::shared_ptr<runtime::ITable> LoggedInPartner(runtime::IRuntime& kernel) {
    const std::shared_ptr<runtime::IMemroy> memory = kernel.Memory();
    if (!memory || !memory->FoundByCookie()) return nullptr;
    const int32_t coop_id = shared::RequestLong(shared::ToStr(memory->Content(kCoopIdKey)));
    if (coop_id <= 0) return nullptr;
    auto partner = kernel.Table("ZAVIO_COOP");
    // The row is loaded anew at every request, so a removed partner loses access at his next one.
    // The CoopId read back has to be the one asked for.
    if (!partner->Exec("*", "CoopId=" + std::to_string(coop_id)) ||
        shared::ToLng(partner->Item("CoopId")) != coop_id) {
        // The partner was removed: his login ends with him.
        memory->SetContent(kCoopIdKey, Variant());
        return nullptr;
    }
    return partner;
}

// The login and registration page, GB2312 like the partner's setup page.
class Front {
public:
    Front(platform::ScriptingContext& context, runtime::IRuntime& kernel)
        : context_(context), kernel_(kernel) {}

    void Login(std::string_view message, std::string_view typed_name) {
        Head("登录");
        Message(message);
        // Action has already encoded the address, so it goes into the attribute as it is.
        Line(R"(<form id="frmLogin" action=")" + Action("login") + R"(" method="post">)");
        TableStart("合作方登录");
        Row("用户名", Input("Name", "text", typed_name, kNameMax));
        Row("密码", Input("Password", "password", {}, kPasswordMax));
        Line("    <tr class=\"winT2\">");
        Line(
            "        <td colspan=\"2\" align=\"center\"><input type=\"submit\" "
            "name=\"SubmitButton\" class=\"btn\" "
            "value=\"登  录\" /></td>");
        Line("    </tr>");
        Line("</table>");
        Line("</form>");
        Line("<p align=\"center\">还没有注册？<a href=\"" + Action("register") +
             "\" class=\"a1\">注册成为合作方</a></p>");
        Tail();
    }

    void Register(std::string_view message, const Registration& typed) {
        Head("注册");
        Message(message);
        Line(R"(<form id="frmRegister" action=")" + Action("register") + R"(" method="post">)");
        // TableStart writes its title unencoded so that this markup works; only fixed text may be
        // passed to it.
        TableStart("合作方注册 [标记为<font color=\"#FF0000\">*</font>的表单必填]");
        const std::string required = " <font color=\"#FF0000\">*</font>";
        Row("用户名", Input("Name", "text", typed.name, kNameMax) + required +
                          "<br />3到32个英文字母、数字或下划线，用于登录");
        // Neither password is filled in again after a refusal, while the other fields keep what
        // was typed.
        Row("密码",
            Input("Password", "password", {}, kPasswordMax) + required + "<br />至少6个字符");
        Row("确认密码", Input("Again", "password", {}, kPasswordMax) + required);
        Row("合作域名", Input("Domain", "text", typed.domain, kDomainMax) + required +
                            "<br />贵站的域名，例如：www.example.com");
        Row("电子邮件", Input("Email", "text", typed.email, kEmailMax) + required);
        Row("电话/手机", Input("Phone", "text", typed.phone, kPhoneMax));
        Row("附加参数",
            Input("Query", "text", typed.query, kQueryMax) +
                "<br />从合作方站点进入本站附带的并且返回合作方站点时需要附带的QueryString参数名");
        Line("    <tr class=\"winT2\">");
        Line(
            "        <td colspan=\"2\" align=\"center\"><input type=\"submit\" "
            "name=\"SubmitButton\" class=\"btn\" "
            "value=\"注  册\" /></td>");
        Line("    </tr>");
        Line("</table>");
        Line("</form>");
        Line("<p align=\"center\">已经注册了？<a href=\"" + Action("") +
             "\" class=\"a1\">返回登录</a></p>");
        Tail();
    }

private:
    // With SCRIPT_NAME "/coop/index.asp", "register" gives "/coop/index.asp?Action=register" and
    // "" gives the page alone. The action travels in the address even for a post, because
    // CoopIndex reads it from the query string and not from the form.
    std::string Action(std::string_view action) const {
        const std::string self = context_.Request()->ServerVariables("SCRIPT_NAME");
        return HtmlEncode(action.empty() ? self : self + "?Action=" + std::string(action));
    }
    void Line(std::string_view text) { context_.Response()->Write(std::string(text) + "\r\n"); }
    void Head(std::string_view what) {
        const std::string title = HtmlEncode(shared::ToStr(kernel_.Config("SiteName")) +
                                             "内容合作系统 - " + std::string(what));
        Line("<html>");
        Line("<head>");
        Line(R"(<meta http-equiv="cache-control" content="no-cache" />)");
        Line(R"(<meta http-equiv="content-type" content="text/html; charset=gb2312" />)");
        Line("<title>" + title + "</title>");
        // These pages lie under coop/, where a bare "images/qd.css" would be looked for in the
        // wrong folder, so the kernel makes the path.
        Line(R"(<link rel="stylesheet" href=")" + HtmlEncode(kernel_.PathName("images/qd.css")) +
             "\" />");
        Line("</head>");
        Line("<body class=\"system2\">");
    }
    void Message(std::string_view message) {
        if (!message.empty()) {
            Line(R"(<p align="center" id="Message"><font color="#FF0000"><b>)" +
                 HtmlEncode(message) + "</b></font></p>");
        }
    }
    void TableStart(std::string_view title) {
        Line(
            "<table width=\"420\" align=\"center\" border=\"1\" cellpadding=\"2\" "
            "cellspacing=\"0\" "
            "bordercolor=\"#000000\" style=\"border-collapse:collapse;margin-top:40px\">");
        Line("    <tr class=\"winT0\">");
        Line("        <td colspan=\"2\"><b>" + std::string(title) + "</b></td>");
        Line("    </tr>");
    }
    // The field is written as it is, since it holds markup: callers build it from Input, which
    // encodes the value, and fixed text.
    void Row(std::string_view label, const std::string& field) {
        Line("    <tr class=\"winT1\">");
        Line("        <td width=\"80\">" + std::string(label) + "</td>");
        Line("        <td>" + field + "</td>");
        Line("    </tr>");
    }
    static std::string Input(std::string_view name, std::string_view type, std::string_view value,
                             std::size_t max) {
        // maxlength only helps the person typing; a post can carry longer values, so
        // CheckRegistration measures them again.
        return "<input type=\"" + std::string(type) + "\" name=\"" + std::string(name) +
               R"(" class="txt" style="width:200px" maxlength=")" + std::to_string(max) +
               "\" value=\"" + HtmlEncode(value) + "\" />";
    }
    void Tail() {
        Line("</body>");
        Line("</html>");
    }

    platform::ScriptingContext& context_;
    runtime::IRuntime& kernel_;
};

// Passwords are not read through this function: their spaces count, at registration and at login
// alike. Trimming them in one place only would lock out partners whose password begins or ends
// with a space.
std::string Field(platform::Request& request, std::string_view name) {
    return platform::Trim(request.Form().Get(name));
}

// The refusal of a login, "" when it succeeded and the partner is logged in.
std::string TryLogin(platform::ScriptingContext& context, runtime::IRuntime& kernel,
                     const std::string& name, const std::string& password) {
    if (name.empty() || password.empty()) return "请输入用户名和密码";
    // The counts belong to the site: one server process may serve several roots.
    const std::string site = context.Server()->Site().root + "\n";
    const std::string name_key = site + name;
    const std::string address_key = site + context.Request()->ServerVariables("REMOTE_ADDR");
    // Tested before VerifyPartner, so a blocked attempt costs neither a query nor a slow hash.
    if (NameThrottle().Blocked(name_key) || AddressThrottle().Blocked(address_key)) {
        return "登录失败次数过多，请15分钟后再试";
    }
    const int32_t coop_id = VerifyPartner(kernel, name, password);
    if (coop_id == 0) {
        NameThrottle().RecordFailure(name_key);
        AddressThrottle().RecordFailure(address_key);
        return "用户名或密码错误";
    }
    // Only the name starts afresh. The address keeps its failures, or one partner's login would
    // clear those made on other names.
    NameThrottle().Reset(name_key);
    LogIn(kernel, coop_id);
    return {};
}

void RunPartnerPages(platform::ScriptingContext& context,
                     const std::shared_ptr<runtime::IRuntime>& kernel,
                     std::shared_ptr<runtime::ITable> partner) {
    auto pages = context.Server()->CreateObjectAs<admin::ICoopX>("ZVAdmin.ICoopX");
    if (!pages)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    // The pages work on the row handed over here, so it has to be set, with the kernel, before
    // main runs.
    pages->SetKernel(kernel);
    pages->SetCore(std::move(partner));
    pages->main();
}

}  // namespace

void CoopIndex(platform::ScriptingContext& context) {
    platform::Request& request = *context.Request();
    // A cross-site post never reaches the partner's pages, the login and registration included.
    if (!IsSameSitePost(request)) RefuseRequest(context, "拒绝来自其他站点的提交");
    const auto kernel = StartKernel(context);
    // Lower case, so "?Action=Login" and "?Action=login" are the same.
    const std::string action = platform::LCase(request.QueryString().Get("Action"));
    Front front(context, *kernel);
    const std::string self = request.ServerVariables("SCRIPT_NAME");

    if (action == "logout") {
        const std::shared_ptr<runtime::IMemroy> memory = kernel->Memory();
        // Only a post logs out; a mere link or image that points here is redirected and leaves the
        // login as it was.
        if (IsPost(context) && memory && memory->FoundByCookie())
            memory->SetContent(kCoopIdKey, Variant());
        context.Response()->Redirect(self);
    }
    // A GET with this action passes on to the end of the function: a logged-in partner gets his
    // pages, anyone else the empty login form.
    if (action == "login" && IsPost(context)) {
        const std::string name = Field(request, "Name");
        const std::string refusal =
            TryLogin(context, *kernel, name, request.Form().Get("Password"));
        // As in classic ASP, Redirect is expected to end the page, here and at the other redirects
        // of this function. A reload then repeats a GET, not the post.
        if (refusal.empty()) context.Response()->Redirect(self);
        return front.Login(refusal, name);
    }
    if (action == "register") {
        if (!IsPost(context)) return front.Register({}, {});
        Registration typed{Field(request, "Name"),      request.Form().Get("Password"),
                           request.Form().Get("Again"), Field(request, "Domain"),
                           Field(request, "Email"),     Field(request, "Phone"),
                           Field(request, "Query")};
        std::string refusal = CheckRegistration(typed);
        int32_t coop_id = 0;
        // The database is touched only when all typed values passed. CreatePartner's 0 means a
        // taken name; its other failures come as exceptions.
        if (refusal.empty()) {
            coop_id = CreatePartner(*kernel, typed);
            if (coop_id == 0) refusal = "该用户名已经有人使用了";
        }
        if (!refusal.empty()) return front.Register(refusal, typed);
        // The new partner is logged in at once, after the transaction was committed, so the memory
        // never names a row that was rolled back.
        LogIn(*kernel, coop_id);
        context.Response()->Redirect(self);
    }

    // Reached without an action, with an unknown one and by a GET of the login. The partner's own
    // posts arrive here as well.
    std::shared_ptr<runtime::ITable> partner = LoggedInPartner(*kernel);
    if (!partner) {
        // A post of the partner's pages without a login changes nothing.
        if (IsPost(context)) RefuseRequest(context, "请先登录合作系统");
        return front.Login({}, {});
    }
    RunPartnerPages(context, kernel, std::move(partner));
}

void CoopStaples(platform::ScriptingContext& context) {
    const auto kernel = StartKernel(context);
    // Refused for a GET too: a script waits for JSON here and could do nothing with a login form.
    if (!LoggedInPartner(*kernel)) RefuseRequest(context, "请先登录合作系统");
    platform::Response& response = *context.Response();
    response.SetCharset("utf-8");
    response.SetContentType("application/json");
    // SeqId comes last to settle ties, so sections with equal Follow and Serial keep a fixed
    // order.
    const platform::db::RecordsetPtr rs = kernel->Execute(
        "SELECT SeqId,Title FROM ZAVIO_STAPLE WHERE Coop=1 ORDER BY Follow,Serial,SeqId");
    std::string out = "[";
    // The comma goes before each entry but the first, so none is left at the end: two rows give
    // [{...},{...}]. No rows, or no record set, give [].
    for (bool first = true; rs && rs->IsOpen() && !rs->Eof(); rs->MoveNext(), first = false) {
        if (!first) out += ",";
        out += "{\"SeqId\":" + std::to_string(shared::ToLng(rs->Field(0))) + R"(,"Title":")" +
               platform::ScriptStringEncode(shared::ToStr(rs->Field(1))) + "\"}";
    }
    if (rs) rs->Close();
    // BinaryWrite, as in ASP, sends the bytes without a character set conversion, so they stay in
    // the utf-8 announced above.
    response.BinaryWrite(out + "]");
}

}  // namespace zv::server::pages
