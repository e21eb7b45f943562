// File calls over std::filesystem and POSIX.
#include "zv/platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

namespace zv::platform::fs {

namespace stdfs = std::filesystem;

namespace {

// Owns one descriptor and closes it on scope exit. It can't be copied, since two owners would
// close the same number twice, and a negative value means that nothing is owned.
class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Named as std::unique_ptr's, like the other handle wrappers.
    int get() const noexcept { return fd_; }  // NOLINT(readability-identifier-naming)
    // NOLINTNEXTLINE(readability-identifier-naming): named as std::unique_ptr's
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A single write may take only part of the data, so the loop drops what was taken and goes on:
// after 60 of 100 bytes, the next call gets the last 40. A call interrupted by a signal is
// retried.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rest of an open file, its size known from st; nothing when a read fails.
std::optional<std::string> ReadToEnd(int fd, const struct stat& st) {
    std::string out;
    // The size is only a reservation. Reading goes on until read returns 0, so a file that has
    // grown since is still read to its end.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    // Type and size come from the open descriptor, so they belong to the file being read even if
    // the name is replaced meanwhile. Links are followed here, unlike in ReadRegularFile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ReadToEnd(fd.get(), st);
}

// The temporary name stays in the target's folder, so a later rename doesn't leave that folder.
// The process id separates processes and the counter separates calls within one: for "/a/b.txt",
// process 42 and counter 0, the result is "/a/", kTempPrefix, then "42_0~b.txt".
std::string TempPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + std::string(kTempPrefix) + std::to_string(::getpid()) + "_" +
           std::to_string(counter++) + "~" + path.substr(name);
}

// Accepts just the shape that TempPathFor builds: prefix, digits, "_", digits, "~" and at least
// one more character. After the prefix, "42_0~b.txt" passes, while "42_~b.txt" and "42_0~" fail.
bool IsTempName(std::string_view name) {
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    std::size_t i = kTempPrefix.size();
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        return i > start;
    };
    // The length test must stand before name[i++], which would otherwise read past the end of the
    // view.
    if (!digits() || i >= name.size() || name[i++] != '_') return false;
    if (!digits() || i >= name.size() || name[i++] != '~') return false;
    return i < name.size();
}

bool Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Neither age nor process id is looked at, so a sweep also takes the temporary file of a write
// still in progress; run it when nothing is writing below folder. If the folder can't be opened,
// the result is 0.
std::size_t RemoveTempFiles(const std::string& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    // Links are listed, never followed: only the folder's own tree is swept.
    stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied,
                                           ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // is_regular_file follows links, so a link to an ordinary file passes it and needs the
        // second test to be skipped.
        if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
        if (!IsTempName(it->path().filename().string())) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

// The data goes to a temporary file that is then renamed over path, so a reader opening path finds
// the old content or the new, never a part. Each failure after the file is created removes it and
// leaves the target as it was.
bool WriteFileAtomic(const std::string& path, std::string_view data) {
    const std::string tmp = TempPathFor(path);
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.get() < 0) return false;
        // The sync comes before the rename; otherwise a crash could leave the new name on data
        // that never reached the disk.
        if (!WriteAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
            ::unlink(tmp.c_str());
            return false;
        }
        // close can report a late write error, which the destructor would drop, so it is called
        // here while the target is still untouched.
        if (::close(fd.release()) != 0) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // Follows links, so a link whose target is gone counts as missing. Folders count as existing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

namespace {

FileVersion VersionFrom(const struct stat& st) {
    const auto ns = [](const struct timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FileVersion v;
    v.device = static_cast<uint64_t>(st.st_dev);
    v.inode = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<int64_t>(st.st_size);
    v.modified_ns = ns(st.st_mtim);
    v.changed_ns = ns(st.st_ctim);
    v.modified = static_cast<int64_t>(st.st_mtime);
    v.regular_file = S_ISREG(st.st_mode);
    // True once the modification second is at least two behind the clock: at second 100, a file
    // from 98 is settled and one from 99 is not. A very recent file could be written again without
    // its timestamp visibly moving. A time in the future is also unsettled.
    v.settled = st.st_mtim.tv_sec < now.tv_sec - 1;
    return v;
}

}  // namespace

std::optional<FileVersion> VersionOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return VersionFrom(st);
}

// Describes the file behind the descriptor, even if its name now leads to another one.
std::optional<FileVersion> VersionOfOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return VersionFrom(st);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<int64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<int64_t>(st.st_size);
}

