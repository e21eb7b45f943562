// A front site for the tests: a temporary site root with its database (SQLite, or a schema on
// the test PostgreSQL server), the start-up settings, and front pages run through the host.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "test_database.hpp"
#include "testing.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"

namespace zv::front {

// The tests' view of ICore's private steps and fields.
struct ICoreInternals {
    static const std::string& FilteredQuery(const ICore& c) { return c.filtered_query_; }
    static const std::string& SiteBase(const ICore& c) { return c.site_base_; }
    static int16_t PageNo(const ICore& c) { return c.page_no_; }
    static int16_t PageId(const ICore& c) { return c.page_id_; }
    static bool AcceptGif(const ICore& c) { return c.accept_gif_; }
    static bool AcceptPng(const ICore& c) { return c.accept_png_; }
    static bool AcceptJpg(const ICore& c) { return c.accept_jpg_; }
    static bool AcceptWbmp(const ICore& c) { return c.accept_wbmp_; }
    static const ICore::QueryList& Carried(const ICore& c) { return c.query_; }
    static bool IsValidIP(std::string_view text) { return ICore::IsValidIP(text); }
    static std::string FilterQueryString(std::string_view q) { return ICore::FilterQueryString(q); }
    static void SetStaple(ICore& c, ICore::TablePtr row) { c.staple_ = std::move(row); }
    static void FindCoopRoot(ICore& c) { c.FindCoopRoot(); }
    static int32_t PartnerRoot(const ICore& c) { return c.partner_root_; }
    static std::string FillPlaceholders(ICore& c, std::string text) {
        return c.FillPlaceholders(std::move(text));
    }
    static std::string ReplaceTimeVariables(platform::Date d, std::string_view t) {
        return ICore::ReplaceTimeVariables(d, t);
    }
    static std::string BuildLinkMarkup(std::string_view a, std::string_view t, std::string_view i,
                                       bool e) {
        return ICore::BuildLinkMarkup(a, t, i, e);
    }
    static std::string BuildImageMarkup(std::string_view a, std::string_view alt, bool e) {
        return ICore::BuildImageMarkup(a, alt, e);
    }
    static std::string EscapeXML(std::string_view t) { return ICore::EscapeXML(t); }
    static void RewriteAdsLinks(ICore& c, int32_t id, std::string_view t) {
        c.RewriteAdsLinks(id, t);
    }
    static void ExportPublishLink(ICore& c) { c.ExportPublishLink(); }
    static std::string GetCoopElements(ICore& c) { return c.GetCoopElements(); }
    // Media rendering and the content markup.
    static void RenderContentBody(ICore& c, std::string_view body) { c.RenderContentBody(body); }
    static void ExportContentMatter(ICore& c) { c.ExportContentMatter(); }
    static std::string EncodeFileName(std::string_view t) { return ICore::EncodeFileName(t); }
    static std::string FormatSuffix(int32_t hit, int32_t time, std::string_view s) {
        return ICore::FormatSuffix(hit, time, s);
    }
    static std::string ViewURL(ICore& c, runtime::ITable& row, int32_t staple, int32_t content,
                               int16_t w, int16_t h, std::string_view ext, std::string_view mark) {
        return c.getMatterViewURL(row, 1, staple, content, w, h, ext, mark);
    }
    static void SetContent(ICore& c, ICore::TablePtr row) { c.content_ = std::move(row); }
    static bool FindMiscBySeqId(const ICore& c, int32_t id, ICore::MiscRow& row) {
        return c.FindMiscBySeqId(id, row);
    }
    static bool FindMiscByMark(const ICore& c, std::string_view mark, ICore::MiscRow& row) {
        return c.FindMiscByMark(mark, row);
    }
    static void ExportMiscHome(ICore& c, std::string_view t, int32_t id) {
        c.ExportMiscHome(t, id);
    }
    static void ExportMiscStaple(ICore& c, std::string_view t, int32_t id, std::string_view m) {
        c.ExportMiscStaple(t, id, m);
    }
    static std::string ResolveBackLink(ICore& c, std::string_view name, std::string t) {
        return c.ResolveBackLink(name, std::move(t));
    }
    static void ExportLogBeacon(ICore& c) { c.ExportLogBeacon(); }
    static std::string MakeBackLinkPlaceholder(std::string_view n, std::string_view p,
                                               std::string_view a, std::string_view t) {
        return ICore::MakeBackLinkPlaceholder(n, p, a, t);
    }
};

}  // namespace zv::front

namespace zv::testing {

// One front page: the kernel and ICore created through the host, Kernel set.
struct FrontPage {
    std::unique_ptr<platform::ScriptingContext> context;
    std::shared_ptr<runtime::IRuntime> kernel;
    std::shared_ptr<front::ICore> core;

    // Ends the page as the host does (OnEndPage in reverse order of creation) and gives the answer.
    platform::HttpResponse End();
    // Terminates and ends an open page with its output turned off, for tests that read the page
    // tree rather than the answer; nothing when no page is open.
    void EndUnsent();
};

// The moment the front tests' pages run at: 2024-02-29 12:34:56 in Asia/Shanghai.
inline constexpr int64_t kFixedNow = 1709181296;

// Holds the platform clock at kFixedNow while it lives. A fixture declares it after its site and
// page, so that the clock is fixed after they are made and let go after TearDown ended the page.
class FixedClock {
public:
    FixedClock() {
        platform::SetTimeSourceForTesting([] { return kFixedNow; });
    }
    ~FixedClock() { platform::SetTimeSourceForTesting(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

class FrontSite {
public:
    explicit FrontSite(platform::db::Engine engine = platform::db::Engine::kSqlite);

    // Why the database cannot be used here; "" when it can.
    const std::string& SkipReason() const noexcept { return db_.SkipReason(); }
    const std::string& Root() const noexcept { return site_.dir.path(); }
    TestSite& Site() noexcept { return site_; }

    // Runs a statement on the site's database.
    void Sql(std::string_view sql) const;
    // Sets or removes ("" removes) a setting of config/config.xml before the next page.
    void Setting(std::string_view key, std::string_view value);
    // The Application entry of that name (the store's key scheme applied).
    platform::Variant Entry(std::string_view name) const;
    void SetEntry(std::string_view name, platform::Variant value) const;

    // A page for the request at the script path; initialize false stops after Kernel.
    FrontPage Open(const platform::HttpRequest& request, std::string script = "/index.asp",
                   bool initialize = true);

private:
    void WriteConfig();

    TestSite site_;
    TestDatabase db_;
    std::vector<std::pair<std::string, std::string>> settings_;
};

}  // namespace zv::testing
