// IManager (ProgID "ZVAdmin.IManager"): administrators and administrator groups, one's own
// password and the disk-usage pop-up.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class IManager final : public IConsole {
public:
    IManager();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowModifyAdminForm();
    void ShowSpacePage();
    void ShowAddGroupForm();
    void ShowModifyGroupForm();
    void SaveAddAdmin();
    void SavePassword();
    void ChangeSelected();
    void RemoveSelected();
    void SaveModifyAdmin();
    void SaveAddGroup();
    void SaveModifyGroup();
    void RemoveSelectedGroups();
};

}  // namespace zv::admin
