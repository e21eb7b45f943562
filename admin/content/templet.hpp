// ITemplet (ProgID "ZVAdmin.ITemplet"): the page-template registry: the template manager, saving,
// renaming and removing templates.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::admin {

class ITemplet final : public IConsole {
public:
    ITemplet();

    // The labels of the manager's views: a template type (text read as a whole number) and an
    // advertisement's category.
    static std::string_view GetTempletTypeName(std::string_view type);
    static std::string_view GetAdsCategoryName(int32_t category);

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }
    void ShowMainPage() override;

    void ShowList();
    void ShowTempletBody();
    void ShowAdsPicker();
    void SaveTemplet();
    void RenameTemplet();
    void RemoveTemplet();
};

}  // namespace zv::admin
