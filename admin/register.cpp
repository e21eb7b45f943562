// The console library's classes by ProgID.
#include "zv/admin/register.hpp"

#include "content/content.hpp"
#include "content/matter.hpp"
#include "content/staple.hpp"
#include "content/templet.hpp"
#include "members/ads.hpp"
#include "members/coop.hpp"
#include "members/trade.hpp"
#include "members/ua.hpp"
#include "members/user.hpp"
#include "shell/base.hpp"
#include "shell/frame.hpp"
#include "shell/manager.hpp"
#include "shell/record.hpp"
#include "zv/admin/coopx.hpp"
#include "zv/admin/power.hpp"
#include "zv/admin/time.hpp"
#include "zv/platform/registry.hpp"

namespace zv::admin {

namespace {
template <class T>
void Register(std::string_view prog_id) {
    platform::RegisterClass(prog_id, [] { return std::make_shared<T>(); });
}
}  // namespace

void RegisterClasses() {
    Register<IBase>("ZVAdmin.IBase");
    Register<IFrame>("ZVAdmin.IFrame");
    Register<IPower>("ZVAdmin.IPower");
    Register<IManager>("ZVAdmin.IManager");
    Register<IRecord>("ZVAdmin.IRecord");
    Register<ITime>("ZVAdmin.ITime");
    Register<IStaple>("ZVAdmin.IStaple");
    Register<ITemplet>("ZVAdmin.ITemplet");
    Register<IContent>("ZVAdmin.IContent");
    Register<IMatter>("ZVAdmin.IMatter");
    Register<IUser>("ZVAdmin.IUser");
    Register<IUA>("ZVAdmin.IUA");
    Register<IAds>("ZVAdmin.IAds");
    Register<ITrade>("ZVAdmin.ITrade");
    Register<ICoop>("ZVAdmin.ICoop");
    Register<ICoopX>("ZVAdmin.ICoopX");
}

}  // namespace zv::admin
