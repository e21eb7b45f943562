// ITemplet (ProgID "ZVAdmin.ITemplet"): the page-template registry: the template manager, saving,
// renaming and removing templates.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class ITemplet final : public IConsole {
public:
    ITemplet();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowList();
    void ShowTempletBody();
    void ShowAdsPicker();
    void SaveTemplet();
    void RenameTemplet();
    void RemoveTemplet();
};

}  // namespace zv::admin
