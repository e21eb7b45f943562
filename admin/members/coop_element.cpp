// The partner page elements: the list, the edit and sort forms, and the saves, shared by ICoop and
// ICoopX once the partner may hold elements on the section. Every statement names the partner
// and the section, so that no element of another partner or section is read or changed.
#include <string>
#include <vector>

#include "members/ads.hpp"
#include "members/coop_share.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin::coop {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Shared by the edit form and its save, so a missing element and an element of another place get
// the same answer.
constexpr std::string_view kElementNotFound = "找不到您要编辑的元素";

// Both ids are integers, so they go into the SQL without quoting. Partner 7 and section 12 give
// "CoopId=7 AND StapleId=12"; callers append " AND SeqId=" to narrow it to one element.
std::string OfPlace(const ElementPlace& place) {
    return "CoopId=" + std::to_string(place.coop_id) +
           " AND StapleId=" + std::to_string(place.staple_id);
}

// The stamp is returned as digits, so the statements can place it unquoted in the Intime column.
std::string Now() { return std::to_string(shared::DateToStamp(platform::Now())); }

// Leaves both the form and the table open; WriteAcceptRow writes the closing tags, so the two
// calls must be paired. Width and title are written without encoding, which suits the literals
// passed here but not stored text.
void WriteFormTableStart(std::string_view width, std::string_view title) {
    EchoLine(R"(<form id="frmTemplet" onsubmit="return false">)");
    EchoLine("<table width=\"" + std::string(width) +
             "\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" bordercolor=\"#000000\" "
             "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>" + std::string(title) + "</b></td>");
    EchoLine("    </tr>");
}

// The element of the place with the query's SeqId; null when there is none there.
std::shared_ptr<runtime::ITable> LoadElement(const ElementPlace& place) {
    auto element = Kernel().Table("ZAVIO_COOP_ELEMENT");
    const int32_t seq_id = QueryNumber("SeqId");
    // The row is fetched by SeqId alone, so it may belong to another partner or section. The
    // comparison below must therefore run before anything from the row is used.
    if (!element->Exec("*", "SeqId=" + std::to_string(seq_id))) return nullptr;
    // A SeqId of 0 counts as no element. For place 7/12, a row with CoopId 7 and StapleId 13 is
    // turned down just like a row that does not exist.
    if (ToLng(element->Item("SeqId")) == 0 || ToLng(element->Item("CoopId")) != place.coop_id ||
        ToLng(element->Item("StapleId")) != place.staple_id) {
        return nullptr;
    }
    return element;
}

// What the two texts hold depends on the category. For 0 they are a link's title and address, for
// 1 only the content counts, and for 2 the title holds the picture address and the content an
// optional link.
struct TypedElement {
    int32_t category = 0;
    std::string title;
    std::string content;
};

// The texts are trimmed here, before Refusal looks at them, so a title made up of spaces is
// treated as empty. Nothing is checked in this step; callers must pass the result through Refusal
// before storing it.
TypedElement ReadElement(markup::IIO& reader) {
    TypedElement typed;
    typed.category = shared::RequestLong(reader.Form("Category", 936));
    typed.title = platform::Trim(reader.Form("Title", markup::IIO::kUtf8));
    typed.content = platform::Trim(reader.Form("Content", markup::IIO::kUtf8));
    return typed;
}

// "" when the element may be stored, else the text that says what is missing.
std::string_view Refusal(const TypedElement& typed) {
    // The range has to match the options offered by the edit form, 0 to 2. A new category needs a
    // change in both places and its own rule below.
    if (typed.category < 0 || typed.category > 2) return "未知广告类型";
    if (typed.category == 0 && typed.title.empty()) return "连接标题必须输入";
    if (typed.category == 0 && typed.content.empty()) return "连接地址必须输入";
    // The title is not asked for here, because the edit form disables that box for category 1.
    if (typed.category == 1 && typed.content.empty()) return "文本必须输入";
    // An empty content passes for a picture: its link is optional, only the picture address is
    // required.
    if (typed.category == 2 && typed.title.empty()) return "图片地址必须输入";
    return {};
}

