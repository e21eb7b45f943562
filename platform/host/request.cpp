// Request: collections decoded in the page's code page, server variables and the body reader.
#include <algorithm>
#include <limits>

#include "zv/platform/codepage.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {

// Names match without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty string, so callers cannot tell them apart.
std::string FindHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers) {
        if (IEquals(k, name)) return v;
    }
    return {};
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const { return FindHeader(headers, name); }

// body_file, when set, takes the place of body. BodyBytes makes the same choice, and the two must
// agree, since callers compute offsets from this size.
uint64_t HttpRequest::BodySize() const noexcept {
    return body_file ? body_file->Size() : body.size();
}

std::string HttpRequest::BodyBytes(uint64_t offset, std::size_t count) const {
    if (body_file) return body_file->Read(offset, count);
    // substr() throws when the offset lies past the end, so that case is answered first. A count
    // reaching past the end is simply cut by substr().
    if (offset >= body.size()) return {};
    return body.substr(static_cast<std::size_t>(offset), count);
}
std::string HttpResponse::Header(std::string_view name) const { return FindHeader(headers, name); }

void Collection::Add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
}

bool Collection::Has(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& kv) { return IEquals(kv.first, name); });
}

// Repeated names are joined in order of arrival: "a=1&b=2&a=3" gives "1, 3" for a. A missing name
// gives an empty string; Has tells it from an empty value.
std::string Collection::Get(std::string_view name) const {
    std::string out;
    // A flag and not out.empty(), so that an empty first value still gets its separator: "a=&a=2"
    // gives ", 2".
    bool first = true;
    for (const auto& [k, v] : items_) {
        if (!IEquals(k, name)) continue;
        if (!first) out.append(", ");
        out.append(v);
        first = false;
    }
    return out;
}

std::vector<std::string> Collection::Values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : items_) {
        if (IEquals(k, name)) out.push_back(v);
    }
    return out;
}

// Names differing only in case count as one, listed in the spelling met first: "ID=1&id=2" gives
// just "ID".
std::vector<std::string> Collection::Keys() const {
    std::vector<std::string> out;
    for (const auto& item : items_) {
        // A named member, not a structured binding: clang before 16 cannot capture bindings.
        const std::string& k = item.first;
        if (std::none_of(out.begin(), out.end(),
                         [&](const std::string& seen) { return IEquals(seen, k); })) {
            out.push_back(k);
        }
    }
    return out;
}

// Plain bytes and %XX bytes gather in pending and are decoded together, because one character of a
// multi-byte code page may span several escapes. %uXXXX already names a code point and goes
// straight to out. A malformed escape such as "%zz" stays as text.
std::string UrlDecode(std::string_view text, int code_page) {
    std::string out;      // UTF-8 result
    std::string pending;  // bytes waiting for decoding in the code page
    auto flush = [&] {
        if (!pending.empty()) {
            out.append(FromCodePage(pending, code_page));
            pending.clear();
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            pending.push_back(' ');
        } else if (c == '%' && i + 5 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U') &&
                   HexDigitValue(text[i + 2]) >= 0 && HexDigitValue(text[i + 3]) >= 0 &&
                   HexDigitValue(text[i + 4]) >= 0 && HexDigitValue(text[i + 5]) >= 0) {
            // The pending bytes stand before this character in the text; without the flush they
            // would come out after it.
            flush();
            char32_t cp = 0;
            for (int k = 2; k <= 5; ++k)
                cp = cp * 16 +
                     static_cast<char32_t>(HexDigitValue(text[i + static_cast<std::size_t>(k)]));
            // i now rests on the last hex digit, and the loop's own ++i steps past it. The
            // lookahead for a second escape therefore counts from i + 1.
            i += 5;
            // A surrogate pair written as two %u escapes.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < text.size() && text[i + 1] == '%' &&
                (text[i + 2] == 'u' || text[i + 2] == 'U')) {
                char32_t lo = 0;
                bool ok = true;
                for (int k = 3; k <= 6; ++k) {
                    const int h = HexDigitValue(text[i + static_cast<std::size_t>(k)]);
                    if (h < 0) ok = false;
                    lo = lo * 16 + static_cast<char32_t>(h < 0 ? 0 : h);
                }
                // Without a valid low half i does not move, so the following escape is decoded by
                // itself on the next pass.
                if (ok && lo >= 0xDC00 && lo <= 0xDFFF) {
                    // "%uD83D%uDE00": 0x3D << 10 is 0xF400, plus 0x10000 is 0x1F400, plus 0x200 is
                    // U+1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
            }
            AppendUtf8(out, cp);
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            pending.push_back(
                static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            pending.push_back(c);
        }
    }
    flush();
    // No decoded value carries a NUL (a page would hand it on to SQL text, a file name or XML).
    std::erase(out, '\0');
    return out;
}

// The text is split before it is decoded, so an escaped "&" (%26) or "=" (%3D) stays part of its
// name or value. Only the first "=" divides a pair: "a=b=c" gives a the value "b=c". Empty pairs
// are skipped, and a name without "=" gets an empty value.
void ParseUrlEncoded(std::string_view text, int code_page, Collection& into) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        const std::string_view pair = text.substr(pos, amp - pos);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) {
                into.Add(UrlDecode(pair, code_page), {});
            } else {
                into.Add(UrlDecode(pair.substr(0, eq), code_page),
                         UrlDecode(pair.substr(eq + 1), code_page));
            }
        }
        pos = amp + 1;
    }
}

