// The site settings tests' fixture.
#include "settings_site.hpp"

#include "zv/admin/power.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::testing {

namespace {

constexpr const char* kHost = "wap.example";
constexpr const char* kPassword = "settings pass";
constexpr const char* kBoundary = "----settingsBoundary7MA4YWxk";

std::string Gb(std::string_view text) { return platform::ToCodePage(text, 936); }

}  // namespace

FormBody& FormBody::Field(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), Gb(value));
    return *this;
}

FormBody& FormBody::File(std::string_view name, std::string_view file_name,
                         std::string_view bytes) {
    multipart_ = true;
    files_.push_back({std::string(name), {std::string(file_name), std::string(bytes)}});
    return *this;
}

std::string FormBody::Body() const {
    std::string out;
    if (!multipart_) {
        for (const auto& [name, value] : fields_) {
            if (!out.empty()) out += '&';
            out += platform::PercentEncode(name) + "=" + platform::PercentEncode(value);
        }
        return out;
    }
    for (const auto& [name, value] : fields_) {
        out.append("--").append(kBoundary).append("\r\nContent-Disposition: form-data; name=\"");
        out.append(name).append("\"\r\n\r\n").append(value).append("\r\n");
    }
    for (const auto& [name, file] : files_) {
        out += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
               name + "\"; filename=\"" + file.first +
               "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file.second + "\r\n";
    }
    return out + "--" + kBoundary + "--\r\n";
}

std::string FormBody::ContentType() const {
    return multipart_ ? std::string("multipart/form-data; boundary=") + kBoundary
                      : std::string("application/x-www-form-urlencoded");
}

void SettingsSite::SetUp() {
    InitOptions init;
    init.root = root_;
    init.admin_password = kPassword;
    if (GetParam() == platform::db::Engine::kPostgresql) {
        pg_ = std::make_unique<zv::testing::TestDatabase>(platform::db::Engine::kPostgresql);
        if (!pg_->SkipReason().empty()) GTEST_SKIP() << pg_->SkipReason();
        runtime::FirstAdmin admin;
        admin.passwd = shared::GetMD5(platform::Variant(kPassword));
        runtime::CreateDatabase(
            pg_->ConnectionString(),
            runtime::LoadSchema(zv::testing::SourceDir() + "/site/config/schema.txt"), admin);
        connection_ = pg_->ConnectionString();
    }
    dispatcher_ = MakeDispatcher(init);
    const Answer in =
        Run(Post("/admin_login.asp", "Name=admin&Password=" + platform::UrlEncode(kPassword)));
    ASSERT_EQ(in.status, 302) << in.body;
    const std::string cookie = in.raw.Header("Set-Cookie");
    ASSERT_EQ(cookie.rfind("MEMID=", 0), 0u);
    memid_ = cookie.substr(6, cookie.find(';') - 6);
}

SettingsSite::Answer SettingsSite::Run(const Call& call) const {
    zv::testing::RequestBuilder b(call.target);
    b.Method(call.method).Header("Host", kHost).Remote(call.remote);
    if (!call.memid.empty()) b.Header("Cookie", "MEMID=" + call.memid);
    if (!call.accept.empty()) b.Header("Accept", call.accept);
    if (!call.agent.empty()) b.Header("User-Agent", call.agent);
    if (call.method == "POST") {
        b.Header("Origin", std::string("http://") + kHost);
        b.Body(call.body, call.type);
    }
    Reply reply = dispatcher_->Handle(b.Build());
    Answer a;
    a.status = reply.response.status;
    const bool utf8 =
        platform::LCase(reply.response.Header("Content-Type")).find("utf-8") != std::string::npos;
    a.body = utf8 ? reply.response.body : platform::FromCodePage(reply.response.body, 936);
    a.raw = std::move(reply.response);
    return a;
}

SettingsSite::Answer SettingsSite::Page(const std::string& query) const {
    return Run(Get("/admin_base.asp" + query, memid_));
}

SettingsSite::Answer SettingsSite::Save(const std::string& query, const FormBody& form) const {
    Call call = Post("/admin_base.asp" + query, form.Body(), memid_);
    call.type = form.ContentType();
    return Run(call);
}

SettingsSite::Answer SettingsSite::Script(const std::string& handle,
                                          const std::string& body) const {
    return Run(Post("/admin_base.asp?Handle=" + handle, body, memid_));
}

void SettingsSite::Grant(int status, const std::vector<std::string>& rights) const {
    admin::IPower power;
    power.SetStatus(static_cast<int16_t>(status));
    for (std::size_t i = 0; i < admin::IPower::kKeyCount; ++i) {
        const std::string_view key = admin::IPower::KeyName(i);
        bool granted = false;
        for (const std::string& right : rights) granted = granted || right == key;
        power.SetItem(key, platform::Variant(static_cast<int16_t>(granted ? 1 : 0)));
    }
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=0,Power='" + power.getPower() + "' WHERE Name='admin'");
}

std::vector<std::string> SettingsSite::SettingsRights() {
    return {"ConfigWeb",      "ConfigIndex",  "ConfigPlus",
            "ConfigDownload", "ConfigIPRule", "ConfigUARule"};
}

std::string SettingsSite::Stored(std::string_view key) const {
    platform::xml::Document doc;
    if (!doc.Load(Path("config/config.xml"))) return "(unreadable)";
    return doc.ChildText(key).value_or("(none)");
}

std::string SettingsSite::Database() const {
    return pg_ ? connection_ : "sqlite:" + root_ + "/data/zavio.db";
}

void SettingsSite::Sql(const std::string& sql) const {
    platform::db::Connection c;
    c.Open(Database());
    c.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

std::string SettingsSite::Value(const std::string& sql) const {
    platform::db::Connection c;
    c.Open(Database());
    auto rs = c.Execute(sql);
    return rs->Eof() ? std::string() : shared::ToStr(rs->Field(0));
}

}  // namespace zv::server::testing
