// The front pages of the site: each starts the kernel and ICore, writes its parts into the page
// tree and ends with Terminate, which fills the visitor's values and sends the page.
#include "pages.hpp"

#include <memory>

#include "access_rules.hpp"
#include "page_cache.hpp"
#include "templet_engine.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/error.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::Variant;

// Steps 1 and 2 of every front page: the kernel, then ICore, both through the host.
std::shared_ptr<front::ICore> StartFrontPage(
    platform::ScriptingContext& context, std::shared_ptr<runtime::IRuntime>* kernel_out = nullptr) {
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    auto core = context.Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    if (!kernel || !core)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");
    if (kernel_out) *kernel_out = kernel;
    core->SetKernel(kernel);
    core->Initialize();
    RefuseExcludedVisitor(context, *kernel, *core);
    return core;
}

// The site's name as the page's heading line.
void WriteSiteName(front::ICore& core) {
    const auto& tree = core.XMLParser();
    tree->SetAlign("center");
    tree->Println(Variant(core.getVariables("$(SiteName)")));
    tree->SetAlign("left");
}

// A line of its own, in a left-aligned paragraph.
void WriteLine(front::ICore& core, std::string_view text) {
    core.XMLParser()->SetAlign("left");
    core.XMLParser()->Println(Variant(text));
}

// The links back of a page whose section or content is missing.
void WriteBackLinks(front::ICore& core) {
    const auto& tree = core.XMLParser();
    tree->SetAlign("left");
    core.ExportBackStaple("1", "返回$(StapleName)");
    tree->Println(Variant(""));
    core.ExportBackTheme("1", "返回$(ThemeName)");
    tree->Println(Variant(""));
    core.ExportBackHome("1", "返回$(SiteName)");
}

// The home page: the template of the setting "Templet", else the default home-page template.
void WriteHome(platform::ScriptingContext& context, const runtime::IRuntime& kernel,
               front::ICore& core) {
    TempletFor(context, kernel, shared::ToStr(kernel.Config("Templet")), TempletType::kHome)
        ->Run(core, PageKind::kHome);
}

// A section: the section's own template, else the default one of a theme or of a section. False,
// with a notice written, when the request names no section to show.
bool WriteSection(platform::ScriptingContext& context, const runtime::IRuntime& kernel,
                  front::ICore& core) {
    if (!core.CheckMapping()) {
        WriteSiteName(core);
        WriteLine(core, "您访问的栏目不存在或已被隐藏。");
        core.ExportBackHome("1", "返回$(SiteName)");
        return false;
    }
    const runtime::ITable& staple = *core.Staple();
    core.XMLParser()->SetTitle(shared::ToStr(staple.Item("Title")));
    const TempletType type =
        shared::ToLng(staple.Item("Follow")) == 0 ? TempletType::kTheme : TempletType::kSection;
    TempletFor(context, kernel, shared::ToStr(staple.Item("Templet")), type)
        ->Run(core, PageKind::kSection);
    return true;
}

// A content: the content's own template, else the default content template. False, with a
// notice written, when the request names no content to show.
bool WriteContent(platform::ScriptingContext& context, const runtime::IRuntime& kernel,
                  front::ICore& core) {
    if (!core.CheckContent()) {
        WriteSiteName(core);
        WriteLine(core, "您访问的内容不存在或已被隐藏。");
        if (core.CheckStaple()) {
            WriteBackLinks(core);
        } else {
            core.ExportBackHome("1", "返回$(SiteName)");
        }
        return false;
    }
    const runtime::ITable& content = *core.Content();
    core.XMLParser()->SetTitle(front::ShownColumn(content, "Title"));
    TempletFor(context, kernel, shared::ToStr(content.Item("Templet")), TempletType::kContent)
        ->Run(core, PageKind::kContent);
    return true;
}

}  // namespace

void Index(platform::ScriptingContext& context) {
    PageStart start = StartOfPage(context);
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core, std::move(start));
    const StoredPage stored = HomePage();
    if (!cache.Serve(stored)) {
        WriteHome(context, *kernel, *core);
        cache.Store(stored);
    }
    core->Terminate();
}

void Staple(platform::ScriptingContext& context) {
    PageStart start = StartOfPage(context);
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core, std::move(start));
    const StoredPage stored = cache.SectionPage();
    if (!cache.Serve(stored)) {
        // The answer for a missing or hidden section is not kept.
        if (WriteSection(context, *kernel, *core)) cache.Store(stored);
    }
    core->Terminate();
}

void Content(platform::ScriptingContext& context) {
    PageStart start = StartOfPage(context);
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core, std::move(start));
    const StoredPage stored = cache.ContentPage();
    if (!cache.Serve(stored)) {
        if (WriteContent(context, *kernel, *core)) cache.Store(stored);
    }
    core->Terminate();
}

}  // namespace zv::server::pages
