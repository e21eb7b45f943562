// ICoopX (ProgID "ZVAdmin.ICoopX"): the partner's own setup and page-element pages. It serves a
// logged-in partner, whose row it takes as Core, instead of an administrator; the partner area's
// page creates it.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"
#include "zv/admin/export.hpp"

namespace zv::admin {

class ZV_ADMIN_API ICoopX final : public IConsoleFrame {
public:
    ICoopX();

    // The row of the partner whose login the page verified, loaded by his own CoopId.
    void SetCore(std::shared_ptr<runtime::ITable> core) { core_ = std::move(core); }

private:
    void RequireInjected() const override;
    void DispatchGet() override;
    // Any POST that names no other handler saves the setup.
    void DispatchPost() override;
    // Drops Core and the kernel; the class never holds an administrator.
    void DropContext() noexcept override;
    // A GET that names no other handler shows the setup page.
    void ShowMainPage() override { ShowSetupPage(); }

    void ShowSetupPage();
    void ShowElementList();
    void ShowModifyElementForm();
    void ShowElementSortForm();
    void SaveCopy();
    void SaveAddElement();
    void SaveModifyElement();
    void RemoveSelectedElements();
    void SaveElementSort();
    void SaveSetup();

    // True when Core shares the query's section; otherwise the refusal is answered, as a box or
    // as plain text.
    bool SharesSection(bool boxed) const;

    std::shared_ptr<runtime::ITable> core_;
};

}  // namespace zv::admin
