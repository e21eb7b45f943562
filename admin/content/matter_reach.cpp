// Items within an administrator's reach, their files' places and the front pages showing them.
#include "content/matter_reach.hpp"

#include <set>

#include "content/matter_row.hpp"
#include "shell/env.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using shared::ToLng;

// Missing and out-of-reach items give the same null, so callers answer both alike and cannot tell
// them apart.
std::shared_ptr<runtime::ITable> LoadMatterInReach(int32_t id) {
    if (id <= 0) return nullptr;
    std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_MATTER");
    if (!row->Exec("*", "SeqId=" + std::to_string(id))) return nullptr;
    // All three conditions must hold to refuse: the setting is on, the administrator's power
    // status is not 1, and the item's group differs from his own.
    if (shared::ToStr(Kernel().Config("MatterGroup")) == "1" && Power().Status() != 1 &&
        ToLng(row->Item("GroupId")) != ToLng(Admin().Item("GroupId")))
        return nullptr;
    return row;
}

// The folder follows from Category and Intime alone, so changing either in a stored row would cut
// the item off from its files.
std::string MatterFolder(int16_t category, int32_t intime) {
    return shared::GetMatterFolder(category) + "/" +
           shared::FormatDate(shared::StampToDate(intime), "YYYYMMDD");
}

std::string MatterFolder(const runtime::ITable& matter) {
    return MatterFolder(shared::ToInt(matter.Item("Category")), ToLng(matter.Item("Intime")));
}

void DeleteNamedFiles(const std::string& folder, const std::vector<std::string>& names) {
    // The set drops repeated names. The folder is listed once and each file's lower-cased name
    // looked up, so "1A3F.GIF" on disk is matched by "1a3f.gif".
    const std::set<std::string> doomed(names.begin(), names.end());
    const std::string path = Kernel().MapPath("images/" + folder);
    for (const std::string& name : shared::ListFolder(path).files) {
        if (platform::fs::IsTempName(name) || !doomed.contains(platform::LCase(name))) continue;
        const std::error_code ec =
            platform::fs::RemoveFile(std::string(path).append("/").append(name));
        // A file that vanished between the listing and its removal counts as deleted. Any other
        // error stops the loop and leaves the files not yet reached.
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw platform::fs::FileError(
                ec, std::string("images/").append(folder).append("/").append(name));
    }
}

// The Matter column is compared with the decimal mark, bodies with the hexadecimal one: mark 6719
// looks for Matter=6719 or a body holding "1A3F".
std::vector<ShowingContent> ContentsShowing(int32_t mark) {
    // A body names the item by its hexadecimal mark, perhaps with leading zeros; a body that
    // merely holds those digits elsewhere only costs a page rebuilt.
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT SeqId,StapleId,Intime FROM ZAVIO_CONTENT WHERE Matter=" + std::to_string(mark) +
            " OR Content LIKE '%" + MarkHex(mark) + "%'",
        nullptr, platform::db::kOptionUnspecified);
    std::set<ShowingContent> found;
    for (; !rs->Eof(); rs->MoveNext()) {
        found.insert(
            {ToLng(rs->Field("SeqId")), ToLng(rs->Field("StapleId")), ToLng(rs->Field("Intime"))});
    }
    rs->Close();
    return {found.begin(), found.end()};
}

void ClearContentPages(const std::vector<ShowingContent>& contents) {
    std::set<int32_t> staples;
    for (const ShowingContent& c : contents) {
        shared::ClearCache("content", c.id, c.staple, c.intime);
        // insert reports whether the section is new, so its list is cleared once: three contents
        // in two sections make three content clears and two section clears.
        if (staples.insert(c.staple).second) shared::ClearCache("staple", c.staple, 0, 0);
    }
}

}  // namespace zv::admin
