// The section tree's fixture: a console site on either engine with the settings the section
// page reads, an administrator with the rights a case grants, requests to admin_staple.asp
// (url-encoded or multipart), and direct reads and writes of the tables.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_page_site.hpp"
#include "zv/platform/xml.hpp"

namespace zv::admin::testing {

inline constexpr const char* kStapleConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
    "<AllowImage>gif|jpg|png</AllowImage><AllowVideo>3gp</AllowVideo><AllowSoft>jar|zip</AllowSoft>"
    "<StapleGroup>0</StapleGroup><StapleList>4</StapleList></config>";

// One part of a multipart body; a file when file_name is set.
struct Part {
    std::string name;
    std::string data;
    std::optional<std::string> file_name;
};

inline constexpr const char* kBoundary = "----zvstapleboundary";

inline std::string Multipart(const std::vector<Part>& parts) {
    std::string out;
    for (const Part& p : parts) {
        out += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
               p.name + "\"";
        if (p.file_name)
            out += "; filename=\"" + *p.file_name + "\"\r\nContent-Type: application/octet-stream";
        out += "\r\n\r\n" + p.data + "\r\n";
    }
    return out + "--" + kBoundary + "--\r\n";
}

// Text fields of a form as parts, in GB2312 as the console's pages post them.
inline std::vector<Part> Fields(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::vector<Part> parts;
    for (const auto& [name, value] : fields)
        parts.push_back({name, platform::ToCodePage(value, 936), std::nullopt});
    return parts;
}

class StapleSite : public ConsolePageSite {
protected:
    void SetUp() override {
        ConsolePageSite::SetUp();
        if (IsSkipped()) return;
        UseConfig(kStapleConfig);
        site_.site.dir.Write("images/.keep", "");
        auto registry = std::make_shared<platform::xml::Document>();
        ASSERT_TRUE(
            registry->LoadXml("<templets><templet name=\"t1\" type=\"0\" file=\"f\"/></templets>"));
        site_.Set("Zavio.Templet", platform::Variant(registry));
    }

    // The settings file the next page reads (the kernel keeps the one it read in the Application).
    void UseConfig(const std::string& xml) {
        site_.site.dir.Write("config/config.xml", xml);
        site_.Set("Zavio.Config", platform::Variant());
    }

    Reply Send(const std::string& method, const std::string& target, const std::string& body,
               const std::string& content_type, std::shared_ptr<IPower> power) {
        return SendTo("ZVAdmin.IStaple", "/admin_staple.asp", method, target, body, content_type,
                      std::move(power));
    }
    Reply Get(const std::string& query, std::shared_ptr<IPower> power = FullPower()) {
        return Send("GET", "/admin_staple.asp" + query, {}, {}, std::move(power));
    }
    // A tree action: the fields url-encoded.
    std::string Action(const std::string& handle, const std::string& fields,
                       std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", "/admin_staple.asp?Handle=" + handle, fields,
                    "application/x-www-form-urlencoded", std::move(power))
            .body;
    }
    // A creation form: Type 0 a topic, 1 a section; posted from form number option.
    std::string Add(int type, const std::vector<Part>& parts,
                    std::shared_ptr<IPower> power = FullPower(), int option = -1) {
        if (option < 0) option = type == 0 ? 1 : 2;
        return Send("POST",
                    "/admin_staple.asp?Handle=add&Type=" + std::to_string(type) +
                        "&Option=" + std::to_string(option),
                    Multipart(parts), std::string("multipart/form-data; boundary=") + kBoundary,
                    std::move(power))
            .body;
    }

    // A section row with its id, parent and Mark; its title "s<id>" unless given.
    void Put(int id, int follow, const std::string& mark, const std::string& title = {},
             const std::string& extra_columns = {}, const std::string& extra_values = {}) {
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Mark,Title" + extra_columns + ") VALUES (" +
            std::to_string(id) + "," + std::to_string(follow) + ",'" + mark + "','" +
            (title.empty() ? "s" + std::to_string(id) : title) + "'" + extra_values + ")");
    }
    void PutContent(int id, int staple, const std::string& mark, int intime = 0) {
        Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Title,Intime) VALUES (" +
            std::to_string(id) + "," + std::to_string(staple) + ",'" + mark + "','c" +
            std::to_string(id) + "'," + std::to_string(intime) + ")");
    }
    // Mark of every row of the table by id.
    std::map<int, std::string> Marks(const std::string& table) {
        std::map<int, std::string> out;
        auto rs = site_.Direct("SELECT SeqId,Mark FROM " + table);
        for (; !rs->Eof(); rs->MoveNext())
            out[shared::ToLng(rs->Field(0))] = shared::ToStr(rs->Field(1));
        rs->Close();
        return out;
    }
    std::string Column(int id, const std::string& column) {
        return Value("SELECT " + column + " FROM ZAVIO_STAPLE WHERE SeqId=" + std::to_string(id));
    }
};

}  // namespace zv::admin::testing
