// IAds (ProgID "ZVAdmin.IAds"): advertisements: the list, the edit form, adding, saving and
// removal.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IAds final : public IConsole {
public:
    IAds();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowList();
    void ShowModifyForm();
    void SaveAdd();
    void SaveModify();
    void RemoveSelected();
};

}  // namespace zv::admin
