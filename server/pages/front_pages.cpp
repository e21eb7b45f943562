// The front pages of the site: each starts the kernel and ICore, writes its parts into the page
// tree and ends with Terminate, which fills the visitor's values and sends the page.
#include "pages.hpp"

#include <memory>

#include "zv/front/core.hpp"
#include "page_cache.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// Steps 1 and 2 of every front page: the kernel, then ICore, both through the host.
std::shared_ptr<front::ICore> StartFrontPage(platform::ScriptingContext& context,
                                             std::shared_ptr<runtime::IRuntime>* kernel_out = nullptr) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    auto core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    if (!kernel || !core) throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    if (kernel_out) *kernel_out = kernel;
    core->SetKernel(std::move(kernel));
    core->Initialize();
    return core;
}

// The site's name as the page's heading line.
void WriteSiteName(front::ICore& core) {
    const auto& tree = core.XMLParser();
    tree->SetAlign("center");
    tree->Println(platform::Variant(core.getVariables("$(SiteName)")));
    tree->SetAlign("left");
}

}  // namespace

void Index(platform::ScriptingContext& context) {
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core);
    const StoredPage stored = HomePage();
    if (!cache.Serve(stored)) {
        WriteSiteName(*core);
        cache.Store(stored);
    }
    core->Terminate();
}

void Staple(platform::ScriptingContext& context) {
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core);
    const StoredPage stored = cache.SectionPage();
    if (!cache.Serve(stored)) {
        WriteSiteName(*core);
        cache.Store(stored);
    }
    core->Terminate();
}

void Content(platform::ScriptingContext& context) {
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core);
    const StoredPage stored = cache.ContentPage();
    if (!cache.Serve(stored)) {
        WriteSiteName(*core);
        cache.Store(stored);
    }
    core->Terminate();
}

}  // namespace zv::server::pages
