// The public files of the site root: images/ (pictures, media and the console's stylesheet and
// page scripts) and jsnx/ (the console's script library). Nothing else under the root is served.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zv/platform/host.hpp"

namespace zv::server {

// An open file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const noexcept { return fd_; }
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// What the server sends for a request: status, headers and either the body text, bytes shared
// with a cache, or an open file.
struct Reply {
    platform::HttpResponse response;
    UniqueFd file;           // when open, the body is the file's content
    uint64_t file_size = 0;  // its length
    // When set (and no file is open), the body is these bytes and response.body is empty.
    std::shared_ptr<const std::string> shared_body;
};

// The folders under the site root whose files are served as they are.
inline constexpr std::string_view kPublicFolders[] = {"images", "jsnx"};

// The Content-Type for a file name by its extension (compared lower-cased);
// "application/octet-stream" for an extension not in the table.
std::string_view ContentTypeOf(std::string_view file_name);

// Formats Unix seconds as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), and reads one back
// (also the two older forms); nullopt for text that is no HTTP date.
std::string FormatHttpDate(int64_t unix_seconds);
std::optional<int64_t> ParseHttpDate(std::string_view text);

class StaticFiles {
public:
    // The root must exist; it is resolved once so that every file is checked against it.
    explicit StaticFiles(const std::string& root);

    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;
    ~StaticFiles();

    // The file at the site-relative path (already percent-decoded, no leading "/"), answered for a
    // GET or HEAD: 200 with the file's bytes (kept in memory for a small file, else the open
    // file), 304 when not modified since the request's If-Modified-Since, 404 when the path is
    // outside the public folders, names no ordinary file, or resolves (through links) outside its
    // public folder; 405 for other methods. Safe to call from many threads at once.
    Reply Serve(std::string_view relative_path, const platform::HttpRequest& request) const;

    // Files up to this length are kept in memory after their first request, and the most all
    // kept files hold together.
    static constexpr uint64_t kKeptFileLimit = 64 * 1024;
    static constexpr uint64_t kKeptBytesLimit = 32 * 1024 * 1024;

private:
    struct Kept;

    // The kept bytes of the file at the path when the name still stands for the very file they
    // were read from (same device, inode, length, modification and change times), else null.
    std::shared_ptr<const Kept> FindKept(const std::string& relative_path) const;
    // Reads a small file from the descriptor (opened the safe way) and keeps its bytes.
    std::shared_ptr<const Kept> Keep(const std::string& relative_path, int fd) const;
    static Reply Answer(const Kept& kept, const platform::HttpRequest& request);

    // The file opened one name after the other from the root, following no link; closed with
    // errno ELOOP or ENOTDIR when a link stands on the way (or a name is no folder), another
    // errno when a name is missing.
    UniqueFd OpenBeneath(std::string_view relative_path) const;
    // The same in one system call where there is one for it (O_PATH: for fstat only).
    UniqueFd OpenWithoutLinks(const std::string& relative_path) const;

    std::string root_;  // resolved, without a trailing "/"
    UniqueFd root_fd_;  // the root folder, opened once

    mutable std::shared_mutex kept_mu_;
    mutable std::unordered_map<std::string, std::shared_ptr<const Kept>> kept_;
    mutable uint64_t kept_bytes_ = 0;
    mutable std::atomic<bool> no_openat2_{false};
};

}  // namespace zv::server
