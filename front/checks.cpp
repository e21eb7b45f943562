// ICore: the section and content checks, the partner's page elements and the list of paid
// sections with the links into them.
#include <optional>

#include "address.hpp"
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

// Application cache key of the paid-section list. LoadMiscStaples fills it and FindMisc reads it,
// so a lookup made before the load finds nothing.
constexpr const char* kMiscEntry = "Zavio.MISC";
// Must equal the number of columns in the SELECT of LoadMiscStaples, and the indexes below follow
// that column order; change them together.
constexpr int32_t kMiscColumns = 8;
constexpr int32_t kMiscSeqId = 0;
constexpr int32_t kMiscTitle = 1;
constexpr int32_t kMiscMark = 2;
constexpr int32_t kMiscVisit = 3;

// The pseudo sections of a partner's elements on the forum, guestbook and search pages.
constexpr int32_t kForumStaple = 999999;
constexpr int32_t kGuestbookStaple = 999997;
constexpr int32_t kSearchStaple = 999998;

// The first row of the stored paid-section list that match accepts, copied into row.
template <class Match>
bool FindMisc(std::vector<Variant>& row, Match&& match) {
    const Variant entry = shared::GetAppCache(kMiscEntry);
    if (!entry.IsArray()) return false;
    const platform::Array& rows = entry.AsArray();
    // The first dimension is the column and the second the row, with inclusive bounds: eight
    // columns give UBound(1) = 7. A list without rows has UBound(2) = -1, so the loop below does
    // not run.
    if (rows.Rank() != 2 || rows.UBound(1) < kMiscColumns - 1) return false;
    for (int32_t r = 0; r <= rows.UBound(2); ++r) {
        if (!match(rows, r)) continue;
        // row is written only on a match; after a false result it still holds what the caller put
        // there.
        row.assign(kMiscColumns, Variant());
        for (int32_t c = 0; c < kMiscColumns; ++c) row[static_cast<std::size_t>(c)] = rows(c, r);
        return true;
    }
    return false;
}

}  // namespace

// Loads the section named by StapleId once and keeps it in staple_, so later calls repeat the
// tests without loading it again. FindCoopRoot runs only for a section that passed them.
bool ICore::CheckStaple() {
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("StapleId"));
    if (id <= 0) return false;
    if (!staple_) staple_ = shared::GetStaple(Variant(id), 0, 0);
    if (shared::ToLng(staple_->Item("SeqId")) == 0 || shared::ToLng(staple_->Item("Hidden")) == 1)
        return false;
    FindCoopRoot();
    return true;
}

// A section of category 2 shows the contents of the section its Mapping names; for the others
// mapping_ is the same object as staple_. CheckStaple has to come first because it sets staple_.
bool ICore::CheckMapping() {
    if (!CheckStaple()) return false;
    if (!mapping_) {
        mapping_ = shared::ToLng(staple_->Item("Category")) == 2
                       ? shared::GetStaple(staple_->Item("Mapping"), 0, 0)
                       : staple_;
    }
    return true;
}

// Runs the whole chain of section, mapping and content, so a caller needs only this one check.
// content_ is set before its query runs; a repeated call skips the query and goes straight to the
// field tests.
bool ICore::CheckContent() {
    if (!CheckMapping()) return false;
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("ContentId"));
    if (id <= 0) return false;
    if (!content_) {
        content_ = Kernel().Table("ZAVIO_CONTENT");
        if (!content_->Exec("*", "SeqId=" + std::to_string(id))) return false;
    }
    if (shared::ToLng(content_->Item("SeqId")) == 0 ||
        shared::ToLng(content_->Item("Hidden")) == 1 ||
        shared::ToLng(content_->Item("Examine")) != 1) {
        return false;
    }
    // A content is read through its own section only (or the section that shows its contents),
    // so that a hidden or paid section's content cannot be reached through another section.
    const int32_t owner = shared::ToLng(content_->Item("StapleId"));
    // With section 12 mapped to section 7, a content whose StapleId is 12 or 7 passes and one of
    // section 9 is refused.
    return owner == shared::ToLng(staple_->Item("SeqId")) ||
           owner == shared::ToLng(mapping_->Item("SeqId"));
}

