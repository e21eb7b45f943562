// IBase (ProgID "ZVAdmin.IBase"): the site settings page, six settings forms chosen by the query
// parameter "Option" and saved by a POST with the same parameter.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class IBase final : public IConsole {
public:
    IBase();

private:
    // The class has no Handle: it only resets the error flag and the message.
    void InitRequest() override;
    void DispatchGet() override { ShowMainPage(); }
    void DispatchPost() override;
    // Saves the form that "Option" names and answers with the page that leads back to it.
    void SaveConfig();
    void SaveConfigWeb();
    void SaveConfigIndex();
    void SaveConfigPlus();
    void SaveConfigDownload();
    void SaveConfigIPRule();
    void SaveConfigUARule();
};

}  // namespace zv::admin
