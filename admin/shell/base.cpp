// IBase: the settings page with its forms 0 to 3, and the save of every form.
#include "shell/base.hpp"

#include <optional>

#include "shell/answer.hpp"
#include "shell/base_text.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

namespace {

// The most of a body a save reads.
constexpr int32_t kBodyLimit = 1048576;

// The file field of an uploaded site file, its preview and delete icons when it has a file, and
// the line under it.
std::string FileField(std::string_view field, std::string_view id, std::string_view file,
                      std::string_view key) {
    // The input is written in both cases; the icons after it need a stored file, which the setting
    // tells.
    std::string out =
        R"(<input type="file" name=")" + std::string(field) + R"(" size="30" class="txt" />)";
    // The setting holds just the extension, not a file name. With key SiteLogo, file "logo" and
    // the value "gif", the picture is images/logo.gif. An empty setting means that there is no
    // file to preview or delete, so the bare input goes out.
    const std::string ext = base::Setting(key);
    if (ext.empty()) return out;
    const std::string filter =
        " onmouseover=\"ImageBox.filter(this, 1)\" onmouseout=\"ImageBox.filter(this, 0)\"";
    // The path is quoted twice on purpose: ScriptQuoted makes it a script string here, and
    // HtmlEncode below makes the whole call fit the onclick attribute. Dropping either layer would
    // let a quote in the setting end the string or the attribute early.
    const std::string show =
        "ImageBox.show(" + base::ScriptQuoted("images/" + std::string(file) + "." + ext) + ")";
    out += R"( <img src="images/qd_view0.gif" id="ID_)" + std::string(id) +
           "_IMG\" title=\"预览\" align=\"absMiddle\" "
           "style=\"cursor:pointer\" onclick=\"" +
           HtmlEncode(show) + "\"" + filter + " />";
    // The delete call names both icons by id, so for the id SITELOGO the pair must stay
    // ID_SITELOGO_IMG and ID_SITELOGO_BTN. The file name goes in unquoted by any helper, which
    // works because the callers pass fixed words; it has to equal a file name in kSiteFiles, as
    // RemoveSiteFile compares it exactly.
    out += R"( <img src="images/qd_del0.gif" id="ID_)" + std::string(id) +
           "_BTN\" title=\"删除\" align=\"absMiddle\" "
           "style=\"cursor:pointer\" onclick=\"rpc_call_remove_file('site','" +
           std::string(file) + "',0,'ID_" + std::string(id) + "_IMG','ID_" + std::string(id) +
           "_BTN')\"" + filter + " />";
    return out;
}

// "支持gif、jpg…格式的图片" from the allowed picture types.
std::string SupportedPictures() {
    // The stored list "gif|jpg" is shown as "gif、jpg". The bars are replaced before encoding, so
    // the encoder sees the text as it will be read.
    return "<br/>支持" + HtmlEncode(platform::Replace(base::Setting("AllowImage"), "|", "、")) +
           "格式的图片";
}

// The kind must be one that ClearFrontCache knows (index, staple or content); another word is
// answered as an invalid cache type. It is written into the script as it stands, so pass a plain
// literal.
std::string CacheButton(std::string_view kind) {
    return " <input type=\"button\" value=\"清除缓存\" class=\"btn\" onclick=\"delCache('" +
           std::string(kind) + "')\" />";
}

// A plug-in's switch: a check box that enables or disables the fields it governs.
std::string Switch(std::string_view name, std::initializer_list<std::string_view> governed) {
    // For IsMarker the call becomes chkModule(this, this.form.MarkerTitle, this.form.MarkerTotal).
    // Each governed name must therefore be a field of the same form. The state at page load does
    // not come from here: the caller writes those fields disabled itself.
    std::string call = "chkModule(this";
    for (std::string_view field : governed) call += ", this.form." + std::string(field);
    call += ")";
    return base::CheckBox(name, " onclick=\"" + call + "\"");
}

