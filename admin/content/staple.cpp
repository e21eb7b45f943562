// IStaple: the section tree: topics and sections, their creation, editing, moving, ordering and removal.
#include "content/staple.hpp"

namespace zv::admin {

IStaple::IStaple() : IConsole("IStaple", "栏目管理") {}

void IStaple::DispatchGet() {
    static constexpr HandleRow<IStaple> kRows[] = {
        {"modify", &IStaple::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IStaple::DispatchPost() {
    static constexpr HandleRow<IStaple> kRows[] = {
        {"change", &IStaple::ChangeSelected, false},
        {"move", &IStaple::MoveSelected, false},
        {"remove", &IStaple::RemoveSelected, false},
        {"modify", &IStaple::SaveModify, true},
        {"add", &IStaple::SaveAdd, true},
        {"sort", &IStaple::SaveSort, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IStaple::ShowModifyForm() { Unbuilt(); }
void IStaple::ChangeSelected() { Unbuilt(); }
void IStaple::MoveSelected() { Unbuilt(); }
void IStaple::RemoveSelected() { Unbuilt(); }
void IStaple::SaveModify() { Unbuilt(); }
void IStaple::SaveAdd() { Unbuilt(); }
void IStaple::SaveSort() { Unbuilt(); }

}  // namespace zv::admin
