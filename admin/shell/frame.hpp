// IFrame (ProgID "ZVAdmin.IFrame"): the console's outer window, a frameset of title bar,
// navigation column, working area and footer, and the pages of its frames and the About window.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class IFrame final : public IConsole {
public:
    IFrame();

private:
    void DispatchGet() override;
    // The frame has no save handler: a POST answers nothing.
    void DispatchPost() override {}
    void ShowMainPage() override;  // the frameset
    void ShowHead();
    void ShowLeft();
    void ShowFoot();
    void ShowAbout();
    void WritePageHead(std::string_view title);
};

}  // namespace zv::admin
