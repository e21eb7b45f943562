// BodyFile: a request body in an unnamed temporary file, read back by the page's Request.
#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkostemp() is POSIX, declared here
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "zv/platform/host.hpp"

namespace zv::platform {

namespace {

// A file that no path names: O_TMPFILE where the file system has it, else a file made under a
// dot name (never served) and unlinked at once.
int OpenUnnamed(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.zv-body-XXXXXX";
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) return -1;
    ::unlink(name.c_str());
    return made;
}

}  // namespace

std::unique_ptr<BodyFile> BodyFile::Create(const std::string& folder) {
    std::string where = folder;
    if (where.empty()) {
        std::error_code ec;
        where = std::filesystem::temp_directory_path(ec).string();
        if (ec) where = "/tmp";
    }
    const int fd = OpenUnnamed(where);
    if (fd < 0) return nullptr;
    return std::unique_ptr<BodyFile>(new BodyFile(fd));
}

BodyFile::~BodyFile() { ::close(fd_); }

bool BodyFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        size_ += static_cast<uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string BodyFile::Read(uint64_t offset, std::size_t count) const {
    if (offset >= size_) return {};
    if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd_, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

}  // namespace zv::platform
