// Whole-file reading and writing in a named character set, existence and length tests, name and
// extension parsing of paths and URLs, and the folder listing. None of these throws: a missing or
// unreadable file is reported through the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/variant.hpp"

namespace zv::shared {

// The whole file decoded from the character set ("gb2312", "utf-8", ...); "" when the file cannot
// be read or the character set is unknown. A UTF-8 file may start with a byte-order mark.
std::string ReadTextFile(const std::string& path, std::string_view charset);

// Writes the text in the character set. With overwrite false the text is added to what the file
// holds. The file is always replaced whole through a temporary file, so a reader or a crash never
// sees it cut. True when the file was written.
bool WriteTextFile(const std::string& path, std::string_view text, std::string_view charset,
                   bool overwrite);
// As WriteTextFile, with the bytes written as they are.
bool WriteBinaryFile(const std::string& path, const platform::Bytes& bytes, bool overwrite);

// True for an existing file or folder.
bool FileExists(const std::string& path);
// The length in bytes of an existing file, 0 otherwise (a file beyond 32 bits reads as the largest
// 32-bit length).
int32_t GetFileLength(const std::string& path);

// The text after the last ".", cut before a "?" that follows it; "" without ".".
std::string GetFileExt(std::string_view text);
// With "\" read as "/": the text after the last "/", cut before a "?" that follows it.
std::string GetFileName(std::string_view text);
// GetFileName cut before its first ".".
std::string GetFileBaseName(std::string_view text);

struct FolderList {
    std::vector<std::string> files;    // names of the ordinary files (and links)
    std::vector<std::string> folders;  // names of the sub-folders
};
// Names only, each list sorted by name so that every walk over a folder is repeatable; two empty
// lists for an empty or missing folder.
FolderList ListFolder(const std::string& path);

// Renames an XML file that is there but does not parse to "<path>.broken-<YYYYMMDDhhmmss>" and
// logs it (what names the file), so that a document about to replace it loses nothing; a file
// that parses, or none, is left as it is.
void KeepUnparsableXml(const std::string& path, std::string_view what);

}  // namespace zv::shared
