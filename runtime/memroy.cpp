// IMemroy: identifying the visitor, loading, saving and deleting the memory file.
#include "zv/runtime/memroy.hpp"

#include <sys/random.h>

#include <cerrno>

#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::runtime {

using platform::Variant;

namespace {

constexpr std::size_t kIdLength = 24;
constexpr std::string_view kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* kCookie = "MEMID";
constexpr const char* kCharset = "gb2312";
constexpr int32_t kDefaultTimeout = 60;

bool IsMemoryId(std::string_view id) noexcept {
    if (id.size() != kIdLength) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// The id is the only key to a member's or an administrator's session, so it is drawn from the
// kernel's cryptographic generator; bytes from 252 up are dropped so that each of the 36
// characters is equally likely.
std::string NewMemoryId() {
    constexpr unsigned kLimit = 256 - 256 % kIdAlphabet.size();
    std::string id;
    id.reserve(kIdLength);
    unsigned char buf[64];
    while (id.size() < kIdLength) {
        const ssize_t n = ::getrandom(buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw platform::ComError(platform::err::kUnspecified, "无法生成访客标识", "IMemroy");
        }
        for (ssize_t i = 0; i < n && id.size() < kIdLength; ++i) {
            if (buf[i] < kLimit) id.push_back(kIdAlphabet[buf[i] % kIdAlphabet.size()]);
        }
    }
    return id;
}

// memory/<id>.mem under the site root, named as every site file is (home path, then the host's
// path mapping).
std::string MemoryPath(std::string_view id) {
    const std::string site_path = "memory/" + std::string(id) + ".mem";
    return shared::Srv().MapPath(shared::ToStr(shared::GetAppCache("Zavio.Home")) + site_path);
}

std::string EscapeMemoryValue(std::string_view value) {
    return platform::Replace(platform::Replace(value, ";", "MEM(59)"), "=", "MEM(61)");
}

std::string UnescapeMemoryValue(std::string_view value) {
    return platform::Replace(platform::Replace(value, "MEM(59)", ";"), "MEM(61)", "=");
}

std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t semi = text.find(';', pos);
        if (semi == std::string_view::npos) {
            out.push_back(text.substr(pos));
            return out;
        }
        out.push_back(text.substr(pos, semi - pos));
        pos = semi + 1;
    }
}

// The number of minute boundaries from a to b on the local clock.
int64_t MinuteBoundaries(platform::Date a, platform::Date b) {
    auto minute = [](int64_t s) { return s >= 0 ? s / 60 : -((-s + 59) / 60); };
    return minute(b.seconds) - minute(a.seconds);
}

bool IsEmptyValue(const Variant& v) {
    return v.IsEmpty() || v.IsNull() || (v.IsString() && v.AsString().empty());
}

}  // namespace

IMemroy::IMemroy() {
    const platform::Request& request = shared::Req();
    memory_id_ = request.Cookies().Get(kCookie);
    const bool by_cookie = !memory_id_.empty();
    if (!by_cookie) memory_id_ = request.QueryString().Get(kCookie);
    const Variant timeout = shared::GetAppCache("Zavio.Timeout");
    timeout_ = timeout.IsEmpty() ? kDefaultTimeout : shared::ToLng(timeout);
    if (IsMemoryId(memory_id_)) {
        path_ = MemoryPath(memory_id_);
        if (platform::fs::Exists(path_) && LoadMemory()) {
            found_by_cookie_ = by_cookie;
            return;
        }
    }
    NewMemory();
}

IMemroy::~IMemroy() { Finish(); }

bool IMemroy::RequestNamesStoredMemory() {
    // The id as the constructor takes it: the cookie, and only without one the query.
    const platform::Request& request = shared::Req();
    std::string id = request.Cookies().Get(kCookie);
    if (id.empty()) id = request.QueryString().Get(kCookie);
    return IsMemoryId(id) && platform::fs::Exists(MemoryPath(id));
}

