// IRecord: the report page.
#include "shell/record.hpp"

namespace zv::admin {

IRecord::IRecord() : IConsole("IRecord", "") {}

// Not built yet: the page says so.
void IRecord::ShowReport() { ShowMainPage(); }

}  // namespace zv::admin
