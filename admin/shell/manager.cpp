// IManager: administrators, groups, own password, disk usage.
#include "shell/manager.hpp"

namespace zv::admin {

IManager::IManager() : IConsole("IManager", "管理员管理") {}

void IManager::DispatchGet() {
    static constexpr HandleRow<IManager> kRows[] = {
        {"modify", &IManager::ShowModifyAdminForm, false},
        {"space", &IManager::ShowSpacePage, false},
        {"group.add", &IManager::ShowAddGroupForm, false},
        {"group.modify", &IManager::ShowModifyGroupForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IManager::DispatchPost() {
    static constexpr HandleRow<IManager> kRows[] = {
        {"add", &IManager::SaveAddAdmin, false},
        {"password", &IManager::SavePassword, false},
        {"change", &IManager::ChangeSelected, false},
        {"remove", &IManager::RemoveSelected, false},
        {"modify", &IManager::SaveModifyAdmin, false},
        {"group.add", &IManager::SaveAddGroup, false},
        {"group.modify", &IManager::SaveModifyGroup, false},
        {"group.remove", &IManager::RemoveSelectedGroups, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IManager::ShowModifyAdminForm() { Unbuilt(); }
void IManager::ShowSpacePage() { Unbuilt(); }
void IManager::ShowAddGroupForm() { Unbuilt(); }
void IManager::ShowModifyGroupForm() { Unbuilt(); }
void IManager::SaveAddAdmin() { Unbuilt(); }
void IManager::SavePassword() { Unbuilt(); }
void IManager::ChangeSelected() { Unbuilt(); }
void IManager::RemoveSelected() { Unbuilt(); }
void IManager::SaveModifyAdmin() { Unbuilt(); }
void IManager::SaveAddGroup() { Unbuilt(); }
void IManager::SaveModifyGroup() { Unbuilt(); }
void IManager::RemoveSelectedGroups() { Unbuilt(); }

}  // namespace zv::admin
