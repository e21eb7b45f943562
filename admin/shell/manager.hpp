// IManager (ProgID "ZVAdmin.IManager"): administrators and administrator groups, one's own
// password and the disk-usage pop-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zv/admin/console.hpp"

namespace zv::admin {

class IManager final : public IConsole {
public:
    IManager();

    // What the disk-usage pop-up counts under a folder (the folder itself not counted).
    struct SpaceUsage {
        int32_t folders = 0;
        int32_t files = 0;
        int64_t bytes = 0;
    };
    // Walks the folder depth first. Symbolic links are counted as files of no length and never
    // followed, so that a link can neither loop the walk nor bring in what lies outside it.
    static void MeasureFolder(const std::string& path, SpaceUsage& usage);
    // Bytes as megabytes rounded to one decimal (half to even), in their shortest form: "1.3",
    // "12".
    static std::string Megabytes(int64_t bytes);

private:
    void DispatchGet() override;
    void DispatchPost() override;
    void ShowMainPage() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    // The tabs of the main page.
    void ShowAdminList();
    void ShowGroupList();
    void ShowAddAdminForm();
    void ShowPasswordForm();

    void ShowModifyAdminForm();
    void ShowSpacePage();
    void ShowAddGroupForm();
    void ShowModifyGroupForm();
    void SaveAddAdmin();
    void SavePassword();
    void ChangeSelected();
    void RemoveSelected();
    void SaveModifyAdmin();
    void SaveAddGroup();
    void SaveModifyGroup();
    void RemoveSelectedGroups();

    // The head of the pop-ups, up to and with the opening body; with_forms adds chkAllX.
    void WritePopupHead(std::string_view caption, bool with_forms);
    void WritePopupEnd();
    // The options of the group select, the group whose id equals `selected` marked.
    void WriteGroupOptions(int32_t selected);
    // The rest of a group pop-up's form from its permission caption: the box that grants all,
    // the 47 permission rows ticked where the power string grants a key, the buttons in a row of
    // row_class, the form's end and the hidden frame.
    void WritePermissionPart(const IPower* power, std::string_view row_class,
                             std::string_view submit);
    // The answer of an add form posted into the hidden frame: a refusal gives the form back; a
    // saved row's answer (the form reset first when asked) runs `when_read` once the message is
    // read.
    void WriteAddAnswer(std::string_view title, std::string_view form_id, bool reset_when_saved,
                        std::string_view when_read);
    // The power string of the posted group form.
    std::string PostedPower();
    bool CallerIsSuper() const;
    int32_t CallerId() const;
    static int16_t OptionOf(std::string_view text);
    // The pieces of the posted "SeqId" list as ids; a piece that is not a 32-bit number gives 0.
    static std::vector<int32_t> PostedIds();
};

}  // namespace zv::admin
