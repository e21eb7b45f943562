// ICore: the content lists: the short lists of newest, hot, recommended or most visited
// contents, and the paged list of a section with its pager and page-jump form.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "module_state.hpp"
#include "pager.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

// UserId tells a member's title, which is shown defused.
constexpr const char* kListColumns =
    "SeqId,StapleId,StapleTitle,Title,Matter,Hit,Mark,Intime,UserId";

// The contents of a section and of every section below it. The LIMIT dialect takes the SUBSTR
// form too: its engines here (SQLite, PostgreSQL) read LEFT as a keyword or lack it.
// The address of a listed content: the prefix, then "content.asp?" with the fields. The pages
// filled a template "$(Prefix)content.asp?StapleId=$(StapleId)&..." one placeholder after the
// other, so placeholders standing in the prefix are filled as well, in the fields' order.
std::string ContentAddress(std::string_view prefix,
                           std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string address(prefix);
    if (address.find("$(") != std::string::npos) {
        // Each pass works on the result of the one before. A prefix "a$(StapleId)/" with StapleId
        // 12 becomes "a12/", and the address then starts "a12/content.asp?StapleId=12".
        for (const auto& [name, value] : fields) {
            address = platform::Replace(address, "$(" + std::string(name) + ")", value);
        }
    }
    address += "content.asp?";
    bool first = true;
    // Names and values are joined as they are, without URL encoding; the callers here pass only
    // numbers as values.
    for (const auto& [name, value] : fields) {
        if (!first) address += '&';
        first = false;
        address.append(name).append("=").append(value);
    }
    return address;
}

// Matches the mark itself or anything that starts with the mark and an underscore. For "12" the
// length is 3 and the prefix "12_", so "12_5" is taken and "123_5" is not. Comparing a cut prefix
// also avoids LIKE, where an underscore stands for any character.
std::string SubtreeCondition(std::string_view mark) {
    std::string condition = DataType() >= 2
                                ? " AND (Mark='$(Mark)' OR SUBSTR(Mark,1,$(MarkLength))='$(Mark)_')"
                                : " AND (Mark='$(Mark)' OR LEFT(Mark,$(MarkLength))='$(Mark)_')";
    condition = platform::Replace(condition, "$(Mark)", shared::QuoteSQL(mark));
    // The length comes from the unquoted mark, because the database compares the stored value and
    // not its quoted spelling. The 1 added is for the underscore.
    return platform::Replace(condition, "$(MarkLength)", std::to_string(mark.size() + 1));
}

}  // namespace

// The arguments of a list that shape each item.
struct ICore::ContentListStyle {
    // Handed to FormatSuffix with the item's Hit and Intime; empty adds nothing.
    std::string suffix;
    bool attach = false;
    // The width a title is cut to; 0 leaves it whole.
    int16_t bytes = 0;
};

// Changes the title inside the row and prints the picture straight into the tree. Callers must
// therefore run it after SetSource and before they read the title or print the link, or the
// picture would land below its item.
void ICore::PrepareListItem(runtime::ITable& content, runtime::ITable& matter,
                            const ContentListStyle& style) {
    if (style.bytes != 0)
        content.SetItem("Title", Variant(shared::MidWidth(Text(content, "Title"), 1, style.bytes)));
    if (!style.suffix.empty()) {
        // Added after the cut, so a long title loses its own end and never the suffix.
        content.SetItem("Title", Variant(Text(content, "Title") +
                                         FormatSuffix(Long(content, "Hit"), Long(content, "Intime"),
                                                      style.suffix)));
    }
    const int32_t attached = Long(content, "Matter");
    if (!style.attach || attached == 0) return;
    // The callers pass one matter row for the whole loop, so what the previous item left in it has
    // to go before the next lookup.
    matter.Clear();
    // An attachment that is not found or is hidden leaves the item without a picture; its link is
    // still printed by the caller.
    if (!matter.Exec("*", "Mark=" + std::to_string(attached)) || Long(matter, "Hidden") != 0)
        return;
    const int32_t category = Long(matter, "Category");
    // Category 1 is shown in any case, 3 and 4 only when a Preview is set, and other categories
    // never.
    if (category == 1 || ((category == 3 || category == 4) && !Text(matter, "Preview").empty())) {
        Tree().Println(Variant(Tree().CreateImg(getMatterFront(matter), "加载中……", -1, -1)));
    }
}

