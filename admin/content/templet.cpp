// ITemplet: the page-template registry: the template manager's page and its views (the list of
// templates, one template's body, the advertisement picker).
#include "content/templet.hpp"

#include <memory>
#include <string>

#include "content/templet_registry.hpp"
#include "members/ads.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/list.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Serves the template manager's views and routes its requests. A GET goes through a table of
// handles to the template list, one template's body or the advertisement picker, and to the main
// page when none matches; a POST opens the reader, runs saving, renaming or removing, and drops
// the reader again. List and body both start from the shared registry document, whose entries give
// a template's name, its type and the file its body is read from. The picker instead hands a query
// and two row writers to the shared list fragment.
constexpr ListHeading kAdsHeadings[] = {
    {"选择", "8%"}, {"类型", "8%"}, {"连接标题/图片地址", "34%"}, {"连接地址/文本/图片连接", "34%"},
    {"显示", "8%"}, {"点击", "8%"},
};

ListLook AdsLook() {
    ListLook look;
    look.client = "jsnx.Ads";
    look.row_class = "winT4";
    // Both spans equal the number of columns in kAdsHeadings; a column added there needs both
    // raised.
    look.pager_span = 6;
    look.empty_text = "尚无任何广告";
    look.empty_class = "winT4";
    look.empty_span = 6;
    return look;
}

// The name as a single-quoted script string inside a double-quoted attribute.
std::string QuotedArgument(std::string_view name) {
    // The order matters: the browser first undoes the HTML encoding of the attribute and then
    // reads the script, so the script escapes have to go in first and the HTML encoding last. A
    // quote left in the name becomes \' and does not end the argument.
    return HtmlEncode("'" + platform::Replace(platform::ScriptStringEncode(name), "'", "\\'") +
                      "'");
}

// Only the name is encoded. Label and call go into the markup as they stand and must be fixed
// texts, as they are in ShowList.
std::string Button(std::string_view label, std::string_view call, std::string_view name) {
    return R"(<input type="button" class="btn" value=")" + std::string(label) +
           "\" onclick=\"Templet." + std::string(call) + "(" + QuotedArgument(name) + ")\" />";
}

}  // namespace

ITemplet::ITemplet() : IConsole("ITemplet", "模版管理") {}

std::string_view ITemplet::GetTempletTypeName(std::string_view type) {
    // Numbers outside 1 to 4 give the label of an ordinary template. The views returned point to
    // literals and stay valid after the call.
    switch (shared::ToInt(Variant(type))) {
        case 1:
            return "默认首页模版";
        case 2:
            return "默认主题模版";
        case 3:
            return "默认栏目模版";
        case 4:
            return "默认内容模版";
        default:
            return "普通模版";
    }
}

std::string_view ITemplet::GetAdsCategoryName(int32_t category) {
    return IAds::GetCategoryName(category);
}

