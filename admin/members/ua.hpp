// IUA (ProgID "ZVAdmin.IUA"): handset models: the list, the edit form, adding, saving and removal.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class IUA final : public IConsole {
public:
    IUA();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowMainPage() override;
    void ShowList();
    void ShowModifyForm();
    void SaveAdd();
    void SaveModify();
    void RemoveSelected();
};

}  // namespace zv::admin
