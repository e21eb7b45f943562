// ICoop (ProgID "ZVAdmin.ICoop"): partner sites: the list, the edit form, section opening, setup,
// copying and the partner page elements.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

namespace coop {
struct ElementPlace;
}

class ICoop final : public IConsole {
public:
    ICoop();

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知操作"; }

    // The partner page: the list panel and the configuration panel.
    void ShowMainPage() override;
    void ShowConfigPanel();

    void ShowList();
    void ShowModifyForm();
    void ShowSetupPage();
    void ShowElementList();
    void ShowModifyElementForm();
    void ShowElementSortForm();
    void SaveModify();
    void SaveConfig();
    void RemoveSelected();
    void SaveSetup();
    void SaveCopy();
    void SaveAddElement();
    void SaveModifyElement();
    void RemoveSelectedElements();
    void SaveElementSort();

    // The partner row of the query's CoopId; its CoopId reads 0 when there is none.
    std::shared_ptr<runtime::ITable> LoadPartner() const;
    // The element handlers' preamble: the right, the partner, the partner's share of the query's
    // section. The place, or nothing after the refusal was answered as a box or as plain text.
    std::optional<coop::ElementPlace> ElementPreamble(bool boxed);
};

}  // namespace zv::admin
