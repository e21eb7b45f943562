// IUpload: the publishing form and the publication: the checks of the title and the file come
// before anything is stored, the attachment becomes a media item with its file, and the content
// row follows only when that file is there.
#include "zv/front/upload.hpp"

#include "module_state.hpp"
#include "satellite.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;
using satellite::LinkLine;

namespace {

// Serves one section's publishing page: a plain request gets the form, a post is read, checked and
// stored, and the form returns while error_ is still set. SetCore must run before main, which
// prints and checks the user through what SetCore took from the core. main passes one gate after
// another, keeps the section row in staple_ for the later steps and hands a post to SaveUpload.
// The mark that SaveAttachment returns goes into the content row and ties it to the media row.
constexpr int32_t kRegistered = 9999;
// Equals 5 * 1024 * 1024. Parse gets it as the limit and the refusal message prints it, so both
// change together.
constexpr int32_t kUploadLimit = 5242880;

int32_t Lng(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToLng(row->Item(column));
}

std::string Str(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToStr(row->Item(column));
}

std::string Setting(std::string_view key) { return shared::ToStr(Kernel().Config(key)); }

// The section's address with the list page as it came.
std::string StapleQuery(const std::shared_ptr<runtime::ITable>& staple) {
    // The id comes from the loaded row, but PageNo is the visitor's own text and is URL-encoded: a
    // value such as 2&a=b would otherwise add a parameter to the address.
    return "StapleId=" + std::to_string(Lng(staple, "SeqId")) +
           "&PageNo=" + shared::Srv().URLEncode(shared::Req().QueryString().Get("PageNo"));
}

}  // namespace

IUpload::IUpload() = default;

IUpload::~IUpload() = default;

void IUpload::SetCore(std::shared_ptr<ICore> core) {
    core_ = std::move(core);
    xml_ = core_ ? core_->XMLParser() : nullptr;
    user_ = core_ ? core_->User() : nullptr;
}

void IUpload::main() {
    ICore& core = satellite::CoreOf(core_);
    xml_->SetAlign("center");
    xml_->Println(Variant("发布内容"));
    xml_->SetAlign("left");
    // The digits 1, 2 and 3 that end the otherwise equal messages tell which gate refused: no
    // section found, a nonzero Category, or Publish at 0.
    if (!core.CheckStaple()) {
        xml_->Println(Variant("找不到您要发布内容的目的栏目1"));
    } else {
        staple_ = core.Staple();
        if (Lng(staple_, "Category") != 0) {
            xml_->Println(Variant("找不到您要发布内容的目的栏目2"));
        } else if (Lng(staple_, "Publish") == 0) {
            xml_->Println(Variant("找不到您要发布内容的目的栏目3"));
        } else if (Lng(user_, "Status") < kRegistered) {
            satellite::ShowRegisterPrompt(core, "只有注册用户才能发布内容");
        } else if (satellite::IsPost()) {
            reader_ = satellite::CreateReader();
            SaveUpload();
            reader_.reset();
        } else {
            ShowUploadForm();
        }
        LinkLine(core, "staple.asp?" + StapleQuery(staple_), "返回" + Str(staple_, "Title"),
                 "staple.gif");
        core.ExportBackTheme("1", "返回$(ThemeName)");
        xml_->Println(Variant(""));
    }
    core.ExportBackHome("1", "返回$(SiteName)");
    xml_->Println(Variant(""));
}

// Serves the first visit and a failed post alike. SaveUpload asks the reader for Title, Content
// and Matter by name, so renaming a field means changing both methods.
void IUpload::ShowUploadForm() {
    xml_->Println(Variant("图片或铃声等附件需要支持WAP 2.0的手机才可以上传"));
    // AllowAttach separates the formats with a bar, so gif|jpg is shown as gif、jpg; the reader
    // gets the same setting unchanged.
    xml_->Println(
        Variant("支持如下格式的附件：" + platform::Replace(Setting("AllowAttach"), "|", "、")));
    // StapleId in the address brings the post back to the same section, and multipart/form-data is
    // the encoding in which a browser sends a file's bytes and not just its name.
    xml_->SetForm(core_->FormatURL("upload.asp?" + StapleQuery(staple_)), "post",
                  "multipart/form-data", false);
    xml_->SetInput("Title", "text", "", "标题：", "", true);
    xml_->SetInput("Content", "text", "", "内容：", "", true);
    xml_->SetInput("Matter", "file", "", "附件：", "", true);
    xml_->SetInput("", "submit", "确定", "", "", true);
}

