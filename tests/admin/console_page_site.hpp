// The fixture the console classes' page tests share: a console site on either engine, one
// request to a console class with the rights a case grants, and direct reads and writes of the
// tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console_site.hpp"
#include "zv/platform/db.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::testing {

// Every right of the permission set, and the status of a full administrator.
inline std::shared_ptr<IPower> FullPower() {
    auto power = std::make_shared<IPower>();
    for (std::size_t i = 0; i < IPower::kKeyCount; ++i)
        power->SetItem(IPower::KeyName(i), platform::Variant(1));
    power->SetStatus(1);
    return power;
}

// Every right but the ones named.
inline std::shared_ptr<IPower> PowerWithout(std::initializer_list<std::string_view> refused,
                                            int16_t status = 1) {
    auto power = FullPower();
    for (std::string_view key : refused) power->SetItem(key, platform::Variant(0));
    power->SetStatus(status);
    return power;
}

// A fixture deriving from this one skips its own set-up when IsSkipped() after ConsolePageSite's.
class ConsolePageSite : public ConsoleTest,
                        public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    ConsolePageSite() : ConsoleTest(GetParam()) {}

    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        ConsoleTest::SetUp();
    }

    struct Reply {
        std::string body;
        std::string content_type;
        std::string charset;
    };

    // A page of the site for the request, run as the page at `script`; a body goes with a POST
    // (and with any method when there is one).
    std::unique_ptr<Page> OpenPage(
        const std::string& method, const std::string& target, const std::string& script,
        const std::string& body = {},
        const std::string& content_type = "application/x-www-form-urlencoded") {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        if (!body.empty() || method == "POST") b.Body(body, content_type);
        page->context = site_.site.Context(b.Build(), script);
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        return page;
    }
    static Reply ReplyOf(Page& page) {
        Reply r;
        r.body = page.Body();
        r.content_type = page.context->Response()->ContentType();
        r.charset = page.context->Response()->Charset();
        return r;
    }

    // One request to the console class prog_id on the page at `script`, the first
    // administrator holding `power`.
    Reply SendTo(const std::string& prog_id, const std::string& script, const std::string& method,
                 const std::string& target, const std::string& body,
                 const std::string& content_type, std::shared_ptr<IPower> power) {
        auto page = OpenPage(method, target, script, body, content_type);
        auto console = page->context->Server()->CreateObjectAs<IConsole>(prog_id);
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return ReplyOf(*page);
    }

    // Database reads and writes on a connection of their own.
    void Sql(const std::string& sql) { site_.Direct(sql); }
    std::string Value(const std::string& sql) {
        auto rs = site_.Direct(sql);
        std::string v = rs->Eof() ? std::string() : shared::ToStr(rs->Field(0));
        rs->Close();
        return v;
    }
    int Count(const std::string& table, const std::string& where = "1=1") {
        return shared::ToLng(
            platform::Variant(Value("SELECT COUNT(*) FROM " + table + " WHERE " + where)));
    }
    // The first column of every row the query returns, as text, in its order.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        auto rs = site_.Direct(sql);
        for (; !rs->Eof(); rs->MoveNext()) out.push_back(shared::ToStr(rs->Field(0)));
        rs->Close();
        return out;
    }

    platform::Variant Entry(std::string_view name) const {
        return site_.site.application->Get(shared::GetAppCacheKey(name));
    }
    std::string Root() const { return site_.site.dir.path(); }

    static bool Has(std::string_view text, std::string_view part) {
        return text.find(part) != std::string_view::npos;
    }
};

}  // namespace zv::admin::testing
