// IMatter (ProgID "ZVAdmin.IMatter"): the media library: the list, import, editing, removal, making
// contents from media items.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IMatter final : public IConsole {
public:
    IMatter();

    // Stores a media item that the site's own pages made (the row's columns filled in).
    void AddMatter(const std::shared_ptr<runtime::ITable>& matter);

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    void ShowList();
    void ShowModifyForm();
    void ImportMatter();
    void ChangeSelected();
    void RemoveSelected();
    void SaveModify();
    void MakeSelectedContents();
    void ClearMatterCache();
};

}  // namespace zv::admin
