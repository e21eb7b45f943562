// The fixture of the member, order, handset and advertisement pages: a console site on either
// engine with a fixed clock, requests to one console class with the rights a case grants, and
// direct reads and writes of the tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_page_site.hpp"
#include "staple_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::admin::testing {

// 2024-05-10 12:00:00 in the site's zone (Asia/Shanghai), as Unix time and as a Timeval.
inline constexpr int64_t kNowUnix = 1715313600;
inline constexpr int32_t kNowStamp = 1715313600;

class MembersSite : public ConsolePageSite {
protected:
    void SetUp() override {
        ConsolePageSite::SetUp();
        if (IsSkipped()) return;
        platform::SetTimeSourceForTesting([] { return kNowUnix; });
    }
    void TearDown() override { platform::SetTimeSourceForTesting(nullptr); }

    // One request to the class of the page ("/admin_user.asp" runs ZVAdmin.IUser, and so on).
    Reply Send(const std::string& method, const std::string& target, const std::string& body = {},
               std::shared_ptr<IPower> power = FullPower()) {
        const std::string path = target.substr(0, target.find('?'));
        std::string prog_id = "ZVAdmin.IUser";
        if (path == "/admin_trade.asp") prog_id = "ZVAdmin.ITrade";
        if (path == "/admin_ua.asp") prog_id = "ZVAdmin.IUA";
        if (path == "/admin_ads.asp") prog_id = "ZVAdmin.IAds";
        return SendTo(prog_id, path, method, target, body, "application/x-www-form-urlencoded",
                      std::move(power));
    }
    std::string Get(const std::string& target, std::shared_ptr<IPower> power = FullPower()) {
        return Send("GET", target, {}, std::move(power)).body;
    }
    // A posted action; the fields url-encoded in UTF-8, as the console's scripts send them.
    std::string Post(const std::string& target, const std::string& fields,
                     std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", target, fields, std::move(power)).body;
    }

    void SetEntry(std::string_view name, platform::Variant value) {
        site_.Set(name, std::move(value));
    }

    static std::string Quoted(const std::string& text) {
        return "'" + platform::Replace(text, "'", "''") + "'";
    }
    // The ids of the fragment's rows, in order, from their check boxes of that name.
    static std::vector<int> Listed(const std::string& fragment, std::string_view name = "SeqId") {
        std::vector<int> ids;
        const std::string box = R"(<input type="checkbox" id=")" + std::string(name) +
                                R"(" name=")" + std::string(name) + R"(" value=")";
        for (auto at = fragment.find(box); at != std::string::npos;
             at = fragment.find(box, at + 1)) {
            ids.push_back(std::stoi(fragment.substr(at + box.size())));
        }
        return ids;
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
