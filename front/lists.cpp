// ICore: the blocks of the home and section pages: page texts, images and links, the visitor's
// entry links, the themes with their first sections, and the current section's heading and
// sub-sections.
#include <string>
#include <vector>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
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

constexpr const char* kUserEntry = "Zavio.User.Entry";
// The columns the lists read of a theme and of a linked section; the rest of a row would only be
// converted and thrown away.
constexpr const char* kThemeColumns = "SeqId,Title,Icon,Follow,Hidden,StapleSort,StapleCount";
constexpr const char* kLinkColumns = "SeqId,Title,Icon,List,IsMISC,MISC_Visit,Mark";
constexpr const char* kLoading = "加载中……";

// The ORDER BY text of a section's sub-sections by its StapleSort; outside 0 to 3 nothing, so
// the statement ends in " ORDER BY " and the database refuses it. Ties on hits or on the order
// number go by order of entry, which the engines would not agree on by themselves.
std::string StapleOrder(int32_t staple_sort) {
    switch (staple_sort) {
        case 0:
            return "SeqId ASC";
        case 1:
            return "SeqId DESC";
        case 2:
            return "Hit DESC,SeqId ASC";
        case 3:
            return "Serial ASC,SeqId ASC";
        default:
            return {};
    }
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        out.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + separator.size();
    }
    return out;
}

// The entry markup of one list of "text&&address" items: the links' XML one after the other,
// the separator between two.
template <class MakeLink>
std::string BuildEntry(std::string_view items, std::string_view space, MakeLink&& make_link) {
    if (items.empty()) return {};
    std::string out;
    const std::vector<std::string> list = Split(items, "||");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t amp = list[i].find("&&");
        if (amp == std::string::npos) {
            throw platform::ComError(platform::err::kSubscriptOutOfRange,
                                     "下标越界: 入口链接缺少地址", "ICore");
        }
        const std::string text = list[i].substr(0, amp);
        // The address runs to the next "&&", as the split of the item gives its second part.
        std::string address = list[i].substr(amp + 2);
        if (const std::size_t more = address.find("&&"); more != std::string::npos)
            address.erase(more);
        out += make_link(address, text);
        if (i + 1 < list.size()) out += space;
    }
    return out;
}

}  // namespace

void ICore::ExportText(std::string_view in) { Tree().Printf(Variant(createText(in))); }

void ICore::ExportImage(std::string_view path, std::string_view title, std::string_view link) {
    const ElementPtr image = CreateImg(path, title);
    if (!link.empty()) {
        Tree().Printf(Variant(CreateA(link, "", Variant(image))));
    } else {
        Tree().Printf(Variant(image));
    }
}

void ICore::ExportLink(std::string_view title, std::string_view link) {
    Tree().Printf(Variant(CreateA(link, title, Variant())));
}

void ICore::ExportUserEntry(std::string_view login_before, std::string_view login_behind,
                            std::string_view space) {
    Tree().Printf(Variant("$(UserEntry)"));
    if (!shared::GetAppCache(kUserEntry).IsEmpty()) return;

    // Entry links lead back to the page they were followed from.
    SetQuery("Referer", Variant(referer_));
    const auto make_link = [&](const std::string& address, const std::string& text) {
        return CreateA(address, text, Variant())->Xml();
    };
    platform::Array entry;
    entry.Push(Variant(BuildEntry(login_before, space, make_link)));
    entry.Push(Variant(BuildEntry(login_behind, space, make_link)));
    SetQuery("Referer", Variant());
    shared::SetAppCache(kUserEntry, Variant(std::move(entry)));
}

void ICore::ExportThemes(std::string_view icon_or_title, std::string_view /*style*/,
                         std::string_view /*color*/, std::string_view prefix,
                         std::string_view suffix, std::string_view count,
                         std::string_view staple_space, std::string_view theme_space) {
    // Each theme's row comes with the list: what its row by id would give the list.
    platform::db::RecordsetPtr rs =
        Kernel().Execute(std::string("SELECT ") + kThemeColumns +
                             " FROM ZAVIO_STAPLE WHERE Hidden=0 AND Follow=0 ORDER BY Serial",
                         nullptr, platform::db::kOptionUnspecified);
    const std::shared_ptr<runtime::ITable> theme = Kernel().Table("ZAVIO_STAPLE");
    while (!rs->Eof()) {
        theme->Clear();
        theme->SetSource(*rs);
        ExportThemeRow(*theme, icon_or_title, prefix, suffix, count, staple_space);
        if (!theme_space.empty()) {
            Tree().Println(Variant("\r\n" + std::string(theme_space)));
        } else {
            Tree().Println(Variant(""));
        }
        rs->MoveNext();
    }
    rs->Close();
}

void ICore::ExportTheme(std::string_view seq_id, std::string_view icon_or_title,
                        std::string_view /*style*/, std::string_view /*color*/,
                        std::string_view prefix, std::string_view suffix, std::string_view count,
                        std::string_view staple_space) {
    const std::shared_ptr<runtime::ITable> theme =
        shared::GetStaple(Variant(std::string(seq_id)), 0, 0);
    ExportThemeRow(*theme, icon_or_title, prefix, suffix, count, staple_space);
}