// A drop-down of fixed options, the one whose value equals the setting selected.
std::string Select(std::string_view name,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> options,
                   std::string_view extra) {
    // The name serves as the posted field and as the setting key. The comparison is of text, so
    // "1" matches the option "1" but "01" would not; when nothing matches, no option is marked and
    // the browser shows the first one.
    const std::string current = base::Setting(name);
    std::string out =
        "<select name=\"" + std::string(name) + R"(" class="sel")" + std::string(extra) + ">";
    for (const auto& [value, text] : options) {
        out += "<option value=\"" + std::string(value) + "\"" +
               std::string(SelectedAttr(current == value)) + ">" + std::string(text) + "</option>";
    }
    return out + "</select>";
}

}  // namespace

IBase::IBase() : IConsole("IBase", "") {}

// Both the page and the save go through this function, so a link and a post with the same text
// agree on the form.
int32_t IBase::ReadOption(std::string_view text) {
    const std::optional<double> number = platform::ParseNumber(text);
    // A missing or non-numeric Option means form 0, for showing and for saving alike.
    if (!number) return 0;
    // ToInt would fail on anything beyond 16 bits or below 0 (and fold 65536 to 0): such a
    // number names no form, and a link to it must not become an error page.
    if (!(*number > -0.5 && *number < 32767.5)) return kUnmatchedOption;
    // The limits above leave numbers that round into 0 to 32767: -0.4 becomes 0 and 32767.4
    // becomes 32767, while 32767.5 is turned away before it can round up. Being a negated range
    // test, it also turns away a NaN, which fails both comparisons.
    return platform::RoundToLong(*number);
}

// Sets the state that the later steps of the request rely on: the table that form 3 shows and
// changes, the key of the script's requests, and the outcome that a save reports.
void IBase::InitRequest() {
    mime_.Load(Kernel().MapPath("config/mime.xml"));
    // Lower-cased because the rows in DispatchPost spell their keys in lower case; "RemoveFile"
    // and "removefile" then name the same answer.
    handle_key_ = platform::LCase(shared::Req().QueryString().Get("Handle"));
    // A save starts out as failed and must clear this flag itself. A path that leaves early,
    // through a refused right or a failed write, is thus reported as an error without setting
    // anything but its message.
    error_ = true;
    message_ = "无错误";
}

void IBase::DispatchPost() {
    // The two answers that the page's script asks for; any other post saves a form.
    static constexpr HandleRow<IBase> kRows[] = {
        {"removefile", &IBase::RemoveSiteFile, false},
        {"clearcache", &IBase::ClearFrontCache, false},
    };
    // A request that a row has taken ends here, before the reader is opened. RemoveSiteFile and
    // ClearFrontCache take their fields from Req().Form() and do not use Reader().
    if (RunHandle(*this, kRows)) return;
    // Must come before SaveConfig, which works through Reader(), as do CopyFields,
    // SaveUploadedFile and SaveMimeTable.
    OpenReader();
    SaveConfig();
    // The reader is dropped once the answer is written; Finish needs nothing but the MIME table.
    io_.reset();
}

void IBase::Finish() {
    // The save of form 3 writes the table itself, so that it can report a failed write; this
    // only keeps what another path may have changed.
    if (mime_.Changed()) mime_.Save();
}

// ---- The page ----

void IBase::ShowMainPage() {
    int32_t option = ReadOption(shared::Req().QueryString().Get("Option"));
    // The script gets a form number and not the marker -1, so an Option that names no form opens
    // the page at form 0.
    if (option == kUnmatchedOption) option = 0;
    // Just the number made by ReadOption is put into the script, not the text of the query.
    WriteConsoleHead("", {"jsnx.Option = " + std::to_string(option) + ";"}, {"images/zv_base.js"});
    BeginConsoleWindow();
    // The position in this array is the form's number everywhere: the panel, the id frmMain_n, the
    // Option in the form's action and the case in SaveConfig. Reordering the entries, or adding
    // one, means changing those places and the loop's bound too.
    void (IBase::*const forms[])() = {&IBase::ShowConfigWebForm,    &IBase::ShowConfigIndexForm,
                                      &IBase::ShowConfigPlusForm,   &IBase::ShowConfigDownloadForm,
                                      &IBase::ShowConfigIPRuleForm, &IBase::ShowConfigUARuleForm};
    // All six forms are written on every request, whichever Option was asked for; Option is merely
    // passed to the script.
    for (int n = 0; n < 6; ++n) {
        BeginPanel(n);
        (this->*forms[n])();
        EndPanel();
    }
    EndConsoleWindow();
}