// Each outcome leaves its text in message_, but only the completed insert sets error_ to false;
// the last line reads that flag to decide whether the form is shown again.
void IUpload::SaveUpload() {
    reader_->SetAllow(Setting("AllowAttach"));
    if (reader_->Parse(kUploadLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kUploadLimit);
    } else {
        const std::string title = satellite::TypedField(*reader_, "Title");
        const std::string content = satellite::TypedField(*reader_, "Content");
        const std::shared_ptr<markup::IForm> file = reader_->File("Matter");
        // Everything that can refuse the publication is decided before a file or a row is
        // stored, so that a refused post leaves nothing behind in the media library.
        if (title.empty()) {
            message_ = "请输入标题";
        } else if (file && !file->Status()) {
            // A post without a file item gets past this test, as does a file field left empty,
            // whose Status is true; both are published without an attachment.
            message_ = "不支持的文件格式";
        } else {
            const Attachment attachment = SaveAttachment(file);
            if (!attachment.stored) {
                message_ = "附件保存失败，请重新发布";
            } else {
                // The two Examine flags run in opposite directions: a section with 1 stores the
                // row with 0 and announces the wait for approval, while any other section value
                // stores 1.
                const bool examine = Lng(staple_, "Examine") == 1;
                // Text from the visitor or a row stands in quotes and passes through QuoteSQL, and
                // bare placeholders get integers; a new column has to keep that split. $(Place)
                // and $(Mark) are cut across two literals, which the language joins, so a search
                // for the whole name misses them.
                shared::ExecuteSQL(shared::FillTemplate(
                    "INSERT INTO $(Table) "
                    "(StapleId,StapleTitle,Category,Title,Content,Length,Place,Download,Templet,"
                    "Commend,Hot,IsWML,Price,Matter,Mark,Hidden,Examine,Intime,UserId,UserName) "
                    "VALUES "
                    "($(StapleId),'$(StapleTitle)',$(Category),'$(Title)','$(Content)',$(Length),$("
                    "Place),"
                    "$(Download),'$(Templet)',$(Commend),$(Hot),$(IsWML),'$(Price)',$(Matter),'$("
                    "Mark)',0,"
                    "$(Examine),$(Intime),$(UserId),'$(UserName)')",
                    {{"Table", "ZAVIO_CONTENT"},
                     {"StapleId", std::to_string(Lng(staple_, "SeqId"))},
                     {"StapleTitle", shared::QuoteSQL(Str(staple_, "Title"))},
                     {"Category", "0"},
                     {"Title", shared::QuoteSQL(title)},
                     {"Content", shared::QuoteSQL(content)},
                     {"Length", "512"},
                     {"Place", "1"},
                     {"Download", "1"},
                     {"Templet", shared::QuoteSQL(Str(staple_, "ContentTemplet"))},
                     {"Commend", "0"},
                     {"Hot", "0"},
                     {"IsWML", "0"},
                     {"Price", ""},
                     {"Matter", std::to_string(attachment.mark)},
                     {"Mark", shared::QuoteSQL(Str(staple_, "Mark"))},
                     {"Examine", examine ? "0" : "1"},
                     {"Intime", std::to_string(shared::DateToStamp(platform::Now()))},
                     {"UserId", std::to_string(Lng(user_, "UserId"))},
                     {"UserName", shared::QuoteSQL(Str(user_, "Nick"))}}));
                error_ = false;
                message_ = examine ? "内容发布成功，请等待站长审核" : "内容发布成功";
                // Cleared after the insert, since a page cached between an earlier clearing and
                // the insert would lack the new row.
                shared::ClearCache("index", 0, 0, 0);
                shared::ClearCache("staple", Lng(staple_, "SeqId"), 0, 0);
            }
        }
    }
    xml_->Println(Variant(message_));
    if (error_) ShowUploadForm();
}

