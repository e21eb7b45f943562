// The site's pages on each engine (the shared fixture), with what the report and hit-log suites
// ask of it: the rows of a query, requests with the visitor's memory cookie, and the first
// administrator's login.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::testing {

class EngineSiteTest : public OnEachEngine<SiteTest> {
protected:
    static constexpr const char* kPassword = "secret pass";

    struct Answer {
        int status = 0;
        std::string body;  // decoded from GB2312
        platform::HttpResponse raw;
    };

    void SetUp() override {
        InitOptions init;
        init.root = root_;
        init.admin_password = kPassword;
        dispatcher_ = MakeDispatcher(init);
    }

    // The site's database, as the pages reach it.
    const std::string& Database() const { return connection_; }
    // The rows of a query, each row its fields as text joined by "|".
    std::vector<std::string> Rows(const std::string& sql) const {
        auto rs = Db()->Execute(sql);
        std::vector<std::string> out;
        while (!rs->Eof()) {
            std::string row;
            for (int32_t i = 0; i < rs->FieldCount(); ++i) {
                row += (i ? "|" : "") + shared::ToStr(rs->Field(i));
            }
            out.push_back(row);
            rs->MoveNext();
        }
        return out;
    }

    Answer Run(const std::string& method, const std::string& target, const std::string& memid = {},
               const std::string& body = {}) const {
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example").Remote("127.0.0.1");
        if (!memid.empty()) b.Header("Cookie", "MEMID=" + memid);
        if (method == "POST") b.Header("Origin", "http://wap.example").Body(body);
        Reply reply = dispatcher_->Handle(b.Build());
        Answer a;
        a.status = reply.response.status;
        a.body = platform::FromCodePage(reply.response.body, 936);
        a.raw = std::move(reply.response);
        return a;
    }
    Answer Get(const std::string& target, const std::string& memid = {}) const {
        return Run("GET", target, memid);
    }

    // The first administrator's login: the memory id its cookie gives.
    std::string LogIn() const {
        const Answer a = Run("POST", "/admin_login.asp", {},
                             "Name=admin&Password=" + platform::UrlEncode(kPassword));
        EXPECT_EQ(a.status, 302) << a.body;
        const std::string cookie = a.raw.Header("Set-Cookie");
        EXPECT_EQ(cookie.rfind("MEMID=", 0), 0u) << cookie;
        return cookie.substr(6, cookie.find(';') - 6);
    }

    std::string root_ = tmp_ / "site";
    std::shared_ptr<Dispatcher> dispatcher_;
};

// The Timeval of a local date-time (the suites run in Asia/Shanghai).
inline shared::Timeval At(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                          int second = 0) {
    using namespace std::chrono;
    const int64_t days = sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                                 std::chrono::day{day}}}
                             .time_since_epoch()
                             .count();
    return shared::DateToStamp(platform::Date{days * 86400 + hour * 3600 + minute * 60 + second});
}

}  // namespace zv::server::testing
