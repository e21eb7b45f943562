// The partner classes' fixture: a console site on either engine, requests to ICoop (with the rights
// a case grants) and to ICoopX (with the partner row the page would load), and direct reads and
// writes of the partner tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_site.hpp"
#include "zv/admin/coopx.hpp"
#include "zv/platform/db.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::testing {

// Every right of the permission set, or all but the ones named.
inline std::shared_ptr<IPower> CoopPower(std::initializer_list<std::string_view> refused = {}) {
    auto power = std::make_shared<IPower>();
    for (std::size_t i = 0; i < IPower::kKeyCount; ++i)
        power->SetItem(IPower::KeyName(i), platform::Variant(1));
    for (std::string_view key : refused) power->SetItem(key, platform::Variant(0));
    return power;
}

class CoopSite : public ConsoleTest, public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    CoopSite() : ConsoleTest(GetParam()) {}

    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_.db);
        ConsoleTest::SetUp();
        site_.site.dir.Write("config/config.xml",
                             "<?xml version=\"1.0\" "
                             "encoding=\"utf-8\"?><config><SiteName>掌上站</SiteName></config>");
    }

    struct Reply {
        std::string body;
        std::string content_type;
        std::string charset;
    };

    // A request to ICoop at /admin_coop.asp; the body url-encoded.
    Reply Coop(const std::string& method, const std::string& query, const std::string& body = {},
               std::shared_ptr<IPower> power = CoopPower()) {
        auto page = Start(method, "/admin_coop.asp" + query, body, "/admin_coop.asp");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.ICoop");
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return Finish(*page);
    }
    Reply Get(const std::string& query, std::shared_ptr<IPower> power = CoopPower()) {
        return Coop("GET", query, {}, std::move(power));
    }
    std::string Post(const std::string& query, const std::string& body,
                     std::shared_ptr<IPower> power = CoopPower()) {
        return Coop("POST", query, body, std::move(power)).body;
    }

    // A request to ICoopX at /coop/index.asp for the partner with that CoopId, his row loaded as
    // the page loads it (an empty row for an id that names nobody). `core` receives the row.
    Reply Partner(const std::string& method, const std::string& query, int coop_id,
                  const std::string& body = {}, std::shared_ptr<runtime::ITable>* core = nullptr) {
        auto page = Start(method, "/coop/index.asp" + query, body, "/coop/index.asp");
        auto row = page->kernel->Table("ZAVIO_COOP");
        row->Exec("*", "CoopId=" + std::to_string(coop_id));
        auto partner = page->context->Server()->CreateObjectAs<ICoopX>("ZVAdmin.ICoopX");
        partner->SetKernel(page->kernel);
        partner->SetCore(row);
        partner->main();
        // The class lets go of Core when main ends; the page's row is its own again.
        EXPECT_EQ(row.use_count(), 1);
        if (core) *core = row;
        return Finish(*page);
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
    // The values of one column of the rows the query selects, in its order.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        auto rs = site_.Direct(sql);
        for (; !rs->Eof(); rs->MoveNext()) out.push_back(shared::ToStr(rs->Field(0)));
        rs->Close();
        return out;
    }

    void PutPartner(int id, const std::string& user, const std::string& staple = {},
                    const std::string& more_columns = {}, const std::string& more_values = {}) {
        Sql("INSERT INTO ZAVIO_COOP (CoopId,UserId,Domain,Staple" + more_columns + ") VALUES (" +
            std::to_string(id) + ",'" + user + "','" + user + ".example','" + staple + "'" +
            more_values + ")");
    }
    void PutSection(int id, int coop, const std::string& title = {}) {
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Mark,Title,Coop) VALUES (" +
            std::to_string(id) + ",0,'" + std::to_string(id) + "','" +
            (title.empty() ? "s" + std::to_string(id) : title) + "'," + std::to_string(coop) + ")");
    }
    void PutElement(int seq, int coop, int staple, int category, const std::string& title,
                    const std::string& content, int serial = 0) {
        Sql("INSERT INTO ZAVIO_COOP_ELEMENT "
            "(SeqId,CoopId,StapleId,Category,Title,Content,Serial,Intime) VALUES (" +
            std::to_string(seq) + "," + std::to_string(coop) + "," + std::to_string(staple) + "," +
            std::to_string(category) + ",'" + title + "','" + content + "'," +
            std::to_string(serial) + ",0)");
    }

    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

private:
    std::unique_ptr<Page> Start(const std::string& method, const std::string& target,
                                const std::string& body, const std::string& script) {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        if (method == "POST") b.Body(body);
        page->context = site_.site.Context(b.Build(), script);
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        return page;
    }
    static Reply Finish(Page& page) {
        Reply r;
        r.body = page.Body();
        r.content_type = page.context->Response()->ContentType();
        r.charset = page.context->Response()->Charset();
        return r;
    }
};

}  // namespace zv::admin::testing
