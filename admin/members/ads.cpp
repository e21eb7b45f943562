// IAds: advertisements: the list, the edit form, adding, saving and removal.
#include "members/ads.hpp"

namespace zv::admin {

IAds::IAds() : IConsole("IAds", "广告管理") {}

void IAds::DispatchGet() {
    static constexpr HandleRow<IAds> kRows[] = {
        {"list", &IAds::ShowList, true},
        {"modify", &IAds::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IAds::DispatchPost() {
    static constexpr HandleRow<IAds> kRows[] = {
        {"add", &IAds::SaveAdd, true},
        {"modify", &IAds::SaveModify, true},
        {"remove", &IAds::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IAds::ShowList() { Unbuilt(); }
void IAds::ShowModifyForm() { Unbuilt(); }
void IAds::SaveAdd() { Unbuilt(); }
void IAds::SaveModify() { Unbuilt(); }
void IAds::RemoveSelected() { Unbuilt(); }

}  // namespace zv::admin
