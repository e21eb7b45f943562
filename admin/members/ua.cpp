// IUA: handset models: the list, the edit form, adding, saving and removal.
#include "members/ua.hpp"

namespace zv::admin {

IUA::IUA() : IConsole("IUA", "UA管理") {}

void IUA::DispatchGet() {
    static constexpr HandleRow<IUA> kRows[] = {
        {"list", &IUA::ShowList, true},
        {"modify", &IUA::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IUA::DispatchPost() {
    static constexpr HandleRow<IUA> kRows[] = {
        {"add", &IUA::SaveAdd, true},
        {"modify", &IUA::SaveModify, true},
        {"remove", &IUA::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IUA::ShowList() { Unbuilt(); }
void IUA::ShowModifyForm() { Unbuilt(); }
void IUA::SaveAdd() { Unbuilt(); }
void IUA::SaveModify() { Unbuilt(); }
void IUA::RemoveSelected() { Unbuilt(); }

}  // namespace zv::admin
