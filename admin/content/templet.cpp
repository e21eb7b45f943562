// ITemplet: the page-template registry: the template manager, saving, renaming and removing
// templates.
#include "content/templet.hpp"

namespace zv::admin {

ITemplet::ITemplet() : IConsole("ITemplet", "模版管理") {}

void ITemplet::DispatchGet() {
    static constexpr HandleRow<ITemplet> kRows[] = {
        {"open", &ITemplet::ShowList, false},
        {"load", &ITemplet::ShowTempletBody, true},
        {"ads", &ITemplet::ShowAdsPicker, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ITemplet::DispatchPost() {
    // Every POST reads its fields through the reader, an unmatched one included.
    static constexpr HandleRow<ITemplet> kRows[] = {
        {"save", &ITemplet::SaveTemplet, false},
        {"rename", &ITemplet::RenameTemplet, false},
        {"delete", &ITemplet::RemoveTemplet, false},
    };
    OpenReader();
    if (!RunHandle(*this, kRows)) WriteUnmatched();
    io_.reset();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void ITemplet::ShowList() { Unbuilt(); }
void ITemplet::ShowTempletBody() { Unbuilt(); }
void ITemplet::ShowAdsPicker() { Unbuilt(); }
void ITemplet::SaveTemplet() { Unbuilt(); }
void ITemplet::RenameTemplet() { Unbuilt(); }
void ITemplet::RemoveTemplet() { Unbuilt(); }

}  // namespace zv::admin
