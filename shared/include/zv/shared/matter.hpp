// Media items ("matter"): how they are numbered (the mark, also the file name), how an extension
// decides an item's category, where an item's file lives, and the stored size of its picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/shared/time.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::shared {

// The last mark handed out: the Application entry "Zavio.Matter"; when absent the largest Mark of
// ZAVIO_MATTER, and when that is not positive the current Timeval. Takes no lock, stores nothing.
int32_t GetLastMark();
// Stores the mark in "Zavio.Matter" under the Application lock when the entry is absent or
// holds a smaller mark: the stored mark never goes down.
void SetLastMark(int32_t mark);
// The last mark plus 1, stored; read, increment and store under one Application lock, so two
// pages never receive the same mark.
int32_t NextMark();

// 1 image, 2 ring tone, 3 video, 4 software: the first of the settings AllowImage, AllowRing,
// AllowVideo, AllowSoft that lists the extension (without regard to case); 0 for none.
int16_t GetMatterCategory(std::string_view ext);
// The category's folder under images/ ("image", "ring", "video", "soft"); "" for another number.
std::string GetMatterFolder(int16_t category);
// The category's display name; "" for another number.
std::string GetMatterTitle(int16_t category);

// Makes images/<folder> and in it the day folder YYYYMMDD of intime, each when missing (images/
// itself must exist). A folder that cannot be made raises the file system's error.
void MakeMatterFolder(int16_t category, Timeval intime);
// The site path images/<folder>/<YYYYMMDD>/<mark in upper-case hex>.<ext lower-cased>, with the
// site's home path in front.
std::string GetMatterURL(int16_t category, Timeval intime, int32_t mark, std::string_view ext);
// The physical path of GetMatterURL.
std::string GetMatterPath(int16_t category, Timeval intime, int32_t mark, std::string_view ext);

// Fits the item's picture into the box KeepWidth x KeepHeight and stores the size in the row and
// in ZAVIO_MATTER. An item of known size within the box is not measured again; one of unknown
// size is measured only when it is a picture (category 1). Database errors reach the caller.
void UpdateMatterSize(runtime::ITable& row);

}  // namespace zv::shared
