// IStaple (ProgID "ZVAdmin.IStaple"): the section tree: topics and sections, their creation,
// editing, moving, ordering and removal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

class IStaple final : public IConsole {
public:
    IStaple();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    // The section page with its four tabs.
    void ShowMainPage() override;
    void ShowListPanel();
    void ShowAddThemeForm();
    void ShowAddStapleForm();
    void ShowAddContentForm();
    // The rows the console's scripts draw the tree and fill the section selects from.
    void ShowTreeData();

    void ShowModifyForm();
    void ChangeSelected();
    void MoveSelected();
    void RemoveSelected();
    void SaveModify();
    void SaveAdd();
    void SaveSort();

    // The shared operations of the handlers that write rows.
    bool IsTheme(int32_t id) const;
    int32_t FindSiblingByTitle(std::string_view title, int32_t parent, int32_t except) const;
    // Stores the picture of the field ("Icon" or "Logo") and sets the row's column to its
    // extension; false when the field holds no accepted picture.
    bool SaveStapleImage(runtime::ITable& row, std::string_view field);
    void LoadMiscStaples() const;

    // SaveAdd's work once the request is read: the row made and completed in one transaction.
    void CreateRow(runtime::ITable& row, std::string_view kind, const runtime::ITable& parent,
                   std::shared_ptr<runtime::ITable>& made);
    // The caches around section id whose parent is follow, as the tree actions clear them.
    void ClearAround(int32_t id, int32_t follow) const;
};

}  // namespace zv::admin
