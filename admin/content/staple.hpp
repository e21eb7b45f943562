// IStaple (ProgID "ZVAdmin.IStaple"): the section tree: topics and sections, their creation, editing, moving, ordering and removal.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IStaple final : public IConsole {
public:
    IStaple();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowModifyForm();
    void ChangeSelected();
    void MoveSelected();
    void RemoveSelected();
    void SaveModify();
    void SaveAdd();
    void SaveSort();
};

}  // namespace zv::admin
