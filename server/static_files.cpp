// Public files of the site root, checked against the root after every link is resolved.
#include "zv/server/static_files.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/server/page_host.hpp"

namespace zv::server {

namespace {

struct TypeEntry {
    std::string_view ext;
    std::string_view type;
};

// The types of the site's pictures, media, downloads and client files.
constexpr TypeEntry kTypes[] = {
    {"gif", "image/gif"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"bmp", "image/bmp"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"ico", "image/x-icon"},
    {"css", "text/css"},
    {"js", "application/javascript"},
    {"txt", "text/plain"},
    {"htc", "text/x-component"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"amr", "audio/amr"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/x-wav"},
    {"mmf", "application/vnd.smaf"},
    {"3gp", "video/3gpp"},
    {"mp4", "video/mp4"},
    {"jar", "application/java-archive"},
    {"jad", "text/vnd.sun.j2me.app-descriptor"},
    {"sis", "application/vnd.symbian.install"},
    {"zip", "application/zip"},
};

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsPublicFolder(std::string_view name) {
    return std::find(std::begin(kPublicFolders), std::end(kPublicFolders), name) !=
           std::end(kPublicFolders);
}

Reply Status(int status) {
    Reply r;
    r.response = StatusPage(status);
    return r;
}

// Reads digits into value; false when there are none.
bool ReadNumber(std::string_view& s, int& value) {
    std::size_t i = 0;
    value = 0;
    while (i < s.size() && i < 9 && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
    if (i == 0) return false;
    s.remove_prefix(i);
    return true;
}

bool ReadMonth(std::string_view& s, int& month) {
    for (int m = 0; m < 12; ++m) {
        if (s.substr(0, 3) == kMonths[m]) {
            month = m;
            s.remove_prefix(3);
            return true;
        }
    }
    return false;
}

bool Skip(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

bool ReadTime(std::string_view& s, std::tm& tm) {
    return ReadNumber(s, tm.tm_hour) && Skip(s, ':') && ReadNumber(s, tm.tm_min) && Skip(s, ':') &&
           ReadNumber(s, tm.tm_sec);
}

// The answer for a file of that modification time and type, without its body: 304 when the
// request's If-Modified-Since is not older, else 200 with the file's headers.
Reply Headed(int64_t mtime, std::string last_modified, std::string_view type,
             const platform::HttpRequest& request) {
    Reply r;
    const std::string since = request.Header("If-Modified-Since");
    if (!since.empty()) {
        const auto t = ParseHttpDate(since);
        if (t && mtime <= *t) {
            r.response.status = 304;
            r.response.headers.emplace_back("Last-Modified", std::move(last_modified));
            return r;
        }
    }
    r.response.status = 200;
    r.response.headers.reserve(3);
    r.response.headers.emplace_back("Content-Type", std::string(type));
    // Members' uploads lie in these folders: a browser must not take one for a page by its bytes.
    r.response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.response.headers.emplace_back("Last-Modified", std::move(last_modified));
    return r;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view ContentTypeOf(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && file_name.find('/', dot) == std::string_view::npos) {
        const std::string ext = platform::LCase(file_name.substr(dot + 1));
        for (const auto& t : kTypes) {
            if (t.ext == ext) return t.type;
        }
    }
    return "application/octet-stream";
}

std::string FormatHttpDate(int64_t unix_seconds) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon].data(), tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" or "Sun Nov  6 08:49:37
    // 1994".
    std::string_view s = text;
    const std::size_t comma = s.find(',');
    std::tm tm{};
    int year = 0;
    if (comma != std::string_view::npos) {
        s.remove_prefix(comma + 1);
        if (!Skip(s, ' ') || !ReadNumber(s, tm.tm_mday)) return std::nullopt;
        const char sep = s.empty() ? '\0' : s.front();
        if (sep != ' ' && sep != '-') return std::nullopt;
        s.remove_prefix(1);
        if (!ReadMonth(s, tm.tm_mon) || !Skip(s, sep) || !ReadNumber(s, year) || !Skip(s, ' ') ||
            !ReadTime(s, tm) || s != " GMT") {
            return std::nullopt;
        }
        if (sep == '-') year += year < 70 ? 2000 : 1900;
    } else {
        if (s.size() < 4) return std::nullopt;
        s.remove_prefix(4);
        if (!ReadMonth(s, tm.tm_mon) || !Skip(s, ' ')) return std::nullopt;
        Skip(s, ' ');
        if (!ReadNumber(s, tm.tm_mday) || !Skip(s, ' ') || !ReadTime(s, tm) || !Skip(s, ' ') ||
            !ReadNumber(s, year) || !s.empty()) {
            return std::nullopt;
        }
    }
    if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    tm.tm_year = year - 1900;
    return static_cast<int64_t>(timegm(&tm));
}

// A small public file's bytes with what tells whether its name still stands for them.
struct StaticFiles::Kept {
    platform::fs::FileVersion version;
    std::string_view type;
    std::string last_modified;  // the modification time as an HTTP date
    std::shared_ptr<const std::string> bytes;

    // Whether the file open on the descriptor is still this version.
    bool Same(int fd) const {
        const std::optional<platform::fs::FileVersion> now = platform::fs::VersionOfOpen(fd);
        return now && version.Same(*now);
    }
};

StaticFiles::StaticFiles(const std::string& root) {
    std::error_code ec;
    root_ = std::filesystem::canonical(root, ec).string();
    if (ec) throw std::runtime_error("site root " + root + ": " + ec.message());
    root_fd_ = UniqueFd(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd_) throw std::runtime_error("site root " + root + ": " + std::strerror(errno));
}

StaticFiles::~StaticFiles() = default;

std::shared_ptr<const StaticFiles::Kept> StaticFiles::FindKept(
    const std::string& relative_path) const {
    std::shared_ptr<const Kept> kept;
    {
        std::shared_lock lock(kept_mu_);
        const auto it = kept_.find(relative_path);
        if (it == kept_.end()) return nullptr;
        kept = it->second;
    }
    // The name is walked again without following any link, in one call where the system has it:
    // a file moved out of the public folder, or a link on the way, is no longer the kept file.
    UniqueFd fd = OpenWithoutLinks(relative_path);
    if (!fd || !kept->Same(fd.Get())) return nullptr;
    return kept;
}

std::shared_ptr<const StaticFiles::Kept> StaticFiles::Keep(const std::string& relative_path,
                                                           int fd) const {
    // A file changed within the last second may change again within the same tick of the file
    // times, unseen: it is read from the file until it has stood still that long.
    const std::optional<platform::fs::FileVersion> version = platform::fs::VersionOfOpen(fd);
    if (!version || !version->settled) return nullptr;
    auto kept = std::make_shared<Kept>();
    kept->version = *version;
    kept->type = ContentTypeOf(relative_path);
    kept->last_modified = FormatHttpDate(version->modified);
    std::string bytes(static_cast<std::size_t>(version->size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        done += static_cast<std::size_t>(n);
    }
    // A file written to while it was read is answered from the file this time and read again
    // on its next request.
    if (!kept->Same(fd)) return nullptr;
    kept->bytes = std::make_shared<const std::string>(std::move(bytes));

    std::unique_lock lock(kept_mu_);
    const auto size = static_cast<uint64_t>(kept->version.size) + relative_path.size();
    if (const auto it = kept_.find(relative_path); it != kept_.end()) {
        kept_bytes_ -= static_cast<uint64_t>(it->second->version.size) + relative_path.size();
        kept_.erase(it);
    }
    // Past the bound, files kept earlier make room; the bound holds, not the choice of whom.
    while (!kept_.empty() && kept_bytes_ + size > kKeptBytesLimit) {
        const auto first = kept_.begin();
        kept_bytes_ -= static_cast<uint64_t>(first->second->version.size) + first->first.size();
        kept_.erase(first);
    }
    kept_.emplace(relative_path, kept);
    kept_bytes_ += size;
    return kept;
}

UniqueFd StaticFiles::OpenWithoutLinks(const std::string& relative_path) const {
    if (!no_openat2_.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd =
            ::syscall(SYS_openat2, root_fd_.Get(), relative_path.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return UniqueFd();
        // A system (or a sandbox) without it: the walk name by name.
        no_openat2_.store(true, std::memory_order_relaxed);
    }
    return OpenBeneath(relative_path);
}

UniqueFd StaticFiles::OpenBeneath(std::string_view relative_path) const {
    UniqueFd dir(::openat(root_fd_.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t pos = 0;
    while (dir) {
        const std::size_t slash = relative_path.find('/', pos);
        const std::string name(
            relative_path.substr(pos, slash == std::string_view::npos ? slash : slash - pos));
        if (slash == std::string_view::npos) {
            return UniqueFd(
                ::openat(dir.Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        }
        dir = UniqueFd(
            ::openat(dir.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        pos = slash + 1;
    }
    return UniqueFd();
}

Reply StaticFiles::Serve(std::string_view relative_path,
                         const platform::HttpRequest& request) const {
    // Every segment must be a plain name: no empty, "." or ".." parts, no hidden files.
    const std::size_t first_slash = relative_path.find('/');
    if (first_slash == std::string_view::npos ||
        !IsPublicFolder(relative_path.substr(0, first_slash))) {
        return Status(404);
    }
    for (std::size_t pos = 0; pos <= relative_path.size();) {
        std::size_t slash = relative_path.find('/', pos);
        if (slash == std::string_view::npos) slash = relative_path.size();
        const std::string_view seg = relative_path.substr(pos, slash - pos);
        if (seg.empty() || seg.front() == '.') return Status(404);
        if (seg.find('\0') != std::string_view::npos || seg.find('\\') != std::string_view::npos)
            return Status(404);
        pos = slash + 1;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        Reply r = Status(405);
        r.response.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }

    const std::string path(relative_path);
    std::shared_ptr<const Kept> kept = FindKept(path);
    if (kept) return Answer(*kept, request);

    // Opened name by name from the root without following any link: the file then lies in the
    // public folder it was asked from. Only when a link stands on the way are the links resolved
    // and the file checked to lie in that folder still.
    UniqueFd fd = OpenBeneath(relative_path);
    const bool direct = static_cast<bool>(fd);
    if (!fd && (errno == ELOOP || errno == ENOTDIR)) {
        std::error_code ec;
        const std::string wanted = root_ + "/" + std::string(relative_path);
        const std::string real = std::filesystem::canonical(wanted, ec).string();
        const std::string folder =
            root_ + "/" + std::string(relative_path.substr(0, first_slash)) + "/";
        if (ec || real.compare(0, folder.size(), folder) != 0) return Status(404);
        fd = UniqueFd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    }
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Status(404);
    // A file reached through a link is read each time: the check of a kept file allows none.
    if (direct && static_cast<uint64_t>(st.st_size) <= kKeptFileLimit) {
        kept = Keep(path, fd.Get());
        if (kept) return Answer(*kept, request);
    }
    const auto mtime = static_cast<int64_t>(st.st_mtime);
    Reply r = Headed(mtime, FormatHttpDate(mtime), ContentTypeOf(relative_path), request);
    if (r.response.status == 200) {
        r.file = std::move(fd);
        r.file_size = static_cast<uint64_t>(st.st_size);
    }
    return r;
}

Reply StaticFiles::Answer(const Kept& kept, const platform::HttpRequest& request) {
    Reply r = Headed(kept.version.modified, kept.last_modified, kept.type, request);
    if (r.response.status == 200) r.shared_body = kept.bytes;
    return r;
}

}  // namespace zv::server
