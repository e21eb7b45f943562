// The content page's fixture: the section site on either engine with a topic 1 and its section 5,
// requests to admin_content.asp (url-encoded, multipart or plain GETs), media rows, the media
// files under images/ and the front caches the actions clear.
#pragma once

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "staple_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin::testing {

inline std::string Hex(int mark) {
    char out[16];
    std::snprintf(out, sizeof out, "%X", static_cast<unsigned>(mark));
    return out;
}

// The day folder name of a time.
inline std::string Day(int intime) {
    return shared::FormatDate(shared::StampToDate(intime), "YYYYMMDD");
}

class ContentSite : public StapleSite {
protected:
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        Put(1, 0, "1");
        Put(5, 1, "1_5");
    }
    Reply SendContent(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& content_type,
                      std::shared_ptr<IPower> power = FullPower()) {
        return SendTo("ZVAdmin.IContent", "/admin_content.asp", method, target, body, content_type,
                      std::move(power));
    }
    std::string GetContent(const std::string& query, std::shared_ptr<IPower> power = FullPower()) {
        return SendContent("GET", "/admin_content.asp" + query, {}, {}, std::move(power)).body;
    }
    std::string Post(const std::string& handle, const std::string& fields,
                     std::shared_ptr<IPower> power = FullPower()) {
        return SendContent("POST", "/admin_content.asp?Handle=" + handle, fields,
                           "application/x-www-form-urlencoded", std::move(power))
            .body;
    }
    std::string Preview(const std::string& text) {
        return SendContent("POST", "/admin_content.asp?Handle=preview",
                           "Content=" + platform::UrlEncode(text),
                           "application/x-www-form-urlencoded")
            .body;
    }
    // A new content posted as the section page's form number 1 does.
    std::string SaveAdd(const std::vector<Part>& parts) {
        return SendContent("POST", "/admin_content.asp?Handle=add&Option=1", Multipart(parts),
                           std::string("multipart/form-data; boundary=") + kBoundary)
            .body;
    }
    // The edit window's form posted for the content named by the query's SeqId.
    std::string SaveModify(const std::string& seq_id, const std::vector<Part>& parts,
                           std::shared_ptr<IPower> power = FullPower()) {
        return SendContent(
                   "POST", "/admin_content.asp?Handle=modify&SeqId=" + seq_id, Multipart(parts),
                   std::string("multipart/form-data; boundary=") + kBoundary, std::move(power))
            .body;
    }
    // Every file under images/ but the placeholder, relative to the site root.
    std::set<std::string> MediaFiles() {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root() + "/images"))
            if (e.is_regular_file() && e.path().filename() != ".keep")
                out.insert(std::filesystem::relative(e.path(), Root()).generic_string());
        return out;
    }
    // A media row titled "m<mark>" unless given, of the group, made at the time.
    void PutMatter(int mark, int category, const std::string& ext, const std::string& title = {},
                   int group = 0, int intime = 0, const std::string& extra_columns = {},
                   const std::string& extra_values = {}) {
        Sql("INSERT INTO ZAVIO_MATTER (Category,Ext,Title,Mark,Intime,GroupId" + extra_columns +
            ") VALUES (" + std::to_string(category) + ",'" + ext + "','" +
            (title.empty() ? "m" + std::to_string(mark) : title) + "'," + std::to_string(mark) +
            "," + std::to_string(intime) + "," + std::to_string(group) + extra_values + ")");
    }
    bool Exists(const std::string& relative) const {
        return platform::fs::Exists(Root() + "/" + relative);
    }
    // The stored front pages that show content `id` of section `staple` made at `intime`, its
    // section's first list page, another content's page beside it, and the cached home page.
    void CacheFrontPages(int id, int staple, int intime) {
        site_.site.dir.Write("cache/staple" + std::to_string(staple) + "/index_1.xml", "x");
        site_.site.dir.Write("cache/staple" + std::to_string(staple) + "/" + Day(intime) +
                                 "/content_" + std::to_string(id) + "_1.xml",
                             "x");
        site_.site.dir.Write("cache/staple" + std::to_string(staple) + "/" + Day(intime) +
                                 "/content_" + std::to_string(id) + "0_1.xml",
                             "x");
        site_.Set("Zavio.Index", platform::Variant("<xml/>"));
    }
    bool ListCached(int staple) const {
        return Exists("cache/staple" + std::to_string(staple) + "/index_1.xml");
    }
    bool ContentCached(int id, int staple, int intime) const {
        return Exists("cache/staple" + std::to_string(staple) + "/" + Day(intime) + "/content_" +
                      std::to_string(id) + "_1.xml");
    }
    bool HomeCached() const { return !Entry("Zavio.Index").IsEmpty(); }
};

}  // namespace zv::admin::testing
