// IContent's pages: the content page with its list tab, new-content and import forms, and the
// edit window of one content.
#include <functional>
#include <string>

#include "content/content.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Only a visual mark, explained by the heading row of BeginContentForm. The checks themselves run
// on the server, where SaveAdd and SaveModify refuse an empty Title.
constexpr std::string_view kRequired = " <font color=\"#FF0000\">*</font>";

std::string Setting(std::string_view key) { return ToStr(Kernel().Config(key)); }

// Joins the two extension lists for the page script as jsnx.Allow. The bar goes in only when both
// sides have text, so no empty entry appears: "a|b" and "c" give "a|b|c", while "" and "c" give
// just "c".
std::string VideoAndSoft() {
    std::string allow = Setting("AllowVideo");
    const std::string soft = Setting("AllowSoft");
    if (!soft.empty()) allow += (allow.empty() ? "" : "|") + soft;
    return allow;
}

// A label cell and a field cell; the first row of a form sets the columns' widths (in percent).
void Row(std::string_view label, const std::string& field, int label_width = 0) {
    // Zero gives no attribute at all, so a row without a width of its own follows the columns
    // already set.
    auto width = [](int percent) {
        return percent == 0 ? std::string() : " width=\"" + std::to_string(percent) + "%\"";
    };
    EchoLine("    <tr class=\"winT1\">");
    // Label and field are written as ready markup, so callers must encode stored text first, as
    // the text lambda in WriteContentRows does.
    EchoLine("        <td" + width(label_width) + ">" + std::string(label) + "</td>");
    // The zero case is tested before subtracting, because 100 - 0 would claim width="100%" for the
    // field cell. A label_width of 15 gives cells of 15% and 85%.
    EchoLine("        <td" + width(label_width == 0 ? 0 : 100 - label_width) + ">" + field +
             "</td>");
    EchoLine("    </tr>");
}

// The posted value is fixed at 1. A browser leaves an unticked box out of the post, so the save
// handler then finds no such field rather than a 0.
std::string Checkbox(std::string_view name, bool ticked) {
    return R"(<input type="checkbox" name=")" + std::string(name) + R"(" value="1")" +
           std::string(CheckedAttr(ticked)) + " />";
}

