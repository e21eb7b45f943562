// The page host's intrinsic objects (Request, Response, Server, Application, Session and the
// scripting context that hands them to components), built from plain HTTP values so that a page
// runs the same under the server and in a test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "zv/platform/export.hpp"
#include "zv/platform/spin_lock.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request body kept in a temporary file while it arrives, so that large bodies are not held in
// memory. The file has no name (or loses it at once), so it is never served and goes with its
// owner, a crash included.
class ZV_PLATFORM_API BodyFile {
public:
    // A new empty file in the folder ("" for the system's temporary folder); nullptr when none
    // can be made there.
    static std::unique_ptr<BodyFile> Create(const std::string& folder);
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;
    ~BodyFile();

    // Adds the bytes at the end; false when the file cannot take them (the disk is full).
    bool Append(std::string_view bytes);
    uint64_t Size() const noexcept { return size_; }
    // Up to count bytes from offset (fewer at the end); "" when the file cannot be read.
    std::string Read(uint64_t offset, std::size_t count) const;

private:
    explicit BodyFile(int fd) noexcept : fd_(fd) {}
    int fd_;
    uint64_t size_ = 0;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";  // path and query as received
    HeaderList headers;
    std::string body;
    // When set, the body is this file's content and body is empty.
    std::shared_ptr<const BodyFile> body_file;
    // Set for a body larger than the page reads, which the server left unread: its length
    // (as declared, or as far as it was read past the limit). TotalBytes reports it, and no
    // bytes can be read, so that the page refuses it with its own message.
    std::optional<uint64_t> unread_body_length;
    std::string remote_addr = "127.0.0.1";
    std::string local_addr = "127.0.0.1";
    uint16_t local_port = 80;

    // The body's length, whether it is in memory or in its file (0 for an unread body).
    ZV_PLATFORM_API uint64_t BodySize() const noexcept;
    // Up to count bytes of the body from offset.
    ZV_PLATFORM_API std::string BodyBytes(uint64_t offset, std::size_t count) const;

    // The first header of that name (compared without regard to case), "" when absent.
    ZV_PLATFORM_API std::string Header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;  // Content-Type and Set-Cookie included
    std::string body;

    ZV_PLATFORM_API std::string Header(std::string_view name) const;
};

class ScriptingContext;

// A component that receives the page events: OnStartPage when the host creates it through
// Server.CreateObject, OnEndPage when the page ends.
class ZV_PLATFORM_API PageObject {
public:
    virtual void OnStartPage(const ScriptingContext& context) = 0;
    virtual void OnEndPage() = 0;

protected:
    ~PageObject() = default;
};