// Having no file, or an empty one, is no failure: the result goes back untouched. Only a failed
// write changes stored, so its default has to mean success.
IUpload::Attachment IUpload::SaveAttachment(const std::shared_ptr<markup::IForm>& file) {
    Attachment result;
    if (!file) return result;
    if (file->FileSize() <= 0) return result;

    const std::shared_ptr<runtime::ITable> matter = Kernel().Table("ZAVIO_MATTER");
    const std::string ext = file->FileExt();
    const int16_t category = shared::GetMatterCategory(ext);
    // One clock reading serves the folder, the path and the row. The path depends on category,
    // intime, mark and ext, and the row keeps all four, so it can be worked out again later.
    const shared::Timeval intime = shared::DateToStamp(platform::Now());
    const int32_t mark = shared::NextMark();
    matter->SetItem("Ext", Variant(ext));
    matter->SetItem("Category", Variant(category));
    matter->SetItem("Title", Variant(shared::GetFileName(file->FileName())));
    matter->SetItem("Source", Variant(file->FileName()));
    matter->SetItem("Mark", Variant(mark));
    matter->SetItem("Intime", Variant(intime));
    matter->SetItem("UserId", user_->Item("UserId"));
    matter->SetItem("UserName", user_->Item("Nick"));
    matter->SetItem("GroupId", staple_->Item("GroupId"));

    shared::MakeMatterFolder(category, intime);
    const std::string path = shared::GetMatterPath(category, intime, mark, ext);
    if (!file->Save(path)) {
        // No row for a file that is not there: the member is told and may post again.
        result.stored = false;
        return result;
    }
    if (category == 1) {
        shared::ImageSize size = shared::FitImage(path, shared::ToInt(Kernel().Config("KeepWidth")),
                                                  shared::ToInt(Kernel().Config("KeepHeight")));
        // With a side of 0, as in 0 by 120, the size is read from the file itself; 160 by 120 is
        // kept. Either way the file must already be saved.
        if (size.width == 0 || size.height == 0) size = shared::GetImageSize(path);
        matter->SetItem("Width", Variant(int32_t{size.width}));
        matter->SetItem("Height", Variant(int32_t{size.height}));
    }
    InsertMatterRow(*matter);
    result.mark = mark;
    return result;
}

// Reads its variable values from the row object alone, so the caller must set them first.
// SaveAttachment sets neither Content nor Preview, which are written as the object gives them.
void IUpload::InsertMatterRow(runtime::ITable& matter) {
    const auto text = [&](std::string_view column) {
        return shared::QuoteSQL(shared::ToStr(matter.Item(column)));
    };
    const auto number = [&](std::string_view column) {
        return std::to_string(shared::ToLng(matter.Item(column)));
    };
    shared::ExecuteSQL(
        shared::FillTemplate("INSERT INTO "
                             "$(Table)(Category,Ext,Title,Content,Source,Width,Height,Mark,Preview,"
                             "MD5,Hit,Download,Hidden,"
                             "Intime,UserId,UserName,GroupId) VALUES "
                             "($(Category),'$(Ext)','$(Title)','$(Content)','$(Source)',$(Width),"
                             "$(Height),$(Mark),'$(Preview)','$(MD5)',$(Hit),$(Download),$(Hidden),"
                             "$(Timeval),$(UserId),'$(UserName)',"
                             "$(GroupId))",
                             {{"Table", "ZAVIO_MATTER"},
                              {"Category", number("Category")},
                              {"Ext", text("Ext")},
                              {"Title", text("Title")},
                              {"Content", text("Content")},
                              {"Source", text("Source")},
                              {"Width", number("Width")},
                              {"Height", number("Height")},
                              {"Mark", number("Mark")},
                              {"Preview", text("Preview")},
                              {"MD5", ""},
                              {"Hit", "0"},
                              {"Download", "0"},
                              {"Hidden", "0"},
                              {"Timeval", number("Intime")},
                              {"UserId", number("UserId")},
                              {"UserName", text("UserName")},
                              {"GroupId", number("GroupId")}}));
}

}  // namespace zv::front
