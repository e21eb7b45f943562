// IContent (ProgID "ZVAdmin.IContent"): the contents of the sections: the list, the edit page and matter picker, saving, batch actions and the preview.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IContent final : public IConsole {
public:
    IContent();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    void ShowList();
    void ShowModifyForm();
    void ShowMatterPicker();
    void SaveAdd();
    void ChangeSelected();
    void MoveSelected();
    void RemoveSelected();
    void SaveModify();
    void ExamineSelected();
    void ShowPreview();
};

}  // namespace zv::admin
