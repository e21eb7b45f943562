// IUA: handset models: the list, the edit form, adding, saving and removal.
#include "members/ua.hpp"

#include <memory>
#include <string>

#include "members/selection.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Keeps the register of handset models: a GET gives the frame page, the list fragment or the edit
// form, and a POST adds, changes or removes models. Both saves put the posted fields into a row
// object through TakeFields and build their SQL from that object, with Quoted for texts and Number
// for whole numbers. They refuse through Refuse and answer "OK" as a text reply, while removal
// uses text replies for both. Each of the three changing handlers tests the same right before it
// reads any input.
constexpr std::string_view kClient = "jsnx.UA";
constexpr std::string_view kTable = "ZAVIO_USER_AGENT";
// The register of handsets is part of the handset rules, so changing it takes their right.
constexpr std::string_view kChangeRight = "ConfigUARule";
constexpr int32_t kGbCodePage = 936;

constexpr ListButton kToolbarButtons[] = {
    {"新增", "add()"},
    {"删除", "removeAll(this.form)"},
    {"搜索", "query(this.form)"},
};
// The five widths add up to 100%, and the cells in ShowList follow this order.
constexpr ListHeading kHeadings[] = {
    {"选择", "8%"}, {"手机类型", "30%"}, {"手机型号", "40%"}, {"屏幕大小", "14%"}, {"管理", "8%"},
};
constexpr ListOption kRowOptions[] = {{"1", "编辑"}, {"2", "删除"}};

// ShowMainPage and ShowList both take their look from here, so the panel and the fragment agree on
// client name, spans and empty text.
ListLook ModelLook() {
    ListLook look;
    look.client = kClient;
    look.row_class = "winT4";
    look.toolbar_span = 6;
    look.buttons = kToolbarButtons;
    look.pager_span = 7;
    look.empty_text = "尚无任何UA";
    look.empty_class = "winT4";
    look.empty_span = 7;
    return look;
}

// A refusal of the add or the change: the text and a line end.
void Refuse(std::string_view text) {
    // Starts the answer itself, so it has to come before any other output, and the handler must
    // return right after it, as both saves do.
    BeginFragment();
    EchoLine(Variant(text));
}

// The four posted fields into the row, the texts trimmed or as posted.
void TakeFields(runtime::ITable& row, markup::IIO& reader, bool trim) {
    const auto text = [&](std::string_view name) {
        const std::string value = reader.Form(name, markup::IIO::kUtf8);
        return trim ? platform::Trim(value) : value;
    };
    row.SetItem("MobileType", Variant(text("MobileType")));
    row.SetItem("MobileFace", Variant(text("MobileFace")));
    // The sizes are read with another code page than the texts, which makes no difference for
    // plain digits. They enter the row as posted text, without trimming; Number converts them when
    // the SQL is built.
    row.SetItem("ImageWidth", Variant(reader.Form("ImageWidth", kGbCodePage)));
    row.SetItem("ImageHeight", Variant(reader.Form("ImageHeight", kGbCodePage)));
}

// Escapes the text but adds no surrounding quotes: those stand in the SQL around the placeholder,
// so the result belongs only between single quotes.
std::string Quoted(const runtime::ITable& row, std::string_view column) {
    return shared::QuoteSQL(ToStr(row.Item(column)));
}
// Goes through ToLng so that the result is a whole number, fit to stand unquoted in SQL and
// unencoded in HTML.
std::string Number(const runtime::ITable& row, std::string_view column) {
    return std::to_string(ToLng(row.Item(column)));
}

// Unlike Refuse, this does not begin the fragment; ShowModifyForm has done so before calling it.
void WriteNotFound() {
    EchoLine(
        "<table width=\"200\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>找不到您要查看的UA</td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
}

}  // namespace

IUA::IUA() : IConsole("IUA", "UA管理") {}