Request::Request(HttpRequest http, std::string script_name)
    : http_(std::move(http)), script_name_(std::move(script_name)) {
    const std::size_t q = http_.target.find('?');
    // Without a "?" q is npos, and substr() then takes the whole target. The code reads http_
    // because the parameter http has been moved from.
    path_ = http_.target.substr(0, q);
    if (q != std::string::npos) query_ = http_.target.substr(q + 1);
    if (script_name_.empty()) script_name_ = path_;
}

// Dropping the decoded collections makes the next QueryString or Form call decode the raw text
// again. References those calls returned earlier are invalid after a real change. Cookies stay, as
// they do not depend on the code page.
void Request::SetCodePage(int code_page) {
    if (code_page != code_page_) {
        code_page_ = code_page;
        query_items_.reset();
        form_items_.reset();
    }
}

const Collection& Request::QueryString() const {
    if (!query_items_) {
        query_items_.emplace();
        ParseUrlEncoded(query_, code_page_, *query_items_);
    }
    return *query_items_;
}

const Collection& Request::Form() {
    if (!form_items_) {
        // Tested only while no collection exists: a form built before BinaryRead, even an empty
        // one, can still be returned afterwards.
        if (binary_read_used_) {
            throw ComError(err::kUnspecified, "在调用 BinaryRead 之后不能使用 Request.Form 集合。",
                           "Request");
        }
        // Created before the content type is looked at, so another type leaves an empty
        // collection. Later calls then return at once, and BinaryRead remains allowed because the
        // count is 0.
        form_items_.emplace();
        const std::string type = LCase(http_.Header("Content-Type"));
        // A prefix test, since parameters such as "; charset=utf-8" may follow the type.
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            if (http_.body_file) {
                ParseUrlEncoded(http_.BodyBytes(0, static_cast<std::size_t>(http_.BodySize())),
                                code_page_, *form_items_);
            } else {
                ParseUrlEncoded(http_.body, code_page_, *form_items_);
            }
        }
    }
    return *form_items_;
}

const Collection& Request::Cookies() const {
    if (!cookies_) {
        cookies_.emplace();
        const std::string header = http_.Header("Cookie");
        std::size_t pos = 0;
        while (pos < header.size()) {
            std::size_t semi = header.find(';', pos);
            if (semi == std::string::npos) semi = header.size();
            const std::string item = Trim(std::string_view(header).substr(pos, semi - pos));
            const std::size_t eq = item.find('=');
            // Items without "=" or without a name are skipped: "a=1; b; =2" yields only a.
            if (eq != std::string::npos && eq > 0) {
                // Cookies are decoded as UTF-8 whatever the page's code page, which is why
                // SetCodePage keeps them.
                cookies_->Add(UrlDecode(item.substr(0, eq), kCodePageUtf8),
                              UrlDecode(item.substr(eq + 1), kCodePageUtf8));
            }
            pos = semi + 1;
        }
    }
    return *cookies_;
}

