// What the library's handlers share about existing items: which items an administrator may
// touch, where an item's files lie, and which front pages show an item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

// The item of the id when it exists and lies within the administrator's reach (with the setting
// MatterGroup "1" an administrator outside the super group reaches only his group's items);
// nullptr otherwise.
std::shared_ptr<runtime::ITable> LoadMatterInReach(int32_t id);

// The day folder under images/ that holds an item's files ("image/20260101").
std::string MatterFolder(int16_t category, int32_t intime);
std::string MatterFolder(const runtime::ITable& matter);

// Deletes the files of the folder under images/ whose names, without regard to letter case, are
// among the given lower-case names; missing ones are passed over. A failed deletion is an error.
void DeleteNamedFiles(const std::string& folder, const std::vector<std::string>& names);

// A content whose stored front pages show an item.
struct ShowingContent {
    int32_t id = 0;
    int32_t staple = 0;
    int32_t intime = 0;
    bool operator<(const ShowingContent& other) const {
        return std::tie(id, staple, intime) < std::tie(other.id, other.staple, other.intime);
    }
};
// The contents that attach the item or whose body names it. Found before a change and cleared
// after it, so that no page stored in between keeps the old item.
std::vector<ShowingContent> ContentsShowing(int32_t mark);
// Drops the contents' stored pages and their sections' lists. The home page is the caller's, once
// per action.
void ClearContentPages(const std::vector<ShowingContent>& contents);

}  // namespace zv::admin