// Calls row once for each element of the place, by Serial and then SeqId. One table object is
// reused and moved from record to record, so the callback must take what it needs at once and not
// keep the reference.
template <class Row>
void EachElement(const ElementPlace& place, Row&& row) {
    const auto element = Kernel().Table("ZAVIO_COOP_ELEMENT");
    platform::db::RecordsetPtr rs = Kernel().Execute("SELECT * FROM ZAVIO_COOP_ELEMENT WHERE " +
                                                     OfPlace(place) + " ORDER BY Serial,SeqId");
    // Closes the recordset even when the callback throws. It holds a reference to rs and is
    // declared after it, so it is destroyed first and still finds rs alive.
    struct CloseOnExit {
        platform::db::RecordsetPtr& rs;
        ~CloseOnExit() {
            if (rs) rs->Close();
        }
    } close{rs};
    // A null recordset is treated like an empty one: the callback is not called and the list or
    // form comes out without elements.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        element->SetSource(*rs);
        row(*element);
    }
}

}  // namespace

// Ends what WriteFormTableStart began, so nothing may be added to the table after it. The colspan
// of 2 expects a table of two columns.
void WriteAcceptRow() {
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"Accept\" "
        "id=\"Accept\" class=\"btn\" "
        "value=\"确  定\" /> <input type=\"button\" name=\"Cancel\" id=\"Cancel\" class=\"btn\" "
        "value=\"取  消\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void ShowElementList(const ElementPlace& place) {
    BeginFragment();
    // The argument text shared by the add, sort and remove buttons in the last row, for example
    // "7, 12".
    const std::string ids = std::to_string(place.coop_id) + ", " + std::to_string(place.staple_id);
    EchoLine(R"(<form id="frmList" onsubmit="return false">)");
    EchoLine(
        "<table width=\"500\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse;word-break:break-all;word-wrap:break-word\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td width=\"50\"><b>选择</b></td>");
    EchoLine("        <td width=\"50\"><b>类型</b></td>");
    EchoLine("        <td width=\"150\"><b>标题/图片</b></td>");
    EchoLine("        <td width=\"200\"><b>连接/文本</b></td>");
    EchoLine("        <td width=\"50\"><b>管理</b></td>");
    EchoLine("    </tr>");
    EachElement(place, [&](const runtime::ITable& element) {
        const std::string seq_id = std::to_string(ToLng(element.Item("SeqId")));
        EchoLine("    <tr class=\"winT1\">");
        EchoLine(
            "        <td align=\"center\"><input type=\"checkbox\" id=\"SeqId\" name=\"SeqId\" "
            "value=\"" +
            seq_id + "\" /></td>");
        EchoLine("        <td align=\"center\">" +
                 std::string(IAds::GetCategoryName(ToLng(element.Item("Category")))) + "</td>");
        // Title and content are stored as typed, escaped only for SQL, so they have to be encoded
        // on the way out or markup in them would become part of the page.
        EchoLine("        <td>" + HtmlEncode(ToStr(element.Item("Title"))) + "</td>");
        EchoLine("        <td>" + HtmlEncode(ToStr(element.Item("Content"))) + "</td>");
        // The script call carries the place along with the element, for example
        // control(this,7,12,31). Option 0 is just the caption of the menu; 1 edits and 2 deletes.
        EchoLine(
            "        <td align=\"center\"><select class=\"sel\" "
            "onchange=\"jsnx.Element.control(this," +
            std::to_string(place.coop_id) + "," + std::to_string(place.staple_id) + "," + seq_id +
            ")\"><option value=\"0\">管理</option><option value=\"1\">编辑</option><option "
            "value=\"2\">删除</option>"
            "</select></td>");
        EchoLine("    </tr>");
    });
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td align=\"center\"><input type=\"checkbox\" onclick=\"chkAll(this)\" /></td>");
    EchoLine(
        "        <td colspan=\"4\"><input type=\"button\" class=\"btn\" value=\"新增\" "
        "onclick=\"jsnx.Element.add(" +
        ids +
        ")\" /> <input type=\"button\" class=\"btn\" value=\"排序\" onclick=\"jsnx.Element.sort(" +
        ids +
        ")\" /> <input type=\"button\" class=\"btn\" value=\"删除\" "
        "onclick=\"jsnx.Element.removeAll(this.form, " +
        ids + ")\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void ShowModifyElementForm(const ElementPlace& place) {
    const auto element = LoadElement(place);
    // Answered before BeginFragment, so a missing element yields only the message and no
    // half-written form.
    if (!element) return WriteBoxReply(kElementNotFound);
    BeginFragment();
    const int32_t category = ToLng(element->Item("Category"));
    WriteFormTableStart("400", "编辑元素");
    std::string options;
    // The loop bounds repeat the range that Refusal accepts; an option beyond it could be chosen
    // but not saved.
    for (int32_t c = 0; c <= 2; ++c) {
        options += "<option value=\"" + std::to_string(c) + "\"" +
                   std::string(SelectedAttr(c == category)) + ">" +
                   std::string(IAds::GetCategoryName(c)) + "</option>";
    }
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"80\">元素类型</td>");
    // Keeps the title box in step when the category changes. The state at load time is set
    // separately, by DisabledAttr on the Title input, so a change to the rule has to be made in
    // both.
    EchoLine(
        "        <td><select name=\"Category\" class=\"sel\" onchange=\"this.form.Title.disabled = "
        "(this.value == 1)\">" +
        options + "</select></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>连接标题<br />图片地址</td>");
    EchoLine(
        "        <td><input type=\"text\" name=\"Title\" class=\"txt\" style=\"width:300px\" "
        "value=\"" +
        HtmlEncode(ToStr(element->Item("Title"))) + "\"" +
        std::string(DisabledAttr(category == 1)) + " /><br />连接标题或图片地址填在此处</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>连接地址<br />文本<br />图片连接</td>");
    EchoLine(
        R"(        <td><textarea name="Content" style="width:300px;height:100px">)" +
        HtmlEncode(ToStr(element->Item("Content"))) +
        "</textarea><br />连接地址/文本/图片连接请填在此处<br "
        "/>类型为连接时，连接标题和连接地址必填写<br />"
        "类型为文本时，文本必填，支持WML脚本<br />连接为图片时，图片地址必填，图片连接选填</td>");
    EchoLine("    </tr>");
    WriteAcceptRow();
}

