// The partner classes' fixture: a console site on either engine, requests to ICoop (with the rights
// a case grants) and to ICoopX (with the partner row the page would load), and direct reads and
// writes of the partner tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_page_site.hpp"
#include "zv/admin/coopx.hpp"

namespace zv::admin::testing {

// Every right of the permission set, or all but the ones named.
inline std::shared_ptr<IPower> CoopPower(std::initializer_list<std::string_view> refused = {}) {
    auto power = std::make_shared<IPower>();
    for (std::size_t i = 0; i < IPower::kKeyCount; ++i)
        power->SetItem(IPower::KeyName(i), platform::Variant(1));
    for (std::string_view key : refused) power->SetItem(key, platform::Variant(0));
    return power;
}

class CoopSite : public ConsolePageSite {
protected:
    void SetUp() override {
        ConsolePageSite::SetUp();
        if (IsSkipped()) return;
        site_.site.dir.Write("config/config.xml",
                             "<?xml version=\"1.0\" "
                             "encoding=\"utf-8\"?><config><SiteName>掌上站</SiteName></config>");
    }

    // A request to ICoop at /admin_coop.asp; the body url-encoded.
    Reply Coop(const std::string& method, const std::string& query, const std::string& body = {},
               std::shared_ptr<IPower> power = CoopPower()) {
        return SendTo("ZVAdmin.ICoop", "/admin_coop.asp", method, "/admin_coop.asp" + query, body,
                      "application/x-www-form-urlencoded", std::move(power));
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
        auto page = OpenPage(method, "/coop/index.asp" + query, "/coop/index.asp", body);
        auto row = page->kernel->Table("ZAVIO_COOP");
        row->Exec("*", "CoopId=" + std::to_string(coop_id));
        auto partner = page->context->Server()->CreateObjectAs<ICoopX>("ZVAdmin.ICoopX");
        partner->SetKernel(page->kernel);
        partner->SetCore(row);
        partner->main();
        // The class lets go of Core when main ends; the page's row is its own again.
        EXPECT_EQ(row.use_count(), 1);
        if (core) *core = row;
        return ReplyOf(*page);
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
};

}  // namespace zv::admin::testing
