// IMatter's pages: the library page with its list tab and import form, and the edit window of one
// item.
#include <string>

#include "content/matter.hpp"
#include "content/matter_reach.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Opening tag shared by the forms and by the table of sources nested in the import form; whoever
// echoes it must also write the closing tag.
constexpr std::string_view kTable =
    R"(<table width="100%" border="1" cellpadding="2" cellspacing="0" bordercolor="#000000" )"
    R"(style="border-collapse:collapse">)";

// Writes label and field as they are, because fields carry markup. Callers must pass values from
// the database through HtmlEncode first.
void Row(std::string_view label, const std::string& field) {
    EchoLine(R"(    <tr class="winT1"><td width="15%">)" + std::string(label) + "</td><td>" +
             field + "</td></tr>");
}

// The view and delete icons of a companion file in the edit window.
std::string FileIcons(const std::string& url, std::string_view kind, int32_t id,
                      std::string_view img_id, std::string_view btn_id) {
    // Both element ids go as quoted script arguments to the delete call, so they must be the ids
    // given to the two images below and must differ between the companion files of one window.
    const std::string ids = "'" + std::string(img_id) + "', '" + std::string(btn_id) + "'";
    // The address sits in a script string inside an HTML attribute, so it is encoded for the
    // script first and for HTML second. The browser undoes the two in the opposite order; swapping
    // them would break addresses that hold quotes.
    return " <img id=\"" + std::string(img_id) +
           R"(" src="images/qd_view0.gif" title="预览" align="absMiddle" style="cursor:pointer" )"
           "onmouseover=\"ImageBox.filter(this, 1)\" onmouseout=\"ImageBox.filter(this, 0)\" "
           "onclick=\"ImageBox.show('" +
           HtmlEncode(platform::ScriptStringEncode(url)) + "')\" /> <img id=\"" +
           std::string(btn_id) +
           R"(" src="images/qd_del0.gif" title="删除" align="absMiddle" style="cursor:pointer" )"
           "onclick=\"rpc_call_remove_file('matter', '" +
           std::string(kind) + "', " + std::to_string(id) + ", " + ids + ")\" />";
}

}  // namespace

// Sends the page head with the values the script reads, then two panels: 0 with the list and 1
// with the import form. Each value is converted to a number before it goes into the script text,
// so the request's own wording does not reach it.
void IMatter::ShowMainPage() {
    const platform::Collection& query = shared::Req().QueryString();
    WriteConsoleHead(
        " - 素材管理",
        {"jsnx.Option = " + std::to_string(shared::ToInt(platform::Variant(query.Get("Option")))) +
             ";",
         "jsnx.SeqId = " + std::to_string(shared::RequestLong(query.Get("SeqId"))) + ";",
         "jsnx.Share = " + std::to_string(shared::ToInt(Kernel().Config("StapleGroup"))) + ";",
         "jsnx.Group = " + std::to_string(ToLng(Admin().Item("GroupId"))) + ";",
         "jsnx.Power = " + std::to_string(Power().Status()) + ";"},
        {"images/zv_matter.js"});
    // The window and panel calls write opening and closing markup around what is echoed between
    // them, so each Begin needs its End in this order.
    BeginConsoleWindow();
    BeginPanel(0);
    ShowListPanel();
    EndPanel();
    BeginPanel(1);
    ShowImportForm();
    EndPanel();
    EndConsoleWindow(true);
}

// Writes only the frame of the list. The cell "_list_" goes out empty, and the filter and the
// refresh link call jsnx.Matter.doPage in the browser.
void IMatter::ShowListPanel() {
    // The text holds a closing parenthesis followed by a quote, which would end a plain raw
    // string; hence the "~" in the delimiter here and in similar literals.
    EchoLine(R"~(<form id="frmMain_0" onsubmit="return(false)">)~");
    EchoLine(kTable);
    std::string categories =
        R"~(<select name="Category" class="sel" onchange="jsnx.Matter.category=this.value;jsnx.Matter.doPage(0)">)~";
    int n = 0;
    // The option values are the positions of the labels: 0 for all types, then 1 image, 2 ring
    // tone, 3 video and 4 software. These are the category numbers Tag uses, so the order of the
    // labels must not change.
    for (const char* label : {"所有类型", "图片素材", "铃声素材", "视频素材", "软件素材"}) {
        categories += "<option value=\"" + std::to_string(n++) + "\">" + label + "</option>";
    }
    categories += "</select>";
    EchoLine(R"(    <tr class="winT0"><td colspan="2"><b>所有素材</b> )" + categories +
             R"~( <a href="javascript:void(0)" class="a1" )~"
             R"~(onclick="jsnx.Matter.doPage(jsnx.Matter.page)">刷新素材列表</a></td></tr>)~");
    EchoLine(R"(    <tr class="winT1"><td colspan="2" id="_list_"></td></tr>)");
    EchoLine(
        R"(    <tr class="winT1"><td colspan="2"><b>状态</b> <img src="images/qd_stat0.gif" )"
        R"(border="0" align="absMiddle" /> 正常的素材 <img src="images/qd_stat1.gif" border="0" )"
        R"(align="absMiddle" /> 隐藏的素材<br /></td></tr>)");
    EchoLine("</table>");
    EchoLine("</form>");
}

