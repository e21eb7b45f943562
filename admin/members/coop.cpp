// ICoop: partner sites: the list, the edit form, section opening, setup, copying and the partner page elements.
#include "members/coop.hpp"

namespace zv::admin {

ICoop::ICoop() : IConsole("ICoop", "合作管理") {}

void ICoop::DispatchGet() {
    static constexpr HandleRow<ICoop> kRows[] = {
        {"list", &ICoop::ShowList, true},
        {"modify", &ICoop::ShowModifyForm, false},
        {"setup", &ICoop::ShowSetupPage, false},
        {"element.list", &ICoop::ShowElementList, false},
        {"element.modify", &ICoop::ShowModifyElementForm, false},
        {"element.sort", &ICoop::ShowElementSortForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ICoop::DispatchPost() {
    static constexpr HandleRow<ICoop> kRows[] = {
        {"modify", &ICoop::SaveModify, false},
        {"config", &ICoop::SaveConfig, false},
        {"remove", &ICoop::RemoveSelected, false},
        {"setup", &ICoop::SaveSetup, false},
        {"copy", &ICoop::SaveCopy, false},
        {"element.add", &ICoop::SaveAddElement, true},
        {"element.modify", &ICoop::SaveModifyElement, true},
        {"element.remove", &ICoop::RemoveSelectedElements, false},
        {"element.sort", &ICoop::SaveElementSort, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void ICoop::ShowList() { Unbuilt(); }
void ICoop::ShowModifyForm() { Unbuilt(); }
void ICoop::ShowSetupPage() { Unbuilt(); }
void ICoop::ShowElementList() { Unbuilt(); }
void ICoop::ShowModifyElementForm() { Unbuilt(); }
void ICoop::ShowElementSortForm() { Unbuilt(); }
void ICoop::SaveModify() { Unbuilt(); }
void ICoop::SaveConfig() { Unbuilt(); }
void ICoop::RemoveSelected() { Unbuilt(); }
void ICoop::SaveSetup() { Unbuilt(); }
void ICoop::SaveCopy() { Unbuilt(); }
void ICoop::SaveAddElement() { Unbuilt(); }
void ICoop::SaveModifyElement() { Unbuilt(); }
void ICoop::RemoveSelectedElements() { Unbuilt(); }
void ICoop::SaveElementSort() { Unbuilt(); }

}  // namespace zv::admin