// Lists the elements in their present order. SaveElementSort takes the new order from posted SeqId
// values, not from a field called Elements, so the page script has to send the option values under
// that name.
void ShowElementSortForm(const ElementPlace& place) {
    BeginFragment();
    WriteFormTableStart("300", "元素排序");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine(
        "        <td><select name=\"Elements\" multiple=\"true\" "
        "style=\"width:250px;height:100px\">");
    EachElement(place, [](const runtime::ITable& element) {
        EchoLine("            <option value=\"" + std::to_string(ToLng(element.Item("SeqId"))) +
                 "\">" + HtmlEncode(ToStr(element.Item("Title"))) + "</option>");
    });
    EchoLine("        </select></td>");
    EchoLine(
        "        <td><input type=\"button\" name=\"MoveUp\" id=\"MoveUp\" class=\"btn\" "
        "value=\"上移\" /><br /><br />"
        "<input type=\"button\" name=\"MoveDown\" id=\"MoveDown\" class=\"btn\" value=\"下移\" "
        "/></td>");
    EchoLine("    </tr>");
    WriteAcceptRow();
}

void SaveAddElement(const ElementPlace& place, markup::IIO& reader) {
    const TypedElement typed = ReadElement(reader);
    if (const std::string_view refusal = Refusal(typed); !refusal.empty())
        return WriteTextReply(refusal);
    // Serial starts at 0 while SaveElementSort numbers from 1, so a new element is listed ahead of
    // those already sorted. Several new ones follow each other by SeqId until the next sort.
    shared::ExecuteSQL(
        "INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content,Serial,Intime) "
        "VALUES (" +
        std::to_string(place.coop_id) + "," + std::to_string(place.staple_id) + "," +
        std::to_string(typed.category) + ",'" + shared::QuoteSQL(typed.title) + "','" +
        shared::QuoteSQL(typed.content) + "',0," + Now() + ")");
    WriteTextReply("OK");
}

