// IBase (ProgID "ZVAdmin.IBase"): the site settings page, six settings forms chosen by the query
// parameter "Option" and saved by a POST with the same parameter, with the MIME tables of
// config/mime.xml, the uploaded site files (logo, background image and sound) and the two
// answers the page's script asks for (removing a site file, clearing the front site's caches).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/mime_table.hpp"
#include "zv/admin/console.hpp"

namespace zv::admin {

class IBase final : public IConsole {
public:
    IBase();

    // The number that the text of "Option" names: what ToInt makes of it (0 for a text that is
    // no number), or kUnmatchedOption for a number outside 0 to 32767, which names no form.
    static constexpr int32_t kUnmatchedOption = -1;
    static int32_t ReadOption(std::string_view text);

private:
    // No Handle table: the MIME table is loaded, the error flag and the message reset.
    void InitRequest() override;
    void DispatchGet() override { ShowMainPage(); }
    void DispatchPost() override;
    void Finish() override;

    // base.cpp: the page with its six panels, and the forms 0 to 3.
    void ShowMainPage() override;
    void BeginForm(int n, bool multipart);
    void EndForm(std::string_view submit);
    void ShowConfigWebForm();
    void ShowConfigIndexForm();
    void ShowConfigPlusForm();
    void ShowConfigDownloadForm();

    // base.cpp: the save of the form that "Option" names, answered with the page that leads back.
    void SaveConfig();
    bool Allowed(std::string_view right, std::string_view refusal);
    void CopyFields(std::initializer_list<std::string_view> keys);

    // base_lists.cpp: the MIME tables and the two rule editors.
    void ShowMimeTable(std::string_view category, std::string_view extensions);
    void SaveMimeTable(int category, std::string_view name);
    void ShowConfigIPRuleForm();
    void ShowIPRuleList(int k);
    void ShowConfigUARuleForm();
    void ShowUARuleList();

    // base_files.cpp: the uploaded site files and the answers to the page's script.
    bool SaveUploadedFile(std::string_view field);
    void RemoveSiteFile();
    void ClearFrontCache();

    MimeTable mime_;
};

}  // namespace zv::admin
