// IMatter: the media library: the list, import, editing, removal, making contents from media items.
#include "content/matter.hpp"

#include "content/matter_row.hpp"
#include "shell/env.hpp"
#include "zv/platform/error.hpp"

namespace zv::admin {

IMatter::IMatter() : IConsole("IMatter", "素材管理") {}

void IMatter::DispatchGet() {
    static constexpr HandleRow<IMatter> kRows[] = {
        {"list", &IMatter::ShowList, true},
        {"modify", &IMatter::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IMatter::DispatchPost() {
    static constexpr HandleRow<IMatter> kRows[] = {
        {"add", &IMatter::ImportMatter, true},
        {"change", &IMatter::ChangeSelected, false},
        {"remove", &IMatter::RemoveSelected, false},
        {"modify", &IMatter::SaveModify, true},
        {"make", &IMatter::MakeSelectedContents, true},
        {"cache", &IMatter::ClearMatterCache, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

void IMatter::AddMatter(const std::shared_ptr<runtime::ITable>& matter) {
    if (!matter)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象", "ZVAdmin.IMatter");
    // Kernel() and Admin() raise "object required" when the page has not set them.
    Kernel();
    InsertMatterRow(*matter);
}

}  // namespace zv::admin
