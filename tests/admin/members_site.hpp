// The fixture of the member, order, handset and advertisement pages: a console site on either
// engine with a fixed clock, requests to one console class with the rights a case grants, and
// direct reads and writes of the tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_site.hpp"
#include "staple_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::testing {

// 2024-05-10 12:00:00 in the site's zone (Asia/Shanghai), as Unix time and as a Timeval.
inline constexpr int64_t kNowUnix = 1715313600;
inline constexpr int32_t kNowStamp = 1715313600;

class MembersSite : public ConsoleTest, public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    MembersSite() : ConsoleTest(GetParam()) {}

    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        ConsoleTest::SetUp();
        platform::SetTimeSourceForTesting([] { return kNowUnix; });
    }
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    struct Reply {
        std::string body;
        std::string content_type;
        std::string charset;
    };

    // One request to the class of the page ("/admin_user.asp" runs ZVAdmin.IUser, and so on).
    Reply Send(const std::string& method, const std::string& target, const std::string& body = {},
               std::shared_ptr<IPower> power = FullPower()) {
        const std::string path = target.substr(0, target.find('?'));
        std::string prog_id = "ZVAdmin.IUser";
        if (path == "/admin_trade.asp") prog_id = "ZVAdmin.ITrade";
        if (path == "/admin_ua.asp") prog_id = "ZVAdmin.IUA";
        if (path == "/admin_ads.asp") prog_id = "ZVAdmin.IAds";
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        if (method == "POST") b.Body(body);
        page->context = site_.site.Context(b.Build(), path);
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>(prog_id);
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        Reply r;
        r.body = page->Body();
        r.content_type = page->context->Response()->ContentType();
        r.charset = page->context->Response()->Charset();
        return r;
    }
    std::string Get(const std::string& target, std::shared_ptr<IPower> power = FullPower()) {
        return Send("GET", target, {}, std::move(power)).body;
    }
    // A posted action; the fields url-encoded in UTF-8, as the console's scripts send them.
    std::string Post(const std::string& target, const std::string& fields,
                     std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", target, fields, std::move(power)).body;
    }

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
    // The first column of every row the query returns, as text.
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
    void SetEntry(std::string_view name, platform::Variant value) {
        site_.Set(name, std::move(value));
    }

    static std::string Quoted(const std::string& text) {
        return "'" + platform::Replace(text, "'", "''") + "'";
    }
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }
    // The part of the text between two markers (the first after `from`), "" when either is missing.
    static std::string Between(const std::string& text, std::string_view from,
                               std::string_view to) {
        const std::size_t start = text.find(from);
        if (start == std::string::npos) return {};
        const std::size_t end = text.find(to, start + from.size());
        if (end == std::string::npos) return {};
        return text.substr(start + from.size(), end - start - from.size());
    }
};

}  // namespace zv::admin::testing
