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

namespace zv::markup {
class IForm;
}

namespace zv::admin {

class IStaple final : public IConsole {
public:
    IStaple();

    // The most of a body that creation and editing read (icons and logos included).
    static constexpr int32_t kBodyLimit = 1048576;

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
    // Deletes a row's icon or logo for the edit window's delete buttons (Handle=removefile).
    void RemoveStapleFile();
    void SaveAdd();
    void SaveSort();

    // The shared operations of the handlers that write rows.
    bool IsTheme(int32_t id) const;
    int32_t FindSiblingByTitle(std::string_view title, int32_t parent, int32_t except) const;
    // Stores the picture of the field ("Icon" or "Logo") and sets the row's column to its
    // extension; false when the field holds no accepted picture.
    bool SaveStapleImage(runtime::ITable& row, std::string_view field);
    void LoadMiscStaples() const;

    // The upload of the field when it holds a picture of an allowed kind, with the extension it
    // is stored under; no item when it holds none.
    struct Picture {
        std::shared_ptr<markup::IForm> item;
        std::string ext;
    };
    Picture AcceptedPicture(std::string_view field);
    // Deletes images/<base>.<ext> when the row names a plain extension and the file is there: a
    // picture stored under an extension that the setting no longer lists.
    static void DeleteStoredPicture(const std::string& base, const std::string& ext);

    // SaveModify's writes once the request is read and checked: the pictures, the row, the
    // contents' copy of the title and the topic's group in one transaction; false (message set)
    // when the title was taken meanwhile.
    bool StoreModified(runtime::ITable& row, std::string_view kind, bool push_group);

    // Sets a column to its empty value: 0 for the number columns, "" for the text columns.
    static void ResetColumn(runtime::ITable& row, std::string_view column);
    // The settings that mean nothing without their feature: the comment right without comments,
    // review without publishing, the MISC values of a section that is not paid.
    static void ClearDependentSettings(runtime::ITable& row);

    // SaveAdd's work once the request is read: the row made and completed in one transaction.
    void CreateRow(runtime::ITable& row, std::string_view kind, const runtime::ITable& parent,
                   std::shared_ptr<runtime::ITable>& made);
    // The caches around section id whose parent is follow, as the tree actions clear them.
    void ClearAround(int32_t id, int32_t follow) const;
};

}  // namespace zv::admin
