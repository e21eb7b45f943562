// IAds: advertisements: the list, the edit form, adding, saving and removal.
#include "members/ads.hpp"

#include <memory>
#include <string>
#include <vector>

#include "members/selection.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// The script object name is used twice, in the list's look and in each row's control cell, so the
// toolbar and the row controls address the same page script object.
constexpr std::string_view kClient = "jsnx.Ads";
constexpr std::string_view kTable = "ZAVIO_ADS";
// Only the posted Category is read with this code page; Title and Content are read as UTF-8 in
// TakeFields.
constexpr int32_t kGbCodePage = 936;
constexpr std::string_view kNotFound = "找不到您要编辑的广告";

constexpr ListButton kToolbarButtons[] = {
    {"新增", "add(this.form)"},
    {"删除", "removeAll(this.form)"},
    {"搜索", "query(this.form)"},
};
// The widths add up to 100%. ShowList writes its row cells in this same order, and the pager and
// empty-text spans of 8 in AdsLook match the number of headings, so a new column has to be added
// in all of these places.
constexpr ListHeading kHeadings[] = {
    {"选择", "8%"}, {"类型", "8%"}, {"连接标题/图片地址", "22%"}, {"连接地址/文本/图片连接", "24%"},
    {"显示", "8%"}, {"点击", "8%"}, {"最后访问", "14%"},          {"管理", "8%"},
};
constexpr ListOption kRowOptions[] = {{"1", "编辑"}, {"2", "删除"}};

// ShowMainPage and ShowList both take their look from here, which keeps the panel and the rows put
// into it in agreement. The arrays and texts it refers to are constants, so returning the look by
// value leaves nothing dangling.
ListLook AdsLook() {
    ListLook look;
    look.client = kClient;
    look.row_class = "winT1";
    look.toolbar_span = 7;
    look.buttons = kToolbarButtons;
    look.pager_span = 8;
    look.empty_text = "尚无任何广告";
    look.empty_class = "winT1";
    look.empty_span = 8;
    look.view_right = "ViewAds";
    look.refusal = "您没有查看广告的权限";
    return look;
}

// For page output only: the value is HTML-encoded, so a title with quotes or tags stays text
// inside an attribute, a cell or the textarea.
std::string Text(const runtime::ITable& row, std::string_view column) {
    return HtmlEncode(ToStr(row.Item(column)));
}
// The column passes through a 32-bit integer, so the result holds nothing but digits and perhaps a
// minus sign. That is why the SQL templates can place it without quotes.
std::string Number(const runtime::ITable& row, std::string_view column) {
    return std::to_string(ToLng(row.Item(column)));
}
// For SQL text only: the template supplies the surrounding single quotes, and this escapes the
// value that goes between them. It does no HTML encoding; that happens on output, in Text.
std::string Quoted(const runtime::ITable& row, std::string_view column) {
    return shared::QuoteSQL(ToStr(row.Item(column)));
}

// The posted kind, title and text into the row, the texts trimmed; then the first reason the
// ad cannot be stored, "" when it can.
std::string_view TakeFields(runtime::ITable& ad, markup::IIO& reader) {
    // The posted values go into the row first and are read back from it, so the checks below and
    // the caller's SQL work on the same trimmed values. On a refusal only this row object has
    // changed, since the callers write to the database afterwards.
    ad.SetItem("Category", Variant(reader.Form("Category", kGbCodePage)));
    ad.SetItem("Title", Variant(platform::Trim(reader.Form("Title", markup::IIO::kUtf8))));
    ad.SetItem("Content", Variant(platform::Trim(reader.Form("Content", markup::IIO::kUtf8))));
    const int32_t category = ToLng(ad.Item("Category"));
    const bool no_title = ToStr(ad.Item("Title")).empty();
    const bool no_content = ToStr(ad.Item("Content")).empty();
    // The kind is checked first because it decides which fields are needed: 0 needs title and
    // content, 1 only the content, 2 only the title. For example, kind 2 with a title and an empty
    // content passes every test and yields the empty view.
    if (category < 0 || category > 2) return "未知广告类型";
    if (category == 0 && no_title) return "连接标题必须输入";
    if (category == 0 && no_content) return "连接地址必须输入";
    if (category == 1 && no_content) return "文本必须输入";
    if (category == 2 && no_title) return "图片地址必须输入";
    return {};
}

// Any front page may carry an ad, so every stored page goes: the home page, the sections' list
// pages and the contents' pages.
void ClearFrontPages() {
    for (const std::string_view kind : {"index", "staple", "content"}) {
        shared::ClearCacheOfKind(kind);
    }
}

}  // namespace

