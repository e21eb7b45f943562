// IAds (ProgID "ZVAdmin.IAds"): advertisements: the list, the edit form, adding, saving and
// removal.
#pragma once

#include <cstdint>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IAds final : public IConsole {
public:
    IAds();

    // The label of an ad's (or a partner element's) kind: "连接", "文本", "图片", or "未知" for any
    // other.
    static std::string_view GetCategoryName(int32_t category) noexcept;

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
