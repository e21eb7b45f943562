// The site's member pages: registering, logging in and out, the member's own page and his
// bookmarks. Each builds its answer through ICore like every front page, so that it leaves in
// the handset's markup.
#include <chrono>
#include <memory>
#include <string>

#include "access_rules.hpp"
#include "member_store.hpp"
#include "pages.hpp"
#include "security.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::Variant;
using namespace std::chrono_literals;

// A form of these pages holds three short fields.
constexpr int32_t kFormLimit = kMemberFormLimit;

// Failed logins: a mobile number gets a few tries, an address (which may stand for many
// handsets behind one gateway) more.
FailureThrottle& NumberThrottle() {
    // The static is built on the first call and then shared by every request of the process, so
    // failures counted in one request are seen by the next. A restart begins with empty counts.
    static FailureThrottle throttle(5, 15min);
    return throttle;
}
FailureThrottle& AddressThrottle() {
    // Kept apart from the number's throttle, so that the higher limit of 20 holds for an address
    // while a single number stops at 5.
    static FailureThrottle throttle(20, 15min);
    return throttle;
}

// A page of this file: the kernel and ICore started as on every front page, the page's title line.
struct MemberPage {
    std::shared_ptr<runtime::IRuntime> kernel;
    std::shared_ptr<front::ICore> core;

    // The order matters: Tree() dereferences core, so both objects are tested for null first.
    // ICore then gets its kernel before Initialize, and the visitor is checked before the page's
    // own content is written.
    MemberPage(platform::ScriptingContext& context, std::string_view title) {
        kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
        if (!kernel || !core)
            throw platform::ComError(platform::err::kCannotCreateObject,
                                     "ActiveX 部件不能创建对象");
        core->SetKernel(kernel);
        core->Initialize();
        RefuseExcludedVisitor(context, *kernel, *core);
        // The title serves twice, as the document's title and as a centred first line. The
        // alignment then goes back to left for whatever the page function writes next.
        Tree().SetTitle(title);
        Tree().SetAlign("center");
        Tree().Println(Variant(title));
        Tree().SetAlign("left");
    }

    // The accessors hand out references into objects that kernel and core hold, so a reference
    // must not outlive the MemberPage. They are const because the pointers stay the same, though
    // the page behind them changes.
    markup::IXML& Tree() const { return *core->XMLParser(); }
    runtime::ITable& User() const { return *core->User(); }
    runtime::IMemroy& Memory() const {
        // A kernel without a visitor memory ends the request with an error here rather than with a
        // null dereference in LogIn or LogOut.
        if (!kernel->Memory())
            throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Memory");
        return *kernel->Memory();
    }

    void Line(std::string_view text) const { Tree().Println(Variant(text)); }
    void Link(std::string_view href, std::string_view title, std::string_view image = {}) const {
        Tree().Println(Variant(core->CreateA(href, title, Variant(image))));
    }

    // Judged by the visitor's copied values, not by the database: an empty UserId is a guest, and
    // a Status below kRegisteredLevel counts as no member even with an id. Console reads the row
    // again because this copy may be out of date.
    bool IsMember() const {
        return !shared::ToStr(User().Item("UserId")).empty() &&
               shared::ToLng(User().Item("Status")) >= kRegisteredLevel;
    }

    // The return address the request carries, when it is a page of this site.
    std::string CarriedReferer(const platform::Request& request) const {
        // Read from the query string on a POST too, which is why the forms put the return address
        // into their action URL. An empty result means there is no page to return to.
        return SitePagePath(request.QueryString().Get("Referer"), kernel->PathName(""));
    }
    // Every link built while the return address is carried passes it on.
    void CarryReferer(const std::string& referer) const {
        // The value stays set on ICore until DropReferer, so each caller brackets its links with
        // the two calls. An empty address sets nothing.
        if (!referer.empty()) core->SetQuery("Referer", Variant(referer));
    }
    void DropReferer() const { core->SetQuery("Referer", Variant()); }

