// Whole-file reading and writing, path parsing and folder listing over the platform's file calls.
#include "zv/shared/file.hpp"

#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/xml.hpp"

namespace zv::shared {

namespace fs = platform::fs;

namespace {

// Compared with the first three bytes of a file read as UTF-8; under another code page the same
// bytes go on to the conversion as text.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The whole new content: the old file's bytes first when appending (a file that does not exist
// yet counts as empty), so that appending never re-encodes what is already there.
bool Replace(const std::string& path, std::string_view data, bool overwrite) {
    if (overwrite) return fs::WriteFileAtomic(path, data);
    // An append reads and rewrites the whole file, so its cost grows with the file and not with
    // the data added.
    std::string whole = fs::ReadFile(path).value_or(std::string());
    whole.append(data);
    return fs::WriteFileAtomic(path, whole);
}

}  // namespace

// An unknown charset and an unreadable file both give an empty string, just as an empty file does;
// a caller that must tell them apart has to check separately.
std::string ReadTextFile(const std::string& path, std::string_view charset) {
    const std::optional<int> code_page = platform::CodePageOfCharset(charset);
    if (!code_page) return {};
    std::optional<std::string> bytes = fs::ReadFile(path);
    if (!bytes) return {};
    std::string_view view(*bytes);
    // substr clamps to the data, so a file shorter than the mark compares unequal and is converted
    // whole.
    if (*code_page == platform::kCodePageUtf8 && view.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        view.remove_prefix(kUtf8Bom.size());
    }
    return platform::FromCodePage(view, *code_page);
}

// The charset is resolved before the disk is touched, so an unknown one returns false and leaves
// the file as it was. When appending, only the new text is encoded: the charset must match that of
// the bytes already there.
bool WriteTextFile(const std::string& path, std::string_view text, std::string_view charset,
                   bool overwrite) {
    const std::optional<int> code_page = platform::CodePageOfCharset(charset);
    if (!code_page) return false;
    return Replace(path, platform::ToCodePage(text, *code_page), overwrite);
}

bool WriteBinaryFile(const std::string& path, const platform::Bytes& bytes, bool overwrite) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Replace(path, data, overwrite);
}

bool FileExists(const std::string& path) { return fs::Exists(path); }

// A size that can't be had gives 0, as an empty file does.
int32_t GetFileLength(const std::string& path) {
    const std::optional<int64_t> size = fs::FileSize(path);
    if (!size) return 0;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Clamped because a plain cast would wrap: 3000000000 bytes are reported as 2147483647, not as
    // a negative length.
    return static_cast<int32_t>(*size > kMax ? kMax : *size);
}

// The letter case is kept and the dot dropped: "pic.JPG?x=1" gives "JPG".
std::string GetFileExt(std::string_view text) {
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string_view ext = text.substr(dot + 1);
    return std::string(ext.substr(0, ext.find('?')));
}

// Both slash styles separate folders: "a\b\c.txt?x=1" gives "c.txt".
std::string GetFileName(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) return s;
    const std::string name = s.substr(slash + 1);
    return name.substr(0, name.find('?'));
}

std::string GetFileBaseName(std::string_view text) {
    const std::string name = GetFileName(text);
    // Cuts at the first dot, not the last: "up/a.tar.gz" gives "a".
    return name.substr(0, name.find('.'));
}

FolderList ListFolder(const std::string& path) {
    fs::Listing listing = fs::ListFolder(path);
    return FolderList{std::move(listing.files), std::move(listing.folders)};
}

// Moves a file that fails to parse out of the way, so that a later write to the path can't replace
// its content. After a successful move nothing is left at the path.
void KeepUnparsableXml(const std::string& path, std::string_view what) {
    if (!fs::Exists(path) || fs::IsDirectory(path)) return;
    platform::xml::Document probe;
    if (probe.Load(path)) return;
    char stamp[32];
    const auto t = static_cast<std::time_t>(platform::UnixNow());
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    // The suffix keeps the file in its own folder, so the rename never crosses file systems; local
    // time 2024-01-31 09:30:05 gives ".broken-20240131093005".
    const std::string aside = path + ".broken-" + stamp;
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        platform::LogError(std::string(what) + " " + path + " did not parse (" +
                           probe.ParseErrorReason() + "); kept as " + aside);
    } else {
        platform::LogError(std::string(what) + " " + path +
                           " did not parse and could not be kept aside");
    }
}

}  // namespace zv::shared
