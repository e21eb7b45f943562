// The fixture of the site settings tests: a site initialised from the source tree on SQLite or on
// the PostgreSQL server of the test run, its pages run through the page host, an administrator
// logged in whose permission set a test chooses, and the bodies a browser posts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_fixture.hpp"
#include "test_database.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"

namespace zv::server::testing {

// A form's body as a browser sends it from a GB2312 page: url-encoded or multipart.
class FormBody {
public:
    explicit FormBody(bool multipart = false) : multipart_(multipart) {}
    // The value is given as UTF-8 and sent as GB2312 bytes.
    FormBody& Field(std::string_view name, std::string_view value);
    FormBody& File(std::string_view name, std::string_view file_name, std::string_view bytes);
    std::string Body() const;
    std::string ContentType() const;

private:
    bool multipart_;
    std::vector<std::pair<std::string, std::string>> fields_;  // name, bytes
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> files_;
};

class SettingsSite : public SiteTest, public ::testing::WithParamInterface<platform::db::Engine> {
protected:
    struct Call {
        std::string method = "GET";
        std::string target;
        std::string body;
        std::string type = "application/x-www-form-urlencoded";
        std::string memid;
        std::string remote = "127.0.0.1";
        std::string accept;
        std::string agent;
    };
    struct Answer {
        int status = 0;
        std::string body;  // decoded from GB2312 unless the answer names UTF-8
        platform::HttpResponse raw;
        bool Shows(std::string_view text) const { return body.find(text) != std::string::npos; }
    };

    static Call Get(std::string target, std::string memid = {}) {
        Call c;
        c.target = std::move(target);
        c.memid = std::move(memid);
        return c;
    }
    static Call Post(std::string target, std::string body, std::string memid = {}) {
        Call c = Get(std::move(target), std::move(memid));
        c.method = "POST";
        c.body = std::move(body);
        return c;
    }

    void SetUp() override;

    Answer Run(const Call& call) const;
    // The settings page as the logged-in administrator sees it.
    Answer Page(const std::string& query) const;
    // A save of the settings page (a POST to admin_base.asp with the query).
    Answer Save(const std::string& query, const FormBody& form) const;
    // A call of the settings page's script: POST admin_base.asp?Handle=<handle>.
    Answer Script(const std::string& handle, const std::string& body) const;

    // Gives the administrator exactly these rights and that status (no group), as a power string.
    void Grant(int status, const std::vector<std::string>& rights) const;
    static std::vector<std::string> SettingsRights();

    // The setting as the site's config/config.xml holds it, "(none)" without an element.
    std::string Stored(std::string_view key) const;
    std::string Database() const;
    void Sql(const std::string& sql) const;
    std::string Value(const std::string& sql) const;
    std::string Path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

    std::string root_ = tmp_ / "site";
    std::string memid_;  // the administrator's login
    std::unique_ptr<zv::testing::TestDatabase> pg_;
    std::shared_ptr<Dispatcher> dispatcher_;
};

}  // namespace zv::server::testing