    // The same prompt as the message, order and publishing pages give a guest.
    void RegisterPrompt(std::string_view line) const {
        // Set before the two links are built and dropped after them, so that the login and
        // register pages learn where to return while the home link written by End stays free of
        // it.
        CarryReferer(core->Referer());
        Line(line);
        Tree().Printf(Variant("还没有注册？"));
        Link("register.asp", "点此注册");
        Tree().Printf(Variant("已经注册了？"));
        Link("login.asp", "点此登录");
        DropReferer();
    }

    // The memory moves to a fresh id and takes the member's row: the visitor is logged in.
    void LogIn(const runtime::ITable& member) const {
        // Renew comes first, so an id handed out before the login never becomes that of a
        // logged-in visitor. The row is then copied into the renewed memory, and MEMID is read
        // last because links built from here on need the new id.
        runtime::IMemroy& memory = Memory();
        memory.Renew();
        CopyIntoVisitor(*kernel, member, memory, User());
        core->SetQuery("MEMID", Variant(memory.MemoryId()));
    }

    // The memory ends with this page: its file goes and its cookie expires.
    void LogOut() const {
        Memory().SetExpires(-1);
        // Links written after this call must not carry the id of the memory that has just ended,
        // so pages call LogOut before they build any.
        core->SetQuery("MEMID", Variant(""));
    }

    // The last call of a page, since Terminate sends what the tree holds. Each path through the
    // page functions ends here once, except a successful login, which redirects instead.
    void End(std::string_view home_title = "返回首页") const {
        core->ExportBackHome("1", home_title);
        Tree().Println(Variant(""));
        core->Terminate();
    }
};

// The request's form, read once with the pages' limit; null when the body was refused.
std::shared_ptr<markup::IIO> ReadForm(platform::ScriptingContext& context) {
    auto reader = context.Server()->CreateObjectAs<markup::IIO>("ZVMarkup.IIO");
    if (!reader)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    // Any result but kParsed gives null, so callers must test the pointer before they read a
    // field. Failing to create the reader is an error of the server and throws instead.
    if (reader->Parse(kFormLimit) != markup::IIO::kParsed) return nullptr;
    return reader;
}

// For the nick and the mobile number only. Passwords are read untrimmed by both Register and
// Login; trimming in just one of them would lock out a member whose password begins or ends with a
// space.
std::string Typed(markup::IIO& form, std::string_view name) {
    return platform::Trim(form.Form(name, markup::IIO::kUtf8));
}

bool IsPost(const platform::Request& request) {
    return request.ServerVariables("REQUEST_METHOD") == "POST";
}

// Where a page goes once the visitor is logged in: the page he came from, unless that is one of
// the pages that log in or out, which would undo what he has just done.
std::string AfterLogin(const std::string& referer, runtime::IRuntime& kernel) {
    // The query is cut off before comparing, so "login.asp?Referer=..." is still recognised as the
    // login page; without a question mark find gives npos and substr keeps the whole address. Both
    // sides are lowercased, so the spelling of the link does not matter.
    const std::string path = platform::LCase(referer.substr(0, referer.find('?')));
    for (const char* page : {"login.asp", "register.asp", "logout.asp"}) {
        if (path == platform::LCase(kernel.PathName(page))) return kernel.PathName("console.asp");
    }
    // An empty address matches none of the three pages and leads to the member's own page. Any
    // other address is returned unchanged, which Register uses to tell whether it was accepted.
    return referer.empty() ? kernel.PathName("console.asp") : referer;
}

void ShowRegisterForm(const MemberPage& page, const std::string& referer) {
    markup::IXML& tree = page.Tree();
    page.CarryReferer(referer);
    // FormatURL must run while the return address is carried: the POST then brings it back in its
    // query string, where CarriedReferer looks for it.
    tree.SetForm(page.core->FormatURL("register.asp"), "post", "", true);
    page.core->setQuery();
    // The lengths given here bind only the form on the handset. What is actually posted is judged
    // by CheckRegistration.
    tree.SetInput("Nick", "text", "", "昵称：", "", true, static_cast<int32_t>(kNickMaxLength), 12);
    tree.SetInput("Mobile", "text", "", "手机号码：", "", true,
                  static_cast<int32_t>(kMobileMaxLength), 12, "*N");
    tree.SetInput("Passwd", "password", "", "密码：", "", true,
                  static_cast<int32_t>(kPasswordMaxLength), 12);
    tree.SetInput("", "submit", "注册", "", "", true);
    tree.Printf(Variant("已经注册了？"));
    // Built before DropReferer, so a visitor who switches from registering to logging in keeps his
    // way back.
    page.Link("login.asp", "点此登录");
    page.DropReferer();
}