void ICore::ExportThemeRow(runtime::ITable& theme, std::string_view icon_or_title,
                           std::string_view prefix, std::string_view suffix, std::string_view count,
                           std::string_view staple_space) {
    const int32_t id = Long(theme, "SeqId");
    if (id == 0 || Long(theme, "Follow") != 0 || Long(theme, "Hidden") != 0) return;

    markup::IXML& tree = Tree();
    if (icon_or_title == "1") {
        const std::string icon = Text(theme, "Icon");
        if (!icon.empty()) {
            tree.Println(Variant(CreateImg("icon" + std::to_string(id) + "." + icon, kLoading)));
        } else {
            tree.Println(Variant(std::string(prefix) + Text(theme, "Title") + std::string(suffix)));
        }
    }

    const int16_t limit = shared::ToInt(Variant(std::string(count)));
    const std::string where = "Hidden=0 AND Follow=" + std::to_string(id);
    const std::string order = StapleOrder(Long(theme, "StapleSort"));
    // The list stops at the limit-th section, so no more rows are read; every order ends on the
    // key, so the rows are the same as the first of all of them.
    platform::db::RecordsetPtr rs = Kernel().Execute(
        limit > 0 && !order.empty()
            ? shared::BuildSelect(limit, kLinkColumns, "ZAVIO_STAPLE", where, "", order)
            : std::string("SELECT ") + kLinkColumns + " FROM ZAVIO_STAPLE WHERE " + where +
                  " ORDER BY " + order,
        nullptr, platform::db::kOptionUnspecified);
    if (Long(theme, "StapleCount") == 0) theme.SetItem("StapleCount", Variant(int32_t{1}));
    const int32_t per_line = Long(theme, "StapleCount");

    const std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_STAPLE");
    int32_t n = 0;
    while (!rs->Eof()) {
        row->Clear();
        row->SetSource(*rs);
        const std::string address =
            Long(*row, "IsMISC") == 1
                ? Text(*row, "MISC_Visit") + "index.asp"
                : "staple.asp?StapleId=" + std::to_string(Long(*row, "SeqId"));
        tree.Printf(Variant(CreateStapleLink(*row, address)));
        rs->MoveNext();
        ++n;
        if (n == limit) {
            tree.Println(Variant(""));
            tree.Printf(
                Variant(CreateA("staple.asp?StapleId=" + std::to_string(id), "更多……", Variant())));
            break;
        }
        if (!rs->Eof()) {
            if (n % per_line == 0) {
                tree.Println(Variant(""));
            } else {
                tree.Printf(Variant(std::string(staple_space)));
            }
        }
    }
    rs->Close();
}

ICore::ElementPtr ICore::CreateStapleLink(const runtime::ITable& row, std::string_view address) {
    const std::string icon = Text(row, "Icon");
    if (!icon.empty()) {
        return CreateA(address, "",
                       Variant(CreateImg("icon" + Text(row, "SeqId") + "." + icon, kLoading)));
    }
    const int32_t list = Long(row, "List");
    if (list != 0)
        return CreateA(address, Text(row, "Title"),
                       Variant("list" + std::to_string(list) + ".gif"));
    return CreateA(address, Text(row, "Title"), Variant());
}

void ICore::ExportStapleLogoOrTitle(std::string_view /*style*/, std::string_view /*color*/) {
    if (!CheckStaple()) return;
    const std::string logo = Text(*staple_, "Logo");
    if (!logo.empty()) {
        Tree().Printf(Variant(CreateImg("logo" + Text(*staple_, "SeqId") + "." + logo, kLoading)));
    } else {
        Tree().Printf(Variant(Text(*staple_, "Title")));
    }
}

void ICore::ExportStapleLogo() {
    if (!CheckStaple()) return;
    const std::string logo = Text(*staple_, "Logo");
    if (logo.empty()) return;
    Tree().Printf(Variant(CreateImg("logo" + Text(*staple_, "SeqId") + "." + logo, kLoading)));
}

void ICore::ExportStapleTitle(std::string_view /*style*/, std::string_view /*color*/) {
    if (!CheckStaple()) return;
    Tree().Printf(Variant(Text(*staple_, "Title")));
}

void ICore::ExportStapleContent(std::string_view /*style*/, std::string_view /*color*/) {
    if (!CheckStaple()) return;
    Tree().Printf(Variant(Text(*staple_, "Content")));
}

void ICore::ExportStaples(std::string_view space) {
    if (!CheckStaple() || !CheckMapping()) return;
    platform::db::RecordsetPtr rs = Kernel().Execute(
        std::string("SELECT ") + kLinkColumns + " FROM ZAVIO_STAPLE WHERE Hidden=0 AND Follow=" +
            std::to_string(Long(*mapping_, "SeqId")) + " ORDER BY " +
            StapleOrder(Long(*staple_, "StapleSort")),
        nullptr, platform::db::kOptionUnspecified);
    if (Long(*staple_, "StapleCount") == 0) staple_->SetItem("StapleCount", Variant(int32_t{1}));
    const int32_t per_line = Long(*staple_, "StapleCount");

    markup::IXML& tree = Tree();
    const std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_STAPLE");
    int32_t n = 0;
    while (!rs->Eof()) {
        row->Clear();
        row->SetSource(*rs);
        const std::string id = std::to_string(Long(*row, "SeqId"));
        std::string address;
        MiscRow misc(8);
        if (Long(*row, "IsMISC") == 1) {
            address = Text(*row, "MISC_Visit") + "index.asp";
        } else if (FindMiscByMark(Text(*row, "Mark"), misc)) {
            address = shared::ToStr(misc[3]) + "staple.asp?StapleId=" + id;
        } else {
            address = "staple.asp?StapleId=" + id;
        }
        tree.Printf(Variant(CreateStapleLink(*row, address)));
        rs->MoveNext();
        ++n;
        if (!rs->Eof()) {
            if (n % per_line == 0) {
                tree.Println(Variant(""));
            } else {
                tree.Printf(Variant(std::string(space)));
            }
        }
    }
    rs->Close();
}

}  // namespace zv::front
