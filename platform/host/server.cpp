// Server (path mapping, object creation, encoders) and the scripting context of one page.
#include <exception>

#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/registry.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto kept = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // Sized first: most texts are short names that fit the string's own buffer.
    std::size_t size = text.size();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // An escape takes three bytes for one, hence 2 more. This test must match the loop below,
        // which writes by index: "a b&" needs 4 + 2 = 6 bytes for "a+b%26".
        if (!kept(c) && c != ' ') size += 2;
    }
    std::string out(size, '\0');
    std::size_t at = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept(c)) {
            out[at++] = ch;
        } else if (c == ' ') {
            out[at++] = '+';
        } else {
            out[at++] = '%';
            out[at++] = kHex[c >> 4];
            out[at++] = kHex[c & 15];
        }
    }
    return out;
}

// Unlike UrlEncode it writes a space as "%20" and keeps ".", "-" and "_". Multi-byte characters
// get one escape per byte: C3 A9 becomes "%C3%A9".
std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_') {
            out.push_back(ch);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Each input character is looked at once, so text already encoded is encoded again: "&amp;" gives
// "&amp;amp;". An apostrophe passes unchanged, so an attribute holding the result needs double
// quotes, as in Response::Redirect.
std::string HtmlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Gives only the inside of a double-quoted script string; the caller writes the quotes around it.
std::string ScriptStringEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out.append("\\\\");
                break;
            case '"':
                out.append("\\\"");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\n':
                out.append("\\n");
                break;
            // Every "<", so that neither "</script" nor "<!--" changes how the page reads the
            // script.
            case '<':
                out.append("\\u003C");
                break;
            default:
                // U+2028 and U+2029 (E2 80 A8 / A9) end a line inside a script string.
                if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                    (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                    out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
                    // Skips the other two bytes of the three-byte sequence. Any other character
                    // starting with E2 is copied byte by byte.
                    i += 2;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

// The context passes its own this while still being constructed, so the pointer may only be stored
// here. CreateObject uses it later and needs the context to be alive.
Server::Server(std::shared_ptr<const SiteInfo> site, ScriptingContext* context)
    : site_(std::move(site)), context_(context) {}

// Works on the text alone and does not look at the disk, so the result need not exist. The path is
// normalised into parts below the site's root, and one that would climb above it throws ComError.
std::string Server::MapPath(std::string_view path) const {
    auto refuse = [&]() -> std::string {
        throw ComError(err::kUnspecified,
                       "Server.MapPath() 错误：不允许的路径 " + std::string(path), "Server");
    };
    std::string p(path);
    for (char& c : p) {
        // Turned into slashes first, so that the root test and the split below know a single
        // separator.
        if (c == '\\') c = '/';
        // A NUL would end the path early in a C call.
        if (c == '\0' || c == ':') refuse();
    }
    std::string base;
    if (!p.empty() && p.front() == '/') {
        const std::string& vr = site_->virtual_root;
        // The root without its last slash, so that a request for the bare folder also matches:
        // with "/shop/", both "/shop" and "/shop/" map to the site's root.
        const std::string vr_bare =
            vr.size() > 1 && vr.back() == '/' ? vr.substr(0, vr.size() - 1) : vr;
        if (vr == "/") {
            base = std::move(p);
        } else if (IEquals(p, vr_bare) ||
                   (p.size() >= vr.size() && IEquals(p.substr(0, vr.size()), vr))) {
            // The virtual prefix is replaced by "/": under "/shop/" the path "/shop/img/a.gif"
            // becomes "/img/a.gif".
            base = "/" + (p.size() > vr.size() ? p.substr(vr.size()) : std::string());
        } else {
            refuse();
        }
    } else {
        // Relative paths start from the page's folder, which lies at the virtual root.
        base = "/" + p;
    }
    // These views point into base, which must stay unchanged until out has been built.
    std::vector<std::string_view> parts;
    parts.reserve(8);
    const std::string_view whole = base;
    std::size_t pos = 0;
    while (pos <= whole.size()) {
        std::size_t slash = whole.find('/', pos);
        if (slash == std::string_view::npos) slash = whole.size();
        const std::string_view seg = whole.substr(pos, slash - pos);
        if (seg == "..") {
            // Climbing above the root is refused, not ignored. "/a/../b" adds a, removes it and
            // leaves b, while "/../b" finds no part to remove and throws.
            if (parts.empty()) refuse();
            parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            // Names made only of dots and blanks are other spellings of "." and ".." on the old
            // host.
            if (seg.find_first_not_of(". ") == std::string::npos) refuse();
            parts.push_back(seg);
        }
        // When no slash is left, slash equals the size, so pos becomes size + 1 and ends the loop.
        pos = slash + 1;
    }
    std::string out = site_->root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    out.reserve(out.size() + whole.size());
    // Each part brings its own slash, which is why trailing ones were taken off the root. An empty
    // path has no parts and gives the root folder itself.
    for (const auto seg : parts) out.append("/").append(seg);
    return out;
}

// Objects that implement PageObject are told of the page's start here and of its end in
// ScriptingContext::EndPage. Others, and a null pointer, fail the cast and are returned as they
// are.
ObjectPtr Server::CreateObject(std::string_view prog_id) {
    ObjectPtr obj = CreateRegisteredObject(prog_id);
    if (auto* events = dynamic_cast<PageObject*>(obj.get())) {
        // Recorded before OnStartPage runs, so that OnEndPage is still called if OnStartPage
        // throws. The recorded pointer also keeps the object alive until the page ends, even if
        // the page lets go of it.
        context_->Created(obj);
        events->OnStartPage(*context_);
    }
    return obj;
}

std::string Server::URLEncode(std::string_view text) const { return UrlEncode(text); }
std::string Server::HTMLEncode(std::string_view text) const { return HtmlEncode(text); }

// Request, response, server and session are made anew for each context, while the application and
// the site come from the caller and can be shared between contexts.
ScriptingContext::ScriptingContext(HttpRequest http,
                                   std::shared_ptr<platform::Application> application,
                                   std::shared_ptr<const SiteInfo> site, std::string script_name)
    : request_(std::make_shared<platform::Request>(std::move(http), std::move(script_name))),
      response_(std::make_shared<platform::Response>()),
      server_(std::make_shared<platform::Server>(std::move(site), this)),
      application_(std::move(application)),
      session_(std::make_shared<platform::Session>()) {}

// Covers a page left without an EndPage call. The destructor's body runs before the members are
// destroyed, so OnEndPage can still use them.
ScriptingContext::~ScriptingContext() { EndPage(); }

void ScriptingContext::Created(const ObjectPtr& object) { created_.push_back(object); }

void ScriptingContext::EndPage() noexcept {
    if (ended_) return;
    // Set before the loop, so that a nested call from an OnEndPage handler returns at once.
    ended_ = true;
    // Newest first, so an object ends before those created earlier. The list is tested anew each
    // time, because a handler may create further objects, and these must be ended too.
    while (!created_.empty()) {
        // Taken off the list before the call, since Created may add to created_ while OnEndPage
        // runs.
        ObjectPtr obj = std::move(created_.back());
        created_.pop_back();
        // An exception leaving this noexcept function would terminate the process, and it would
        // also keep the remaining objects from being ended. ResponseEnded is the normal way out of
        // Response::End and is not logged.
        try {
            if (auto* events = dynamic_cast<PageObject*>(obj.get())) events->OnEndPage();
        } catch (const ResponseEnded&) {
        } catch (const ComError& e) {
            LogError("OnEndPage: " + std::string(e.what()) + " (" + std::to_string(e.Number()) +
                     ")");
        } catch (const std::exception& e) {
            LogError(std::string("OnEndPage: ") + e.what());
        } catch (...) {
            LogError("OnEndPage: unknown error");
        }
    }
    // Comes last because the handlers above may still work under the page's Lock. UnLockAll acts
    // only for the thread that holds the lock, so EndPage has to run on the thread that ran the
    // page.
    if (application_) application_->UnLockAll();
}

}  // namespace zv::platform
