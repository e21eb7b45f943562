// ICoopX: the partner's own pages.
#include "members/coopx.hpp"

#include "zv/platform/error.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/kernel_state.hpp"

namespace zv::admin {

// Routes a partner's requests by handle name, with one table for GET and one for POST; an
// unmatched GET falls back to the main page and an unmatched POST to the setup save. The partner's
// row comes in through SetCore before main runs and is let go in DropContext.
ICoopX::ICoopX() : IConsoleFrame("ICoopX", "合作设置") {}

// The base class's own check comes first; a null core_ then raises the object-required error, so
// the host must call SetCore beforehand.
void ICoopX::RequireInjected() const {
    IConsoleFrame::RequireInjected();
    if (!core_) {
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Core（调用 main 之前未设置）",
                                 "ZVAdmin.ICoopX");
    }
}

// Does not call the base version, so io_ is reset here as well; clearing the shared kernel pointer
// keeps it from outliving the request.
void ICoopX::DropContext() noexcept {
    core_.reset();
    io_.reset();
    shared::SetKernel(nullptr);
}

void ICoopX::DispatchGet() {
    static constexpr HandleRow<ICoopX> kRows[] = {
        {"element.list", &ICoopX::ShowElementList, false},
        {"element.modify", &ICoopX::ShowModifyElementForm, false},
        {"element.sort", &ICoopX::ShowElementSortForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ICoopX::DispatchPost() {
    static constexpr HandleRow<ICoopX> kRows[] = {
        {"copy", &ICoopX::SaveCopy, false},
        {"element.add", &ICoopX::SaveAddElement, true},
        {"element.modify", &ICoopX::SaveModifyElement, true},
        {"element.remove", &ICoopX::RemoveSelectedElements, false},
        {"element.sort", &ICoopX::SaveElementSort, false},
    };
    if (!RunHandle(*this, kRows)) SaveSetup();
}

// The handlers below are not built yet: a GET shows the page that says so, a POST answers nothing.
void ICoopX::ShowElementList() { Unbuilt(); }
void ICoopX::ShowModifyElementForm() { Unbuilt(); }
void ICoopX::ShowElementSortForm() { Unbuilt(); }
void ICoopX::SaveCopy() { Unbuilt(); }
void ICoopX::SaveAddElement() { Unbuilt(); }
void ICoopX::SaveModifyElement() { Unbuilt(); }
void ICoopX::RemoveSelectedElements() { Unbuilt(); }
void ICoopX::SaveElementSort() { Unbuilt(); }
void ICoopX::SaveSetup() { Unbuilt(); }

}  // namespace zv::admin