// The element is named by SeqId in the query string, while its new values come from the posted
// body. Both checks run before the update, so a refused save leaves the row as it was.
void SaveModifyElement(const ElementPlace& place, markup::IIO& reader) {
    const auto element = LoadElement(place);
    if (!element) return WriteBoxReply(kElementNotFound);
    const TypedElement typed = ReadElement(reader);
    if (const std::string_view refusal = Refusal(typed); !refusal.empty())
        return WriteTextReply(refusal);
    // Serial and Intime are left out, so an edited element keeps its position and its time. The
    // place is repeated in the condition, which holds the update to it even after LoadElement has
    // checked the row.
    shared::ExecuteSQL("UPDATE ZAVIO_COOP_ELEMENT SET Category=" + std::to_string(typed.category) +
                       ",Title='" + shared::QuoteSQL(typed.title) + "',Content='" +
                       shared::QuoteSQL(typed.content) + "' WHERE " + OfPlace(place) +
                       " AND SeqId=" + std::to_string(ToLng(element->Item("SeqId"))));
    WriteTextReply("OK");
}

// An id from another partner or section matches no row and is passed over. With nothing selected
// the loop does not run and the answer is still "OK".
void RemoveSelectedElements(const ElementPlace& place) {
    for (const int32_t seq_id : PostedIds("SeqId")) {
        shared::ExecuteSQL("DELETE FROM ZAVIO_COOP_ELEMENT WHERE " + OfPlace(place) +
                           " AND SeqId=" + std::to_string(seq_id));
    }
    WriteTextReply("OK");
}

// The order of the posted ids is the new order: "31, 28, 40" gives them Serial 1, 2 and 3. An id
// that matches no row still uses up a number, which leaves a gap but does not disturb the order.
// An id sent twice keeps its later position.
void SaveElementSort(const ElementPlace& place) {
    int32_t position = 0;
    for (const int32_t seq_id : PostedIds("SeqId")) {
        shared::ExecuteSQL("UPDATE ZAVIO_COOP_ELEMENT SET Serial=" + std::to_string(++position) +
                           " WHERE " + OfPlace(place) + " AND SeqId=" + std::to_string(seq_id));
    }
    WriteTextReply("OK");
}

void SaveCopy(const runtime::ITable& partner) {
    const platform::Collection& form = shared::Req().Form();
    const int32_t source = shared::RequestLong(form.Get("Source"));
    const int32_t effect = shared::RequestLong(form.Get("Effect"));
    // Both ends must be sections the partner holds according to its saved setup. A section just
    // moved across in the window does not count until the setup has been saved.
    if (!IsCoopStaple(partner, source) || !IsCoopStaple(partner, effect))
        return WriteTextReply(kSaveSetupFirst);
    const std::string coop_id = std::to_string(CoopIdOf(partner));
    // The copy stays within one partner and adds to what the target section already holds; nothing
    // there is replaced. Serial is carried over, so sorted elements keep their order, while Intime
    // is set to the time of the copy.
    shared::ExecuteSQL(
        "INSERT INTO ZAVIO_COOP_ELEMENT (CoopId,StapleId,Category,Title,Content,Serial,Intime) "
        "SELECT CoopId," +
        std::to_string(effect) + ",Category,Title,Content,Serial," + Now() +
        " FROM ZAVIO_COOP_ELEMENT WHERE CoopId=" + coop_id +
        " AND StapleId=" + std::to_string(source));
    WriteTextReply("OK");
}

}  // namespace zv::admin::coop