void ITemplet::DispatchGet() {
    // ShowTempletBody uses the reader without opening it, and its row carries true; ShowAdsPicker
    // carries false and opens the reader itself.
    static constexpr HandleRow<ITemplet> kRows[] = {
        {"open", &ITemplet::ShowList, false},
        {"load", &ITemplet::ShowTempletBody, true},
        {"ads", &ITemplet::ShowAdsPicker, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ITemplet::DispatchPost() {
    // Every POST reads its fields through the reader, an unmatched one included.
    static constexpr HandleRow<ITemplet> kRows[] = {
        {"save", &ITemplet::SaveTemplet, false},
        {"rename", &ITemplet::RenameTemplet, false},
        {"delete", &ITemplet::RemoveTemplet, false},
    };
    OpenReader();
    if (!RunHandle(*this, kRows)) WriteUnmatched();
    // Reached after a refusal too, since the handlers report those by returning early.
    io_.reset();
}

void ITemplet::ShowMainPage() {
    runtime::IRuntime& kernel = Kernel();
    // The four script values are all written as whole numbers and so need no quoting. The body
    // stays empty here; the list is fetched separately through the open handle.
    WriteConsoleHead(
        " - 模版管理",
        {"jsnx.ImageFront = " + std::to_string(shared::ToInt(kernel.Config("ImageFront"))) + ";",
         "jsnx.Share = " + std::to_string(shared::ToInt(kernel.Config("StapleGroup"))) + ";",
         "jsnx.Group = " + std::to_string(ToLng(Admin().Item("GroupId"))) + ";",
         "jsnx.Power = " + std::to_string(Power().Status()) + ";"},
        {"images/zv_templet.js"});
    EchoLine("<body class=\"system2\">");
    EchoLine("</body>");
    EchoLine("</html>");
}

void ITemplet::ShowList() {
    const auto registry = templet::Registry();
    BeginFragment();
    EchoLine(
        "<table width=\"400\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td width=\"150\"><b>模版名称</b></td>");
    EchoLine("        <td width=\"90\"><b>模版类型</b></td>");
    EchoLine("        <td width=\"160\"><b>管理</b></td>");
    EchoLine("    </tr>");
    if (const auto root = registry->DocumentElement()) {
        for (const auto& node : root->ChildNodes()) {
            const auto entry = std::dynamic_pointer_cast<platform::xml::Element>(node);
            // Child nodes can also be comments or text between the entries; the cast gives null
            // for those.
            if (!entry) continue;
            const std::string name = entry->Attribute("name").value_or("");
            EchoLine("    <tr class=\"winT4\">");
            EchoLine("        <td>" + HtmlEncode(name) + "</td>");
            EchoLine("        <td>" +
                     std::string(GetTempletTypeName(entry->Attribute("type").value_or(""))) +
                     "</td>");
            EchoLine("        <td>" + Button("编辑", "callModify", name) + " " +
                     Button("重命名", "callRename", name) + " " +
                     Button("删除", "callRemove", name) + "</td>");
            EchoLine("    </tr>");
        }
    }
    EchoLine("</table>");
}

void ITemplet::ShowTempletBody() {
    const std::string name = Reader().QueryString("Name", markup::IIO::kUtf8);
    if (name.empty()) return WriteTextReply("请选择您要编辑的模版");
    // The name must match exactly; it is not trimmed here, unlike in the actions that save, rename
    // and remove.
    const auto entry = templet::Find(*templet::Registry(), name);
    if (!entry) return WriteTextReply("找不到您要编辑的模版");
    // A missing file attribute is read as an empty file name.
    const std::string path = templet::BodyPath(entry->Attribute("file").value_or(""));
    if (!platform::fs::Exists(path)) return WriteTextReply("找不到您要编辑的模版文件");
    // The type comes first and the body last, so a type of 3 gives 3$$$ followed by the text. A
    // reader has to split at the first $$$ only, because the body may contain the same characters.
    // The encoding is the one WriteBody saves with.
    WriteTextReply(entry->Attribute("type").value_or("") + "$$$" +
                   shared::ReadTextFile(path, "gb2312"));
}

void ITemplet::ShowAdsPicker() {
    // The picker searches nothing; the shared fragment reads its keyword through a reader all
    // the same.
    OpenReader();
    const ListLook look = AdsLook();
    const ListFragment fragment(look, Reader());
    ListQuery query;
    query.table = "ZAVIO_ADS";
    // The sort text and the descending flag state the same order; change them together.
    query.sort = "SeqId DESC";
    query.descending = true;
    query.data_type = DataType();
    // The first function writes the heading and the fixed row for a random advertisement, the
    // second one row for each advertisement found.
    fragment.Write(
        query,
        [] {
            WriteListHeading(kAdsHeadings);
            EchoLine("    <tr class=\"winT4\">");
            // Value 0 stands for the random choice and is checked from the start. The radio
            // buttons of the rows below share the name AdsId, so picking one of them clears it.
            EchoLine(
                "        <td align=\"center\"><input type=\"radio\" name=\"AdsId\" value=\"0\" "
                "checked=\"true\" /></td>");
            // Five columns plus the cell of the radio button fill the six of the heading.
            EchoLine("        <td colspan=\"5\">使用随机广告</td>");
            EchoLine("    </tr>");
        },
        [](const runtime::ITable& ad) {
            EchoLine("    <tr class=\"winT4\">");
            EchoLine(R"(        <td align="center"><input type="radio" name="AdsId" value=")" +
                     std::to_string(ToLng(ad.Item("SeqId"))) + "\" /></td>");
            EchoLine("        <td align=\"center\">" +
                     std::string(GetAdsCategoryName(ToLng(ad.Item("Category")))) + "</td>");
            // Title and content are stored text and are encoded so that markup in them is shown
            // and not run.
            EchoLine("        <td>" + HtmlEncode(ToStr(ad.Item("Title"))) + "</td>");
            EchoLine("        <td>" + HtmlEncode(ToStr(ad.Item("Content"))) + "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(ToLng(ad.Item("Look"))) +
                     "</td>");
            EchoLine("        <td align=\"right\">" + std::to_string(ToLng(ad.Item("Hit"))) +
                     "</td>");
            EchoLine("    </tr>");
        });
    // Dropped only after the fragment, which was given this reader, has written everything.
    io_.reset();
}

}  // namespace zv::admin