// Turns the text arguments into one SELECT and prints its rows as links. The argument staple has
// four forms: "x" for no limit, "y" for the current section with those below it, a number for that
// section with those below it, and numbers joined by "+" for exactly those sections.
void ICore::ExportContentX(std::string_view type, std::string_view count, std::string_view staple,
                           std::string_view prefix_type, std::string_view prefix,
                           std::string_view suffix, std::string_view attach,
                           std::string_view /*space*/, std::string_view bytes) {
    runtime::IRuntime& kernel = Kernel();
    std::string condition = "hidden=0";
    if (staple == "x") {
    } else if (staple == "y") {
        // A missing or hidden section prints nothing at all, rather than falling back to an
        // unrestricted list.
        if (!CheckStaple() || Long(*staple_, "SeqId") == 0 || Long(*staple_, "Hidden") == 1) return;
        condition += SubtreeCondition(Text(*staple_, "Mark"));
    } else if (shared::ToLng(Variant(std::string(staple))) != 0) {
        const std::shared_ptr<runtime::ITable> section =
            shared::GetStaple(Variant(std::string(staple)), 0, 0);
        if (Long(*section, "SeqId") == 0 || Long(*section, "Hidden") == 1) return;
        condition += SubtreeCondition(Text(*section, "Mark"));
    } else {
        // Reached by text that ToLng reads as 0. "3+7" becomes "3,7" and matches those two
        // sections without the ones below them.
        std::string ids;
        std::size_t start = 0;
        while (true) {
            const std::size_t plus = staple.find('+', start);
            const std::string piece(staple.substr(
                start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
            if (!ids.empty()) ids.push_back(',');
            // Going through ToLng lets only whole numbers into the SQL text. Even an empty
            // argument yields one piece, so the IN list is never empty and the statement stays
            // valid.
            ids += std::to_string(shared::ToLng(Variant(piece)));
            if (plus == std::string_view::npos) break;
            start = plus + 1;
        }
        condition += " AND StapleId IN (" + ids + ")";
    }

    // Types 1 and 2 narrow the rows and keep this order; type 3 keeps the rows and changes the
    // order; other values give simply the newest.
    std::string sort = "SeqId DESC";
    switch (shared::ToInt(Variant(std::string(type)))) {
        case 1:
            condition += " AND Hot=1";
            break;
        case 2:
            condition += " AND Commend=1";
            break;
        case 3:
            sort = "Hit DESC,SeqId DESC";
            break;  // ties as the other lists: newest first
        default:
            break;
    }
    condition += " AND Examine=1";
    int16_t n = shared::ToInt(Variant(std::string(count)));
    // A count below 1 still lists one item.
    if (n < 1) n = 1;

    const ContentListStyle style{std::string(suffix), attach == "1",
                                 shared::ToInt(Variant(std::string(bytes)))};
    const int16_t kind_of_prefix = shared::ToInt(Variant(std::string(prefix_type)));
    platform::db::RecordsetPtr rs =
        kernel.Execute(shared::BuildSelect(n, kListColumns, "ZAVIO_CONTENT", condition, "", sort),
                       nullptr, platform::db::kOptionUnspecified);
    const std::shared_ptr<runtime::ITable> content = kernel.Table("ZAVIO_CONTENT");
    const std::shared_ptr<runtime::ITable> matter = kernel.Table("ZAVIO_MATTER");
    markup::IXML& tree = Tree();
    int32_t i = 0;
    while (!rs->Eof() && i < n) {
        // One row object serves the whole loop and is cleared before it takes the next record.
        content->Clear();
        content->SetSource(*rs);
        PrepareListItem(*content, *matter, style);

        const std::string staple_id = std::to_string(Long(*content, "StapleId"));
        std::string paid_prefix;
        int kind = 0;
        MiscRow misc(8);
        // Looked up for each item, because neighbouring items may belong to different sections.
        // The section's own entry wins over one found through the mark, and kind remembers which
        // it was for the section link in case 5.
        if (FindMiscBySeqId(Long(*content, "StapleId"), misc)) {
            paid_prefix = shared::ToStr(misc[3]);
            kind = 1;
        } else if (FindMiscByMark(Text(*content, "Mark"), misc)) {
            paid_prefix = shared::ToStr(misc[3]);
            kind = 2;
        }
        // No PageNo here, since this list has no pages to return to.
        const std::string address =
            ContentAddress(paid_prefix, {{"StapleId", staple_id},
                                         {"ContentId", std::to_string(Long(*content, "SeqId"))},
                                         {"Intime", std::to_string(Long(*content, "Intime"))}});

        const std::string title = ShownColumn(*content, "Title");
        std::string text = title;
        Variant image;
        switch (kind_of_prefix) {
            case 1:
                text = std::to_string(i + 1) + "." + title;
                break;
            case 2:
                text = std::string(prefix) + title;
                break;
            case 3:
                // The prefix names a picture instead of text: "2" gives "front2.gif".
                image = Variant("front" + std::string(prefix) + ".gif");
                break;
            case 4:
                text = "[" + Text(*content, "StapleTitle") + "]" + title;
                break;
            case 5: {
                // An ordinary section links to staple.asp. A section with its own entry is the
                // start page of its path, so index.asp needs no id; one found through its mark
                // lies under that path and still has to be named by StapleId.
                const std::string section_address =
                    kind == 0 ? "staple.asp?StapleId=" + staple_id
                    : kind == 1
                        ? paid_prefix + "index.asp"
                        : std::string(paid_prefix).append("staple.asp?StapleId=").append(staple_id);
                // Printed piece by piece because the section name is a link of its own, standing
                // before the content's link on the same line.
                tree.Printf(Variant("["));
                tree.Printf(
                    Variant(CreateA(section_address, Text(*content, "StapleTitle"), Variant())));
                tree.Printf(Variant("]"));
                break;
            }
            default:
                break;
        }
        tree.Printf(Variant(CreateA(address, text, image)));
        rs->MoveNext();
        ++i;
        // The line break goes between items only, so the caller decides what follows the last one.
        if (!rs->Eof() && i < n) tree.Println(Variant(""));
    }
    rs->Close();
}

// Lists one page of the section in mapping_, then the pager and, for longer lists, the jump form.
// The publish link is printed before the query runs, so a section without contents shows it too.
void ICore::ExportContents(std::string_view prefix_type, std::string_view prefix,
                           std::string_view suffix, std::string_view attach,
                           std::string_view /*space*/, std::string_view bytes) {
    if (!CheckStaple() || !CheckMapping()) return;
    ExportPublishLink();
    runtime::IRuntime& kernel = Kernel();
    const int32_t content_sort = Long(*staple_, "ContentSort");

    runtime::IPage page;
    page.SetPageName("PageNo");
    page.SetPageSize(shared::ToInt(staple_->Item("ContentPage")));
    // Only data type 1 sorted by hits is changed, to 0; all other combinations pass on the type as
    // it is.
    page.SetDataType(DataType() == 1 && content_sort == 2 ? int16_t{0} : DataType());
    page.SetIncrement("SeqId");
    page.SetColumn(kListColumns);
    page.SetTable("ZAVIO_CONTENT");
    page.SetWhere("StapleId=" + std::to_string(Long(*mapping_, "SeqId")) +
                  " AND Hidden=0 AND Examine=1");
    page.SetSort(content_sort == 1 ? "SeqId DESC" : content_sort == 2 ? "Hit DESC" : "SeqId ASC");
    // Must agree with the line above: true for the two descending orders, false for the ascending
    // one.
    page.SetSortType(content_sort == 1 || content_sort == 2);
    platform::db::RecordsetPtr rs = page.Exec();
    if (!rs) return;
    // Closes the recordset on every way out from here, the early return for an empty list and
    // exceptions included. It is declared after the null test because its destructor dereferences
    // rs, and after rs itself, which it holds by reference.
    struct CloseRecordset {
        platform::db::RecordsetPtr& rs;
        ~CloseRecordset() { rs->Close(); }
    } close{rs};
    if (page.TotalRow() == 0) return;

    const int32_t page_num = page.PageNum();
    const int32_t total_page = page.TotalPage();
    // Replaces the number read from the query with the one the pager object reports, so that code
    // running later on this page sees the page really listed.
    page_no_ = static_cast<int16_t>(page_num);

    // Inside a paid section the visitor stays under its own path.
    std::string paid_prefix;
    // Tells a section that is itself the start of a paid path from one that merely lies under such
    // a path; the form's action depends on it.
    bool staple_is_paid = false;
    if (Long(*staple_, "IsMISC") == 1) {
        // Found once before the loop, as all rows here come from one section.
        paid_prefix = Text(*staple_, "MISC_Visit");
        staple_is_paid = true;
    } else if (MiscRow misc(8); FindMiscByMark(Text(*staple_, "Mark"), misc)) {
        paid_prefix = shared::ToStr(misc[3]);
    }

    const ContentListStyle style{std::string(suffix), attach == "1",
                                 shared::ToInt(Variant(std::string(bytes)))};
    const int16_t kind_of_prefix = shared::ToInt(Variant(std::string(prefix_type)));
    const std::string mapping_id = std::to_string(Long(*mapping_, "SeqId"));
    const std::string staple_id = std::to_string(Long(*staple_, "SeqId"));
    const std::shared_ptr<runtime::ITable> content = kernel.Table("ZAVIO_CONTENT");
    const std::shared_ptr<runtime::ITable> matter = kernel.Table("ZAVIO_MATTER");
    markup::IXML& tree = Tree();
    const int32_t page_size = page.PageSize();
    for (int32_t i = 0; i < page_size && !rs->Eof(); ++i) {
        content->Clear();
        content->SetSource(*rs);
        PrepareListItem(*content, *matter, style);
        const std::string address =
            ContentAddress(paid_prefix, {{"StapleId", mapping_id},
                                         {"PageNo", std::to_string(page_num)},
                                         {"ContentId", std::to_string(Long(*content, "SeqId"))},
                                         {"Intime", std::to_string(Long(*content, "Intime"))}});
        const std::string title = ShownColumn(*content, "Title");
        std::string text = title;
        Variant image;
        switch (kind_of_prefix) {
            case 1:
                // Numbers run on across pages: with 20 items a page, the first item of page 3 is
                // 20 * 2 + 0 + 1 = 41. The product is taken in 64 bits so that a high page number
                // cannot overflow it.
                text = std::to_string(int64_t{page_size} * (page_num - 1) + i + 1) + "." + title;
                break;
            case 2:
                text = std::string(prefix) + title;
                break;
            case 3:
                image = Variant("front" + std::string(prefix) + ".gif");
                break;
            default:
                break;
        }
        tree.Println(Variant(CreateA(address, text, image)));
        rs->MoveNext();
    }

    // The section id is the same for every link and is filled once; $(PageNo) stays open for the
    // callback below. The replacement covers the prefix too, so a $(StapleId) in it is filled as
    // well.
    const std::string pager = platform::Replace(
        paid_prefix + "staple.asp?StapleId=$(StapleId)&PageNo=$(PageNo)", "$(StapleId)", staple_id);
    ExportPager(tree, page_num, total_page, [&](int64_t number, std::string_view text) {
        return CreateA(platform::Replace(pager, "$(PageNo)", std::to_string(number)), text,
                       Variant());
    });

    if (total_page > 2) {
        // The start of a paid path is served by its index.asp, while sections under it and
        // ordinary ones use staple.asp.
        const std::string action =
            paid_prefix.empty() ? "staple.asp"
                                : paid_prefix + (staple_is_paid ? "index.asp" : "staple.asp");
        tree.SetForm(action, "get", "", true);
        setQuery();
        // The action carries no query of its own, since a GET form would drop it; the section id
        // has to travel as a field.
        tree.SetInput("StapleId", "hidden", staple_id, "", "", false);
        // Page 3 of 12 is announced as "3/12页>>跳到", with the input left empty for the visitor's
        // number.
        tree.SetInput("PageNo", "text", "",
                      std::to_string(page_num) + "/" + std::to_string(total_page) + "页>>跳到",
                      "页", false, 5, 5, "*N");
        tree.SetInput("", "submit", "GO", "", "", false);
    }
}

}  // namespace zv::front
