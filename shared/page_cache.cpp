// Page-cache invalidation.
#include "zv/shared/page_cache.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/time.hpp"

namespace zv::shared {

namespace {

// Deletes a stored page; one that another page deleted first counts as deleted.
void DeleteStoredFile(const std::string& path, std::string_view name) {
    // The path is what gets deleted; the bare name serves just the error text, so a failure reads
    // "cache file index.xml".
    const std::error_code ec = platform::fs::RemoveFile(path);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw platform::fs::FileError(ec, "cache file " + std::string(name));
    }
}

// Deletes the ordinary files of the folder whose lower-cased names begin with the prefix. A page
// being stored meanwhile writes a temporary file first; that one is left to its writer.
void DeleteFilesStartingWith(const std::string& folder, const std::string& prefix) {
    // A section or day with nothing stored may have no folder, and clearing it then has nothing to
    // do.
    if (!FileExists(folder)) return;
    for (const std::string& name : ListFolder(folder).files) {
        // The name is lower-cased but the prefix is compared as given, so callers must pass it in
        // lower case. With position 0, rfind tests the start of the name alone.
        if (platform::fs::IsTempName(name) || platform::LCase(name).rfind(prefix, 0) != 0) continue;
        // The path takes the name as listed, not the lower-cased copy, because a case-sensitive
        // file system would not find the copy.
        DeleteStoredFile(std::string(folder).append("/").append(name), name);
    }
}

// The section folders cache/staple<id> that hold stored pages.
std::vector<std::string> SectionFolders() {
    std::vector<std::string> out;
    const std::string cache = Kernel().MapPath("cache");
    if (!FileExists(cache)) return out;
    for (const std::string& name : ListFolder(cache).folders) {
        const std::string lower = platform::LCase(name);
        // "staple" has six letters, so the bare word is turned away here; "Staple12" passes both
        // tests and "staple12x" fails the next one.
        if (lower.size() <= 6 || lower.rfind("staple", 0) != 0) continue;
        if (lower.find_first_not_of("0123456789", 6) != std::string::npos) continue;
        out.push_back(std::string(cache).append("/").append(name));
    }
    return out;
}

}  // namespace

// The kind is matched in any case; "index" ignores both numbers, and an unknown kind gives an
// empty name. ("content", 7, 1) gives "Zavio.Content.7.1", which starts with the family name that
// ClearContentCache removes, so the two spellings must change together.
std::string StoredPageName(std::string_view kind, int32_t id, int32_t page) {
    const std::string k = platform::LCase(kind);
    if (k == "index") return "Zavio.Index";
    if (k == "staple") return "Zavio.Staple." + std::to_string(id) + "." + std::to_string(page);
    if (k == "content") return "Zavio.Content." + std::to_string(id) + "." + std::to_string(page);
    return {};
}

// Clears the section's lists in memory and on disk. Content pages of the same section stay, since
// they belong to another family and start with "content_".
void ClearStapleCache(int32_t staple_id) {
    RemoveAppCacheFamily("Zavio.Staple." + std::to_string(staple_id));
    DeleteFilesStartingWith(Kernel().MapPath("cache/staple" + std::to_string(staple_id)), "index_");
}

void ClearContentCache(int32_t content_id, int32_t staple_id, int32_t intime) {
    RemoveAppCacheFamily("Zavio.Content." + std::to_string(content_id));
    // The day folder comes from intime: 1715000000 in section 5 gives cache/staple5/20240506. A
    // stamp from another day would send the deletion to the wrong folder.
    const std::string folder = Kernel().MapPath("cache/staple" + std::to_string(staple_id) + "/" +
                                                FormatDate(StampToDate(intime), "YYYYMMDD"));
    // The closing underscore keeps id 7 from also matching content_71_1.xml.
    DeleteFilesStartingWith(folder, "content_" + std::to_string(content_id) + "_");
}

// Here id is the section for "staple" and the content for "content"; staple_id and intime matter
// for "content" alone. An unknown kind does nothing.
void ClearCache(std::string_view kind, int32_t id, int32_t staple_id, int32_t intime) {
    const std::string k = platform::LCase(kind);
    if (k == "index") {
        RemoveAppCache("Zavio.Index");
        RemoveAppCache("Zavio.Index.Expires");
        RemoveAppCache("Zavio.User.Entry");
        DeleteStoredFile(Kernel().MapPath("cache/index.xml"), "index.xml");
    } else if (k == "staple") {
        ClearStapleCache(id);
    } else if (k == "content") {
        ClearContentCache(id, staple_id, intime);
    }
}

// Clears a kind across all sections, without needing ids or stamps. An unknown kind returns false
// with nothing removed.
bool ClearCacheOfKind(std::string_view kind) {
    const std::string k = platform::LCase(kind);
    if (k == "index") {
        ClearCache(k, 0, 0, 0);
    } else if (k == "staple") {
        RemoveAppCacheFamily("Zavio.Staple");
        for (const std::string& folder : SectionFolders())
            DeleteFilesStartingWith(folder, "index_");
    } else if (k == "content") {
        RemoveAppCacheFamily("Zavio.Content");
        for (const std::string& folder : SectionFolders()) {
            // Content pages lie one level below the section folder, so each of its subfolders is
            // searched.
            for (const std::string& day : ListFolder(folder).folders)
                DeleteFilesStartingWith(std::string(folder).append("/").append(day), "content_");
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace zv::shared