void IUA::DispatchGet() {
    static constexpr HandleRow<IUA> kRows[] = {
        {"list", &IUA::ShowList, true},
        {"modify", &IUA::ShowModifyForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IUA::DispatchPost() {
    // The rows marked true lead to handlers that take Reader(); RemoveSelected reads its field
    // through PostedField instead.
    static constexpr HandleRow<IUA> kRows[] = {
        {"add", &IUA::SaveAdd, true},
        {"modify", &IUA::SaveModify, true},
        {"remove", &IUA::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

void IUA::ShowMainPage() {
    WriteListFramePage(" - UA管理", {}, "images/zv_ua.js", [] {
        BeginPanel(0);
        WriteListPanel(ModelLook(), "所有UA", "刷新UA列表");
        EndPanel();
    });
}

void IUA::ShowList() {
    const ListLook look = ModelLook();
    const ListFragment fragment(look, Reader());
    ListQuery query;
    query.table = std::string(kTable);
    // Key, sort text and direction have to agree; here the highest SeqId comes first.
    query.key = "SeqId";
    query.sort = "SeqId DESC";
    query.descending = true;
    query.data_type = DataType();
    query.where += KeywordCondition(fragment.Keyword(), {"MobileType", "MobileFace"});
    fragment.Write(
        query, [] { WriteListHeading(kHeadings); },
        [](const runtime::ITable& model) {
            // The key goes into the check cell under the name "SeqId", the field RemoveSelected
            // reads, and into the row's own menu.
            const int32_t id = ToLng(model.Item("SeqId"));
            EchoLine("    <tr class=\"winT1\">");
            EchoLine("        " + ListCheckCell("SeqId", id));
            EchoLine("        <td>" + HtmlEncode(ToStr(model.Item("MobileType"))) + "</td>");
            EchoLine("        <td>" + HtmlEncode(ToStr(model.Item("MobileFace"))) + "</td>");
            // Shown as one cell, such as 240x320.
            EchoLine("        <td>" + Number(model, "ImageWidth") + "x" +
                     Number(model, "ImageHeight") + "</td>");
            EchoLine("        " + ListControlCell(kClient, id, kRowOptions));
            EchoLine("    </tr>");
        });
}

void IUA::ShowModifyForm() {
    BeginFragment();
    const std::shared_ptr<runtime::ITable> model = Kernel().Table(kTable);
    if (!model->Exec("*", "SeqId=" + std::to_string(QueryNumber("SeqId")))) return WriteNotFound();
    // Encoded because each value is placed inside a double-quoted attribute of an input.
    const auto value = [&](std::string_view column) {
        return HtmlEncode(ToStr(model->Item(column)));
    };
    // Returning false keeps the browser from sending the form, for example on Enter; Accept and
    // Cancel are plain buttons, so sending is left to the page script. The input names must match
    // those TakeFields reads. The form holds no SeqId, which SaveModify expects in the query
    // string.
    EchoLine(R"(<form id="frmTemplet" onsubmit="return false">)");
    EchoLine(
        "<table width=\"300\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td width=\"100\">手机类型</td>");
    EchoLine(
        "        <td width=\"200\"><input type=\"text\" name=\"MobileType\" class=\"txt\" "
        "value=\"" +
        value("MobileType") + "\" /></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>手机型号</td>");
    EchoLine(R"(        <td><input type="text" name="MobileFace" class="txt" value=")" +
             value("MobileFace") + "\" /></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>屏幕大小</td>");
    EchoLine(R"(        <td><input type="text" name="ImageWidth" class="txt" size="5" value=")" +
             value("ImageWidth") +
             R"(" /> x <input type="text" name="ImageHeight" class="txt" size="5" value=")" +
             value("ImageHeight") + "\" /></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"Accept\" "
        "class=\"btn\" "
        "value=\"确  定\" /> <input type=\"button\" name=\"Cancel\" class=\"btn\" value=\"取  消\" "
        "/></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IUA::SaveAdd() {
    if (!HasRight(kChangeRight)) return Refuse("您没有添加UA的权限");
    const std::shared_ptr<runtime::ITable> model = Kernel().Table(kTable);
    // Trimming comes before the tests for empty texts, so a field of spaces alone is refused like
    // an empty one.
    TakeFields(*model, Reader(), true);
    if (ToStr(model->Item("MobileType")).empty()) return Refuse("请输入手机类型");
    if (ToStr(model->Item("MobileFace")).empty()) return Refuse("请输入手机型号");
    // A second row object is used for the lookup because Exec loads the row it finds, which would
    // overwrite the posted values in model. The test is on MobileFace alone: the same model name
    // under another type is refused too.
    const std::shared_ptr<runtime::ITable> existing = Kernel().Table(kTable);
    if (existing->Exec("*", "MobileFace='" + Quoted(*model, "MobileFace") + "'"))
        return Refuse("该型号已经存在");
    // Texts stand in quotes in the template and sizes stand bare: type A, model B, 240 and 320
    // give VALUES ('A','B',240,320).
    shared::ExecuteSQL(shared::FillTemplate(
        "INSERT INTO $(Table)(MobileType,MobileFace,ImageWidth,ImageHeight) VALUES "
        "('$(MobileType)','$(MobileFace)',$(ImageWidth),$(ImageHeight))",
        {{"Table", std::string(kTable)},
         {"MobileType", Quoted(*model, "MobileType")},
         {"MobileFace", Quoted(*model, "MobileFace")},
         {"ImageWidth", Number(*model, "ImageWidth")},
         {"ImageHeight", Number(*model, "ImageHeight")}}));
    WriteTextReply("OK");
}

void IUA::SaveModify() {
    if (!HasRight(kChangeRight)) return Refuse("您没有编辑UA的权限");
    const std::shared_ptr<runtime::ITable> model = Kernel().Table(kTable);
    // The stored row must be loaded before TakeFields runs: the posted values then replace its
    // four fields, while SeqId stays as loaded and feeds the WHERE below. In the other order the
    // stored values would overwrite the posted ones.
    if (!model->Exec("*", "SeqId=" + std::to_string(QueryNumber("SeqId"))))
        return Refuse("找不到您要编辑的UA");
    // With false the texts keep any spaces at their ends.
    TakeFields(*model, Reader(), false);
    shared::ExecuteSQL(shared::FillTemplate(
        "UPDATE $(Table) SET "
        "MobileType='$(MobileType)',MobileFace='$(MobileFace)',ImageWidth=$(ImageWidth),"
        "ImageHeight=$(ImageHeight) WHERE SeqId=$(SeqId)",
        {{"Table", std::string(kTable)},
         {"MobileType", Quoted(*model, "MobileType")},
         {"MobileFace", Quoted(*model, "MobileFace")},
         {"ImageWidth", Number(*model, "ImageWidth")},
         {"ImageHeight", Number(*model, "ImageHeight")},
         {"SeqId", Number(*model, "SeqId")}}));
    WriteTextReply("OK");
}

void IUA::RemoveSelected() {
    if (!HasRight(kChangeRight)) return WriteTextReply("您没有删除UA的权限");
    // Each key gets its own DELETE; an empty selection runs none and is still answered with "OK".
    for (const int32_t id : SelectedIds(PostedField("SeqId"))) {
        shared::ExecuteSQL("DELETE FROM ZAVIO_USER_AGENT WHERE SeqId=" + std::to_string(id));
    }
    WriteTextReply("OK");
}

}  // namespace zv::admin
