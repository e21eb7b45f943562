// Database benchmarks on SQLite and PostgreSQL: one row into an ITable by key, and one page of
// 20 rows of a 100,000-row table at page 1, in the middle and at the last page, through IPage.
// PostgreSQL runs when ZV_BENCH_PG (or ZV_TEST_PG) holds a libpq URI; each run uses a schema of
// its own there. Run: build/bench/zv_db_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"

namespace {

using zv::platform::Variant;
namespace db = zv::platform::db;
namespace rt = zv::runtime;

constexpr int kRows = 100000;
constexpr int kPageSize = 20;

const char* PgBase() {
    for (const char* name : {"ZV_BENCH_PG", "ZV_TEST_PG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return nullptr;
}

struct Site;
// The page now running on this thread: its kernel holds the thread's one connection, so only
// one site's page may run at a time.
Site* g_active = nullptr;

// One database with ZAVIO_CONTENT filled, and a page whose kernel queries it.
struct Site {
    std::string connection_string;
    std::string pg_schema;
    std::filesystem::path dir;
    std::shared_ptr<zv::platform::Application> app = std::make_shared<zv::platform::Application>();
    std::shared_ptr<zv::platform::SiteInfo> info = std::make_shared<zv::platform::SiteInfo>();
    std::unique_ptr<zv::platform::ScriptingContext> context;
    std::shared_ptr<rt::IRuntime> kernel;

    explicit Site(db::Engine engine) {
        dir = std::filesystem::temp_directory_path() / ("zv-bench-" + std::to_string(::getpid()) +
                                                        "-" + std::string(db::EngineName(engine)));
        std::filesystem::create_directories(dir);
        if (engine == db::Engine::kSqlite) {
            connection_string = "sqlite:" + (dir / "bench.db").string();
        } else {
            pg_schema = "zvbench_" + std::to_string(::getpid());
            db::Connection admin;
            admin.Open(PgBase());
            admin.Execute("CREATE SCHEMA " + pg_schema, nullptr, 129);
            const std::string base = PgBase();
            connection_string = base + (base.find('?') == std::string::npos ? "?" : "&") +
                                "options=-c%20search_path%3D" + pg_schema;
        }
        const rt::Schema schema =
            rt::LoadSchema(std::string(ZV_SOURCE_DIR_DEFAULT) + "/site/" + rt::kSchemaFile);
        rt::CreateDatabase(connection_string, schema, {"admin", std::string(32, 'a')});
        Fill(engine);
        info->root = dir.string();
        Set("Zavio.Home", Variant("/"));
        Set("Zavio.Connection", Variant(connection_string));
        Set("Zavio.DataType", Variant(3));
        Set("Zavio.Table", Variant(rt::BuildTableArray(schema)));
    }
    ~Site() {
        EndPage();
        if (!pg_schema.empty()) {
            try {
                db::Connection admin;
                admin.Open(PgBase());
                admin.Execute("DROP SCHEMA " + pg_schema + " CASCADE", nullptr, 129);
            } catch (...) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Set(std::string_view name, Variant v) {
        app->Set(zv::shared::GetAppCacheKey(name), std::move(v));
    }
    void Fill(db::Engine engine) {
        db::Connection c;
        c.Open(connection_string);
        const std::string columns =
            "INSERT INTO ZAVIO_CONTENT (StapleId, StapleTitle, Title, Content, Length, Mark, "
            "Examine, Hidden, Intime, Hit) ";
        const std::string values =
            "SELECT x % 50, 'section', 'content title ' || x, 'a body of some length for content ' "
            "|| x, 512, '1_2', 1, 0, "
            "1160000000 + x, x % 97 ";
        if (engine == db::Engine::kSqlite) {
            c.Execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                          std::to_string(kRows) + ") " + columns + values + "FROM n",
                      nullptr, 129);
        } else {
            c.Execute(
                columns + values + "FROM generate_series(1, " + std::to_string(kRows) + ") AS x",
                nullptr, 129);
        }
        c.Execute("ANALYZE", nullptr, 129);
    }
    void StartPage(const std::string& target) {
        zv::platform::HttpRequest req;
        req.target = target;
        context = std::make_unique<zv::platform::ScriptingContext>(req, app, info, "/list.asp");
        kernel = context->Server()->CreateObjectAs<rt::IRuntime>("ZVRuntime.IRuntime");
    }
    void EndPage() {
        if (context) context->EndPage();
        kernel.reset();
        context.reset();
        if (g_active == this) g_active = nullptr;
    }
    // Ends whatever page runs and starts this site's page for the address.
    void Activate(const std::string& target) {
        if (g_active) g_active->EndPage();
        StartPage(target);
        g_active = this;
    }
};

Site& SiteFor(db::Engine engine) {
    static std::map<db::Engine, std::unique_ptr<Site>> sites;
    auto& s = sites[engine];
    if (!s) s = std::make_unique<Site>(engine);
    return *s;
}

bool Skip(benchmark::State& state, db::Engine engine) {
    if (engine == db::Engine::kPostgresql && !PgBase()) {
        state.SkipWithError("no PostgreSQL: set ZV_BENCH_PG or ZV_TEST_PG");
        return true;
    }
    return false;
}

db::Engine EngineArg(const benchmark::State& state) {
    return state.range(0) == 0 ? db::Engine::kSqlite : db::Engine::kPostgresql;
}

// One row of ZAVIO_CONTENT into a typed row by its key, on the page's open connection.
void BM_RowByKey(benchmark::State& state) {
    const db::Engine engine = EngineArg(state);
    if (Skip(state, engine)) return;
    Site& site = SiteFor(engine);
    site.Activate("/content.asp");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(1, kRows);
    auto row = site.kernel->Table("ZAVIO_CONTENT");
    for (auto _ : state) {
        const bool found = row->Exec("*", "SeqId=" + std::to_string(key(random)));
        benchmark::DoNotOptimize(found);
    }
}

// A whole page's worth of database work for one row: the connection opened on the first query
// and closed when the page ends, as every page does.
void BM_PageWithOneRow(benchmark::State& state) {
    const db::Engine engine = EngineArg(state);
    if (Skip(state, engine)) return;
    Site& site = SiteFor(engine);
    for (auto _ : state) {
        site.Activate("/content.asp");
        benchmark::DoNotOptimize(site.kernel->Table("ZAVIO_CONTENT")->Exec("*", "SeqId=500"));
        site.EndPage();
    }
}

// One page of 20 rows, newest first, read into a typed row each, as the content lists do.
void BM_Page(benchmark::State& state) {
    const db::Engine engine = EngineArg(state);
    if (Skip(state, engine)) return;
    Site& site = SiteFor(engine);
    const auto page_num = static_cast<int32_t>(state.range(1));
    site.Activate("/list.asp?Page=" + std::to_string(page_num));
    auto row = site.kernel->Table("ZAVIO_CONTENT");
    for (auto _ : state) {
        rt::IPage page;
        page.SetPageName("Page");
        page.SetPageSize(kPageSize);
        page.SetDataType(3);
        page.SetIncrement("SeqId");
        page.SetTable("ZAVIO_CONTENT");
        page.SetSort("SeqId DESC");
        page.SetSortType(true);
        auto rs = page.Exec();
        for (int i = 0; i < kPageSize && !rs->Eof(); ++i, rs->MoveNext()) row->SetSource(*rs);
        benchmark::DoNotOptimize(page.TotalRow());
    }
}

// The page query alone, and the same rows found by a key-only subquery first (deferred join).
void BM_PageQueryOnly(benchmark::State& state) {
    const db::Engine engine = EngineArg(state);
    if (Skip(state, engine)) return;
    Site& site = SiteFor(engine);
    const int64_t offset = (state.range(1) - 1) * kPageSize;
    const bool deferred = state.range(2) != 0;
    const std::string sql =
        deferred ? "SELECT * FROM ZAVIO_CONTENT WHERE SeqId IN (SELECT SeqId FROM ZAVIO_CONTENT "
                   "ORDER BY SeqId DESC LIMIT 20 "
                   "OFFSET " +
                       std::to_string(offset) + ") ORDER BY SeqId DESC"
                 : "SELECT * FROM ZAVIO_CONTENT ORDER BY SeqId DESC LIMIT 20 OFFSET " +
                       std::to_string(offset);
    site.Activate("/list.asp");
    for (auto _ : state) benchmark::DoNotOptimize(site.kernel->Execute(sql)->RecordCount());
}

void BM_CountRows(benchmark::State& state) {
    const db::Engine engine = EngineArg(state);
    if (Skip(state, engine)) return;
    Site& site = SiteFor(engine);
    site.Activate("/list.asp");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            site.kernel->Execute("SELECT COUNT(SeqId) FROM ZAVIO_CONTENT")->RecordCount());
}

constexpr int kLastPage = kRows / kPageSize;

BENCHMARK(BM_RowByKey)->ArgName("pg")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageWithOneRow)->ArgName("pg")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page)
    ->ArgNames({"pg", "page"})
    ->ArgsProduct({{0, 1}, {1, kLastPage / 2, kLastPage}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageQueryOnly)
    ->ArgNames({"pg", "page", "deferred"})
    ->ArgsProduct({{0, 1}, {1, kLastPage}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountRows)->ArgName("pg")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    zv::runtime::RegisterClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