// Opens a form and its two-column table, and EndForm closes both, so the rows belong between the
// two calls. A form with a file field needs multipart, since browsers otherwise send the file's
// name without its content.
void IBase::BeginForm(int n, bool multipart) {
    const std::string number = std::to_string(n);
    // The form's number travels in the query of the action rather than in a field, because
    // SaveConfig reads it before it parses the body. Returning false from onSubmit stops the
    // browser's own submit, for example by the Enter key, and leaves sending to the script of the
    // save button.
    EchoLine("<form id=\"frmMain_" + number + "\" action=\"admin_base.asp?Option=" + number +
             "\" method=\"post\" onSubmit=\"return(false)\"" +
             (multipart ? " enctype=\"multipart/form-data\"" : "") + ">");
    EchoLine(
        "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" align=\"center\" "
        "style=\"border-collapse:collapse\" bordercolor=\"#000000\">");
    EchoLine("    <tr>");
    EchoLine("        <td width=\"100\" class=\"winT0\"><b>参数名</b></td>");
    EchoLine("        <td class=\"winT0\"><b>参数值</b></td>");
    EchoLine("    </tr>");
}

// The argument is the script that the save button runs: Form.submit(this) for forms 0 to 3,
// IPSubmit(this) and UASubmit(this) for the two rule editors. It goes unencoded into a
// double-quoted attribute, so it must not hold a double quote.
void IBase::EndForm(std::string_view submit) {
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\"><input type=\"button\" value=\"保存配置\" class=\"btn\" "
        "onclick=\"" +
        std::string(submit) +
        "\" /> <input type=\"button\" value=\"刷新页面\" class=\"btn\" "
        "onclick=\"location.reload()\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// Every field here carries the name of its setting, and case 0 of SaveConfig lists those names
// again. A new field has to be added in both places, or it is shown but not stored.
void IBase::ShowConfigWebForm() {
    using base::Row;
    using base::Text;
    BeginForm(0, true);
    // The host comes from the request's header, so it is encoded before it enters the page.
    Row("本WAP站地址", "http://" + HtmlEncode(shared::Req().ServerVariables("HTTP_HOST")));
    Row("站点名称", Text("SiteName", "size=\"20\""));
    // The four arguments are the upload field, the stem of the icon ids, the file name under
    // images/ and the setting of the extension. Field and setting are the same word because
    // SaveUploadedFile stores the extension under the field's name.
    Row("站点LOGO", FileField("SiteLogo", "SITELOGO", "logo", "SiteLogo") + SupportedPictures());
    Row("站点说明", base::TextArea("SiteIntro", 40, 5));
    Row("站长信箱", Text("SiteEmail", "size=\"30\"") +
                        " 如果某栏目设置为只有VIP用户访问，那么用户通过该邮件联系本站站长");
    Row("站点电话", Text("SitePhone", "size=\"30\"") +
                        " 如果某栏目设置为只有VIP用户访问，那么用户通过该电话联系本站站长");
    Row("版权信息", base::TextArea("SiteCopy", 40, 3));
    Row("保留用户名",
        Text("ForbidName", "size=\"40\"") + " 保留的不让用户注册使用的用户名，多个用户名用|隔开");
    Row("禁用词语",
        Text("ForbidWord", "size=\"40\"") + " 禁止在留言、评论、论坛里使用的词语，多个词语用|隔开");
    Row("检测 WAP 2.0", base::CheckBox("CheckXHTML") +
                            " 自动检测用户终端是否支持 WAP 2.0，如果不检测，则只支持 WAP 1.2");
    Row("ISAPI Rewrite", base::CheckBox("IsRewrite") +
                             " 服务器是否安装了ISAPI Rewrite组件？该组件用于规范文件下载名称");
    Row("用户登陆超时",
        Text("Timeout", "style=\"width:50px\"") +
            " 单位：天；用户登录后多少天后再次登录，如果设置为0，则每次重新访问需要再次登录");
    Row("主题组策略",
        base::CheckBox("StapleGroup") + " 主题组策略限制一个组的管理员只能管理自己的主题");
    Row("素材组策略",
        base::CheckBox("MatterGroup") + " 素材组策略限制一个组的管理员只能管理自己的素材");
    Row("首页缓存", Text("CacheIndex", "style=\"width:50px\"") +
                        " 单位：分钟；首页缓存时间，默认60分钟 " + CacheButton("index"));
    Row("栏目缓存", Text("CacheStaple", "style=\"width:50px\"") +
                        " 单位：分钟；栏目缓存时间，默认1440分钟，即1天 " + CacheButton("staple"));
    Row("内容缓存", Text("CacheContent", "style=\"width:50px\"") +
                        " 单位：分钟；内容缓存时间，默认144000分钟，即100天 " +
                        CacheButton("content"));
    Row("站点描述", Text("Description", "size=\"40\"") + " 便于让搜索引擎搜索到您的站点");
    Row("搜索关键字", Text("Keywords", "size=\"40\"") +
                          " 便于让搜索引擎搜索到您的站点，多个关键字用英文逗号[,]分隔");
    EndForm("Form.submit(this)");
}

void IBase::ShowConfigIndexForm() {
    using base::Row;
    BeginForm(1, true);
    // This row is written by hand because WriteTempletSelect sends its output straight to the
    // page, whereas Row takes its cell as a finished string.
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>模版</td>");
    EchoLine("        <td>");
    WriteTempletSelect("Templet", base::Setting("Templet"));
    EchoLine("        </td>");
    EchoLine("    </tr>");
    const std::string color = base::Setting("BackColor");
    // Two names here are tied to other lines: frmMain_1 is the id that BeginForm(1) writes, and
    // ID_BACKIMAGE_COL is what the onKeyUp of the BackColor field passes to autoSetColor. The tag
    // is left open so that the style can still be added.
    std::string palette =
        "<img src=\"images/qd_color0.gif\" id=\"ID_BACKIMAGE_COL\" title=\"调色板\" "
        "align=\"absMiddle\" "
        "onclick=\"getPalette(this, 'frmMain_1', 'BackColor')\" "
        "onmouseover=\"ImageBox.filter(this, 1)\" "
        "onmouseout=\"ImageBox.filter(this, 0)\"";
    // Only a colour of "#" and six hexadecimal digits reaches the style.
    if (IsColor(color)) palette += " style=\"cursor:pointer;background-color:" + color + "\"";
    palette += " />";
    Row("背景色", base::Text("BackColor", "size=\"10\"",
                             " onKeyUp=\"autoSetColor(this, 'ID_BACKIMAGE_COL')\"") +
                      " " + palette + "<br/>通用颜色表述方式，例如红色表述为：#FF0000");
    Row("背景图片",
        FileField("BackImage", "BACKIMAGE", "backimage", "BackImage") + SupportedPictures());
    // The sound is checked against AllowRing when it is saved, not against AllowImage, so the line
    // about supported pictures is not used here.
    Row("背景音乐", FileField("BackSound", "BACKSOUND", "backsound", "BackSound") +
                        "<br/>背景音乐推荐用mid格式的文件");
    Row("CSS样式表", base::TextArea("IndexCSS", 50, 10));
    EndForm("Form.submit(this)");
}

void IBase::ShowConfigPlusForm() {
    using base::Row;
    using base::Text;
    // The fields of a switch that is off are written disabled.
    auto off = [](std::string_view key) { return std::string(DisabledAttr(!base::On(key))); };
    BeginForm(2, false);

    // One variable serves all the switches, so it must be set anew before each switched row. The
    // fields given to Switch and the fields written with d should be the same ones: the first list
    // acts when the box is clicked, the second when the page loads.
    std::string d = off("IsQuery");
    Row("站内搜索", Switch("IsQuery", {"QueryTitle", "QueryStaple", "QueryDepth"}) +
                        " 启用本插件，设置标题：" + Text("QueryTitle", "size=\"20\"", d) + "<br/>" +
                        base::CheckBox("QueryStaple", d) + " 启用栏目搜索，搜索深度：" +
                        Text("QueryDepth", "size=\"5\"", d) + " 级，0级表示检索所有栏目");

    d = off("IsBBS");
    Row("论坛", Switch("IsBBS", {"BBSTitle", "ArtInterval", "ArtTotal"}) +
                    " 启用本插件，设置标题：" + Text("BBSTitle", "size=\"20\"", d) + "<br/>间隔：" +
                    Text("ArtInterval", "size=\"5\"", d) +
                    " 秒/篇，一个用户发表帖子的间隔时间<br/>总数：" +
                    Text("ArtTotal", "size=\"5\"", d) + " 篇/日，允许一个用户每日发表帖子的总数");

    d = off("IsBook");
    // The two drop-downs are governed like the text fields; Select takes d as its extra attribute.
    // The values "0", "1" and "2" are what is stored, so changing the texts is harmless but
    // renumbering would change the meaning of settings already saved.
    Row("留言本",
        Switch("IsBook",
               {"BookTitle", "IsBookPublic", "IsBookWrite", "BookInterval", "BookTotal"}) +
            " 启用本插件，设置标题：" + Text("BookTitle", "size=\"20\"", d) + "<br/>公开：" +
            Select("IsBookPublic",
                   {{"0", "对任何人公开"}, {"1", "只对注册用户公开"}, {"2", "不对任何人公开"}}, d) +
            "<br/>权限：" +
            Select("IsBookWrite", {{"0", "只允许注册用户留言"}, {"1", "允许任何人留言"}}, d) +
            " 允许任何人留言是非常危险的，建议不使用该选项<br/>间隔：" +
            Text("BookInterval", "size=\"5\"", d) +
            " 秒/篇，一个用户发表留言的间隔时间<br/>总数：" + Text("BookTotal", "size=\"5\"", d) +
            " 篇/日，允许一个用户每日发表留言的总数");

    d = off("IsMsgbox");
    Row("站内短信", Switch("IsMsgbox", {"MsgboxTitle", "MsgboxMaxIn", "MsgboxMaxOut"}) +
                        " 启用本插件，设置标题：" + Text("MsgboxTitle", "size=\"20\"", d) +
                        "<br/>收件箱上限：" + Text("MsgboxMaxIn", "size=\"5\"", d) +
                        " 条短信<br/>发件箱上限：" + Text("MsgboxMaxOut", "size=\"5\"", d) +
                        " 条短信");

    // Comments and orders have no switch in this form, so their limits are written without d and
    // can be edited at any time.
    Row("内容评论", "间隔：" + Text("RemarkInterval", "size=\"5\"") +
                        " 秒/篇，一个用户发表评论的间隔时间<br/>总数：" +
                        Text("RemarkTotal", "size=\"5\"") +
                        " 篇/日，允许一个用户每日发表评论的总数");
    Row("产品订单", "间隔：" + Text("TradeInterval", "size=\"5\"") +
                        " 秒/个，一个用户下订单的间隔时间<br/>总数：" +
                        Text("TradeTotal", "size=\"5\"") + " 个/日，允许一个用户每日下订单的总数");

    d = off("IsMarker");
    Row("用户书签", Switch("IsMarker", {"MarkerTitle", "MarkerTotal"}) + " 启用本插件，设置标题：" +
                        Text("MarkerTitle", "size=\"20\"", d) + "<br/>总数：" +
                        Text("MarkerTotal", "size=\"5\"", d) + " 个，允许一个用户存放的书签总数");

    // A plain check box, as this plug-in has no fields to govern. The address is put together from
    // the request's host and the path that the runtime gives for the page, both encoded.
    Row("内容合作", base::CheckBox("IsCoop") +
                        " 启用本插件<br/>合作方注册和管理的URL地址为：http://" +
                        HtmlEncode(shared::Req().ServerVariables("HTTP_HOST")) +
                        HtmlEncode(Kernel().PathName("coop/index.asp")));
    EndForm("Form.submit(this)");
}

void IBase::ShowConfigDownloadForm() {
    using base::Row;
    using base::Text;
    BeginForm(3, false);
    Row("图片保存上限",
        Text("KeepWidth", "size=\"5\"") + " x " + Text("KeepHeight", "size=\"5\"") + " 宽x高");
    // Anything but "1", an empty setting included, counts as automatic scaling, so exactly one of
    // the two radio buttons is checked.
    const bool list = base::Setting("DownType") == "1";
    // Both buttons start with this text and so share one name, which makes them exclude each
    // other; the value and the checked mark are appended to each.
    const std::string radio =
        "<input type=\"radio\" name=\"DownType\" onclick=\"CheckDown(this.form, this.value)\"";
    // The fields of the choice not taken start disabled. With DownType "1", DownWidth and
    // DownHeight are disabled and DownConfig is open; with "0" it is the other way round.
    const std::string auto_size(DisabledAttr(list));
    const std::string own_list(DisabledAttr(!list));
    Row("图片下载配置", radio + " value=\"0\"" + std::string(CheckedAttr(!list)) +
                            " /> 使用系统自动识别用户设备缩放下载，最大：" +
                            Text("DownWidth", "size=\"5\"", auto_size) + " x " +
                            Text("DownHeight", "size=\"5\"", auto_size) + " 宽x高<br/>" + radio +
                            " value=\"1\"" + std::string(CheckedAttr(list)) + " /> 自定宽高列表：" +
                            Text("DownConfig", "size=\"40\"", own_list) +
                            " 格式：宽x高，多个宽高配置用|隔开，例如：100x100|150x150");
    Row("图片预览上限",
        Text("PrevWidth", "size=\"5\"") + " x " + Text("PrevHeight", "size=\"5\"") + " 宽x高");
    Row("内容列表附图",
        Text("FrontWidth", "size=\"5\"") + " x " + Text("FrontHeight", "size=\"5\"") + " 宽x高");
    Row("原始尺寸下载", base::CheckBox("DownOrig") + " 是否提供原始尺寸下载");
    Row("图片前缀ID",
        Text("ImageFront", "size=\"5\"") +
            " 内容标题列表前的图片前缀ID，如果要增加新的图片前缀，首先修改图片前缀ID为当前ID + "
            "1，然后在images目录下"
            "添加一个图片，命名为front[新ID].gif，例如：front7.gif。注意：图片格式必须为gif");
    Row("栏目小图标ID",
        Text("StapleList", "size=\"5\"") +
            " 栏目小图标ID，如果要增加新的栏目小图标，首先修改栏目小图标ID为当前ID + "
            "1，然后images目录下添加"
            "一个图片，命名为list[新ID].gif，例如：list65.gif。注意：图片格式必须为gif");
    EchoLine("    <tr>");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\" "
        "class=\"winT0\">多个文件扩展名用|分隔，建议不要修改MIME类型</td>");
    EchoLine("    </tr>");
    // Each row holds the label, the setting of the extension list and the prefix of the posted
    // MIME fields. The prefixes must match the names that SaveConfig gives to SaveMimeTable:
    // "ring" here means the fields ring_name and ring_mime there.
    static constexpr std::string_view kRows[][3] = {
        {"允许的图片格式", "AllowImage", "image"},
        {"允许的铃声格式", "AllowRing", "ring"},
        {"允许的视频格式", "AllowVideo", "video"},
        {"允许的软件格式", "AllowSoft", "soft"},
    };
    for (const auto& row : kRows) {
        EchoLine("    <tr class=\"winT1\">");
        EchoLine("        <td>" + std::string(row[0]) + "</td>");
        EchoLine("        <td>" + Text(row[1], "size=\"40\""));
        // The table is built from the stored list, not from what is being typed. An extension
        // newly entered in the field above has no MIME row until the form is saved and the page
        // shown again.
        ShowMimeTable(row[2], base::Setting(row[1]));
        EchoLine("        </td>");
        EchoLine("    </tr>");
    }
    EndForm("Form.submit(this)");
}

