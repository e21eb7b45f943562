// The satellite pages of the front site (messages, orders, publishing), each hosting its
// component between Initialize and Terminate, and the advertisements' click counter.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access_rules.hpp"
#include "pages.hpp"
#include "zv/front/core.hpp"
#include "zv/front/msgbox.hpp"
#include "zv/front/trade.hpp"
#include "zv/front/upload.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/regexp.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

std::shared_ptr<front::ICore> StartCore(platform::ScriptingContext& context) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    auto core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    if (!kernel || !core)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    core->SetKernel(kernel);
    core->Initialize();
    RefuseExcludedVisitor(context, *kernel, *core);
    return core;
}

// A satellite page: the satellite created through the host, given the page's ICore, run.
template <class Satellite>
void HostSatellite(platform::ScriptingContext& context, std::string_view prog_id) {
    const std::shared_ptr<front::ICore> core = StartCore(context);
    {
        auto satellite = context.Server()->CreateObjectAs<Satellite>(prog_id);
        if (!satellite)
            throw platform::ComError(platform::err::kCannotCreateObject,
                                     "ActiveX 部件不能创建对象");
        satellite->SetCore(core);
        satellite->main();
    }
    core->Terminate();
}

// The addresses an advertisement leads to: its own address (links and images), or the links
// written in its text.
std::vector<std::string> AdvertisedAddresses(const runtime::ITable& ads) {
    const std::string content = shared::ToStr(ads.Item("Content"));
    std::vector<std::string> out;
    if (shared::ToLng(ads.Item("Category")) != 1) {
        if (!content.empty()) out.push_back(content);
        return out;
    }
    static const platform::RegExp kLink(R"re(<a\shref="([^"]+)")re",
                                        {.ignore_case = true, .global = true});
    for (const platform::RegExpMatch& m : kLink.Execute(content)) out.push_back(m.SubMatches()[0]);
    return out;
}

}  // namespace

void Msgbox(platform::ScriptingContext& context) {
    HostSatellite<front::IMsgbox>(context, "ZVFront.IMsgbox");
}

void Trade(platform::ScriptingContext& context) {
    HostSatellite<front::ITrade>(context, "ZVFront.ITrade");
}

void Upload(platform::ScriptingContext& context) {
    HostSatellite<front::IUpload>(context, "ZVFront.IUpload");
}

void Ads(platform::ScriptingContext& context) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    if (!kernel)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    platform::Request& request = *context.Request();
    // Any id that is no advertisement's (a word, a sign, a huge number) leads to the home page.
    const std::optional<double> number = platform::ParseNumber(request.QueryString().Get("id"));
    const int32_t id =
        number && *number >= 1 && *number < 2147483647.5 ? platform::RoundToLong(*number) : 0;
    const std::shared_ptr<runtime::ITable> ads = kernel->Table("ZAVIO_ADS");
    std::string target;
    if (id > 0 && ads->Exec("*", "SeqId=" + std::to_string(id))) {
        // The request's address is followed only when it is one of the advertisement's own, so
        // that the counter never sends a visitor to an address somebody put into a link.
        const std::vector<std::string> own = AdvertisedAddresses(*ads);
        const std::string wanted = request.QueryString().Get("URL");
        if (std::find(own.begin(), own.end(), wanted) != own.end()) {
            target = wanted;
        } else if (!own.empty()) {
            target = own.front();
        }
        kernel->Execute("UPDATE ZAVIO_ADS SET Hit=Hit+1 WHERE SeqId=" + std::to_string(id), nullptr,
                        platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }
    if (target.empty()) target = kernel->PathName("index.asp");
    context.Response()->Redirect(target);
}

}  // namespace zv::server::pages
