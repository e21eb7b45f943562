// The front-site library's classes by ProgID.
#include "zv/front/register.hpp"

#include "zv/front/core.hpp"
#include "zv/front/msgbox.hpp"
#include "zv/front/trade.hpp"
#include "zv/front/upload.hpp"
#include "zv/platform/registry.hpp"

namespace zv::front {

// Ties four ProgID strings to factories that capture nothing and build a new default-constructed
// object under shared ownership at every call, so two objects made from one ProgID share no
// instance members through this registration.
void RegisterClasses() {
    platform::RegisterClass("ZVFront.ICore", [] { return std::make_shared<ICore>(); });
    platform::RegisterClass("ZVFront.IMsgbox", [] { return std::make_shared<IMsgbox>(); });
    platform::RegisterClass("ZVFront.ITrade", [] { return std::make_shared<ITrade>(); });
    platform::RegisterClass("ZVFront.IUpload", [] { return std::make_shared<IUpload>(); });
}

}  // namespace zv::front
