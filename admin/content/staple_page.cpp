// IStaple's section page: the tree panel and the new-topic, new-section and new-content forms.
#include <string>

#include "content/staple.hpp"
#include "content/staple_form.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToStr;

using staple_form::BeginForm;
using staple_form::Checkbox;
using staple_form::FormRows;
using staple_form::ImageHint;
using staple_form::kRequired;
using staple_form::LinkPickers;
using staple_form::Select;
using staple_form::Setting;
using staple_form::Text;
using staple_form::WriteLayoutRows;

namespace {

// Writes the section management page as one console window with four panels: the section tree and
// the forms for a new topic, a new section and new content. ShowMainPage writes the head with the
// values the page scripts need, then opens each panel, calls the method that fills it and closes
// it. The output goes straight to the response, so the order of calls is the order of the markup.
// The three creation forms run BeginForm, then rows through a fresh FormRows, then EndForm, which
// closes the table and form that BeginForm left open. Each of them checks a right first and writes
// nothing without it.
void EndForm() {
    EchoLine("    <tr class=\"winT1\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"确定新建\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" class=\"btn\" "
        "value=\"重设表单\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

}  // namespace

// The panel number, the number in the form id and the Option value in the form's action agree:
// panel 2 holds frmMain_2, which posts with Option=2. Keep the three in step when a panel is added
// or moved.
void IStaple::ShowMainPage() {
    const platform::Collection& query = shared::Req().QueryString();
    std::string allow = Setting("AllowVideo");
    // Joins the two lists with a | just when both have content: "a|b" and "c" give "a|b|c", an
    // empty first list gives "c", and an empty second list leaves the first as it is.
    if (const std::string soft = Setting("AllowSoft"); !soft.empty())
        allow += (allow.empty() ? "" : "|") + soft;
    // These strings become script statements in the page head. Text values stand inside double
    // quotes and are script-encoded; the query values are converted to numbers and printed back,
    // so the raw request text does not reach the script.
    WriteConsoleHead(
        " - 栏目管理",
        {"jsnx.ServerName = \"" +
             platform::ScriptStringEncode(shared::Req().ServerVariables("SERVER_NAME")) + "\";",
         "jsnx.Allow = \"" + platform::ScriptStringEncode(allow) + "\";",
         "jsnx.SeqId = " + std::to_string(shared::RequestLong(query.Get("SeqId"))) + ";",
         "jsnx.Option = " + std::to_string(shared::RequestLong(query.Get("Option"))) + ";",
         "jsnx.Share = " + std::to_string(shared::RequestLong(Setting("StapleGroup"))) + ";",
         "jsnx.Group = " + std::to_string(shared::ToLng(Admin().Item("GroupId"))) + ";",
         "jsnx.Power = " + std::to_string(Power().Status()) + ";"},
        {"images/zv_staple.js", "images/zv_contentx.js"});
    BeginConsoleWindow();
    BeginPanel(0);
    ShowListPanel();
    EndPanel();
    // The panel is opened and closed here, not in the form method, so it exists even when the user
    // lacks the right and the form is left out. The later panels keep their numbers that way.
    BeginPanel(1);
    ShowAddThemeForm();
    EndPanel();
    BeginPanel(2);
    ShowAddStapleForm();
    EndPanel();
    BeginPanel(3);
    ShowAddContentForm();
    EndPanel();
    EndConsoleWindow(true);
}

// Writes the frame of the list: headings, an empty tree container, buttons and a legend. No
// section is read from the database here.
void IStaple::ShowListPanel() {
    EchoLine("<form id=\"frmMain_0\" onsubmit=\"return(false)\">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
        "bordercolor=\"#000000\" "
        "style=\"border-collapse:collapse\">");
    // The widths add up to 100%: 72 + 6 + 6 + 6 + 10. A new column has to take its share from
    // these, and the colspan of 5 in the tree, button and legend rows has to grow with it.
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td width=\"72%\"><b>栏目名称</b></td>");
    EchoLine("        <td width=\"6%\"><b>图标</b></td>");
    EchoLine("        <td width=\"6%\"><b>类型</b></td>");
    EchoLine("        <td width=\"6%\"><b>状态</b></td>");
    EchoLine("        <td width=\"10%\"><b>管理</b></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr>");
    // The root item is written empty with the number 0. Its expand, mark and last attributes are
    // not standard HTML; they hold state for script use.
    EchoLine(
        "        <td colspan=\"5\"><div id=\"_tree_\"><div id=\"tree_item_0\" expand=\"no\" "
        "mark=\"\" last=\"1\" "
        "style=\"font-size:12px\"></div></div></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    // These are plain buttons that call the script object tree, so none of them submits the form.
    // Hide and restore share changeAll, with 0 and 1. The search passes the Keyword input through
    // this.form, so that input has to stay in the same form.
    EchoLine(
        "        <td colspan=\"5\">管理 "
        "<input type=\"button\" class=\"btn\" value=\"隐藏\" onclick=\"tree.changeAll(0)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"恢复\" onclick=\"tree.changeAll(1)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"移动\" onclick=\"tree.moveAll()\" /> "
        "<input type=\"button\" class=\"btn\" value=\"删除\" onclick=\"tree.removeAll()\" /> "
        "<input type=\"button\" class=\"btn\" value=\"主题排序\" onclick=\"tree.sort()\" /> "
        "<input type=\"button\" class=\"btn\" value=\"搜索\" onclick=\"tree.query(this, "
        "this.form.Keyword)\" /> "
        "<input type=\"text\" name=\"Keyword\" class=\"txt\" /></td>");
    EchoLine("    </tr>");
    // Returns an image followed by its caption, both inserted as given, for the legend below.
    auto picture = [](std::string_view image, std::string_view text) {
        return "<img src=\"images/" + std::string(image) + R"(" border="0" align="absMiddle" /> )" +
               std::string(text);
    };
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td colspan=\"5\">图标：" + picture("qd_tree2.gif", "未打开的栏目") + " " +
             picture("qd_tree3.gif", "已打开的栏目") + " " +
             picture("qd_tree4.gif", "只有一级栏目") + "<br />类型：" +
             picture("qd_cate0.gif", "普通栏目") + " " + picture("qd_cate1.gif", "HTTP连接") + " " +
             picture("qd_cate2.gif", "栏目映射") + "<br />状态：" +
             picture("qd_stat0.gif", "正常的栏目") + " " + picture("qd_stat1.gif", "隐藏的栏目") +
             "</td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

void IStaple::ShowAddThemeForm() {
    // The check comes before BeginForm, so a user without the right gets no half-written form.
    if (!HasRight("AddStaple")) return;
    // The ampersands are already written as &amp; because BeginForm puts the action into the
    // attribute unchanged. Type=0 marks a topic; the section form posts to the same page with
    // Type=1.
    BeginForm("frmMain_1", "admin_staple.asp?Handle=add&amp;Type=0&amp;Option=1", "新建主题");
    FormRows rows;
    rows.Row("主题名称", Text("Title", "200px") + std::string(kRequired));
    rows.Row(
        "主题说明",
        R"(<textarea name="Content" class="area" style="width:500px;height:100px"></textarea>)");
    rows.Row("主题横幅", R"(<input type="file" name="Icon" class="txt" />)" + ImageHint());
    rows.Row("主题LOGO", R"(<input type="file" name="Logo" class="txt" />)" + ImageHint());
    // WriteTempletSelect writes to the response itself instead of returning a string. RowWith runs
    // it between the opening and closing of the cell; called ahead of the row, its output would
    // land outside the cell.
    rows.RowWith("主题模版", [] { WriteTempletSelect("Templet", ""); });
    rows.RowWith("内容模版", [] { WriteTempletSelect("ContentTemplet", ""); });
    // No row is passed, so the fields start with the creation defaults, such as 20 for content
    // paging.
    WriteLayoutRows(rows);
    // The group choice needs both the setting to be exactly "1" and a power status of 1. Otherwise
    // the form has no Group field at all, which is different from posting Group=0.
    if (Setting("StapleGroup") == "1" && Power().Status() == 1) {
        std::string select =
            "<select name=\"Group\" class=\"sel\"><option value=\"0\">选择分组</option>";
        platform::db::RecordsetPtr rs = Kernel().Execute("SELECT * FROM ZAVIO_ADMIN_GROUP", nullptr,
                                                         platform::db::kOptionUnspecified);
        // The options are gathered in a string first and the row is written after the recordset is
        // closed. An empty table leaves just the first option with value 0. Group names come from
        // the database and are encoded.
        for (; !rs->Eof(); rs->MoveNext()) {
            select += "<option value=\"" + std::to_string(shared::ToLng(rs->Field("SeqId"))) +
                      "\">" + HtmlEncode(ToStr(rs->Field("Name"))) + "</option>";
        }
        rs->Close();
        rows.Row("管理员组管理", select + "</select> 指定该主题归某个组管理");
    }
    EndForm();
}

void IStaple::ShowAddStapleForm() {
    if (!HasRight("AddStaple")) return;
    // Converted to a number because it is placed in the onclick script further down: a setting of
    // 12 gives ImageBox.list('frmMain_2', 12, 1, 0).
    const std::string list_count = std::to_string(shared::RequestLong(Setting("StapleList")));
    BeginForm("frmMain_2", "admin_staple.asp?Handle=add&amp;Type=1&amp;Option=2", "新建栏目");
    FormRows rows;
    // Written without options, to be filled by script; the fixed width keeps the empty list from
    // shrinking.
    rows.Row("所属栏目", R"(<select name="Follow" class="sel" style="width:200px"></select>)" +
                             std::string(kRequired));
    // The first type is the ordinary section, so the link pickers and the mapping list start
    // hidden to match it. chkCategory receives their names as strings, so renaming one of these
    // fields means changing this call too.
    rows.Row("栏目类型",
             Select("Category", {{"0", "普通栏目"}, {"1", "HTTP连接"}, {"2", "栏目映射"}},
                    " onchange=\"chkCategory(this, 'LinkParent', 'LinkChild', 'Mapping')\"") +
                 " " + LinkPickers() +
                 " <select name=\"Mapping\" class=\"sel\" style=\"width:200px;display:none\">"
                 "<option value=\"0\">选择映射的栏目</option></select>");
    rows.Row("栏目名称", Text("Title", "200px") + std::string(kRequired));
    rows.Row("栏目说明",
             "<textarea name=\"Content\" class=\"area\" style=\"width:500px;height:100px\" "
             "onfocus=\"Kernel.lockLink=this\"></textarea>");
    // The hidden List field carries the chosen icon number to the server, since images are not
    // posted. It starts at 0, in line with the list0.gif shown beside it. The form id in the
    // onclick has to match the one given to BeginForm.
    rows.Row(
        "栏目小图标",
        "<input type=\"hidden\" name=\"List\" value=\"0\" /><img name=\"ListShow\" id=\"ListShow\" "
        "src=\"images/list0.gif\" border=\"0\" align=\"absMiddle\" style=\"cursor:pointer\" "
        "onmouseover=\"ImageBox.filter(this, 1)\" onmouseout=\"ImageBox.filter(this, 0)\" "
        "onclick=\"ImageBox.list('frmMain_2', " +
            list_count +
            ", 1, 0)\" /> <img src=\"images/list0.gif\" border=\"0\" align=\"absMiddle\" /> "
            "表示不使用小图标");
    rows.Row("栏目大图标", R"(<input type="file" name="Icon" class="txt" />)" + ImageHint());
    rows.Row("栏目LOGO", R"(<input type="file" name="Logo" class="txt" />)" + ImageHint());
    rows.RowWith("栏目模版", [] { WriteTempletSelect("Templet", ""); });
    rows.RowWith("内容模版", [] { WriteTempletSelect("ContentTemplet", ""); });
    rows.Row("订单功能", Checkbox("Trade") + " 选择该功能后，栏目下的内容将具有订单入口");
    rows.Row("评论功能", Checkbox("Remark", " onclick=\"chkModule(this, this.form.RemarkType)\"") +
                             " 选择该功能后，用户可对栏目下的内容发表评论");
    // Starts disabled because the comment box above starts unticked. Browsers do not post disabled
    // fields, so RemarkType is missing from the request until chkModule enables it. Publish and
    // Examine below are tied together in the same way.
    rows.Row("评论权限",
             Select("RemarkType", {{"0", "只允许注册用户发表评论"}, {"1", "允许任何人发表评论"}},
                    " disabled=\"true\""));
    rows.Row("发布功能", Checkbox("Publish", " onclick=\"chkModule(this, this.form.Examine)\"") +
                             " 选择该功能后，用户将可以在栏目下发布内容/上传文件");
    rows.Row("发布审核", Checkbox("Examine", " disabled=\"true\"") + " 用户发布内容后是否需要审核");
    WriteLayoutRows(rows);
    // The five MISC fields in the rows below start disabled and are handed to chkModule one by
    // one. A further field that starts disabled has to be added to this call, or ticking the box
    // will not reach it.
    rows.Row("MISC栏目",
             Checkbox("IsMISC",
                      " onclick=\"chkModule(this, this.form.MISC_Visit, this.form.MISC_Fee, "
                      "this.form.MISC_Type, this.form.MISC_Code, this.form.MISC_Confirm)\"") +
                 " 将该栏目设置为梦网栏目");
    // Written by hand because Text has no parameter for extra attributes such as disabled.
    rows.Row("MISC虚拟路径",
             "<input type=\"text\" name=\"MISC_Visit\" class=\"txt\" disabled=\"true\" /> "
             "首尾字符必须为：/");
    rows.Row("MISC计费点（点播业务）",
             "<input type=\"text\" name=\"MISC_Fee\" class=\"txt\" disabled=\"true\" /> "
             "首尾字符必须为：/");
    rows.Row("MISC业务类型",
             Select("MISC_Type", {{"0", "免费业务"}, {"1", "点播业务"}, {"2", "包月业务"}},
                    " disabled=\"true\""));
    rows.Row("MISC业务代码",
             R"(<input type="text" name="MISC_Code" class="txt" disabled="true" />)");
    rows.Row("MISC二次确认", Checkbox("MISC_Confirm", " disabled=\"true\"") + " 是否需要二次确认");
    EndForm();
}

void IStaple::ShowAddContentForm() {
    // Content has its own right, separate from the one for topics and sections, and posts to
    // another page.
    if (!HasRight("AddContent")) return;
    BeginForm("frmMain_3", "admin_content.asp?Handle=add&amp;Option=3", "新建内容");
    FormRows rows;
    rows.Row("所属栏目", R"(<select name="StapleId" class="sel" style="width:200px"></select>)" +
                             std::string(kRequired));
    // Content has no mapping type, so chkCategory gets two field names here instead of the three
    // in the section form.
    rows.Row("内容类型", Select("Category", {{"0", "普通内容"}, {"1", "HTTP连接"}},
                                " onchange=\"chkCategory(this, 'LinkParent', 'LinkChild')\"") +
                             " " + LinkPickers());
    rows.Row("内容标题", Text("Title", "200px") + std::string(kRequired));
    // A click in the text stores the result of Form.getLength in Focus, shown below as the cursor
    // position and starting at 0. Focus is a named field, so it is posted along with the content.
    rows.Row(
        "内容文本",
        "<textarea name=\"Content\" class=\"area\" style=\"width:500px;height:200px\" "
        "onclick=\"this.form.Focus.value = Form.getLength(event)\"></textarea><br />"
        "<input type=\"button\" class=\"btn\" value=\"预览\" "
        "onclick=\"jsnx.ContentX.doPreview(this)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"插入素材\" "
        "onclick=\"jsnx.ContentX.single = 0;jsnx.ContentX.doGetMatter(this.form, 0, '', 1)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"插入图片\" "
        "onclick=\"jsnx.ContentX.doGetImage(this)\" /> "
        "<input type=\"button\" class=\"btn\" value=\"插入连接\" "
        "onclick=\"jsnx.ContentX.doGetLink(this)\" /> "
        "光标位置：<input type=\"text\" name=\"Focus\" class=\"txt\" value=\"0\" "
        "style=\"width:50px\" />");
    rows.Row("内容分页",
             Text("Length", "50px", "512") + std::string(kRequired) + " 分页的字符长度");
    // The attachment cell holds a nested table that is written line by line, which is why it needs
    // RowWith. The digit at the end of a field name is the value of the radio button it belongs
    // to: Attach0, JAD0 and PRE0 go with choice 0.
    rows.RowWith("内容附件", [] {
        // The radio buttons share the name Attach, so the browser posts one value, 0, 1 or 2, for
        // the chosen source.
        auto radio = [](int n, bool checked) {
            return R"(<input type="radio" name="Attach" id="_attach_" value=")" +
                   std::to_string(n) + "\"" + (checked ? " checked=\"true\"" : "") +
                   " onclick=\"setAttach(this)\" />";
        };
        auto line = [](const std::string& radio_cell, const std::string& field) {
            EchoLine("            <tr class=\"winT1\">");
            EchoLine("                <td width=\"20\">" + radio_cell + "</td>");
            EchoLine("                <td>" + field + "</td>");
            EchoLine("            </tr>");
        };
        auto file = [](std::string_view label, std::string_view name, std::string_view id,
                       std::string_view extra) {
            return std::string(label) + R"(<input type="file" name=")" + std::string(name) +
                   "\" id=\"" + std::string(id) + R"(" class="txt" style="width:300px")" +
                   std::string(extra) + " />";
        };
        // Unlike the file helper, this one has disabled built in: its fields belong to choices 1
        // and 2, while choice 0 is the one ticked at the start.
        auto text = [](std::string_view label, std::string_view name, std::string_view id,
                       std::string_view extra) {
            return std::string(label) + R"(<input type="text" name=")" + std::string(name) +
                   "\" id=\"" + std::string(id) +
                   R"(" class="txt" style="width:300px" disabled="true")" + std::string(extra) +
                   " />";
        };
        EchoLine(R"(            <table width="100%" border="0" cellpadding="2" cellspacing="0">)");
        // The local file is the one field of the table open at the start. Its JAD and preview
        // inputs start disabled, since the notes below require the main file to be chosen first.
        line(radio(0, true),
             file("本地文件：", "Attach0", "_attach0_", " onchange=\"chkAttach(this, 0)\""));
        line("&nbsp;", file("JAD 文件：", "JAD0", "_jad0_", " disabled=\"true\""));
        line("&nbsp;", file("预览图片：", "PRE0", "_pre0_", " disabled=\"true\""));
        line(radio(1, false),
             text("远程文件：", "Attach1", "_attach1_", " onchange=\"chkAttach(this, 1)\""));
        line("&nbsp;", text("JAD 文件：", "JAD1", "_jad1_", ""));
        line("&nbsp;", text("预览图片：", "PRE1", "_pre1_", ""));
        line(radio(2, false), text("素 材 库：", "Attach2", "_attach2_", ""));
        EchoLine("            <tr class=\"winT1\">");
        // The sample address is the MainAddr value followed by /images/logo.gif. The allowed
        // formats are shown as in ImageHint, with | replaced by 、 before encoding.
        EchoLine(
            "                <td colspan=\"2\">特别说明：<br "
            "/>1、本地文件或远程文件不要太大，推荐1MB以内。<br />"
            "2、如果是JAR、JAD、预览图片混合导入，先选择JAR文件，JAD和预览图片的表单才能使用；如果"
            "是视频或软件，"
            "先选择视频或软件，预览图片的表单才能使用<br />3、远程文件采用HTTP标准格式，例如：" +
            HtmlEncode(Kernel().Env("MainAddr")) + "/images/logo.gif<br />4、支持" +
            HtmlEncode(platform::Replace(Setting("AllowAttach"), "|", "、")) + "等格式的文件</td>");
        EchoLine("            </tr>");
        EchoLine("            </table>");
    });
    rows.Row("附件位置",
             "<select name=\"Place\" class=\"sel\"><option value=\"0\">标题之上</option>"
             "<option value=\"1\">标题之下</option><option value=\"2\" "
             "selected=\"true\">内容之下</option></select>"
             " 只有附件是图片格式，该参数有效");
    // Ticked from the start, so an untouched form posts Download=1; clearing the box sends no
    // Download field.
    rows.Row("提供下载",
             Checkbox("Download", " checked=\"true\"") +
                 " 是否提供下载，只有附件是图片格式，该参数有效，其他格式默认是可下载的");
    rows.RowWith("内容模版", [] { WriteTempletSelect("Templet", ""); });
    rows.Row("加入推荐", Checkbox("Commend") + " 将该内容加入到推荐列表");
    rows.Row("加入热点", Checkbox("Hot") + " 将该内容加入到热点列表");
    rows.Row("第三方代码", Checkbox("IsWML") + " 是否支持第三方代码，即WML标签");
    // The price is free text, as the sample 100元/箱 includes a unit, and it is not marked as
    // required.
    rows.Row("产品价格",
             Text("Price", "100px") + " 如：100元/箱。当所属栏目已选择了订单功能，该参数有效");
    EndForm();
}

}  // namespace zv::admin