// The form's own submission is blocked by onsubmit; the button calls jsnx.Matter.doImport instead.
// The action carries Handle and Option in the address and is aimed at the frame named console.
void IMatter::ShowImportForm() {
    EchoLine(
        R"(<form id="frmMain_1" action="admin_matter.asp?Handle=Add&amp;Option=1" method="post" )"
        R"~(enctype="multipart/form-data" target="console" onsubmit="return(false)">)~");
    EchoLine(kTable);
    EchoLine(R"(    <tr class="winT0"><td colspan="2"><b>导入素材</b></td></tr>)");
    Row("导入栏目",
        R"(<select name="Staple" class="sel" style="width:200px"><option value="0">)"
        "选择您要导入的栏目</option></select> "
        "导入素材的同时，可以把素材导入到栏目里，程序会自动在您指定的栏目中生成一系列内容，标题为素"
        "材的文件名，内容为空，默认提供下载。如果文件是txt文本文件，那么只有指定导入的栏目，才会把"
        "文本文件的内容导入到栏目下，否则不与处理，并且，请勿在下载配置里添加txt扩展名");
    // The three sources share the field name Attach and post 0, 1 or 2. Source 0, files already on
    // the server, is the one checked at first.
    auto radio = [](int value) {
        return R"(<input type="radio" name="Attach" id="_attach_" value=")" +
               std::to_string(value) + "\"" + std::string(CheckedAttr(value == 0)) +
               " onclick=\"chkAttach(this)\" />";
    };
    // The table of sources is put together as one string, because Row takes a whole field and
    // writes it into a single cell.
    std::string sources = std::string(kTable);
    sources += R"(<tr class="winT1"><td width="25%">)" + radio(0) +
               " 服务器文件（推荐）</td><td>"
               "服务器文件请用FTP软件上传至站点的images/temp目录下，每次不要上传太多文件，推荐100个"
               "文件，每个文件大小在100KB以内。<br/>"
               R"(<font color="#0000FF">注意事项：</font><ul>)"
               "<li>JAR、JAD、预览图片混合导入，JAR、JAD、预览图片文件必须同名，例如：qq.jar、"
               "qq.jad、qq.gif</li>"
               "<li>视频或软件类素材与预览图片混合导入，素材名与预览图片必须同名，例如：aaa.3gp、"
               "aaa.gif</li>"
               "<li>将几个相关素材导入成一条内容，步骤如下：<br/>1、选择需要导入的栏目<br/>"
               "2、在站点的images/temp目录下建立内容文件夹，文件夹名即为内容标题名称<br/>"
               "3、将相关的几个素材放在内容文件夹下，素材备注用txt文档</li></ul></td></tr>";
    // The controls of sources 1 and 2 start disabled to match the checked source 0. A browser does
    // not post disabled controls, so an unused file field or address list adds nothing to the
    // request.
    sources += R"(<tr class="winT1"><td>)" + radio(1) +
               " 本地文件（最多10个）<br /><input type=\"button\" id=\"_attach_1_\" "
               R"~(class="btn" value="新增文件" onclick="addAttach(this)" disabled="true" />)~"
               R"(</td><td><ul><li><input type="file" name="Attach1" id="_attach_1_0_" )"
               R"(class="txt" style="width:300px" disabled="true" /></li></ul></td></tr>)";
    // The sample address is built from the setting MainAddr, encoded because it lands in the
    // page's text.
    sources += R"(<tr class="winT1"><td>)" + radio(2) +
               R"( 远程文件</td><td><textarea name="Attach2" id="_attach_2_" class="area" )"
               R"(style="width:350px;height:100px" disabled="true"></textarea>)"
               "<br/>采用HTTP标准格式，如：" +
               HtmlEncode(Kernel().Env("MainAddr")) + "/images/logo.gif，一行一个文件</td></tr>";
    sources += "</table>";
    Row("素材来源", sources);
    Row("扩展名", R"(<input type="checkbox" name="Keep" value="1" /> 保留文件扩展名)");
    std::string places = R"(<select name="Place" class="sel">)";
    int n = 0;
    for (const char* label : {"标题之上", "标题之下", "内容之下"}) {
        // The third place, value 2, is selected at first; the values count from 0 in the order of
        // the labels.
        places += "<option value=\"" + std::to_string(n) + "\"" +
                  std::string(SelectedAttr(n == 2)) + ">" + label + "</option>";
        ++n;
    }
    Row("附件位置", places + "</select>");
    EchoLine(
        R"(    <tr class="winT1"><td colspan="2" align="center"><input type="button" )"
        R"~(name="SubmitButton" class="btn" value="确定导入" onclick="jsnx.Matter.doImport(this)" />)~"
        R"( <input type="reset" class="btn" value="重设表单" /></td></tr>)");
    EchoLine("</table>");
    EchoLine("</form>");
}