// A request collection: ordered names with values, looked up without regard to letter case;
// a repeated name reads as its values joined with ", ".
class ZV_PLATFORM_API Collection {
public:
    void Add(std::string name, std::string value);
    bool Has(std::string_view name) const;
    // The values of the name joined with ", "; "" when absent.
    std::string Get(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;
    // Distinct names in the order of their first appearance.
    std::vector<std::string> Keys() const;
    std::size_t Count() const noexcept { return items_.size(); }
    const std::vector<std::pair<std::string, std::string>>& Items() const noexcept {
        return items_;
    }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// Decodes an application/x-www-form-urlencoded text: "+" is a blank, %XX a byte and %uXXXX a
// character; the bytes are read in the code page. Invalid escapes are kept as written; a NUL,
// raw or escaped, is dropped.
ZV_PLATFORM_API std::string UrlDecode(std::string_view text, int code_page);
ZV_PLATFORM_API void ParseUrlEncoded(std::string_view text, int code_page, Collection& into);

// Percent-encoding of the UTF-8 bytes with "+" for a blank, as Server.URLEncode wrote it.
ZV_PLATFORM_API std::string UrlEncode(std::string_view text);
// Percent-encoding of every byte but letters, digits, "-", "_" and ".", a blank as %20: what a
// header's filename*= value and a form body may carry as they are.
ZV_PLATFORM_API std::string PercentEncode(std::string_view bytes);
// HTML escaping of &, <, > and the double quote, as Server.HTMLEncode wrote it.
ZV_PLATFORM_API std::string HtmlEncode(std::string_view text);
// The text as it may stand between the double quotes of a script string: backslash, quote, CR,
// LF, U+2028 and U+2029 escaped, and every "<" written as \u003C so that "</script" cannot end
// the script element.
ZV_PLATFORM_API std::string ScriptStringEncode(std::string_view text);

class ZV_PLATFORM_API Request {
public:
    Request(HttpRequest http, std::string script_name);

    // The code page in which query and form values are decoded (936 unless the page says
    // otherwise).
    int CodePage() const noexcept { return code_page_; }
    void SetCodePage(int code_page);

    const Collection& QueryString() const;
    // The url-encoded body; the error of the old host after BinaryRead was used.
    const Collection& Form();
    const Collection& Cookies() const;
    // The server variables the system reads ("REQUEST_METHOD", "QUERY_STRING", "HTTP_HOST",
    // "SCRIPT_NAME", "REMOTE_ADDR", any "HTTP_" header, ...); "" when unknown.
    std::string ServerVariables(std::string_view name) const;
    // Request(name): the query string, then the form, the cookies and the server variables.
    std::string Item(std::string_view name);

    int32_t TotalBytes() const noexcept;
    // Up to count bytes of the body from where the last read ended; count becomes the number read.
    Bytes BinaryRead(int32_t& count);

    const HttpRequest& Http() const noexcept { return http_; }

private:
    HttpRequest http_;
    std::string script_name_;
    std::string path_;
    std::string query_;
    int code_page_ = 936;
    mutable std::optional<Collection> query_items_;
    std::optional<Collection> form_items_;
    mutable std::optional<Collection> cookies_;
    std::size_t read_pos_ = 0;
    bool binary_read_used_ = false;
};

struct Cookie {
    std::string value;
    std::optional<Date> expires;  // local date-time; absent for a cookie of the browser session
    std::string path = "/";
    std::string domain;
    bool secure = false;
    bool http_only = false;
    std::string same_site;  // "Lax", "Strict" or "" for none given
};

class ZV_PLATFORM_API Response {
public:
    Response();

    // Text encoded in the response's code page (936 unless the page sets another).
    void Write(std::string_view text);
    void BinaryWrite(std::string_view bytes);
    void BinaryWrite(const Bytes& bytes);

    const std::string& ContentType() const noexcept { return content_type_; }
    void SetContentType(std::string value) { content_type_ = std::move(value); }
    const std::string& Charset() const noexcept { return charset_; }
    void SetCharset(std::string value) { charset_ = std::move(value); }
    int CodePage() const noexcept { return code_page_; }
    void SetCodePage(int code_page) { code_page_ = code_page; }
    int StatusCode() const noexcept { return status_; }
    // "404 Not Found" or a plain number.
    void SetStatus(std::string_view status);
    void AddHeader(std::string name, std::string value);
    // Minutes the answer may be cached; 0 or less forbids caching.
    void SetExpires(int32_t minutes);

    // The cookie to send under that name, created empty when first named.
    Cookie& Cookies(std::string_view name);
    const std::map<std::string, Cookie, std::less<>>& AllCookies() const noexcept {
        return cookies_;
    }

    // Ends the page: Redirect answers with 302 and the address.
    [[noreturn]] void Redirect(std::string_view url);
    [[noreturn]] void End();
    void Clear();  // drops the body written so far
    void Flush() {}
    bool Ended() const noexcept { return ended_; }

    const std::string& Body() const noexcept { return body_; }
    // The finished answer: status, headers with Content-Type and Set-Cookie, body.
    HttpResponse Finish() const;
    // The same for the end of the page: the body moves into the answer, and is left empty here.
    HttpResponse TakeFinished();

private:
    HttpResponse FinishedHead() const;

    std::string body_;
    std::string content_type_ = "text/html";
    std::string charset_;
    int code_page_ = 936;
    int status_ = 200;
    std::string status_text_;
    HeaderList headers_;
    std::map<std::string, Cookie, std::less<>> cookies_;
    bool ended_ = false;
};

// The process-wide store shared by every page. Lock/UnLock give a page the old host's exclusive
// right to change entries: other pages' writes wait until it lets go, reads go on, and the holder
// may itself write. A write costs no more than the store's own short lock while nobody holds Lock.
class ZV_PLATFORM_API Application {
    struct Slot;

public:
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    // A copy of the entry's value; the empty value when absent.
    Variant Get(std::string_view key) const;

    // One read of an entry that its reader may keep and check again without the store's lock:
    // pages read the same few entries dozens of times each.
    class Reading {
    public:
        // The value read; null when the entry was absent.
        const std::shared_ptr<const Variant>& Value() const noexcept { return value_; }

    private:
        friend class Application;
        std::shared_ptr<const Variant> value_;
        std::shared_ptr<const Slot> slot_;  // the entry's place, kept while the entry was present
        uint64_t added_ = 0;                // entries added before a read that found none
    };
    Reading Read(std::string_view key) const;
    // True while the entry still holds the very value read (or is still absent): what Get would
    // return now. Only for a reading of this store.
    bool Unchanged(const Reading& reading) const noexcept;
    // Tells this store from every other of the process, one that later takes its address too.
    uint64_t Id() const noexcept { return id_; }
    void Set(std::string_view key, Variant value);
    void Remove(std::string_view key);
    void RemoveAll();
    std::vector<std::string> Keys() const;

    // Reads and changes one entry in one step, waiting as Set does: change receives the current
    // value (empty when absent) and returns the new one, or nothing to leave the entry as it is.
    // Returns the entry's value after the step. change runs under the store's lock, so it must be
    // short and must not use the store.
    Variant Update(std::string_view key,
                   const std::function<std::optional<Variant>(const Variant&)>& change);
    // The same without waiting, for code that must not wait (the network threads): nothing, with
    // the entry unchanged, while another thread holds Lock.
    std::optional<Variant> TryUpdate(
        std::string_view key, const std::function<std::optional<Variant>(const Variant&)>& change);

    void Lock();
    void UnLock();
    // Releases every Lock this thread still holds; the host calls it when a page ends.
    void UnLockAll() noexcept;

private:
    using Entry = std::shared_ptr<const Variant>;
    // Keys are stored upper-cased: the old store compared them without regard to case. A key
    // keeps its slot while present, so a kept reading needs only the slot to be checked.
    using Entries = std::map<std::string, std::shared_ptr<Slot>, std::less<>>;

    // Runs write under the store's lock once no other thread holds Lock; without wait, false
    // at once while another does.
    template <class Write>
    bool Change(Write&& write, bool wait = true);
    // The key's slot, made (and counted as added) when missing; under mu_ held exclusively.
    Slot& SlotFor(std::string key);
    std::optional<Variant> UpdateEntry(
        std::string_view key, const std::function<std::optional<Variant>(const Variant&)>& change,
        bool wait);
    void WaitForUnLock();
    void Release(std::unique_lock<std::mutex>& lock);

    // Guards entries_ for the lookup or the pointer swap only: values are shared and immutable,
    // so a reader copies its value after letting go. Every page reads it a dozen times and the
    // home page writes it once, so a lock that puts waiters to sleep would cost more than it
    // guards.
    mutable SpinSharedMutex mu_;
    Entries entries_;
    // Counts the keys added, under mu_, so that a kept reading of an absent entry can tell.
    std::atomic<uint64_t> added_{0};
    const uint64_t id_;
    // The thread that holds Lock; set under mu_ so that no other page's write is half-way when
    // Lock returns.
    std::atomic<std::thread::id> holder_{};

    std::mutex lock_mu_;  // guards the rest, and is taken before mu_ where both are
    std::condition_variable lock_cv_;
    int depth_ = 0;
    int waiters_ = 0;  // UnLock wakes only when someone waits
};

// Taken and released with the others; the system keeps no state in it.
class ZV_PLATFORM_API Session {
public:
    int32_t Timeout() const noexcept { return 20; }
};

// What the host knows of the site it serves.
struct SiteInfo {
    std::string root;                // physical folder of the site
    std::string virtual_root = "/";  // the URL path that maps to it, ending with "/"
    // Addresses of the reverse proxies the operator named: only a request arriving from one of
    // these may tell the visitor's address in X-Forwarded-For.
    std::vector<std::string> trusted_proxies;
};

class ZV_PLATFORM_API Server {
public:
    Server(std::shared_ptr<const SiteInfo> site, ScriptingContext* context);

    // The physical path of a site path: one that starts with "/" is taken from the virtual root,
    // any other from the page's folder. "\" and "/" both separate; a path that would leave the
    // site root raises an error.
    std::string MapPath(std::string_view path) const;

    // Creates the registered class; a PageObject receives OnStartPage now and OnEndPage when
    // the page ends, in reverse order of creation.
    ObjectPtr CreateObject(std::string_view prog_id);
    template <class T>
    std::shared_ptr<T> CreateObjectAs(std::string_view prog_id) {
        return std::dynamic_pointer_cast<T>(CreateObject(prog_id));
    }

    // Percent-encoding of the UTF-8 bytes (blank as "+"), and HTML escaping of & < > ".
    std::string URLEncode(std::string_view text) const;
    std::string HTMLEncode(std::string_view text) const;

    const SiteInfo& Site() const noexcept { return *site_; }

private:
    std::shared_ptr<const SiteInfo> site_;
    ScriptingContext* context_;
};

// One page's set of host objects. Owns them and the objects created through Server.CreateObject.
class ZV_PLATFORM_API ScriptingContext {
public:
    ScriptingContext(HttpRequest http, std::shared_ptr<platform::Application> application,
                     std::shared_ptr<const SiteInfo> site, std::string script_name);
    ScriptingContext(const ScriptingContext&) = delete;
    ScriptingContext& operator=(const ScriptingContext&) = delete;
    ~ScriptingContext();

    const std::shared_ptr<platform::Request>& Request() const noexcept { return request_; }
    const std::shared_ptr<platform::Response>& Response() const noexcept { return response_; }
    const std::shared_ptr<platform::Server>& Server() const noexcept { return server_; }
    const std::shared_ptr<platform::Application>& Application() const noexcept {
        return application_;
    }
    const std::shared_ptr<platform::Session>& Session() const noexcept { return session_; }

    // Calls OnEndPage of the created objects in reverse order of creation and drops them; an
    // error in one is logged and the others still run. Releases Application locks left held.
    void EndPage() noexcept;

private:
    friend class platform::Server;
    void Created(const ObjectPtr& object);

    std::shared_ptr<platform::Request> request_;
    std::shared_ptr<platform::Response> response_;
    std::shared_ptr<platform::Server> server_;
    std::shared_ptr<platform::Application> application_;
    std::shared_ptr<platform::Session> session_;
    std::vector<ObjectPtr> created_;
    bool ended_ = false;
};

}  // namespace zv::platform