void ShowLoginForm(const MemberPage& page, const std::string& referer) {
    markup::IXML& tree = page.Tree();
    page.CarryReferer(referer);
    tree.SetForm(page.core->FormatURL("login.asp"), "post", "", true);
    page.core->setQuery();
    // The field names must match those Login reads, "Mobile" and "Passwd". The form is shown again
    // empty after a failure, so nothing typed is sent back.
    tree.SetInput("Mobile", "text", "", "手机号码：", "", true,
                  static_cast<int32_t>(kMobileMaxLength), 12, "*N");
    tree.SetInput("Passwd", "password", "", "密码：", "", true,
                  static_cast<int32_t>(kPasswordMaxLength), 12);
    tree.SetInput("", "submit", "登录", "", "", true);
    tree.Printf(Variant("还没有注册？"));
    page.Link("register.asp", "点此注册");
    page.DropReferer();
}

// A POST's answer when it may not be taken; "" when it may.
std::string RefusedPost(const platform::Request& request) {
    // The result is a message in the style of the callers' checks: they run each further step only
    // while the message is still empty.
    return IsSameSitePost(request, MissingOrigin::kAllow) ? std::string() : "请从本站的页面提交";
}

// The bookmark's title: the content's or the section's when the path shows one, the site's
// name for the home page, else the page's own name.
std::string TitleOf(const MemberPage& page, const std::string& path) {
    runtime::IRuntime& kernel = *page.kernel;
    const std::size_t question = path.find('?');
    const std::string script = platform::LCase(path.substr(0, question));
    const auto parameter = [&](std::string_view name) {
        platform::Collection query;
        // Needed because npos + 1 wraps to 0: without the test, an address that has no query would
        // be parsed as one from its first character.
        if (question != std::string::npos)
            platform::ParseUrlEncoded(path.substr(question + 1), platform::kCodePageUtf8, query);
        return shared::RequestLong(query.Get(name));
    };
    const auto title = [&](const char* table, const std::string& where) {
        const std::shared_ptr<runtime::ITable> row = kernel.Table(table);
        // An empty string stands for no matching row, which sends TitleOf on to the page's own
        // name.
        return row->Exec("Title", where) ? shared::ToStr(row->Item("Title")) : std::string();
    };
    std::string found;
    if (script == platform::LCase(kernel.PathName("content.asp"))) {
        const int32_t id = parameter("ContentId");
        // Only a visible, approved content gives its title. For a hidden one the bookmark is
        // called "content.asp", so the title does not leak through the member's list.
        if (id > 0)
            found = title("ZAVIO_CONTENT",
                          "SeqId=" + std::to_string(id) + " AND Hidden=0 AND Examine=1");
    } else if (script == platform::LCase(kernel.PathName("staple.asp"))) {
        const int32_t id = parameter("StapleId");
        if (id > 0) found = title("ZAVIO_STAPLE", "SeqId=" + std::to_string(id) + " AND Hidden=0");
    } else if (script == platform::LCase(kernel.PathName("")) ||
               script == platform::LCase(kernel.PathName("index.asp"))) {
        found = shared::ToStr(kernel.Config("SiteName"));
    }
    if (!found.empty()) return found;
    const std::string name = path.substr(0, question);
    // The part after the last slash: "/msgbox.asp?Page=2" gives "msgbox.asp". With no slash at
    // all, npos + 1 is 0 and the whole name is kept.
    return name.substr(name.rfind('/') + 1);
}

