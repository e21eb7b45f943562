// IContent: the contents of the sections: the list, the edit page and matter picker, saving, batch actions and the preview.
#include "content/content.hpp"

namespace zv::admin {

IContent::IContent() : IConsole("IContent", "内容管理") {}

void IContent::DispatchGet() {
    static constexpr HandleRow<IContent> kRows[] = {
        {"list", &IContent::ShowList, true},
        {"modify", &IContent::ShowModifyForm, false},
        {"matter", &IContent::ShowMatterPicker, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IContent::DispatchPost() {
    static constexpr HandleRow<IContent> kRows[] = {
        {"add", &IContent::SaveAdd, true},
        {"change", &IContent::ChangeSelected, false},
        {"move", &IContent::MoveSelected, false},
        {"remove", &IContent::RemoveSelected, false},
        {"modify", &IContent::SaveModify, true},
        {"examine", &IContent::ExamineSelected, false},
        {"preview", &IContent::ShowPreview, true},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IContent::ShowList() { Unbuilt(); }
void IContent::ShowModifyForm() { Unbuilt(); }
void IContent::ShowMatterPicker() { Unbuilt(); }
void IContent::SaveAdd() { Unbuilt(); }
void IContent::ChangeSelected() { Unbuilt(); }
void IContent::MoveSelected() { Unbuilt(); }
void IContent::RemoveSelected() { Unbuilt(); }
void IContent::SaveModify() { Unbuilt(); }
void IContent::ExamineSelected() { Unbuilt(); }
void IContent::ShowPreview() { Unbuilt(); }

}  // namespace zv::admin