// Writes the whole window: the head, then either a message or the form, then the closing tags,
// which all three paths share. The right is tested before the row, so an administrator without it
// gets the same message whether or not the item exists.
void IMatter::ShowModifyForm() {
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("SeqId"));
    const std::shared_ptr<runtime::ITable> row = LoadMatterInReach(id);
    WriteConsoleHead(" - 编辑素材",
                     {R"(_import("kobix.Zavio.Kernel");)", R"(_import("kobix.Zavio.ImageBox");)",
                      "window.onload = function () { window.focus(); };"},
                     {});
    EchoLine("<body class=\"system2\">");
    if (!HasRight("ModifyMatter")) {
        WriteMessageWindow("您没有编辑素材的权限");
    } else if (!row) {
        WriteMessageWindow("找不到您要编辑的素材");
    } else {
        const int16_t category = shared::ToInt(row->Item("Category"));
        const shared::Timeval intime = ToLng(row->Item("Intime"));
        const int32_t mark = ToLng(row->Item("Mark"));
        const std::string ext = ToStr(row->Item("Ext"));
        const std::string preview = ToStr(row->Item("Preview"));
        // Videos and software items have a separate preview picture, so only they get the upload
        // fields for companion files.
        const bool packaged = category == 3 || category == 4;
        // The id travels in the action's query string because SaveModify looks the item up before
        // it parses the posted body. The form's id "frmMain" is also named in SaveModify's answer,
        // so both must change together.
        EchoLine(R"(<form id="frmMain" action="admin_matter.asp?Handle=Modify&amp;SeqId=)" +
                 std::to_string(id) +
                 R"(" method="post" enctype="multipart/form-data" target="console" )"
                 R"~(onsubmit="return(false)">)~");
        EchoLine(kTable);
        EchoLine(R"(    <tr class="winT0"><td colspan="2"><b>编辑素材</b>)"
                 R"([标记为<font color="#FF0000">*</font>的表单必填]</td></tr>)");
        Row("素材标题",
            R"(<input type="text" name="Title" class="txt" style="width:300px" value=")" +
                HtmlEncode(ToStr(row->Item("Title"))) + R"(" /> <font color="#FF0000">*</font>)");
        // Format and source are shown as plain text, without a field; SaveModify does not write
        // them.
        Row("素材格式", "*." + HtmlEncode(ext));
        Row("素材来源", HtmlEncode(ToStr(row->Item("Source"))));
        if (packaged && platform::UCase(ext) == "JAR") {
            std::string field =
                R"(<input type="file" name="JAD" class="txt" style="width:250px" />)";
            // The check goes to the disk, at the same path SaveModify saves the descriptor to. The
            // view and delete icons appear only if the file is there.
            if (shared::FileExists(shared::GetMatterPath(category, intime, mark, "jad"))) {
                field += FileIcons(shared::GetMatterURL(category, intime, mark, "jad"), "jad", id,
                                   "ID_JAD_IMG", "ID_JAD_BTN");
            }
            Row("JAD 文件", field);
        }
        if (packaged) {
            std::string field =
                R"(<input type="file" name="Pre" class="txt" style="width:250px" />)";
            // Three cases: no extension in the row gives the upload field alone, a recorded
            // preview that exists adds its icons, and a recorded one whose file is gone adds a
            // note that it is lost.
            if (!preview.empty()) {
                if (shared::FileExists(shared::GetMatterPath(category, intime, mark, preview))) {
                    field += FileIcons(shared::GetMatterURL(category, intime, mark, preview),
                                       "preview", id, "ID_PRE_IMG", "ID_PRE_BTN");
                } else {
                    field += " 预览图片已丢失";
                }
            }
            Row("预览图片", field);
        }
        Row("素材备注",
            R"(<textarea name="Content" class="area" style="width:300px;height:100px">)" +
                HtmlEncode(ToStr(row->Item("Content"))) + "</textarea>");
        EchoLine(
            R"(    <tr class="winT1"><td colspan="2" align="center"><input type="button" )"
            R"~(name="SubmitButton" class="btn" value="保存编辑" onclick="Form.submit(this)" /> )~"
            R"(<input type="reset" class="btn" value="重设表单" /> <input type="button" )"
            R"~(class="btn" value="关闭窗口" onclick="window.close()" /></td></tr>)~");
        EchoLine("</table>");
        EchoLine("</form>");
        // The form posts into this frame, so the answer of SaveModify arrives here and the edit
        // window with its fields stays open. The name must match the form's target.
        EchoLine(
            R"(<iframe id="console" name="console" frameborder="0" scrolling="no" width="100%" )"
            R"(height="30"></iframe>)");
    }
    EchoLine("</body>");
    EchoLine("</html>");
}

}  // namespace zv::admin
