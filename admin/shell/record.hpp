// IRecord (ProgID "ZVAdmin.IRecord"): the reports over the visit and activity logs, one page whose
// "Handle" names the report.
#pragma once

#include "zv/admin/console.hpp"

namespace zv::admin {

class IRecord final : public IConsole {
public:
    IRecord();

private:
    // Every GET is the report page; the report itself is chosen inside it.
    void DispatchGet() override { ShowReport(); }
    // The reports have no save handler: a POST answers nothing.
    void DispatchPost() override {}
    void ShowReport();
};

}  // namespace zv::admin