bool IMemroy::LoadMemory() {
    // Linux keeps no creation time: the modification time, which every load and save sets, stands
    // for both the creation and the last-write time.
    const std::optional<int64_t> modified = platform::fs::ModifiedTime(path_);
    if (!modified) return false;
    const std::string text = shared::ReadTextFile(path_, kCharset);
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() < 2) return false;
    int32_t expires = 0;
    try {
        expires = shared::ToLng(Variant(fields[0]));
    } catch (const platform::ComError&) {
        return false;  // a number beyond 32 bits: a damaged file, which gives a new memory
    }
    const int64_t elapsed = MinuteBoundaries(platform::UnixToLocal(*modified), platform::Now());
    if (expires != 0 && elapsed > expires) return false;
    if (expires == 0 && elapsed > timeout_) return false;
    if (shared::Req().ServerVariables("REMOTE_ADDR") != fields[1]) return false;

    expires_ = expires;
    ip_addr_ = std::string(fields[1]);
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::size_t eq = fields[i].find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name = platform::LCase(fields[i].substr(0, eq));
        Variant value(UnescapeMemoryValue(fields[i].substr(eq + 1)));
        if (auto it = Find(name); it != entries_.end()) {
            it->second = std::move(value);
        } else {
            entries_.emplace_back(name, std::move(value));
        }
    }
    platform::fs::SetModifiedTime(path_, platform::UnixNow());
    return true;
}

void IMemroy::NewMemory() {
    memory_id_ = NewMemoryId();
    path_ = MemoryPath(memory_id_);
    file_may_exist_ = false;
    SetExpires(0);
    ip_addr_ = shared::Req().ServerVariables("REMOTE_ADDR");
    SendCookie(std::nullopt);
}

void IMemroy::SendCookie(std::optional<platform::Date> expires) {
    platform::Cookie& cookie = shared::Resp().Cookies(kCookie);
    cookie.value = memory_id_;
    cookie.expires = expires;
    // No script of the site reads the id: keep it from scripts and from cross-site requests.
    cookie.http_only = true;
    cookie.same_site = "Lax";
}

void IMemroy::SetExpires(int32_t minutes) {
    expires_ = minutes;
    changed_ = true;
    if (minutes != 0) SendCookie(platform::Date{platform::Now().seconds + int64_t{minutes} * 60});
}

std::vector<std::pair<std::string, Variant>>::iterator IMemroy::Find(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == name) return it;
    }
    return entries_.end();
}

Variant IMemroy::Content(std::string_view key) const {
    const std::string name = platform::LCase(key);
    for (const auto& [n, v] : entries_) {
        if (n == name) return v;
    }
    return Variant("");
}

void IMemroy::SetContent(std::string_view key, const Variant& value) {
    const std::string name = platform::LCase(key);
    const bool empty = IsEmptyValue(value);
    if (!empty) (void)shared::ToStr(value);  // arrays and objects cannot be kept: type mismatch now
    auto it = Find(name);
    if (it != entries_.end()) {
        if (empty) {
            entries_.erase(it);
        } else {
            it->second = value;
        }
    } else if (!empty) {
        entries_.emplace_back(name, value);
    }
    changed_ = true;
}

void IMemroy::FreeMemory() {
    if (!file_may_exist_ || !shared::FileExists(path_)) return;
    const std::error_code ec = platform::fs::RemoveFile(path_);
    // Another page of the visitor may have removed it first; the file is gone either way.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw platform::fs::FileError(ec, "访客记忆文件");
}

void IMemroy::Renew() {
    FreeMemory();
    memory_id_ = NewMemoryId();
    path_ = MemoryPath(memory_id_);
    file_may_exist_ = false;
    ip_addr_ = shared::Req().ServerVariables("REMOTE_ADDR");
    found_by_cookie_ = true;  // the cookie now names it
    changed_ = true;
    SendCookie(expires_ > 0
                   ? std::optional(platform::Date{platform::Now().seconds + int64_t{expires_} * 60})
                   : std::nullopt);
}

bool IMemroy::SaveMemory() {
    std::string text = std::to_string(expires_) + ";" + ip_addr_;
    for (const auto& [name, value] : entries_) {
        text += ";" + name + "=" + EscapeMemoryValue(shared::ToStr(value));
    }
    file_may_exist_ = true;  // even a write that fails may leave a file behind
    if (!shared::WriteTextFile(path_, text, kCharset, true)) return false;
    // The file's time is the memory's age; take it from the system's clock.
    platform::fs::SetModifiedTime(path_, platform::UnixNow());
    return true;
}

void IMemroy::Finish() noexcept {
    if (!changed_) return;
    changed_ = false;
    // The id is a session key, so neither it nor the file's path goes into the log.
    try {
        if (!entries_.empty() && expires_ >= 0) {
            if (!SaveMemory())
                platform::LogWarning("visitor memory not saved: the file could not be written");
        } else {
            FreeMemory();
        }
    } catch (const platform::ComError& e) {
        platform::LogWarning("visitor memory not deleted: " + e.Description());
    } catch (const std::exception& e) {
        platform::LogWarning(std::string("visitor memory not saved: ") + e.what());
    }
}

}  // namespace zv::runtime
