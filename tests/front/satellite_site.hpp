// Satellite pages for the tests: members in the site's database, a page run with a satellite
// between Initialize and Terminate, and multipart bodies as handsets send them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/translate.hpp"

namespace zv::testing {

// A registered member (level 9999) unless the status says otherwise.
inline void AddMember(const FrontSite& site, int32_t user_id, std::string_view nick,
                      int32_t status = 9999) {
    site.Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Status,Mobile) VALUES (" +
             std::to_string(user_id) + ",'" + std::string(nick) + "'," + std::to_string(status) +
             ",'1390000" + std::to_string(user_id % 10000) + "')");
}

struct SatelliteOutcome {
    std::string xml;                           // the page tree before the page ended
    std::shared_ptr<runtime::IMemroy> memory;  // the visitor memory as the page left it
    platform::HttpResponse response;
};

// Runs the page at the script with the satellite of that ProgID; member 0 is a guest, any other
// number logs that member in by copying the row into the visitor memory, as the login page does.
template <class Satellite>
SatelliteOutcome RunSatellite(FrontSite& site, const platform::HttpRequest& request,
                              const std::string& script, std::string_view prog_id,
                              int32_t member = 0) {
    FrontPage page = site.Open(request, script, false);
    if (member != 0) {
        const auto row = page.kernel->Table("ZAVIO_USER");
        row->Exec("*", "UserId=" + std::to_string(member));
        const platform::Variant schema = page.kernel->TableX("ZAVIO_USER");
        for (const platform::Variant& column : schema.AsArray().Items()) {
            const std::string name = shared::ToStr(column.AsArray()(0));
            page.kernel->Memory()->SetContent(name, row->Item(name));
        }
    }
    page.core->Initialize();
    {
        auto satellite = page.context->Server()->CreateObjectAs<Satellite>(prog_id);
        satellite->SetCore(page.core);
        satellite->main();
    }
    SatelliteOutcome out;
    out.xml = page.core->XMLParser()->Core()->Xml();
    out.memory = page.kernel->Memory();
    page.core->Terminate();
    out.response = page.End();
    return out;
}

struct Part {
    std::string name;
    std::optional<std::string> file_name;  // nullopt for a plain field
    std::string data;
};

inline constexpr const char* kBoundary = "----zvboundary7";

// A multipart/form-data body, closing boundary included.
inline std::string Multipart(const std::vector<Part>& parts) {
    std::string out;
    for (const Part& p : parts) {
        out += std::string("--") + kBoundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + p.name + "\"";
        if (p.file_name)
            out += "; filename=\"" + *p.file_name + "\"\r\nContent-Type: application/octet-stream";
        out += "\r\n\r\n" + p.data + "\r\n";
    }
    return out + "--" + kBoundary + "--\r\n";
}

inline std::string MultipartType() {
    return std::string("multipart/form-data; boundary=") + kBoundary;
}

// How often the text occurs in the page.
inline int Occurrences(std::string_view text, std::string_view what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

}  // namespace zv::testing
