// The Application store under page load: every thread runs what a cached front page asks of the
// store (a dozen reads, one of them a stored page of some kilobytes, and on the home page the
// visit counter's step), so that a lock's cost under contention shows as pages per second.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "zv/platform/host.hpp"

namespace {

using zv::platform::Application;
using zv::platform::Variant;

// About as many entries as a running site keeps, among them the ones a page reads.
Application& Store() {
    static Application* const store = [] {
        auto* app = new Application();
        for (int i = 0; i < 150; ++i) {
            app->Set("VBS_Cache_Zavio_Table_" + std::to_string(i), Variant(std::string(80, 'x')));
        }
        for (int i = 0; i < 11; ++i) {
            app->Set("VBS_Cache_Zavio_Setting_" + std::to_string(i), Variant(int32_t{i}));
        }
        app->Set("VBS_Cache_Zavio_Index_1", Variant(std::string(4096, 'p')));
        app->Set("VBS_Cache_Zavio_VisitCount", Variant(int32_t{0}));
        return app;
    }();
    return *store;
}

// Stands for the page's own work between two uses of the store.
void Work(std::chrono::nanoseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Arguments: whether the page is the home page (counts a visit), and the microseconds of the
// page's own work spread between its uses of the store.
void BM_Page(benchmark::State& state) {
    const bool home = state.range(0) != 0;
    const auto work = std::chrono::nanoseconds(state.range(1) * 1000 / 13);
    Application& app = Store();
    std::array<std::string, 11> settings;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        settings[i] = "VBS_Cache_Zavio_Setting_" + std::to_string(i);
    }
    for (auto _ : state) {
        for (const std::string& key : settings) {
            benchmark::DoNotOptimize(app.Get(key));
            Work(work);
        }
        benchmark::DoNotOptimize(app.Get("VBS_Cache_Zavio_Index_1"));
        Work(work);
        if (home) {
            app.Update("VBS_Cache_Zavio_VisitCount",
                       [](const Variant& v) -> std::optional<Variant> {
                           return Variant(v.AsInt32() + 1);
                       });
        }
        Work(work);
        app.UnLockAll();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Page)
    ->ArgNames({"home", "work_us"})
    ->ArgsProduct({{0, 1}, {0, 20}})
    ->Threads(1)
    ->Threads(4)
    ->Threads(15)
    ->UseRealTime();

}  // namespace
