// Response: the buffered answer of one page.
#include <cstdio>

#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {

// Cookie values travel percent-encoded, as the old host wrote them.
std::string EncodeCookieValue(std::string_view v) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : v) {
        // The unsigned value keeps c >> 4 within 0 to 15 for bytes from 0x80 up; a negative char
        // would index outside hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            c == '-' || c == '_' || c == '.' || c == '*' || c == '@') {
            out.push_back(static_cast<char>(c));
        } else {
            // ";" becomes "%3B", so a value cannot end its own cookie. "+" becomes "%2B" and a
            // space "%20", which Request::Cookies decodes back unchanged.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string HttpDate(int64_t unix_seconds) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d-%b-%Y %H:%M:%S GMT", &tm);
    return buf;
}

bool HasControl(std::string_view s) {
    for (char c : s) {
        // A line break inside a header value would start a new header line. The cast lets UTF-8
        // bytes from 0x80 up pass where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

Response::Response() = default;

// Text arrives as UTF-8 and is converted as it is written, so body_ holds finished bytes.
// BinaryWrite appends to the same buffer without conversion.
void Response::Write(std::string_view text) {
    if (code_page_ == kCodePageUtf8) {
        body_.append(text);
    } else {
        body_.append(ToCodePage(text, code_page_));
    }
}

void Response::BinaryWrite(std::string_view bytes) { body_.append(bytes); }
void Response::BinaryWrite(const Bytes& bytes) { body_.append(bytes.begin(), bytes.end()); }

void Response::SetStatus(std::string_view status) {
    const std::string s = Trim(status);
    int code = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') code = code * 10 + (s[i++] - '0');
    // "404 Not Found" gives code 404 and the text "Not Found". Text without leading digits leaves
    // code at 0 and is refused here, before the old status is touched.
    if (code < 100 || code > 999) throw ComError(err::kInvalidCall, "无效的状态值", "Response");
    status_ = code;
    status_text_ = Trim(std::string_view(s).substr(i));
}

void Response::AddHeader(std::string name, std::string value) {
    if (HasControl(name) || HasControl(value))
        throw ComError(err::kInvalidCall, "无效的头", "Response");
    headers_.emplace_back(std::move(name), std::move(value));
}

void Response::SetExpires(int32_t minutes) {
    if (minutes <= 0) {
        AddHeader("Cache-Control", "private, no-cache");
        // A date one day back counts as expired even for a client whose clock runs some hours
        // slow.
        AddHeader("Expires", HttpDate(UnixNow() - 86400));
    } else {
        // Widened before the multiplication, because more than 35791394 minutes times 60 overflows
        // 32 bits. 20 minutes give max-age=1200.
        AddHeader("Cache-Control", "private, max-age=" + std::to_string(int64_t{minutes} * 60));
        AddHeader("Expires", HttpDate(UnixNow() + int64_t{minutes} * 60));
    }
}

// Asking for a new name creates its cookie, and FinishedHead sends a Set-Cookie line for each
// entry, even one never assigned.
Cookie& Response::Cookies(std::string_view name) {
    auto it = cookies_.find(name);
    if (it == cookies_.end()) it = cookies_.emplace(std::string(name), Cookie{}).first;
    return it->second;
}

// The address is checked before anything changes. Headers and cookies set earlier are kept; the
// body, status and content type are replaced. Like End, it never returns: ResponseEnded unwinds
// the page.
void Response::Redirect(std::string_view url) {
    if (HasControl(url)) throw ComError(err::kInvalidCall, "无效的地址", "Response");
    body_.clear();
    status_ = 302;
    status_text_.clear();
    headers_.emplace_back("Location", std::string(url));
    body_ =
        "<head><title>Object moved</title></head><body><h1>Object Moved</h1>This object may be "
        "found <a href=\"" +
        HtmlEncode(url) + "\">here</a>.</body>";
    content_type_ = "text/html";
    ended_ = true;
    throw ResponseEnded();
}

void Response::End() {
    ended_ = true;
    throw ResponseEnded();
}

// Only the body goes; status, headers and cookies stay.
void Response::Clear() { body_.clear(); }

HttpResponse Response::Finish() const {
    HttpResponse out = FinishedHead();
    out.body = body_;
    return out;
}

HttpResponse Response::TakeFinished() {
    HttpResponse out = FinishedHead();
    out.body = std::move(body_);
    // A moved-from string has an unspecified value, so it is emptied explicitly. Status, headers
    // and cookies remain, unlike the body.
    body_.clear();
    return out;
}

HttpResponse Response::FinishedHead() const {
    HttpResponse out;
    out.status = status_;
    std::string type = content_type_;
    if (!charset_.empty()) type += "; charset=" + charset_;
    out.headers.reserve(1 + headers_.size() + cookies_.size());
    out.headers.emplace_back("Content-Type", type);
    for (const auto& h : headers_) out.headers.push_back(h);
    for (const auto& [name, c] : cookies_) {
        std::string line = EncodeCookieValue(name) + "=" + EncodeCookieValue(c.value);
        // expires holds local time and is converted to UTC for the header. Without it the cookie
        // lasts only for the browser session.
        if (c.expires) line += "; expires=" + HttpDate(LocalToUnix(*c.expires));
        // A ";" would begin another attribute. A domain or path that fails the test is left out,
        // and the cookie is still sent.
        if (!c.domain.empty() && !HasControl(c.domain) && c.domain.find(';') == std::string::npos) {
            line += "; domain=" + c.domain;
        }
        if (!c.path.empty() && !HasControl(c.path) && c.path.find(';') == std::string::npos)
            line += "; path=" + c.path;
        if (c.secure) line += "; secure";
        if (c.http_only) line += "; HttpOnly";
        if (!c.same_site.empty()) line += "; SameSite=" + c.same_site;
        out.headers.emplace_back("Set-Cookie", std::move(line));
    }
    return out;
}

}  // namespace zv::platform