std::string ICore::GetCoopElements() {
    if (!coop_) return {};
    runtime::IRuntime& kernel = Kernel();
    const std::string script = platform::LCase(shared::Req().ServerVariables("SCRIPT_NAME"));
    const auto is_page = [&](std::string_view page) {
        return script == platform::LCase(kernel.PathName(page));
    };
    const bool bbs = shared::ToLng(coop_->Item("IsBBS")) == 1;
    const bool book = shared::ToLng(coop_->Item("IsBook")) == 1;
    const bool query = shared::ToLng(coop_->Item("IsQuery")) == 1;

    // The order decides: the partner's root section wins, then the account pages, then the page
    // being served, and last the first feature the partner has switched on. If nothing applies, 0
    // stays and the query looks for elements stored under section 0.
    int32_t staple = 0;
    if (partner_root_ >= 1) {
        staple = partner_root_;
    } else if (is_page("register.asp") || is_page("login.asp") || is_page("forget.asp")) {
        const std::string staples = shared::ToStr(coop_->Item("Staple"));
        // Takes the first number of a comma list: "12,15" is cut at position 2 and gives 12.
        // Without a comma find returns npos and the whole text is used.
        staple = staples.empty() ? 0 : shared::ToLng(Variant(staples.substr(0, staples.find(','))));
    } else if (bbs && script.substr(0, 5) == "/bbs/") {
        staple = kForumStaple;
    } else if (book && is_page("guestbook.asp")) {
        staple = kGuestbookStaple;
    } else if (query && is_page("query.asp")) {
        staple = kSearchStaple;
    } else if (bbs) {
        staple = kForumStaple;
    } else if (book) {
        staple = kGuestbookStaple;
    } else if (query) {
        staple = kSearchStaple;
    }

    // The values put in below are integers turned into digits, so they need no SQL quoting.
    std::string sql = "SELECT * FROM $(Table) WHERE CoopId=$(CoopId) AND StapleId=$(StapleId)";
    sql = platform::Replace(sql, "$(Table)", "ZAVIO_COOP_ELEMENT");
    sql = platform::Replace(sql, "$(CoopId)", std::to_string(shared::ToLng(coop_->Item("CoopId"))));
    sql = platform::Replace(sql, "$(StapleId)", std::to_string(staple));

    std::string out;
    const TablePtr element = kernel.Table("ZAVIO_COOP_ELEMENT");
    platform::db::RecordsetPtr rs = kernel.Execute(sql, nullptr, platform::db::kOptionUnspecified);
    while (!rs->Eof()) {
        element->SetSource(*rs);
        const std::string title = shared::ToStr(element->Item("Title"));
        const std::string content = shared::ToStr(element->Item("Content"));
        // A partner's address is kept only with a scheme that a handset link may use.
        const bool link_ok = !content.empty() && ClassifyAddress(content) != AddressKind::kRefused;
        switch (shared::ToLng(element->Item("Category"))) {
            case 0:
                // When the address is missing or refused, the title still appears, as escaped
                // plain text.
                out += link_ok ? BuildLinkMarkup(content, title, "", true)
                               : platform::HtmlEncode(title);
                break;
            case 1:
                out += createText(content)->Xml();
                break;
            case 2:
                // For an image element Title holds the picture's address and Content the optional
                // link. This break leaves only the switch, so the line break below is still added.
                if (title.empty() || ClassifyAddress(title, true) == AddressKind::kRefused) break;
                out += link_ok ? BuildLinkMarkup(content, "", title, true)
                               : BuildImageMarkup(title, "", true);
                break;
            default:
                break;
        }
        out += "<br/>";
        rs->MoveNext();
    }
    rs->Close();
    return out;
}

void ICore::LoadMiscStaples() {
    // A stored list without rows is an array, not Empty, so it counts as loaded. Changes to the
    // table are not picked up while the entry exists.
    if (!shared::GetAppCache(kMiscEntry).IsEmpty()) return;
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT SeqId,Title,Mark,MISC_Visit,MISC_Fee,MISC_Type,MISC_Code,MISC_Confirm FROM "
        "ZAVIO_STAPLE WHERE IsMISC=1",
        nullptr, platform::db::kOptionUnspecified);
    // A site without paid sections stores a list of no rows, so that it is not asked again.
    platform::Array rows =
        rs->Eof() ? platform::Array::WithBounds({kMiscColumns - 1, -1}) : rs->GetRows();
    rs->Close();
    shared::SetAppCache(kMiscEntry, Variant(std::move(rows)));
}

bool ICore::FindMiscBySeqId(int32_t id, MiscRow& row) const {
    return FindMisc(row, [&](const platform::Array& rows, int32_t r) {
        return shared::ToLng(rows(kMiscSeqId, r)) == id;
    });
}

bool ICore::FindMiscByMark(std::string_view mark, MiscRow& row) const {
    return FindMisc(row, [&](const platform::Array& rows, int32_t r) {
        // The underscore belongs to the comparison: a row marked "ring" matches "ring_12" but not
        // "ringtone_12". Case matters, and the first matching row wins.
        const std::string prefix = shared::ToStr(rows(kMiscMark, r)) + "_";
        return mark.substr(0, prefix.size()) == prefix;
    });
}

void ICore::ExportMiscHome(std::string_view title, int32_t id) {
    MiscRow row;
    if (!FindMiscBySeqId(id, row)) return;
    const std::string text =
        platform::Replace(title, "$(StapleName)", shared::ToStr(row[kMiscTitle]));
    // MISC_Visit is joined to the page name with nothing between, so it must bring its own slash:
    // "/pay/" gives "/pay/index.asp".
    Tree().Printf(
        Variant(CreateA(shared::ToStr(row[kMiscVisit]) + "index.asp", text, Variant("home.gif"))));
}

// The mark selects the paid section that supplies the address prefix, while id goes into the link
// without being looked up. Without a match nothing is written.
void ICore::ExportMiscStaple(std::string_view title, int32_t id, std::string_view mark) {
    MiscRow row;
    if (!FindMiscByMark(mark, row)) return;
    Tree().Printf(Variant(
        CreateA(shared::ToStr(row[kMiscVisit]) + "staple.asp?StapleId=" + std::to_string(id), title,
                Variant("staple.gif"))));
}

}  // namespace zv::front
