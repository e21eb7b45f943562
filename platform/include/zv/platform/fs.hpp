// Kernel file calls: whole-file read and write, atomic replace, listing, existence, length, times.
// None of these throws; each reports through its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/export.hpp"

namespace zv::platform::fs {

// The whole file, or nullopt when it cannot be read.
ZV_PLATFORM_API std::optional<std::string> ReadFile(const std::string& path);

// Replaces the file whole through a temporary file in the same folder and a rename, so that a
// reader never sees half a file. False on any failure (the old file is then left as it was).
ZV_PLATFORM_API bool WriteFileAtomic(const std::string& path, std::string_view data);

ZV_PLATFORM_API bool Exists(const std::string& path);
ZV_PLATFORM_API bool IsDirectory(const std::string& path);
// Length in bytes of an ordinary file, nullopt when there is none.
ZV_PLATFORM_API std::optional<int64_t> FileSize(const std::string& path);
// Last-modification time in Unix seconds, nullopt when the path cannot be read.
ZV_PLATFORM_API std::optional<int64_t> ModifiedTime(const std::string& path);
ZV_PLATFORM_API bool SetModifiedTime(const std::string& path, int64_t unix_seconds);

struct Listing {
    std::vector<std::string> files;    // ordinary files (and everything that is not a folder)
    std::vector<std::string> folders;  // sub-folders
};
// Names only, each list sorted by name; empty lists for a missing folder.
ZV_PLATFORM_API Listing ListFolder(const std::string& path);

}  // namespace zv::platform::fs