// The fields of a content form from the title down, filled from the row (nullptr: a new content).
void WriteContentRows(const runtime::ITable* row, const std::function<void()>& after_library = {}) {
    // Without a row each number reads as 0, which serves as the default for a new content:
    // ordinary category, no attachment, Commend, Hot and IsWML unticked. Where 0 is not the wanted
    // default (Length, Place, Download) the code below tests row itself.
    auto number = [&](std::string_view column) { return row ? ToLng(row->Item(column)) : 0; };
    // Encoded here because the results go both into quoted value attributes and into the body of
    // the textarea.
    auto text = [&](std::string_view column) {
        return row ? HtmlEncode(ToStr(row->Item(column))) : std::string();
    };
    // Category 1 is a link content; any other value is shown as an ordinary one, with the two link
    // selects hidden.
    const bool link = number("Category") == 1;
    // This is a whole style attribute and fits LinkParent, which has none. LinkChild already
    // carries a style with its width, so display:none is merged into that one instead; HTML
    // ignores a second style attribute on the same element.
    const std::string hidden = link ? "" : " style=\"display:none;\"";
    Row("内容类型",
        "<select name=\"Category\" class=\"sel\" onchange=\"chkCategory(this, 'LinkParent', "
        "'LinkChild')\">"
        "<option value=\"0\"" +
            std::string(SelectedAttr(!link)) + ">普通内容</option><option value=\"1\"" +
            std::string(SelectedAttr(link)) +
            ">HTTP连接</option></select> "
            "<select name=\"LinkParent\" class=\"sel\"" +
            hidden +
            " onchange=\"Kernel.setLink(this.form, 'LinkChild', this.value)\"><option "
            "value=\"0\">插件连接</option>"
            "<option value=\"1\">栏目连接</option></select> <select name=\"LinkChild\" "
            "class=\"sel\" "
            "style=\"width:200px;" +
            std::string(link ? "" : "display:none;") +
            "\" onchange=\"Kernel.putLink(this.value)\"></select>",
        // The edit window's form starts here; the new-content form with its section row.
        row ? 15 : 0);
    Row("内容标题", R"(<input type="text" name="Title" class="txt" style="width:200px" value=")" +
                        text("Title") + "\" />" + std::string(kRequired));
    // A click in the textarea puts a caret position into Focus, the box at the end of this row.
    // Focus, LinkParent and LinkChild are aids for the page's script: the field lists of the save
    // handlers do not name them, so they are not stored with the content.
    Row("内容文本",
        "<textarea name=\"Content\" class=\"area\" style=\"width:500px;height:200px\" "
        "onclick=\"this.form.Focus.value = Form.getLength(event)\" "
        "onfocus=\"Kernel.lockLink=this\">" +
            text("Content") +
            "</textarea><br /><input type=\"button\" class=\"btn\" value=\"预览\" "
            "onclick=\"jsnx.ContentX.doPreview(this)\" /> <input type=\"button\" class=\"btn\" "
            "value=\"插入素材\" "
            "onclick=\"jsnx.ContentX.single = 0;jsnx.ContentX.doGetMatter(this.form, 0, '', 1)\" "
            "/> "
            "<input type=\"button\" class=\"btn\" value=\"插入图片\" "
            "onclick=\"jsnx.ContentX.doGetImage(this)\" /> "
            "<input type=\"button\" class=\"btn\" value=\"插入连接\" "
            "onclick=\"jsnx.ContentX.doGetLink(this)\" /> "
            "光标位置：<input type=\"text\" name=\"Focus\" class=\"txt\" value=\"0\" "
            "style=\"width:50px\" />");
    // A new content starts with 512; an existing one shows its stored number, even when that is 0.
    Row("内容分页", R"(<input type="text" name="Length" class="txt" style="width:50px" value=")" +
                        (row ? std::to_string(number("Length")) : std::string("512")) + "\" />" +
                        std::string(kRequired) + " 分页的字符长度");
    // The mark of the attached library item, 0 for none. It decides the preselected source: 0
    // selects the local upload, anything else selects the library with the mark filled in. Saving
    // an edit without touching the attachment therefore posts Attach=2 with the same mark, which
    // keeps it, since IContent::Attach starts by resetting Matter to 0.
    const int32_t matter = number("Matter");
    // The three radios share one name, and their values 0, 1 and 2 are the cases that
    // IContent::Attach switches on. Renumbering them means changing that switch too.
    auto radio = [](int n, bool checked) {
        return R"(<input type="radio" name="Attach" id="_attach_" value=")" + std::to_string(n) +
               "\"" + std::string(CheckedAttr(checked)) + " onclick=\"setAttach(this)\" />";
    };
    auto line = [](const std::string& first, const std::string& field) {
        EchoLine(R"(            <tr class="winT1"><td width="20">)" + first + "</td><td>" + field +
                 "</td></tr>");
    };
    // The extra attributes are placed straight after a closing quote, so the caller's text has to
    // begin with a space.
    auto input = [](std::string_view type, std::string_view label, std::string_view name,
                    std::string_view id, std::string_view extra) {
        return std::string(label) + "<input type=\"" + std::string(type) + "\" name=\"" +
               std::string(name) + "\" id=\"" + std::string(id) +
               R"(" class="txt" style="width:300px")" + std::string(extra) + " />";
    };
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>内容附件</td>");
    EchoLine("        <td>");
    EchoLine(R"(            <table width="100%" border="0" cellpadding="2" cellspacing="0">)");
    // Browsers do not post disabled inputs, so the fields of the sources not chosen stay out of
    // the request. This one is disabled when the library is preselected.
    line(radio(0, matter == 0), input("file", "本地文件：", "Attach0", "_attach0_",
                                      std::string(matter != 0 ? " disabled=\"true\"" : "") +
                                          " onchange=\"chkAttach(this, 0)\""));
    // The JAD and preview fields start disabled in either case; the note written further down
    // tells the user that they open once a fitting main file has been chosen.
    line("&nbsp;", input("file", "JAD 文件：", "JAD0", "_jad0_", " disabled=\"true\""));
    line("&nbsp;", input("file", "预览图片：", "PRE0", "_pre0_", " disabled=\"true\""));
    // Never preselected: a fetched file becomes an ordinary library item, so a content saved with
    // one comes back with source 2 and its mark.
    line(radio(1, false), input("text", "远程文件：", "Attach1", "_attach1_",
                                " disabled=\"true\" onchange=\"chkAttach(this, 1)\""));
    line("&nbsp;", input("text", "JAD 文件：", "JAD1", "_jad1_", " disabled=\"true\""));
    line("&nbsp;", input("text", "预览图片：", "PRE1", "_pre1_", " disabled=\"true\""));
    // Written by hand instead of through the line lambda, because the cell has to stay open for
    // after_library to add its output behind the input.
    EchoLine(R"(            <tr class="winT1"><td width="20">)" + radio(2, matter != 0) +
             "</td><td>");
    // With a mark the input is readonly rather than disabled: both stop typing, but only a
    // readonly input is still posted.
    shared::Echo(platform::Variant(
        input("text", "素 材 库：", "Attach2", "_attach2_",
              matter != 0 ? " value=\"" + std::to_string(matter) + R"(" readonly="true")"
                          : " disabled=\"true\"")));
    // An empty std::function tests false, and calling it would throw, so the new-content form,
    // which passes none, skips this step.
    if (after_library) after_library();
    EchoLine("");
    EchoLine("            </td></tr>");
    // The formats come from AllowAttach, the same setting the save handlers pass to SetAllow, so
    // the note and the upload check follow one list. Its bars are replaced for reading: "a|b" is
    // shown as "a、b".
    EchoLine(
        "            <tr class=\"winT1\"><td colspan=\"2\">特别说明：<br "
        "/>1、本地文件或远程文件不要太大，推荐1MB以内。<br />"
        "2、如果是JAR、JAD、预览图片混合导入，先选择JAR文件，JAD和预览图片的表单才能使用；如果是视"
        "频或软件，"
        "先选择视频或软件，预览图片的表单才能使用<br />3、远程文件采用HTTP标准格式，例如：" +
        HtmlEncode(Kernel().Env("MainAddr")) + "/images/logo.gif<br />4、支持" +
        HtmlEncode(platform::Replace(Setting("AllowAttach"), "|", "、")) +
        "等格式的文件</td></tr>");
    EchoLine("            </table>");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    // A new content starts with the last choice, below the text. The fallback has to be explicit,
    // since number would give 0, the place above the title.
    const int32_t place = row ? number("Place") : 2;
    std::string places = R"(<select name="Place" class="sel">)";
    int n = 0;
    // The option values are the positions in this list, 0 to 2, and they are what gets stored in
    // Place. Reordering the labels would change the meaning of contents already saved.
    for (const char* label : {"标题之上", "标题之下", "内容之下"}) {
        places += "<option value=\"" + std::to_string(n) + "\"" +
                  std::string(SelectedAttr(place == n)) + ">" + label + "</option>";
        ++n;
    }
    Row("附件位置", places + "</select> 只有附件是图片格式，该参数有效");
    // Ticked for a new content; for an existing one the stored value decides.
    Row("提供下载", Checkbox("Download", row ? number("Download") == 1 : true) +
                        " 是否提供下载，只有附件是图片格式，该参数有效，其他格式默认是可下载的");
    // Row needs its field as a string, but WriteTempletSelect writes its select directly to the
    // page, so this row's cells are opened and closed by hand around the call.
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>内容模版</td>");
    EchoLine("        <td>");
    WriteTempletSelect("Templet", row ? ToStr(row->Item("Templet")) : "");
    EchoLine("        </td>");
    EchoLine("    </tr>");
    Row("加入推荐", Checkbox("Commend", number("Commend") == 1) + " 将该内容加入到推荐列表");
    Row("加入热点", Checkbox("Hot", number("Hot") == 1) + " 将该内容加入到热点列表");
    Row("第三方代码", Checkbox("IsWML", number("IsWML") == 1) + " 是否支持第三方代码，即WML标签");
    // Price is free text, not a number, since it may carry a currency and a unit as in the sample.
    // The save handlers store it as quoted text.
    Row("产品价格", R"(<input type="text" name="Price" class="txt" style="width:100px" value=")" +
                        text("Price") +
                        "\" /> 如：100元/箱。当所属栏目已选择了订单功能，该参数有效");
}