IAds::IAds() : IConsole("IAds", "广告管理") {}

std::string_view IAds::GetCategoryName(int32_t category) noexcept {
    switch (category) {
        case 0:
            return "连接";
        case 1:
            return "文本";
        case 2:
            return "图片";
        default:
            return "未知";
    }
}

void IAds::DispatchGet() {
    // Handles are written in lower case because RunHandle compares them with the lower-cased
    // request value. ShowList needs a reader for its ListFragment; the edit form takes its number
    // straight from the query and runs without one.
    static constexpr HandleRow<IAds> kRows[] = {
        {"list", &IAds::ShowList, true},
        {"modify", &IAds::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IAds::DispatchPost() {
    // Adding and saving pass Reader() to TakeFields, so their rows must ask for a reader. Removal
    // reads its one field through PostedField instead.
    static constexpr HandleRow<IAds> kRows[] = {
        {"add", &IAds::SaveAdd, true},
        {"modify", &IAds::SaveModify, true},
        {"remove", &IAds::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

void IAds::ShowMainPage() {
    WriteListFramePage(" - 广告管理", {}, "images/zv_ads.js", [] {
        BeginPanel(0);
        WriteListPanel(AdsLook(), "所有广告", "刷新广告列表");
        EndPanel();
    });
}

void IAds::ShowList() {
    // The fragment keeps a reference to the look, so the look has to be a named local that
    // outlives it, not a temporary.
    const ListLook look = AdsLook();
    const ListFragment fragment(look, Reader());
    ListQuery query;
    query.table = std::string(kTable);
    query.key = "SeqId";
    query.sort = "SeqId DESC";
    // This repeats the direction already written in the sort text; change the two together.
    query.descending = true;
    query.data_type = DataType();
    // The keyword condition is appended directly to the condition the query starts with, so the
    // search narrows that condition instead of replacing it.
    query.where += KeywordCondition(fragment.Keyword(), {"Title", "Content"});
    fragment.Write(
        query, [] { WriteListHeading(kHeadings); },
        [](const runtime::ITable& ad) {
            const int32_t id = ToLng(ad.Item("SeqId"));
            EchoLine("    <tr class=\"winT1\">");
            EchoLine("        " + ListCheckCell("SeqId", id));
            EchoLine("        <td align=\"center\">" +
                     std::string(GetCategoryName(ToLng(ad.Item("Category")))) + "</td>");
            EchoLine("        <td>" + Text(ad, "Title") + "</td>");
            EchoLine("        <td>" + Text(ad, "Content") + "</td>");
            EchoLine("        <td align=\"right\">" + Number(ad, "Look") + "</td>");
            EchoLine("        <td align=\"right\">" + Number(ad, "Hit") + "</td>");
            // Outime is stored as a stamp and converted to a date for display. SaveAdd sets it to
            // the time of insertion, so a new ad shows that time here until the column changes.
            EchoLine("        <td align=\"right\">" +
                     shared::FormatDate(shared::StampToDate(ToLng(ad.Item("Outime"))),
                                        "YY-MM-DD HH24:MI") +
                     "</td>");
            EchoLine("        " + ListControlCell(kClient, id, kRowOptions));
            EchoLine("    </tr>");
        });
}

void IAds::ShowModifyForm() {
    // The edit form's refusals are sent as box replies, while the saving handlers answer in plain
    // text. The right is checked before the row is looked up.
    if (!HasRight("ModifyAds")) return WriteBoxReply("您没有编辑广告的权限");
    const std::shared_ptr<runtime::ITable> ad = Kernel().Table(kTable);
    if (!ad->Exec("*", "SeqId=" + std::to_string(QueryNumber("SeqId")))) {
        return WriteBoxReply(kNotFound);
    }
    const int32_t category = ToLng(ad->Item("Category"));
    BeginFragment();
    EchoLine(R"(<form id="frmTemplet" onsubmit="return false">)");
    EchoLine(
        "<table width=\"400\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" style=\"border-collapse:collapse\">");
    EchoLine("    <tr>");
    EchoLine(R"(        <td class="winT0" colspan="2"><b>编辑广告</b></td>)");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td width=\"80\">广告类型</td>");
    // The title input is disabled for kind 1, the one kind whose title may be empty besides a
    // content that is required. This script handles later changes of the selection; the title
    // input below sets the same state for the stored kind.
    std::string select =
        "        <td width=\"320\"><select name=\"Category\" class=\"sel\" "
        "onchange=\"this.form.elements['Title'].disabled = (this.value == '1')\">";
    // The option matching the stored kind is marked, so kind 2 marks the third one. A stored kind
    // outside 0 to 2 marks none, and the browser then shows the first.
    for (int32_t value = 0; value <= 2; ++value) {
        select += "<option value=\"" + std::to_string(value) + "\"" +
                  (value == category ? " selected=\"selected\"" : "") + ">" +
                  std::string(GetCategoryName(value)) + "</option>";
    }
    EchoLine(select + "</select></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>连接标题<br />图片地址</td>");
    EchoLine(
        R"(        <td><input type="text" name="Title" class="txt" style="width:300px" value=")" +
        Text(*ad, "Title") + "\"" + (category == 1 ? " disabled=\"disabled\"" : "") +
        " /><br />连接标题或图片地址填在此处</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>连接地址<br />文本<br />图片连接</td>");
    EchoLine(
        R"(        <td><textarea name="Content" class="area" style="width:300px;height:100px">)" +
        Text(*ad, "Content") +
        "</textarea><br />连接地址/文本/图片连接请填在此处<br />"
        "类型为连接时，连接标题和连接地址必填写<br />类型为文本时，文本必填，支持WML脚本<br />"
        "连接为图片时，图片地址必填，图片连接选填</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"Accept\" "
        "class=\"btn\" value=\"确  定\" /> <input type=\"button\" name=\"Cancel\" class=\"btn\" "
        "value=\"取  消\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IAds::SaveAdd() {
    if (!HasRight("AddAds")) return WriteTextReply("您没有添加广告的权限");
    // No row is loaded here; the table object merely holds the posted values for checking and for
    // the INSERT.
    const std::shared_ptr<runtime::ITable> ad = Kernel().Table(kTable);
    if (const std::string_view refusal = TakeFields(*ad, Reader()); !refusal.empty()) {
        return WriteTextReply(refusal);
    }
    // The clock is read once, so Intime and Outime of a new ad are equal.
    const std::string now = std::to_string(shared::DateToStamp(platform::Now()));
    shared::ExecuteSQL(shared::FillTemplate(
        "INSERT INTO $(Table) (Category,Title,Content,Look,Hit,Intime,Outime) VALUES "
        "($(Category),'$(Title)','$(Content)',0,0,$(Timeval),$(Timeval))",
        {{"Table", std::string(kTable)},
         {"Category", Number(*ad, "Category")},
         {"Title", Quoted(*ad, "Title")},
         {"Content", Quoted(*ad, "Content")},
         {"Timeval", now}}));
    // The stored pages are dropped after the statement has run. In the reverse order, a page
    // rebuilt in between could be stored again with the old ads.
    ClearFrontPages();
    WriteTextReply("OK");
}

void IAds::SaveModify() {
    if (!HasRight("ModifyAds")) return WriteTextReply("您没有编辑广告的权限");
    const std::shared_ptr<runtime::ITable> ad = Kernel().Table(kTable);
    // The stored row is loaded before TakeFields overwrites its kind, title and text. SeqId keeps
    // its loaded value and names the row in the UPDATE, which leaves the counters and both times
    // alone.
    if (!ad->Exec("*", "SeqId=" + std::to_string(QueryNumber("SeqId")))) {
        return WriteTextReply(kNotFound);
    }
    if (const std::string_view refusal = TakeFields(*ad, Reader()); !refusal.empty()) {
        return WriteTextReply(refusal);
    }
    shared::ExecuteSQL(shared::FillTemplate(
        "UPDATE $(Table) SET Category=$(Category),Title='$(Title)',Content='$(Content)' WHERE "
        "SeqId=$(SeqId)",
        {{"Table", std::string(kTable)},
         {"Category", Number(*ad, "Category")},
         {"Title", Quoted(*ad, "Title")},
         {"Content", Quoted(*ad, "Content")},
         {"SeqId", Number(*ad, "SeqId")}}));
    ClearFrontPages();
    WriteTextReply("OK");
}

void IAds::RemoveSelected() {
    if (!HasRight("DeleteAds")) return WriteTextReply("您没有删除广告的权限");
    const std::vector<int32_t> ids = SelectedIds(PostedField("SeqId"));
    for (const int32_t id : ids) {
        shared::ExecuteSQL("DELETE FROM " + std::string(kTable) +
                           " WHERE SeqId=" + std::to_string(id));
    }
    // An empty selection deletes nothing, so the stored pages are kept, and the answer is still
    // "OK".
    if (!ids.empty()) ClearFrontPages();
    WriteTextReply("OK");
}

}  // namespace zv::admin