std::optional<int64_t> ModifiedTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool SetModifiedTime(const std::string& path, int64_t unix_seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unix_seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

Listing ListFolder(const std::string& path) {
    Listing out;
    std::error_code ec;
    stdfs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        // A link to a folder is listed among the files, so a caller that descends into folders
        // doesn't leave the tree through it.
        if (!it->is_symlink(type_ec) && it->is_directory(type_ec)) {
            out.folders.push_back(name);
        } else {
            out.files.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

std::error_code RemoveFile(const std::string& path) {
    // Tested first so that a folder gives one definite error, as the code from unlink differs
    // between systems. The test follows links, so a link to a folder is refused as well.
    if (IsDirectory(path)) return std::make_error_code(std::errc::is_a_directory);
    if (::unlink(path.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

namespace {

// The ordinary file at path opened for reading without following a link or blocking on a device,
// with its status; -1 for anything else.
int OpenRegular(const std::string& path, struct stat& st) {
    struct stat named {};
    // Looking before opening keeps devices and pipes from being opened at all, since opening alone
    // can have effects. The flags on the open below cover a name that is swapped after this look.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The name may have been pointed elsewhere between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != named.st_ino ||
        st.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Inode numbers are unique only within one file system, so the device must match too. lstat makes
// a link compare as itself, not as its target.
bool SameFile(const std::string& path, const struct stat& st) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
}

// Reads from the descriptor already checked, so a changed source name can't alter what is copied.
// O_EXCL refuses an existing target, and a failed copy removes the part it wrote.
MoveResult CopyAcross(int from_fd, const std::string& from, const std::string& to) {
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) return errno == EEXIST ? MoveResult::kTargetExists : MoveResult::kFailed;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(from_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 ||
            (n > 0 && !WriteAll(out.get(), std::string_view(buf, static_cast<std::size_t>(n))))) {
            ::unlink(to.c_str());
            return MoveResult::kFailed;
        }
        if (n == 0) break;
    }
    // The source is removed only after this close succeeds, so a late write error can't cost the
    // only good copy.
    if (::close(out.release()) != 0) {
        ::unlink(to.c_str());
        return MoveResult::kFailed;
    }
    ::unlink(from.c_str());
    return MoveResult::kMoved;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
    struct stat st {};
    Fd fd(OpenRegular(path, st));
    if (fd.get() < 0) return std::nullopt;
    return ReadToEnd(fd.get(), st);
}

MoveResult MoveRegularFile(const std::string& from, const std::string& to) {
    struct stat st {};
    // Held open for the whole move: the copy reads from it, and while it is open its inode number
    // can't pass to another file, which the SameFile test relies on.
    Fd fd(OpenRegular(from, st));
    if (fd.get() < 0) return MoveResult::kNotRegular;
    // The kernel checks for the target and renames in one step; a separate existence test would
    // leave a gap in which another process could create it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST) return MoveResult::kTargetExists;
        // A rename can't cross file systems, so the content has to be copied.
        if (e == EXDEV) return CopyAcross(fd.get(), from, to);
        if (e != EINVAL && e != ENOSYS) return MoveResult::kFailed;
        // A file system without the no-replace rename: a new link refuses an existing target too.
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno == EEXIST ? MoveResult::kTargetExists : MoveResult::kFailed;
        ::unlink(from.c_str());
    }
    // What was renamed must be the file that was checked; anything swapped in meanwhile is taken
    // out of the media folder again.
    if (!SameFile(to, st)) {
        ::unlink(to.c_str());
        return MoveResult::kNotRegular;
    }
    return MoveResult::kMoved;
}

std::error_code RemoveEmptyFolder(const std::string& path) {
    // rmdir refuses a folder that still has entries, so contents are never deleted with it.
    if (::rmdir(path.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

// Starts from the general access error and narrows it where the cause is known. It returns the
// exception and leaves throwing to the caller.
ComError FileError(const std::error_code& ec, std::string_view what) {
    int32_t number = err::kPathFileAccess;
    const char* text = "路径/文件访问错误";
    if (ec == std::errc::no_such_file_or_directory) {
        number = err::kFileNotFound;
        text = "文件未找到";
    } else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
               ec == std::errc::device_or_resource_busy || ec == std::errc::read_only_file_system) {
        number = err::kPermissionDenied;
        text = "没有权限";
    } else if (ec == std::errc::not_a_directory) {
        number = err::kPathNotFound;
        text = "路径未找到";
    }
    return ComError(number, std::string(text) + ": " + std::string(what));
}

void MakeFolder(const std::string& path, std::string_view source) {
    if (IsDirectory(path)) return;
    if (::mkdir(path.c_str(), 0755) == 0) return;
    // Saved at once, because the stat inside IsDirectory may overwrite errno.
    const int e = errno;
    // Another thread or process may have made the folder after the first test, which counts as
    // success.
    if (e == EEXIST && IsDirectory(path)) return;
    int32_t number = err::kPathFileAccess;
    // Only the last level is created, so a missing parent ends here as a path not found.
    if (e == ENOENT || e == ENOTDIR) number = err::kPathNotFound;
    if (e == EEXIST) number = err::kFileExists;
    if (e == EACCES || e == EPERM || e == EROFS) number = err::kPermissionDenied;
    throw ComError(number, "无法创建文件夹: " + path, std::string(source));
}

}  // namespace zv::platform::fs