// ---- The save ----

bool IBase::Allowed(std::string_view right, std::string_view refusal) {
    // The settings saves take only a right of exactly 1.
    if (shared::ToLng(Power().Item(right)) == 1) return true;
    // The message is all that has to be set: error_ is still true from InitRequest, and the caller
    // leaves its case at once.
    message_ = std::string(refusal);
    return false;
}

// One name is used for the posted field and the setting, which is why the forms must name their
// fields after the settings. The reader must already have parsed the body.
void IBase::CopyFields(std::initializer_list<std::string_view> keys) {
    runtime::IRuntime& kernel = Kernel();
    for (std::string_view key : keys)
        kernel.SetConfig(key, platform::Variant(Reader().Form(key, 936)));
}

// Stores one form and writes the answer. The outcome is held in error_ and message_, which the
// cases and their helpers set, and a single call at the end reports it.
void IBase::SaveConfig() {
    markup::IIO& io = Reader();
    runtime::IRuntime& kernel = Kernel();
    // Set before Parse reads the body. Pictures and ring tones are joined because the site files
    // are of these two kinds: "gif|jpg" and "mid" give "gif|jpg|mid". SaveUploadedFile later
    // checks each file against the list of its own kind.
    io.SetAllow(base::Setting("AllowImage") + "|" + base::Setting("AllowRing"));
    // Taken from the query, so the form is known even when the body cannot be parsed and the
    // answer can still lead back to it.
    const int32_t option = ReadOption(io.QueryString("Option", 936));
    if (io.Parse(kBodyLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度";
    } else {
        // The cases share one order: check the right, store, and clear error_ last. A break before
        // that point is reported as a failure with the message set so far.
        switch (option) {
            case 0:
                if (!Allowed("ConfigWeb", "您没有修改基本配置的权限")) break;
                CopyFields({"SiteName", "SiteIntro", "SiteEmail", "SitePhone", "SiteCopy",
                            "ForbidName", "ForbidWord", "CheckXHTML", "IsRewrite"});
                // These eight settings need this status on top of the right to form 0. For others
                // the posted values are ignored without a refusal, the old settings stay and the
                // save can still succeed.
                if (Power().Status() == 1) {
                    CopyFields({"Timeout", "StapleGroup", "MatterGroup", "CacheIndex",
                                "CacheStaple", "CacheContent", "Description", "Keywords"});
                }
                {
                    // False means that writing the file failed. No upload, an empty one, or a file
                    // of a type not taken gives true, so a form sent without a logo saves
                    // normally.
                    const bool stored = SaveUploadedFile("SiteLogo");
                    // Cleared before the result is looked at, because the text settings above have
                    // changed even when the logo could not be written.
                    shared::ClearCache("index", 0, 0, 0);
                    if (!stored) break;
                }
                error_ = false;
                message_ = "基本配置保存成功";
                break;
            case 1:
                if (!Allowed("ConfigIndex", "您没有修改首页配置的权限")) break;
                CopyFields({"Templet", "BackColor", "IndexCSS"});
                {
                    // The sound is still tried when the picture failed; the answer names the first
                    // failure.
                    const bool image = SaveUploadedFile("BackImage");
                    // A failed save puts its text in message_, and the sound's failure would
                    // overwrite that of the picture, so the picture's text is kept aside.
                    const std::string image_message = message_;
                    const bool sound = SaveUploadedFile("BackSound");
                    // With both failed, the answer names the picture. With just the sound failed,
                    // this is skipped and message_ still holds the sound's text.
                    if (!image) message_ = image_message;
                    shared::ClearCache("index", 0, 0, 0);
                    if (!image || !sound) break;
                }
                error_ = false;
                message_ = "首页配置保存成功";
                break;
            case 2:
                if (!Allowed("ConfigPlus", "您没有修改插件配置的权限")) break;
                CopyFields({"IsQuery",       "QueryTitle",   "QueryStaple",    "QueryDepth",
                            "IsBook",        "BookTitle",    "IsBookPublic",   "IsBookWrite",
                            "BookInterval",  "BookTotal",    "IsMsgbox",       "MsgboxTitle",
                            "MsgboxMaxIn",   "MsgboxMaxOut", "IsBBS",          "BBSTitle",
                            "ArtInterval",   "ArtTotal",     "RemarkInterval", "RemarkTotal",
                            "TradeInterval", "TradeTotal",   "IsMarker",       "MarkerTitle",
                            "MarkerTotal",   "IsCoop"});
                error_ = false;
                message_ = "插件配置保存成功";
                break;
            case 3:
                if (!Allowed("ConfigDownload", "您没有修改上传下载配置的权限")) break;
                CopyFields({"AllowImage", "AllowRing", "AllowVideo", "AllowSoft", "KeepWidth",
                            "KeepHeight", "DownType", "DownWidth", "DownHeight", "DownConfig",
                            "PrevWidth", "PrevHeight", "FrontWidth", "FrontHeight", "DownOrig",
                            "ImageFront", "StapleList"});
                // The number is written to the Category column of the stored items and the name is
                // the prefix of the posted fields, so each pair must stay together. The calls
                // change the table in memory; the one Save below writes all four categories.
                SaveMimeTable(1, "image");
                SaveMimeTable(2, "ring");
                SaveMimeTable(3, "video");
                SaveMimeTable(4, "soft");
                // Written here rather than at the end of the page, so that a failed write is not
                // reported as saved.
                if (!mime_.Save()) {
                    // The settings and the items' categories have been stored by now; the failure
                    // concerns the MIME file, and error_ simply stays set.
                    message_ = "MIME类型保存失败";
                    break;
                }
                error_ = false;
                message_ = "上传下载配置保存成功";
                break;
            case 4:
                if (!Allowed("ConfigIPRule", "您没有修改IP访问规则的权限")) break;
                // The chosen rule and both exception lists are stored together, so switching from
                // one rule to the other keeps the entries of each.
                kernel.SetConfig("IPRule", platform::Variant(io.Form("IPRule", 936)));
                // Several selected options of one list arrive joined by ", ". They are stored with
                // bars, "A, B" as "A|B", which is the form that WriteOptions splits when the
                // editor is shown.
                kernel.SetConfig("IPRule0", platform::Variant(platform::Replace(
                                                io.Form("IPRule0", 936), ", ", "|")));
                kernel.SetConfig("IPRule1", platform::Variant(platform::Replace(
                                                io.Form("IPRule1", 936), ", ", "|")));
                error_ = false;
                message_ = "IP访问规则保存成功";
                break;
            case 5:
                if (!Allowed("ConfigUARule", "您没有修改用户终端规则的权限")) break;
                // The same change of separator as for the IP lists, so that ShowUARuleList gets
                // one option per entry.
                kernel.SetConfig("UARule", platform::Variant(platform::Replace(
                                               io.Form("UARule", 936), ", ", "|")));
                error_ = false;
                message_ = "用户终端规则保存成功";
                break;
            default:
                // An option that names no form saves nothing; the answer shows the untouched
                // message.
                break;
        }
    }
    // The marker -1 would make a link that names no form, so it leads back to form 0. Any other
    // number is kept: a save of form 3 returns to Option=3.
    const int32_t back = option == kUnmatchedOption ? 0 : option;
    // Reached by every outcome, including a body that was not parsed. The script uses
    // location.replace, so the answer page does not stay in the browser's history.
    WriteTopAnswer(
        "保存配置", error_, message_,
        "        location.replace(\"admin_base.asp?Option=" + std::to_string(back) + "\");");
}

}  // namespace zv::admin
