// IUser (ProgID "ZVAdmin.IUser"): members: the list, statistics, detail, moving between levels, removal and system messages.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IUser final : public IConsole {
public:
    IUser();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    void ShowList();
    void ShowDetail();
    void ShowStatistics();
    void MoveSelected();
    void RemoveSelected();
    void SendSystemMessage();
};

}  // namespace zv::admin
