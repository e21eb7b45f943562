// A setting read through IRuntime::Config on a page whose kernel was started through the host.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace {

namespace fs = std::filesystem;

// A site root with the default settings file, removed at the end.
struct BenchSite {
    // The site has to be complete before the page starts: folder and settings file first, then the
    // site root and the application entry, then class registration, and only then the context and
    // the kernel.
    BenchSite() {
        std::string tmpl = (fs::temp_directory_path() / "zvbench-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, hence the writable string;
        // without a folder there is nothing to measure.
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        root = tmpl;
        fs::create_directories(root / "config");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the kernel is created.
        std::ofstream(root / "config/config.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Zavio>\n  "
               "<SiteName>我的WAP站</SiteName>\n"
               "  <AllowImage>gif|jpg|jpeg|png|bmp|wbmp</AllowImage>\n  "
               "<AllowRing>mid|midi|amr|mp3|wav|mmf</AllowRing>\n"
               "  <AllowVideo>3gp|mp4</AllowVideo>\n  <AllowSoft>jar|jad|sis|zip</AllowSoft>\n  "
               "<UARule></UARule>\n</Zavio>\n";
        site->root = root.string();
        application->Set(zv::shared::GetAppCacheKey("Zavio.Home"), zv::platform::Variant("/"));
        // Must precede CreateObjectAs, which asks for the kernel by its class name. It runs again
        // for each BenchSite, so registration has to bear repeated calls.
        zv::runtime::RegisterClasses();
        context = std::make_unique<zv::platform::ScriptingContext>(zv::platform::HttpRequest{},
                                                                   application, site, "/index.asp");
        kernel = context->Server()->CreateObjectAs<zv::runtime::IRuntime>("ZVRuntime.IRuntime");
    }
    ~BenchSite() {
        // The kernel goes before the context whose server created it, and the folder last, when
        // neither is left.
        kernel.reset();
        context.reset();
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::shared_ptr<zv::platform::SiteInfo> site = std::make_shared<zv::platform::SiteInfo>();
    std::shared_ptr<zv::platform::Application> application =
        std::make_shared<zv::platform::Application>();
    std::unique_ptr<zv::platform::ScriptingContext> context;
    std::shared_ptr<zv::runtime::IRuntime> kernel;
};

// The site is built before the loop, so its cost stays out of the measured time.
void BM_ConfigRead(benchmark::State& state) {
    BenchSite s;
    for (auto _ : state) benchmark::DoNotOptimize(s.kernel->Config("SiteName"));
}
BENCHMARK(BM_ConfigRead);

// UARule is the last element of the settings file and empty, SiteName the first; comparing the two
// shows whether a key's position matters.
void BM_ConfigReadLastKey(benchmark::State& state) {
    BenchSite s;
    for (auto _ : state) benchmark::DoNotOptimize(s.kernel->Config("UARule"));
}
BENCHMARK(BM_ConfigReadLastKey);

void BM_ConfigReadMissing(benchmark::State& state) {
    BenchSite s;
    for (auto _ : state) benchmark::DoNotOptimize(s.kernel->Config("NoSuchKey"));
}
BENCHMARK(BM_ConfigReadMissing);

// The settings file has AllowImage, AllowRing, AllowVideo and AllowSoft but no AllowAttach, so
// this key too is absent from it.
void BM_ConfigReadAllowAttach(benchmark::State& state) {
    BenchSite s;
    for (auto _ : state) benchmark::DoNotOptimize(s.kernel->Config("AllowAttach"));
}
BENCHMARK(BM_ConfigReadAllowAttach);

}  // namespace

BENCHMARK_MAIN();
