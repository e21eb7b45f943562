// ICoop (ProgID "ZVAdmin.ICoop"): partner sites: the list, the edit form, section opening, setup, copying and the partner page elements.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class ICoop final : public IConsole {
public:
    ICoop();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowList();
    void ShowModifyForm();
    void ShowSetupPage();
    void ShowElementList();
    void ShowModifyElementForm();
    void ShowElementSortForm();
    void SaveModify();
    void SaveConfig();
    void RemoveSelected();
    void SaveSetup();
    void SaveCopy();
    void SaveAddElement();
    void SaveModifyElement();
    void RemoveSelectedElements();
    void SaveElementSort();
};

}  // namespace zv::admin
