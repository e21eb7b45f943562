// Invalidation of the front site's cached pages: the Application copy of the home page and the
// section and content page files under cache/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::shared {

// Application names of stored pages: the home page "Zavio.Index"; a section's list page
// "Zavio.Staple.<id>.<PageNo>" and a content's page "Zavio.Content.<id>.<PageId>", each page
// number under its own name; every entry has its ".Expires" companion.
std::string StoredPageName(std::string_view kind, int32_t id, int32_t page);

// kind "index", "staple" or "content" (any letter case); the numbers are used by the kinds that
// need them: the section id for "staple"; the content id, its section id and its Intime for
// "content". Each kind drops the stored copies in the Application store and the files under
// cache/ (the home page's cache/index.xml too). A file that cannot be deleted raises the file
// error; missing folders are no error.
void ClearCache(std::string_view kind, int32_t id, int32_t staple_id, int32_t intime);
void ClearStapleCache(int32_t staple_id);
void ClearContentCache(int32_t content_id, int32_t staple_id, int32_t intime);

// Every stored page of the kind at once: "index" as ClearCache, "staple" the list pages of every
// section, "content" the pages of every content (each with their Application copies); false,
// and nothing removed, for any other kind. Errors as ClearCache.
bool ClearCacheOfKind(std::string_view kind);

}  // namespace zv::shared
