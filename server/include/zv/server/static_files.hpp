// The public files of the site root: images/ (pictures, media and the console's stylesheet and
// page scripts) and jsnx/ (the console's script library). Nothing else under the root is served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What the server sends for a request: status, headers and either the body text or an open file.
struct Reply {
    platform::HttpResponse response;
    UniqueFd file;           // when open, the body is the file's content
    uint64_t file_size = 0;  // its length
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

    // The file at the site-relative path (already percent-decoded, no leading "/"), answered for a
    // GET or HEAD: 200 with the open file, 304 when not modified since the request's
    // If-Modified-Since, 404 when the path is outside the public folders, names no ordinary file,
    // or resolves (through links) outside its public folder; 405 for other methods.
    Reply Serve(std::string_view relative_path, const platform::HttpRequest& request) const;

private:
    // The file opened one name after the other from the root, following no link; closed with
    // errno ELOOP or ENOTDIR when a link stands on the way (or a name is no folder), another
    // errno when a name is missing.
    UniqueFd OpenBeneath(std::string_view relative_path) const;

    std::string root_;  // resolved, without a trailing "/"
};

}  // namespace zv::server
