// The front test site.
#include "front_site.hpp"

#include <filesystem>

#include "zv/front/register.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/db.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/md5.hpp"

namespace zv::testing {

using platform::Variant;

// Only this page's own references are dropped here. A test that keeps a copy of core or kernel
// would hold that object alive past EndPage. Afterwards core is null, which is how EndUnsent and
// the fixtures tell that the page is already ended.
platform::HttpResponse FrontPage::End() {
    core.reset();
    kernel.reset();
    context->EndPage();
    return context->Response()->Finish();
}

// Output is turned off before Terminate, so that Terminate already runs without it. Calling this
// after End, or on a page that was never opened, returns at the first line.
void FrontPage::EndUnsent() {
    if (!core) return;
    core->SetExport(false);
    core->Terminate();
    End();
}

FrontSite::FrontSite(platform::db::Engine engine) : db_(engine) {
    // A function-local static runs its initializer once per process, so the classes are registered
    // with the first site and not again for later ones. Open depends on it, because it creates the
    // kernel and the core by their registered names.
    static const bool registered = [] {
        runtime::RegisterClasses();
        markup::RegisterClasses();
        front::RegisterClasses();
        return true;
    }();
    (void)registered;
    std::filesystem::create_directories(site_.dir / "memory");
    std::filesystem::create_directories(site_.dir / "config");
    for (const char* sheet : {"wml.xsl", "xhtml.xsl", "html.xsl"}) {
        const std::filesystem::path from =
            std::filesystem::path(SourceDir()) / "site/config" / sheet;
        // A style sheet missing from the source tree is skipped, so the site can still be built
        // without it.
        if (std::filesystem::exists(from))
            std::filesystem::copy_file(from, site_.dir / ("config/" + std::string(sheet)));
    }
    settings_ = {{"SiteName", "测试站"}, {"CheckXHTML", "1"}};
    WriteConfig();
    // Without a usable database the site has its folders and config.xml but no tables and no
    // Application entries. A test has to look at SkipReason before it calls Sql or Open.
    if (!db_.SkipReason().empty()) return;

    // The one schema read here both creates the tables and fills Zavio.Table below, so the
    // database and the table descriptions agree.
    const runtime::Schema schema = runtime::LoadSchema(SourceDir() + "/site/config/schema.txt");
    runtime::CreateDatabase(db_.ConnectionString(), schema,
                            runtime::FirstAdmin{"admin", shared::GetMD5(Variant("pw"))});
    SetEntry("Zavio.Home", Variant("/"));
    SetEntry("Zavio.Connection", Variant(db_.ConnectionString()));
    SetEntry("Zavio.DataType", Variant(int32_t{3}));
    SetEntry("Zavio.Timeout", Variant(int32_t{60}));
    SetEntry("Zavio.Table", Variant(runtime::BuildTableArray(schema)));
    SetEntry("Zavio.Env.Day", Variant(platform::Array{Variant(int32_t{1}), Variant(int32_t{2}),
                                                      Variant(int32_t{30})}));
    SetEntry("Zavio.Env.Minute", Variant(platform::Array{Variant(int32_t{4})}));
}

// Each call uses a connection of its own, so session state does not carry over to the next
// statement. No records are asked for, so this suits INSERT or UPDATE and not reading.
void FrontSite::Sql(std::string_view sql) const {
    const platform::db::ConnectionPtr c = db_.Connect();
    c->Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    c->Close();
}

void FrontSite::Setting(std::string_view key, std::string_view value) {
    // Removing the key first keeps it at most once in the list. A changed setting therefore moves
    // to the end of the file.
    std::erase_if(settings_, [&](const auto& s) { return s.first == key; });
    if (!value.empty()) settings_.emplace_back(std::string(key), std::string(value));
    WriteConfig();
}

void FrontSite::WriteConfig() {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><Zavio>)";
    for (const auto& [key, value] : settings_) {
        // Key and value are written without escaping. The key must be a valid element name and the
        // value ready XML text, for example &amp; for an ampersand.
        xml.append("<").append(key).append(">").append(value).append("</").append(key).append(">");
    }
    site_.dir.Write("config/config.xml", xml + "</Zavio>");
    // The next page reads the file again.
    site_.application->Remove(shared::GetAppCacheKey("Zavio.Config"));
}

Variant FrontSite::Entry(std::string_view name) const {
    return site_.application->Get(shared::GetAppCacheKey(name));
}

// An Empty Variant removes the entry. The method can be const because it changes the application
// store that site_ points to, not the FrontSite itself.
void FrontSite::SetEntry(std::string_view name, Variant value) const {
    if (value.IsEmpty()) {
        site_.application->Remove(shared::GetAppCacheKey(name));
    } else {
        site_.application->Set(shared::GetAppCacheKey(name), std::move(value));
    }
}

FrontPage FrontSite::Open(const platform::HttpRequest& request, std::string script,
                          bool initialize) {
    FrontPage page;
    page.context = site_.Context(request, std::move(script));
    page.kernel = page.context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    page.core = page.context->Server()->CreateObjectAs<front::ICore>("ZVFront.ICore");
    // The kernel has to be set before Initialize, and both objects come from the context's Server,
    // so the order of these lines is fixed. The caller owns the page and has to end it.
    page.core->SetKernel(page.kernel);
    if (initialize) page.core->Initialize();
    return page;
}

}  // namespace zv::testing