void AddMarker(const MemberPage& page, const platform::Request& request,
               const std::string& user_id) {
    // The address comes from the request and will later be a link in the member's list, so only a
    // path that SitePagePath accepts goes further; empty means refused.
    const std::string path =
        SitePagePath(request.QueryString().Get("URL"), page.kernel->PathName(""));
    if (path.empty()) {
        page.Line("只能收藏本站的页面");
        return;
    }
    // One quoted literal serves both the lookup and the insert, so the text compared is the text
    // stored. The query is part of it: two contents under content.asp are two bookmarks.
    const std::string url = "'" + shared::QuoteSQL(path) + "'";
    const platform::db::RecordsetPtr rs = page.kernel->Execute(
        "SELECT SeqId FROM ZAVIO_MARKER WHERE UserId=" + user_id + " AND URL=" + url);
    // Eof is read before the recordset is closed, and it is closed before TitleOf runs its own
    // queries.
    const bool kept = rs && rs->IsOpen() && !rs->Eof();
    if (rs) rs->Close();
    // Looked up even when the bookmark exists, because the link back at the end shows it in both
    // cases.
    const std::string title = TitleOf(page, path);
    if (kept) {
        page.Line("该页面已在您的书签中");
    } else {
        // The title is stored as it is, quoted only for SQL. Shown is applied where it is written
        // into a page, here and in ListMarkers.
        page.kernel->Execute("INSERT INTO ZAVIO_MARKER (UserId,Title,URL,Intime) VALUES (" +
                                 user_id + ",'" + shared::QuoteSQL(title) + "'," + url + "," +
                                 std::to_string(shared::DateToStamp(platform::Now())) + ")",
                             nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
        page.Line("书签添加成功");
    }
    page.Link(path, "返回" + front::Shown(title), "back.gif");
}

void RemoveMarker(const MemberPage& page, const platform::Request& request,
                  const std::string& user_id) {
    const int32_t id = shared::RequestLong(request.QueryString().Get("SeqId"));
    Variant affected;
    if (id > 0) {
        // The condition on UserId keeps a member to his own bookmarks: another member's SeqId
        // deletes no row and gets the same answer as an id that does not exist. Without a positive
        // id no statement runs and affected stays empty, which gives that answer too.
        page.kernel->Execute(
            "DELETE FROM ZAVIO_MARKER WHERE SeqId=" + std::to_string(id) + " AND UserId=" + user_id,
            &affected, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }
    page.Line(shared::ToLng(affected) > 0 ? "书签删除成功" : "找不到您要删除的书签");
}

void ListMarkers(const MemberPage& page, const std::string& user_id) {
    page.Line("[我的书签]");
    const std::shared_ptr<runtime::ITable> row = page.kernel->Table("ZAVIO_MARKER");
    const platform::db::RecordsetPtr rs =
        page.kernel->Execute("SELECT SeqId,Title,URL FROM ZAVIO_MARKER WHERE UserId=" + user_id +
                             " ORDER BY SeqId DESC");
    int n = 0;
    // A null or closed recordset skips the loop and leaves n at 0, so it reads as an empty list.
    for (; rs && rs->IsOpen() && !rs->Eof(); rs->MoveNext()) {
        // The table object is only a reader over the current record, so it is pointed at the
        // recordset again for each one.
        row->SetSource(*rs);
        const std::string seq = std::to_string(shared::ToLng(row->Item("SeqId")));
        // The number shown is the place in the list, newest first, and not the id. Bookmarks with
        // SeqId 9 and 4 appear as 1 and 2, while their delete links carry 9 and 4.
        page.Tree().Printf(Variant(page.core->CreateA(
            shared::ToStr(row->Item("URL")),
            std::to_string(++n) + "." + front::Shown(shared::ToStr(row->Item("Title"))),
            Variant(""))));
        page.Tree().Printf(Variant("/"));
        page.Link("marker.asp?Handle=Remove&SeqId=" + seq, "删除");
    }
    if (rs) rs->Close();
    if (n == 0) page.Line("尚无任何书签");
}

}  // namespace

void Register(platform::ScriptingContext& context) {
    MemberPage page(context, "会员注册");
    platform::Request& request = *context.Request();
    const std::string referer = page.CarriedReferer(request);
    // Any method other than POST only shows the page. A member is not offered the form, since
    // registering would move him to a new account.
    if (!IsPost(request)) {
        if (page.IsMember()) {
            page.Line("您已经登录，不需要再注册");
            page.Link("console.asp", "进入会员中心");
        } else {
            ShowRegisterForm(page, referer);
        }
        page.End();
        return;
    }
    // From here message is the gate: each step runs only while it is empty, and the first
    // objection is the one shown.
    std::string message = RefusedPost(request);
    NewMember member;
    Registration typed;
    if (message.empty()) {
        const std::shared_ptr<markup::IIO> form = ReadForm(context);
        if (!form) {
            message = "超过最大数据请求长度：" + std::to_string(kFormLimit);
        } else {
            typed = {Typed(*form, "Nick"), Typed(*form, "Mobile"),
                     form->Form("Passwd", markup::IIO::kUtf8)};
            message = CheckRegistration(typed);
        }
    }
    if (message.empty()) {
        member = RegisterMember(*page.kernel, typed, page.core->IPAddr());
        if (member.outcome == RegisterOutcome::kMobileTaken) message = "该手机号码已经注册过了";
        if (member.outcome == RegisterOutcome::kNickTaken) message = "该昵称已经有人使用了";
        // The account was made but its row could not be had. Catching this here is what allows
        // member.row to be dereferenced below.
        if (member.outcome == RegisterOutcome::kRegistered && !member.row)
            message = "注册失败，请重新注册";
    }
    if (!message.empty()) {
        page.Line(message);
        ShowRegisterForm(page, referer);
        page.End();
        return;
    }
    // Before the links, so that they carry the renewed memory id.
    page.LogIn(*member.row);
    page.Line("注册成功，欢迎您，" + front::Shown(shared::ToStr(member.row->Item("Nick"))));
    page.Line("您的登录帐号是您的手机号码");
    // AfterLogin returns the address unchanged only if it is not a login, register or logout page.
    // A visitor who came from login.asp therefore sees just the link to the member's page.
    if (!referer.empty() && AfterLogin(referer, *page.kernel) == referer)
        page.Link(referer, "返回刚才的页面", "back.gif");
    page.Link("console.asp", "进入会员中心");
    page.End();
}

void Login(platform::ScriptingContext& context) {
    MemberPage page(context, "会员登录");
    platform::Request& request = *context.Request();
    const std::string referer = page.CarriedReferer(request);
    if (!IsPost(request)) {
        // Unlike Register, the form follows even for a member, so he can log in under another
        // account.
        if (page.IsMember()) {
            page.Line("您已经以" + front::Shown(shared::ToStr(page.User().Item("Nick"))) +
                      "的身份登录");
        }
        ShowLoginForm(page, referer);
        page.End();
        return;
    }
    std::string message = RefusedPost(request);
    std::shared_ptr<markup::IIO> form;
    if (message.empty()) {
        form = ReadForm(context);
        if (!form) message = "超过最大数据请求长度：" + std::to_string(kFormLimit);
    }
    std::string mobile;
    std::string password;
    if (message.empty()) {
        // Trimmed before it becomes the throttle's key, so spaces around a number do not open a
        // fresh count for it.
        mobile = Typed(*form, "Mobile");
        password = form->Form("Passwd", markup::IIO::kUtf8);
        if (mobile.empty() || password.empty()) message = "请输入手机号码和密码";
    }
    const std::string number_key = "mobile " + mobile;
    const std::string address_key = "address " + page.core->IPAddr();
    // Asked before FindMember, so while either key is blocked even the right password is not
    // tried.
    if (message.empty() &&
        (NumberThrottle().Blocked(number_key) || AddressThrottle().Blocked(address_key))) {
        message = "登录失败的次数太多，请稍后再试";
    }
    std::shared_ptr<runtime::ITable> member;
    if (message.empty()) {
        member = FindMember(*page.kernel, mobile, password);
        if (!member) {
            // A failure counts against both keys: one number tried from many addresses meets the
            // first limit, many numbers tried from one address the second.
            NumberThrottle().RecordFailure(number_key);
            AddressThrottle().RecordFailure(address_key);
            // The same words whether the number is unknown or the password wrong.
            message = "手机号码或密码错误";
        } else if (shared::ToLng(member->Item("Status")) < kRegisteredLevel) {
            // Reached only with the right password, so the account's state is told to its holder
            // alone, and it is not counted as a failure.
            message = "您的帐号已被停用";
        }
    }
    if (!message.empty()) {
        page.Line(message);
        ShowLoginForm(page, referer);
        page.End();
        return;
    }
    // Only the number's count is cleared. If the address were cleared too, one good login would
    // wipe out the failures of other numbers tried from it.
    NumberThrottle().Reset(number_key);
    // Must precede the FormatURL calls below, which put the new memory id into the address.
    page.LogIn(*member);
    // The address carries the new memory id too, for handsets that keep no cookies.
    page.core->Redirect(
        page.core->FormatURL(page.core->FormatURL(AfterLogin(referer, *page.kernel)), true));
}

void Logout(platform::ScriptingContext& context) {
    MemberPage page(context, "退出登录");
    page.LogOut();
    page.Line("您已经安全退出");
    page.Link("login.asp", "重新登录");
    page.End();
}

void Console(platform::ScriptingContext& context) {
    MemberPage page(context, "会员中心");
    if (!page.IsMember()) {
        page.RegisterPrompt("只有注册用户才能使用会员中心");
        page.End();
        return;
    }
    // The counters others change (a message received) are read afresh from the member's row.
    const std::shared_ptr<runtime::ITable> member =
        LoadMember(*page.kernel, shared::ToLng(page.User().Item("UserId")));
    // The row may have been deleted or its level lowered since the login. The visitor's memory is
    // then ended and he is treated as a guest.
    if (!member || shared::ToLng(member->Item("Status")) < kRegisteredLevel) {
        page.LogOut();
        page.RegisterPrompt("只有注册用户才能使用会员中心");
        page.End();
        return;
    }
    // Brings the visitor's copy up to date under the same memory id; unlike LogIn, nothing is
    // renewed here.
    CopyIntoVisitor(*page.kernel, *member, page.Memory(), page.User());
    const auto number = [&](const char* column) {
        return std::to_string(shared::ToLng(member->Item(column)));
    };
    const int32_t level = shared::ToLng(member->Item("Status"));
    const std::string level_name = shared::GetUserGroupName(level);
    page.Line("昵称：" + front::Shown(shared::ToStr(member->Item("Nick"))));
    // A level without a group name is shown as its number, so the line is never left blank.
    page.Line("级别：" + (level_name.empty() ? std::to_string(level) : level_name));
    page.Line("未读短信：" + number("MsgNew"));
    page.Line("收到短信：" + number("MsgRecv"));
    page.Line("发出短信：" + number("MsgSend"));
    page.Link("msgbox.asp", "进入短信箱", "msgrecv.gif");
    if (shared::ToStr(page.kernel->Config("IsMarker")) == "1")
        page.Link("marker.asp", "我的书签", "marker.gif");
    page.Link("logout.asp", "退出登录");
    page.End();
}

void Marker(platform::ScriptingContext& context) {
    MemberPage page(context, "我的书签");
    platform::Request& request = *context.Request();
    const std::string handle = platform::LCase(request.QueryString().Get("Handle"));
    // Tested before membership, so a guest is not asked to register for a feature that is switched
    // off.
    if (shared::ToStr(page.kernel->Config("IsMarker")) != "1") {
        page.Line("该功能已被站长关闭");
    } else if (!page.IsMember()) {
        page.RegisterPrompt("只有注册用户才能使用书签功能");
    } else {
        // Going through ToLng makes this plain digits, which is why the three functions can put it
        // into their SQL without quotes.
        const std::string user_id = std::to_string(shared::ToLng(page.User().Item("UserId")));
        if (handle == "add") {
            AddMarker(page, request, user_id);
        } else if (handle == "remove") {
            RemoveMarker(page, request, user_id);
        } else {
            // Also the answer to an unknown Handle, which then gets the link back to the plain
            // list as well.
            ListMarkers(page, user_id);
        }
        if (!handle.empty()) page.Link("marker.asp", "返回我的书签", "back.gif");
        page.Link("console.asp", "返回会员中心", "back.gif");
    }
    page.End();
}

}  // namespace zv::server::pages
