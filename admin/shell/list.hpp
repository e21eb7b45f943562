// The furniture that every console list shares: the frame page and list panel of the classes
// whose page is one list window, and the list fragment that the page's script fetches into the
// panel's cell "_list_" (the table, its heading, the refusal, empty, data, toolbar and pager rows).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zv::markup {
class IIO;
}

namespace zv::runtime {
class IPage;
class ITable;
}  // namespace zv::runtime

namespace zv::admin {

// A toolbar button: its label and the call made on the list's client object
// ("removeAll(this.form)" becomes "jsnx.Ads.removeAll(this.form)").
struct ListButton {
    std::string_view label;
    std::string_view call;
};

// What a class's list gives the shared rows.
struct ListLook {
    std::string_view client;     // the client object of the page script, "jsnx.Ads"
    std::string_view row_class;  // of the toolbar and pager rows
    int toolbar_span = 0;        // 0: the list has no toolbar row
    std::span<const ListButton> buttons;
    std::string_view keyword_id;    // the keyword box's id; "" for none
    std::string_view toolbar_note;  // markup after the keyword box; "" for none
    int pager_span = 0;
    std::string_view empty_text;
    std::string_view empty_class;
    int empty_span = 0;
    std::string_view view_right;  // "" when the list needs no right
    std::string_view refusal;     // the line written without the right
    bool trim_keyword = true;     // the search uses the keyword trimmed of blanks
};

// The paged query of a list. "where" starts with "1=1"; KeywordCondition and the class's
// filters are appended to it.
struct ListQuery {
    std::string table;
    std::string column = "*";
    std::string key = "SeqId";  // IPage's Increment, and the name of each row's checkbox
    std::string where = "1=1";
    std::string sort;
    bool descending = false;
    int16_t data_type = 3;
};

// " AND (a LIKE '%k%' Or b LIKE '%k%')" with the keyword's quotes doubled; "" for an empty one.
std::string KeywordCondition(std::string_view keyword,
                             std::initializer_list<std::string_view> columns,
                             std::string_view joiner = " Or ");

// One list fragment: sets the fragment reply's headers and reads "Keyword" (UTF-8) from the
// reader at construction, then writes the whole fragment with Write.
class ListFragment {
public:
    ListFragment(const ListLook& look, markup::IIO& reader);

    // The keyword as the search uses it, and as it was received (for the keyword box).
    const std::string& Keyword() const noexcept { return keyword_; }
    const std::string& TypedKeyword() const noexcept { return typed_keyword_; }

    // The table; the heading row that `heading` writes; then the refusal line when the look names
    // a right the administrator lacks; else the empty row and the toolbar when nothing matches;
    // else one row per record of the page, written by `row` from the record loaded into a row of
    // the query's table (which `row` may change, as the media list does when it fixes a stored
    // size), then the toolbar and the pager; the end of the table.
    void Write(const ListQuery& query, const std::function<void()>& heading,
               const std::function<void(runtime::ITable&)>& row) const;

private:
    const ListLook& look_;
    std::string keyword_;
    std::string typed_keyword_;
};

// The fragment's table element.
void WriteListTableStart();

// A simple heading row: one cell of class winT0 per column, the label in bold.
struct ListHeading {
    std::string_view label;
    std::string_view width;  // "8%"
};
void WriteListHeading(std::span<const ListHeading> headings);

// The row's leading cell: a centred checkbox named and identified by the key column.
std::string ListCheckCell(std::string_view key_column, int32_t key);

// The management cell: a select of class sel whose change calls client.control(this, key), its
// first option "0" "管理", then the given options.
struct ListOption {
    std::string_view value;
    std::string_view label;
};
std::string ListControlCell(std::string_view client, int32_t key,
                            std::span<const ListOption> options);

// The toolbar row (check-all box, the buttons, the keyword box holding the typed keyword).
void WriteListToolbar(const ListLook& look, std::string_view typed_keyword);
// The pager row from an executed page.
void WriteListPager(const ListLook& look, const runtime::IPage& page);

// The frame page of a class whose page is a single list window: the console page head with the
// title suffix, the settings lines and the page script; the window whose panels `panels` writes
// (BeginPanel/EndPanel); the hidden frame "console".
void WriteListFramePage(std::string_view title_suffix, std::initializer_list<std::string> settings,
                        std::string_view page_script, const std::function<void()>& panels);
// The list panel: form "frmMain_0", the heading with the title and the refresh link, and the
// empty cell "_list_" that the client fills with the fragment.
void WriteListPanel(const ListLook& look, std::string_view title, std::string_view refresh_text);

}  // namespace zv::admin
