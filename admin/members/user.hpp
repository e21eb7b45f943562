// IUser (ProgID "ZVAdmin.IUser"): members: the list, statistics, detail, moving between levels,
// removal and system messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IUser final : public IConsole {
public:
    IUser();

    // The MISC subscription state's name of an action code; "" for a code that is none.
    static std::string_view GetMiscActionName(int32_t action) noexcept;

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    void ShowMainPage() override;
    void ShowListPanel();
    void ShowList();
    void ShowStatistics();
    void ShowDetail();
    void MoveSelected();
    void RemoveSelected();
    void SendSystemMessage();
    void RefreshMsgCount();
};

}  // namespace zv::admin
