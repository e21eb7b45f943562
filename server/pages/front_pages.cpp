// The front pages of the site: each starts the kernel and ICore, writes its parts into the page
// tree and ends with Terminate, which fills the visitor's values and sends the page.
#include "pages.hpp"

#include <memory>

#include "access_rules.hpp"
#include "page_cache.hpp"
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

// The links back that close every page below the home page.
void WriteBackLinks(front::ICore& core) {
    const auto& tree = core.XMLParser();
    tree->SetAlign("left");
    core.ExportBackStaple("1", "返回$(StapleName)");
    tree->Println(Variant(""));
    core.ExportBackTheme("1", "返回$(ThemeName)");
    tree->Println(Variant(""));
    core.ExportBackHome("1", "返回$(SiteName)");
}

// The home page: the visitor's entry links, the themes with their first sections, the newest
// contents.
void WriteHome(front::ICore& core) {
    // Guests see register and login, members their own page, their mailbox and the way out.
    core.ExportUserEntry("注册&&register.asp||登录&&login.asp",
                         "会员中心&&console.asp||我的信箱&&msgbox.asp||退出&&logout.asp", " | ");
    core.XMLParser()->Println(Variant(""));
    core.ExportThemes("1", "", "", "【", "】", "6", " | ", "");
    WriteLine(core, "最新内容");
    core.ExportContentX("0", "5", "x", "1", "", "", "", "", "24");
    core.ExportAds("0");
}

// A section: its logo or title and description, its sub-sections, its contents with the pager,
// the links back. False, with a notice written, when the request names no section to show.
bool WriteSection(front::ICore& core) {
    if (!core.CheckMapping()) {
        WriteLine(core, "您访问的栏目不存在或已被隐藏。");
        core.ExportBackHome("1", "返回$(SiteName)");
        return false;
    }
    const auto& tree = core.XMLParser();
    tree->SetTitle(shared::ToStr(core.Staple()->Item("Title")));
    tree->SetAlign("center");
    core.ExportStapleLogoOrTitle("", "");
    tree->SetAlign("left");
    core.ExportStapleContent("", "");
    tree->Println(Variant(""));
    core.ExportStaples(" | ");
    tree->Println(Variant(""));
    core.ExportContents("0", "", "($(Hit))", "1", "", "24");
    WriteBackLinks(core);
    return true;
}

// A content: its title with its media item, its body page by page, its publisher, the links
// back. False, with a notice written, when the request names no content to show.
bool WriteContent(front::ICore& core) {
    if (!core.CheckContent()) {
        WriteLine(core, "您访问的内容不存在或已被隐藏。");
        if (core.CheckStaple()) {
            WriteBackLinks(core);
        } else {
            core.ExportBackHome("1", "返回$(SiteName)");
        }
        return false;
    }
    core.XMLParser()->SetTitle(front::ShownColumn(*core.Content(), "Title"));
    core.XMLParser()->SetAlign("center");
    core.ExportContentTitle("", "");
    core.ExportContent();
    core.XMLParser()->Println(Variant(""));
    core.ExportContentOwner();
    WriteBackLinks(core);
    return true;
}

}  // namespace

void Index(platform::ScriptingContext& context) {
    std::shared_ptr<runtime::IRuntime> kernel;
    const std::shared_ptr<front::ICore> core = StartFrontPage(context, &kernel);
    PageCache cache(context, *kernel, *core);
    const StoredPage stored = HomePage();
    if (!cache.Serve(stored)) {
        WriteSiteName(*core);
        WriteHome(*core);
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
        // The answer for a missing or hidden section is not kept.
        if (WriteSection(*core)) cache.Store(stored);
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
        if (WriteContent(*core)) cache.Store(stored);
    }
    core->Terminate();
}

}  // namespace zv::server::pages