// Opens the form and its table and leaves both open; the caller writes the button row and then
// closes them. The multipart encoding is needed for the file inputs. Since onsubmit returns false,
// pressing Enter sends nothing and the post goes through the button's Form.submit. The action is
// written as it stands, so callers spell its ampersands as &amp;.
void BeginContentForm(std::string_view id, std::string_view action, std::string_view head) {
    EchoLine("<form id=\"" + std::string(id) + "\" action=\"" + std::string(action) +
             "\" method=\"post\" enctype=\"multipart/form-data\" target=\"console\" "
             "onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine(R"(    <tr class="winT0"><td colspan="2"><b>)" + std::string(head) +
             "</b>[标记为<font color=\"#FF0000\">*</font>的表单必填]</td></tr>");
}

}  // namespace

// The panel numbers tie several places together: panels 0, 1 and 2 hold the forms frmMain_0,
// frmMain_1 and frmMain_2, and the last two pass their number as Option in the action. SaveAdd
// builds the form's id from that Option, so the numbers have to change together.
void IContent::ShowMainPage() {
    const platform::Collection& query = shared::Req().QueryString();
    // Request values are converted to integers before being turned back into text, so a number
    // always lands in the script assignments. The extension list is the one string and is escaped
    // for its place between script quotes.
    WriteConsoleHead(
        " - 内容管理",
        {"jsnx.Option = " + std::to_string(shared::ToInt(platform::Variant(query.Get("Option")))) +
             ";",
         "jsnx.SeqId = " + std::to_string(shared::RequestLong(query.Get("SeqId"))) + ";",
         "jsnx.Allow = \"" + platform::ScriptStringEncode(VideoAndSoft()) + "\";",
         "jsnx.Share = " + std::to_string(shared::ToInt(Kernel().Config("StapleGroup"))) + ";",
         "jsnx.Group = " + std::to_string(ToLng(Admin().Item("GroupId"))) + ";",
         "jsnx.Power = " + std::to_string(Power().Status()) + ";"},
        {"images/zv_content.js", "images/zv_contentx.js"});
    BeginConsoleWindow();
    BeginPanel(0);
    ShowListPanel();
    EndPanel();
    // The panel is opened and closed even if ShowAddForm writes nothing for want of the right, so
    // the import form stays in panel 2.
    BeginPanel(1);
    ShowAddForm();
    EndPanel();
    BeginPanel(2);
    ShowImportForm();
    EndPanel();
    EndConsoleWindow(true);
}

