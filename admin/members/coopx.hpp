// ICoopX (ProgID "ZVAdmin.ICoopX"): the partner's own setup and page-element pages. It serves a
// logged-in partner, whose row it takes as Core, instead of an administrator.
#pragma once

#include <memory>

#include "zv/admin/console.hpp"

namespace zv::admin {

class ICoopX final : public IConsoleFrame {
public:
    ICoopX();

    void SetCore(std::shared_ptr<runtime::ITable> core) { core_ = std::move(core); }

private:
    void RequireInjected() const override;
    void DispatchGet() override;
    // Any POST that names no other handler saves the setup.
    void DispatchPost() override;
    // Drops Core and the kernel; the class never holds an administrator.
    void DropContext() noexcept override;

    void ShowElementList();
    void ShowModifyElementForm();
    void ShowElementSortForm();
    void SaveCopy();
    void SaveAddElement();
    void SaveModifyElement();
    void RemoveSelectedElements();
    void SaveElementSort();
    void SaveSetup();

    std::shared_ptr<runtime::ITable> core_;
};

}  // namespace zv::admin
