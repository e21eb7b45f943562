// ITrade (ProgID "ZVAdmin.ITrade"): product orders: the list, the detail, order status and removal.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class ITrade final : public IConsole {
public:
    ITrade();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    void ShowMainPage() override;
    void ShowList();
    void ShowDetail();
    void MoveSelected();
    void RemoveSelected();
};

}  // namespace zv::admin