// Writes just the frame of the list. The _list_ cell goes out empty and no contents are queried
// here; loading is left to the script's jsnx.Content.doPage.
void IContent::ShowListPanel() {
    EchoLine("<form id=\"frmMain_0\" onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    // Choosing another section starts again at page 0, because the old page number may not exist
    // there, while the refresh link asks for the current page again.
    EchoLine(
        "    <tr class=\"winT0\"><td><b>所有内容</b> <select name=\"Parent\" class=\"sel\" "
        "onchange=\"jsnx.Content.parent=this.value;jsnx.Content.doPage(0)\"><option "
        "value=\"0\">选择栏目</option>"
        "</select> <a href=\"javascript:void(0)\" class=\"a1\" "
        "onclick=\"jsnx.Content.doPage(jsnx.Content.page)\">刷新内容列表</a></td></tr>");
    EchoLine(R"(    <tr class="winT1"><td id="_list_"></td></tr>)");
    // Builds one entry of the legend below the list, an icon followed by its caption.
    auto picture = [](std::string_view image, std::string_view text) {
        return "<img src=\"images/" + std::string(image) + R"(" border="0" align="absMiddle" /> )" +
               std::string(text);
    };
    EchoLine("    <tr class=\"winT1\"><td>类型：" + picture("qd_cate0.gif", "普通内容") + " " +
             picture("qd_cate1.gif", "HTTP连接") + "<br />状态：" +
             picture("qd_stat0.gif", "正常的内容") + " " + picture("qd_stat1.gif", "隐藏的内容") +
             "<br />推荐：" + picture("qd_commend0.gif", "设置为推荐的内容") + "<br />热点：" +
             picture("qd_hot0.gif", "设置为热点的内容") + "<br />审核：" +
             picture("qd_examine0.gif", "未审核的内容") + " " +
             picture("qd_examine1.gif", "已审核的内容") + "</td></tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// Without the right nothing is written, not even an empty form. SaveAdd tests the same right
// again, since a post does not depend on this form having been shown.
void IContent::ShowAddForm() {
    if (!HasRight("AddContent")) return;
    // The 1 in the id and the 1 in Option must agree: SaveAdd finds the form again as "frmMain_"
    // plus Option to enable its button or reset it.
    BeginContentForm("frmMain_1", "admin_content.asp?Handle=add&amp;Option=1", "新建内容");
    // As the first row it sets the columns to 20% and 80%, which is why WriteContentRows gives no
    // widths when called without a row. The select has no options here, and SaveAdd refuses a post
    // whose StapleId is 0.
    Row("所属栏目",
        R"(<select name="StapleId" class="sel" style="width:200px"></select>)" +
            std::string(kRequired),
        20);
    WriteContentRows(nullptr);
    // The name SubmitButton is used by the script of the save answer, which enables the button
    // again.
    EchoLine(
        "    <tr class=\"winT1\"><td colspan=\"2\" align=\"center\"><input type=\"button\" "
        "name=\"SubmitButton\" "
        "class=\"btn\" value=\"确定新建\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" "
        "class=\"btn\" "
        "value=\"重设表单\" /></td></tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// This form goes to admin_matter.asp, not to the content handlers of this class, and its fields
// have their own names, such as Staple instead of StapleId. It therefore opens its own form and
// table instead of using BeginContentForm.
void IContent::ShowImportForm() {
    EchoLine(
        "<form id=\"frmMain_2\" action=\"admin_matter.asp?Handle=Add&amp;Option=2\" "
        "method=\"post\" "
        "enctype=\"multipart/form-data\" target=\"console\" onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    EchoLine("    <tr class=\"winT0\"><td colspan=\"2\"><b>导入素材</b></td></tr>");
    EchoLine(
        "    <tr class=\"winT1\"><td width=\"10%\">导入栏目</td><td><select name=\"Staple\" "
        "class=\"sel\" "
        "style=\"width:200px\"><option value=\"0\">选择您要导入的栏目</option></select> "
        "导入素材的同时，可以把素材导入到栏目里，程序会自动在您指定的栏目中生成一系列内容，标题为素"
        "材的文件名，"
        "内容为空，默认提供下载。如果文件是txt文本文件，那么只有指定导入的栏目，才会把文本文件的内"
        "容导入到栏目下，"
        "否则不与处理，并且，请勿在下载配置里添加txt扩展名</td></tr>");
    const std::string main = HtmlEncode(Kernel().Env("MainAddr"));
    EchoLine(
        "    <tr class=\"winT1\"><td>素材来源</td><td><table width=\"100%\" border=\"1\" "
        "cellpadding=\"2\" "
        "cellspacing=\"0\" bordercolor=\"#000000\" style=\"border-collapse:collapse\">");
    // The server folder is the preselected source, so the inputs of the other two start disabled
    // and are not posted until chkAttachX opens them.
    EchoLine(
        "        <tr class=\"winT1\"><td><input type=\"radio\" name=\"Attach\" id=\"_attach_\" "
        "value=\"0\" "
        "checked=\"true\" onclick=\"chkAttachX(this)\" /> 服务器文件（推荐）</td><td>"
        "服务器文件请用FTP软件上传至站点的images/"
        "temp目录下，每次不要上传太多文件，推荐100个文件，每个文件大小在100KB以内。"
        "<br /><font "
        "color=\"#0000FF\">注意事项：</"
        "font><ul><li>JAR、JAD、预览图片混合导入，JAR、JAD、预览图片文件必须同名，"
        "例如：aaa.jar、aaa.jad、aaa.gif</"
        "li><li>视频或软件类素材与预览图片混合导入，素材名与预览图片必须同名，例如：aaa.3gp、"
        "aaa.gif</li><li>将几个相关素材导入成一条内容，步骤如下：<br />1、选择需要导入的栏目<br />"
        "2、在站点的images/temp目录下建立内容文件夹，文件夹名即为内容标题名称<br />"
        "3、将相关的几个素材放在内容文件夹下，素材备注用txt文档</li></ul></td></tr>");
    EchoLine(
        "        <tr class=\"winT1\"><td><input type=\"radio\" name=\"Attach\" id=\"_attach_\" "
        "value=\"1\" "
        "onclick=\"chkAttachX(this)\" /> 本地文件（最多10个） <input type=\"button\" class=\"btn\" "
        "value=\"新增文件\" "
        "id=\"_attach_1_\" disabled=\"true\" onclick=\"addAttach(this)\" /></td><td><div><input "
        "type=\"file\" "
        "name=\"Attach1\" id=\"_attach_1_0_\" class=\"txt\" style=\"width:300px\" "
        "disabled=\"true\" /></div></td></tr>");
    // Takes several addresses at once, one on each line, unlike the single remote address of the
    // content form.
    EchoLine(
        "        <tr class=\"winT1\"><td><input type=\"radio\" name=\"Attach\" id=\"_attach_\" "
        "value=\"2\" "
        "onclick=\"chkAttachX(this)\" /> 远程文件</td><td><textarea name=\"Attach2\" "
        "id=\"_attach_2_\" class=\"area\" "
        "style=\"width:350px;height:100px\" disabled=\"true\"></textarea><br "
        "/>采用HTTP标准格式，如：" +
        main + "/images/logo.gif，一行一个文件</td></tr>");
    EchoLine("    </table></td></tr>");
    EchoLine(
        "    <tr class=\"winT1\"><td>扩展名</td><td><input type=\"checkbox\" name=\"Keep\" "
        "value=\"1\" /> "
        "保留文件扩展名</td></tr>");
    EchoLine(
        "    <tr class=\"winT1\"><td colspan=\"2\" align=\"center\"><input type=\"button\" "
        "name=\"SubmitButton\" "
        "class=\"btn\" value=\"确定导入\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" "
        "class=\"btn\" "
        "value=\"重设表单\" /></td></tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// Shows either the edit form or a message. The head and body are written before the decision, so a
// refusal still appears in a complete page.
void IContent::ShowModifyForm() {
    std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_CONTENT");
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
    // The id was converted to an integer, so the condition is built from a plain number. An id of
    // 0 skips the query and leaves the row unfilled.
    if (id != 0) row->Exec("*", "SeqId=" + std::to_string(id));
    // Read back from the row instead of trusting the requested id: a 0 here covers both a missing
    // id and one without a content, and leads to the not-found message.
    const int32_t seq = ToLng(row->Item("SeqId"));
    WriteConsoleHead(" - 编辑内容",
                     {"jsnx.SeqId = " + std::to_string(seq) + ";",
                      "jsnx.Parent = " + std::to_string(ToLng(row->Item("StapleId"))) + ";",
                      "jsnx.Intime = " + std::to_string(ToLng(row->Item("Intime"))) + ";",
                      "jsnx.Allow = \"" + platform::ScriptStringEncode(VideoAndSoft()) + "\";"},
                     {"images/zv_content1.js", "images/zv_contentx.js"});
    EchoLine("<body class=\"system2\">");
    if (!HasRight("ModifyContent")) {
        WriteMessageWindow("您没有编辑内容的权限");
    } else if (seq == 0) {
        WriteMessageWindow("找不到您要编辑的内容");
    } else {
        // The id has no number, as this window holds a single form; SaveModify addresses it as
        // frmMain.
        BeginContentForm("frmMain",
                         "admin_content.asp?Handle=Modify&amp;SeqId=" + std::to_string(seq),
                         "编辑内容");
        // The callback runs inside the library cell, while WriteContentRows is still working, so
        // capturing row by reference is sound. It puts the preview icon right after the mark.
        WriteContentRows(row.get(), [&] { ShowMatterInfo(ToLng(row->Item("Matter"))); });
        EchoLine(
            "    <tr class=\"winT1\"><td colspan=\"2\" align=\"center\"><input type=\"button\" "
            "name=\"SubmitButton\" class=\"btn\" value=\"保存编辑\" onclick=\"Form.submit(this)\" "
            "/> <input "
            "type=\"reset\" class=\"btn\" value=\"重设表单\" /> <input type=\"button\" "
            "class=\"btn\" "
            "value=\"关闭窗口\" onclick=\"window.close()\" /></td></tr>");
        EchoLine("</table>");
        EchoLine("</form>");
        // The form's target. The answer of the save loads in this frame, so the edit window and
        // what was typed in it stay in place.
        EchoLine(
            "<iframe id=\"console\" name=\"console\" frameborder=\"0\" scrolling=\"no\" "
            "width=\"100%\" "
            "height=\"30\"></iframe>");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

// Writes a preview icon for a library item. Without a mark, or when no library row has it, nothing
// is written and the form shows the input alone.
void IContent::ShowMatterInfo(int32_t mark) {
    if (mark == 0) return;
    std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
    if (!m->Exec("*", "Mark=" + std::to_string(mark))) return;
    // The address is computed from category, time, mark and extension, the same four values that
    // give the file its path when it is saved. Changing one of them in a stored row would make the
    // address miss the file.
    const std::string url = shared::GetMatterURL(
        shared::ToInt(m->Item("Category")), ToLng(m->Item("Intime")), mark, ToStr(m->Item("Ext")));
    // Plain text with line breaks for the tooltip; it is encoded as a whole when written below.
    const std::string tip = "名称：" + ToStr(m->Item("Title")) + "\r\n来源：" +
                            ToStr(m->Item("Source")) + "\r\n备注：" + ToStr(m->Item("Content")) +
                            "\r\n格式：" + ToStr(m->Item("Ext")) + "\r\n";
    // The address is escaped for the script string first and for HTML second, because the browser
    // undoes them in reverse: it decodes the attribute, then runs the script. The title needs the
    // HTML step alone.
    shared::Echo(platform::Variant(
        " <img id=\"ID_MATTER_IMG\" src=\"images/qd_view0.gif\" align=\"absMiddle\" "
        "style=\"cursor:pointer\" "
        "onmouseover=\"ImageBox.filter(this, 1)\" onmouseout=\"ImageBox.filter(this, 0)\" "
        "onclick=\"ImageBox.show('" +
        HtmlEncode(platform::ScriptStringEncode(url)) + "')\" title=\"" + HtmlEncode(tip) +
        "\" />"));
}

}  // namespace zv::admin