std::string Request::ServerVariables(std::string_view name) const {
    const std::string n = UCase(name);
    if (n == "REQUEST_METHOD") return http_.method;
    if (n == "QUERY_STRING") return query_;
    if (n == "SCRIPT_NAME" || n == "URL" || n == "PATH_INFO") return script_name_;
    if (n == "REMOTE_ADDR" || n == "REMOTE_HOST") return http_.remote_addr;
    if (n == "LOCAL_ADDR") return http_.local_addr;
    if (n == "SERVER_PORT") return std::to_string(http_.local_port);
    if (n == "CONTENT_TYPE") return http_.Header("Content-Type");
    // A body that was left unread still reports its length here, though BinaryRead gives no bytes
    // for it.
    if (n == "CONTENT_LENGTH")
        return std::to_string(http_.unread_body_length.value_or(http_.BodySize()));
    if (n == "SERVER_PROTOCOL") return "HTTP/1.1";
    if (n == "HTTPS") return "off";
    if (n == "SERVER_NAME") {
        std::string host = http_.Header("Host");
        // A bracketed IPv6 address has colons of its own: "[::1]:8080" must give "[::1]", so it is
        // cut at the bracket and not at the first colon.
        if (!host.empty() && host.front() == '[') {
            const std::size_t close = host.find(']');
            return close == std::string::npos ? host : host.substr(0, close + 1);
        }
        const std::size_t colon = host.find(':');
        if (colon != std::string::npos) host.resize(colon);
        return host.empty() ? http_.local_addr : host;
    }
    if (n.rfind("HTTP_", 0) == 0) {
        std::string header = n.substr(5);
        // HTTP_USER_AGENT becomes USER-AGENT, which finds "User-Agent" because header lookup
        // ignores case.
        std::replace(header.begin(), header.end(), '_', '-');
        return http_.Header(header);
    }
    return {};
}

// The query wins over the form, then come cookies and server variables. After BinaryRead the form
// is passed over, as Form could throw. A name missing from the query builds the form, and a
// non-empty form makes a later BinaryRead throw.
std::string Request::Item(std::string_view name) {
    if (QueryString().Has(name)) return QueryString().Get(name);
    if (!binary_read_used_ && Form().Has(name)) return Form().Get(name);
    if (Cookies().Has(name)) return Cookies().Get(name);
    return ServerVariables(name);
}

// Lengths above 2147483647 are reported as that value, since a plain cast to int32_t could turn
// negative.
int32_t Request::TotalBytes() const noexcept {
    const uint64_t total = http_.unread_body_length.value_or(http_.BodySize());
    return static_cast<int32_t>(std::min<uint64_t>(total, std::numeric_limits<int32_t>::max()));
}

// count carries the number of bytes wanted in and the number delivered out, and each call goes on
// where the last one stopped. With 10 bytes, read_pos_ at 8 and count 5, n is 2 and count comes
// back as 2.
Bytes Request::BinaryRead(int32_t& count) {
    if (form_items_ && form_items_->Count() > 0) {
        throw ComError(err::kUnspecified, "在使用 Request.Form 集合之后不能调用 BinaryRead。",
                       "Request");
    }
    binary_read_used_ = true;
    const std::size_t want = count < 0 ? 0 : static_cast<std::size_t>(count);
    // An unread body has no bytes to give.
    const uint64_t size = http_.unread_body_length ? 0 : http_.BodySize();
    // The inner min keeps the unsigned subtraction from wrapping should read_pos_ exceed size.
    const std::size_t n = static_cast<std::size_t>(
        std::min<uint64_t>(want, size - std::min<uint64_t>(read_pos_, size)));
    const std::string piece = http_.BodyBytes(read_pos_, n);
    Bytes out(piece.begin(), piece.end());
    // Advances by the bytes obtained, not by n: a body file can return fewer when a read fails.
    read_pos_ += out.size();
    count = static_cast<int32_t>(out.size());
    return out;
}

}  // namespace zv::platform
