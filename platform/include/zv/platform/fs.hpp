// Kernel file calls: whole-file read and write, atomic replace, listing, existence, length, times.
// None of these throws; each reports through its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zv/platform/error.hpp"
#include "zv/platform/export.hpp"

namespace zv::platform::fs {

// The whole file, or nullopt when it cannot be read.
ZV_PLATFORM_API std::optional<std::string> ReadFile(const std::string& path);

// Replaces the file whole through a temporary file in the same folder (TempPathFor) and a rename,
// so that a reader never sees half a file. False on any failure (the old file is then left as it
// was).
ZV_PLATFORM_API bool WriteFileAtomic(const std::string& path, std::string_view data);

// Temporary files are named ".~<process>_<n>~<name>" beside the file they become: hidden, so the
// public folders never serve them; keeping the name's extension, so a tool that goes by the
// extension writes the right format; and recognisable, so that a folder walk skips them and a
// start-up sweeps away those a crash left.
inline constexpr std::string_view kTempPrefix = ".~";
// A temporary path for the file at path, unique within the process.
ZV_PLATFORM_API std::string TempPathFor(const std::string& path);
// True when the file name (no folder) is one TempPathFor makes.
ZV_PLATFORM_API bool IsTempName(std::string_view name);
// Moves from onto to in one step, replacing to; false on failure.
ZV_PLATFORM_API bool Rename(const std::string& from, const std::string& to);
// Deletes every temporary file in the folder and below it (links are not followed); the number
// deleted.
ZV_PLATFORM_API std::size_t RemoveTempFiles(const std::string& folder);

ZV_PLATFORM_API bool Exists(const std::string& path);
ZV_PLATFORM_API bool IsDirectory(const std::string& path);
// Length in bytes of an ordinary file, nullopt when there is none.
ZV_PLATFORM_API std::optional<int64_t> FileSize(const std::string& path);
// Last-modification time in Unix seconds, nullopt when the path cannot be read.
ZV_PLATFORM_API std::optional<int64_t> ModifiedTime(const std::string& path);
ZV_PLATFORM_API bool SetModifiedTime(const std::string& path, int64_t unix_seconds);

// What tells one state of a file from another: written again, replaced or moved, it has another
// version. Two writes within one tick of the file clock can leave one version, so only a
// settled version (not modified within the last second) vouches that the file is as it was
// when last read.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    int64_t modified = 0;  // the modification time in Unix seconds
    bool regular_file = false;
    bool settled = false;

    bool Same(const FileVersion& other) const noexcept {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns;
    }
};
// Nullopt when nothing is at path.
ZV_PLATFORM_API std::optional<FileVersion> VersionOf(const std::string& path);
// The version of the file open on the descriptor; nullopt when it cannot be read.
ZV_PLATFORM_API std::optional<FileVersion> VersionOfOpen(int fd);

struct Listing {
    std::vector<std::string> files;    // ordinary files (and everything that is not a folder)
    std::vector<std::string> folders;  // sub-folders
};
// Names only, each list sorted by name; empty lists for a missing folder. A symbolic link is
// listed with the files and never followed, so that a walk over listings cannot loop.
ZV_PLATFORM_API Listing ListFolder(const std::string& path);

// Deletes a file (not a folder); the kernel's error, empty on success.
ZV_PLATFORM_API std::error_code RemoveFile(const std::string& path);

// Files taken from a folder that others fill (the media staging folder): only ordinary files, each
// opened without following a link, so that a link or a device placed there never reads or moves
// what it points to.
ZV_PLATFORM_API bool IsRegularFile(const std::string& path);
// The whole of an ordinary file; nullopt for a link, a device, a folder or a failed read.
ZV_PLATFORM_API std::optional<std::string> ReadRegularFile(const std::string& path);
enum class MoveResult { kMoved, kNotRegular, kTargetExists, kFailed };
// Moves an ordinary file to a path where nothing is yet, never replacing what is there: a rename
// on the same file system, a copy and delete across file systems.
ZV_PLATFORM_API MoveResult MoveRegularFile(const std::string& from, const std::string& to);
// Deletes a folder that holds nothing; the kernel's error (a folder that still holds entries
// stays).
ZV_PLATFORM_API std::error_code RemoveEmptyFolder(const std::string& path);

// The old runtime's error for a failed file call (53 file not found, 70 permission denied,
// 76 path not found, 75 for any other), described by what failed; for the calls whose failure
// reaches the page.
ZV_PLATFORM_API ComError FileError(const std::error_code& ec, std::string_view what);

// Makes the folder when it is missing (its parent must exist), raising the old file system's
// numbered error otherwise; a folder another page made meanwhile is no error, a file of that
// name is. source names the caller in the error.
ZV_PLATFORM_API void MakeFolder(const std::string& path, std::string_view source);

}  // namespace zv::platform::fs
