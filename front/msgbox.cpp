// IMsgbox: the member's inbox, outbox and system messages, one message, its deletion, and the
// sending of a message to another registered member, with the member's counters kept right in
// the database and in the visitor memory.
#include "zv/front/msgbox.hpp"

#include "module_state.hpp"
#include "satellite.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/page.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;
using satellite::LinkLine;

namespace {

// Runs the member message page: main prints the title, refuses when messaging is switched off or
// the visitor is not registered, and otherwise dispatches on the Handle query value, by request
// method, to the lists, one message, deletion or sending. SetCore must come first, as it supplies
// the page tree and visitor row that the other methods use. A message is one row shared by sender
// and receiver, and the counts of sent, received and new messages are kept apart from it, in the
// user rows and, for the visitor, in kernel memory. Changes to messages must therefore update
// those counts as well.
constexpr const char* kMsgTable = "ZAVIO_MSGBOX";
constexpr const char* kUserTable = "ZAVIO_USER";
// A Status below this counts as unregistered, both for the visitor in main and for the addressee
// in LoadTarget.
constexpr int32_t kRegistered = 9999;
// The longest request the send form accepts, handed to the reader's Parse and quoted in the
// refusal.
constexpr int32_t kSendLimit = 5120;
constexpr int16_t kListSize = 10;

// The row must not be null, which is why callers with an optional message test the pointer first.
int32_t Lng(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToLng(row->Item(column));
}

std::string Str(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToStr(row->Item(column));
}

std::string QueryValue(std::string_view key) { return satellite::QueryText(key); }

}  // namespace

IMsgbox::IMsgbox() = default;

IMsgbox::~IMsgbox() = default;

// Takes the tree and visitor row from the core once, so a core whose user changes later has to be
// set again. A null core clears all three members. The code reads core_ because the parameter has
// been moved from.
void IMsgbox::SetCore(std::shared_ptr<ICore> core) {
    core_ = std::move(core);
    xml_ = core_ ? core_->XMLParser() : nullptr;
    user_ = core_ ? core_->User() : nullptr;
}

void IMsgbox::main() {
    ICore& core = satellite::CoreOf(core_);
    runtime::IRuntime& kernel = Kernel();
    const std::string title = shared::ToStr(kernel.Config("MsgboxTitle"));
    xml_->SetAlign("center");
    xml_->Println(Variant(title));
    xml_->SetAlign("left");

    // Both are read before dispatch: the handlers choose by handle_, the send form passes refer_
    // on, and the links at the foot depend on both.
    handle_ = QueryValue("Handle");
    refer_ = QueryValue("Refer");

    // The order matters: the site switch comes before the registration check, and both before any
    // handler, so the handlers can rely on a registered visitor. The foot links below are written
    // in each case, refusals included.
    if (shared::ToStr(kernel.Config("IsMsgbox")) != "1") {
        xml_->Println(Variant("该功能已被站长关闭"));
    } else if (Lng(user_, "Status") < kRegistered) {
        satellite::ShowRegisterPrompt(core, "只有注册用户才能使用短信功能");
    } else if (satellite::IsPost()) {
        DispatchPost();
    } else {
        DispatchGet();
    }

    if (!refer_.empty()) LinkLine(core, refer_, "快速返回", "back.gif");
    // Without a Handle the visitor is already on the message box's main page, so no link back to
    // it is needed.
    if (!handle_.empty()) LinkLine(core, "msgbox.asp", "返回" + title, "back.gif");
    LinkLine(core, "console.asp", "返回控制台", "back.gif");
    core.ExportBackHome("1", "返回首页");
    xml_->Println(Variant(""));
}

// The Handle is compared without regard to case, and an unknown or empty one shows the main page.
void IMsgbox::DispatchGet() {
    const std::string handle = platform::LCase(handle_);
    if (handle == "send") {
        reader_ = satellite::CreateReader();
        ShowSendPage();
        reader_.reset();
    } else if (handle == "view") {
        ShowList();
    } else if (handle == "detail") {
        ShowDetail();
    } else if (handle == "remove") {
        RemoveMessage();
    } else {
        ShowMainPage();
    }
}

// Sending is the one action taken by POST; any other posted Handle leaves just the title and the
// foot links.
void IMsgbox::DispatchPost() {
    if (platform::LCase(handle_) != "send") return;
    reader_ = satellite::CreateReader();
    SendMessage();
    reader_.reset();
}

// The inbox shows new and received counts, so 2 new of 15 reads (2/15). These come from the
// visitor row, not from counting messages.
void IMsgbox::ShowMainPage() {
    ICore& core = *core_;
    LinkLine(core, "msgbox.asp?Handle=View&Category=0",
             "收件箱(" + std::to_string(Lng(user_, "MsgNew")) + "/" +
                 std::to_string(Lng(user_, "MsgRecv")) + ")",
             "msgrecv.gif");
    LinkLine(core, "msgbox.asp?Handle=View&Category=1",
             "发件箱(" + std::to_string(Lng(user_, "MsgSend")) + ")", "msgsend.gif");
    LinkLine(core, "msgbox.asp?Handle=View&Category=2",
             "系统消息(" + std::to_string(GetSystemMsgCount()) + ")", "msgsys.gif");
}

// Uses the count in the Application store if there is one; otherwise it counts the rows with
// Sender 0, the mark of a system message. The result is not stored here, so the count query runs
// again until an entry exists.
int32_t IMsgbox::GetSystemMsgCount() {
    Variant count = shared::GetAppCache("Zavio.MsgCount");
    if (count.IsEmpty()) {
        count = Variant(shared::GetFirstValue(std::string("SELECT COUNT(SeqId) FROM ") + kMsgTable +
                                              " WHERE Sender=0"));
    }
    return shared::ToLng(count);
}

// Lists one page of a box, newest first: 0 is the inbox, 1 the outbox, and any other number the
// system messages. The member id in the filter comes from the visitor's own row and not from the
// request, so a member cannot list another's box.
void IMsgbox::ShowList() {
    ICore& core = *core_;
    const int32_t box = satellite::QueryNumber("Category");
    const std::string user_id = std::to_string(Lng(user_, "UserId"));
    runtime::IPage page;
    page.SetPageName("Page");
    page.SetPageSize(kListSize);
    page.SetDataType(DataType());
    page.SetIncrement("SeqId");
    page.SetSort("SeqId DESC");
    page.SetSortType(true);
    page.SetColumn("*");
    page.SetTable(kMsgTable);
    page.SetWhere(box == 0   ? "Sendto=" + user_id
                  : box == 1 ? "Sender=" + user_id
                             : std::string("Sender=0"));
    xml_->Println(Variant(box == 0 ? "[收件箱]" : box == 1 ? "[发件箱]" : "[系统消息]"));
    const platform::db::RecordsetPtr rs = page.Exec();
    // The recordset may be null as well as empty, hence the test before closing it.
    if (page.TotalRow() <= 0 || !rs) {
        if (rs) rs->Close();
        xml_->Println(Variant("尚无任何消息"));
        return;
    }
    // Numbering runs on across pages: with 10 to a page, page 3 starts at 21.
    const int32_t first = int32_t{page.PageSize()} * (page.PageNum() - 1) + 1;
    for (int32_t i = 0; i < page.PageSize() && !rs->Eof(); ++i) {
        const std::string seq_id = shared::ToStr(rs->Field("SeqId"));
        // Values read straight from the recordset keep the database's katakana tokens; the row
        // object gives the member's own letters back.
        const std::shared_ptr<runtime::ITable> row = Kernel().Table(kMsgTable);
        row->SetSource(*rs);
        const std::string text = std::to_string(first + i) + "." + Shown(Str(row, "Title"));
        // System messages get no delete link, in keeping with RemoveMessage, which accepts just
        // the sender or receiver.
        if (box == 0 || box == 1) {
            xml_->Printf(
                Variant(core.CreateA("msgbox.asp?Handle=Detail&SeqId=" + seq_id, text, Variant())));
            xml_->Printf(Variant("/"));
            LinkLine(core, "msgbox.asp?Handle=Remove&SeqId=" + seq_id, "删除");
        } else {
            LinkLine(core, "msgbox.asp?Handle=Detail&SeqId=" + seq_id, text);
        }
        rs->MoveNext();
    }
    rs->Close();
}

// Finds the message by the SeqId of the request and returns null if there is none. It does not
// check whose message it is, so callers must compare Sender and Sendto with the visitor before
// showing or changing it.
IMsgbox::TablePtr IMsgbox::LoadMessage() const {
    const int32_t seq_id = satellite::QueryNumber("SeqId");
    TablePtr message = Kernel().Table(kMsgTable);
    if (!message->Exec("*", "SeqId=" + std::to_string(seq_id))) return nullptr;
    return message;
}

// Stores a visitor counter in kernel memory. A negative value means the remembered count had
// drifted from the database, so the recount query supplies the number: a remembered 0 less one is
// -1 and triggers it. Call this after the database change, or the recount would still include the
// old row.
void IMsgbox::SetCounter(const char* key, int32_t value, const std::string& recount_sql) {
    Variant stored(value);
    if (value < 0) stored = Variant(shared::ToLng(Variant(shared::GetFirstValue(recount_sql))));
    Kernel().Memory()->SetContent(key, stored);
}

// Shows a message to its receiver, to its sender, or to any member if it is a system message;
// others are told it was not found, just as for a missing id. Where several roles apply, receiver
// wins, then sender.
void IMsgbox::ShowDetail() {
    ICore& core = *core_;
    const TablePtr message = LoadMessage();
    const int32_t user_id = Lng(user_, "UserId");
    const bool receiver = message && Lng(message, "Sendto") == user_id;
    const bool sender = message && Lng(message, "Sender") == user_id;
    const bool system = message && Lng(message, "Sender") == 0;
    if (!receiver && !sender && !system) {
        xml_->Println(Variant("找不到您要查看的消息"));
        return;
    }
    const std::string seq_id = std::to_string(Lng(message, "SeqId"));
    if (receiver) {
        xml_->Println(Variant("[收件箱]"));
        xml_->Printf(Variant("发件人："));
        LinkLine(core, "msgbox.asp?Handle=Send&UserId=" + std::to_string(Lng(message, "Sender")),
                 Shown(Str(message, "SenderName")));
        // Only the receiver's first view marks the message read and lowers the unread count; the
        // sender looking at it changes nothing. Status is set before SetCounter, so a recount with
        // Status=0 leaves this message out.
        if (Lng(message, "Status") == 0) {
            shared::ExecuteSQL(std::string("UPDATE ") + kMsgTable +
                               " SET Status=1 WHERE SeqId=" + seq_id);
            shared::ExecuteSQL(
                std::string("UPDATE ") + kUserTable +
                " SET MsgNew=MsgNew-1 Where SeqId=" + std::to_string(Lng(user_, "SeqId")));
            SetCounter("MsgNew", Lng(user_, "MsgNew") - 1,
                       std::string("SELECT COUNT(SeqId) FROM ") + kMsgTable +
                           " WHERE Sendto=" + std::to_string(user_id) + " AND Status=0");
        }
    } else if (sender) {
        xml_->Println(Variant("[发件箱]"));
        xml_->Printf(Variant("收件人："));
        LinkLine(core, "msgbox.asp?Handle=Send&UserId=" + std::to_string(Lng(message, "Sendto")),
                 Shown(Str(message, "SendtoName")));
    } else {
        xml_->Println(Variant("[系统消息]"));
    }
    // Title and content are another member's typing: Shown drops characters XML does not allow and
    // breaks up "$(", so the text cannot act as a page placeholder.
    xml_->Println(Variant("标题：" + Shown(Str(message, "Title"))));
    xml_->Println(Variant("消息：" + Shown(Str(message, "Content"))));
    xml_->Println(Variant("时间：" + shared::FormatDate(shared::StampToDate(Lng(message, "Intime")),
                                                        "YYYY-MM-DD HH24:MI:SS")));
    if (receiver || sender) LinkLine(core, "msgbox.asp?Handle=Remove&SeqId=" + seq_id, "删除消息");
    if (receiver) {
        LinkLine(core, "msgbox.asp?Handle=View&Category=0", "返回收件箱", "back.gif");
    } else if (sender) {
        LinkLine(core, "msgbox.asp?Handle=View&Category=1", "返回发件箱", "back.gif");
    } else {
        LinkLine(core, "msgbox.asp?Handle=View&Category=2", "返回系统消息", "back.gif");
    }
}

// Deletes in two steps: the first request asks for confirmation, and the link it offers repeats
// the request with Accept=YES. System messages are refused unless the visitor is the sender or
// receiver.
void IMsgbox::RemoveMessage() {
    ICore& core = *core_;
    const TablePtr message = LoadMessage();
    const int32_t user_id = Lng(user_, "UserId");
    const bool receiver = message && Lng(message, "Sendto") == user_id;
    const bool sender = message && Lng(message, "Sender") == user_id;
    if (!receiver && !sender) {
        xml_->Println(Variant("找不到您要删除的消息"));
        return;
    }
    const std::string seq_id = std::to_string(Lng(message, "SeqId"));
    if (QueryValue("Accept") != "YES") {
        xml_->Println(Variant("您确定要删除该消息么？"));
        LinkLine(core, "msgbox.asp?Handle=Remove&Accept=YES&SeqId=" + seq_id, "确定");
    } else {
        // Both parties and the unread state come from the loaded row, as they are needed for the
        // counters once the database row is gone.
        const std::string from = std::to_string(Lng(message, "Sender"));
        const std::string to = std::to_string(Lng(message, "Sendto"));
        const bool unread = Lng(message, "Status") == 0;
        // The single row serves both boxes, so deleting it takes the message from the other member
        // too; that is why the counters of both go down whoever deletes.
        shared::ExecuteSQL(std::string("DELETE FROM ") + kMsgTable + " WHERE SeqId=" + seq_id);
        shared::ExecuteSQL(std::string("UPDATE ") + kUserTable +
                           " SET MsgSend=MsgSend-1 WHERE UserId=" + from);
        // An unread message leaves its receiver's unread count too, or that count never comes down.
        shared::ExecuteSQL(std::string("UPDATE ") + kUserTable + " SET MsgRecv=MsgRecv-1" +
                           (unread ? ",MsgNew=MsgNew-1" : "") + " WHERE UserId=" + to);
        xml_->Printf(Variant("消息删除成功"));
        // Only the visitor's own side of the message changes the visitor's remembered counters.
        const std::string count = std::string("SELECT COUNT(SeqId) FROM ") + kMsgTable;
        const std::string uid = std::to_string(user_id);
        if (receiver) {
            // The recounts run after the DELETE and so no longer see the removed message. With 5
            // remembered, 4 is stored without a query.
            SetCounter("MsgRecv", Lng(user_, "MsgRecv") - 1, count + " WHERE Sendto=" + uid);
            if (unread)
                SetCounter("MsgNew", Lng(user_, "MsgNew") - 1,
                           count + " WHERE Sendto=" + uid + " AND Status=0");
        }
        if (sender)
            SetCounter("MsgSend", Lng(user_, "MsgSend") - 1, count + " WHERE Sender=" + uid);
    }
    if (sender && !receiver) {
        LinkLine(core, "msgbox.asp?Handle=View&Category=1", "返回发件箱", "back.gif");
    } else {
        LinkLine(core, "msgbox.asp?Handle=View&Category=0", "返回收件箱", "back.gif");
    }
}

// Loads the addressee named in the query into target_ and returns the refusal text, empty when
// sending is allowed. The form page and the posted message both call it, so a direct POST meets
// the same checks. Callers must not go on to use target_ after a refusal.
std::string IMsgbox::LoadTarget() {
    const int32_t target_id = satellite::QueryNumber("UserId");
    target_ = Kernel().Table(kUserTable);
    if (!target_->Exec("*", "UserId=" + std::to_string(target_id)) ||
        Lng(target_, "Status") < kRegistered) {
        return "找不到您要发送短信的目标用户";
    }
    if (Lng(target_, "UserId") == Lng(user_, "UserId")) return "不能给自己发送信息";
    return {};
}

void IMsgbox::ShowSendPage() {
    xml_->Println(Variant("[发送短信]"));
    const std::string refusal = LoadTarget();
    if (!refusal.empty()) {
        xml_->Println(Variant(refusal));
        return;
    }
    ShowSendForm();
}

// Checks the addressee, then the request size, then the fields, and inserts the message only when
// all pass. The outcome text is printed in each case, and the form follows if error_ is set.
void IMsgbox::SendMessage() {
    xml_->Println(Variant("[发送短信]"));
    const std::string refusal = LoadTarget();
    if (!refusal.empty()) {
        // Another try at the form could not cure a wrong addressee, so it is not shown again.
        error_ = false;
        message_ = refusal;
    } else if (reader_->Parse(kSendLimit) != markup::IIO::kParsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kSendLimit);
    } else {
        // Fields can be taken from the reader only now that Parse has succeeded.
        const std::string title = satellite::TypedField(*reader_, "Title");
        const std::string content = satellite::TypedField(*reader_, "Content");
        if (title.empty()) {
            message_ = "请输入标题";
        } else if (content.empty()) {
            message_ = "请输入内容";
        } else {
            // Texts stand between quotes and go through QuoteSQL, the nicknames too; the other
            // values are numbers. The message starts with Status 0, unread, to match the MsgNew
            // increase below.
            shared::ExecuteSQL(shared::FillTemplate(
                "INSERT INTO $(Table) "
                "(Sender,SenderName,Sendto,SendtoName,Title,Content,Status,Intime) VALUES "
                "($(Sender),'$(SenderName)',$(Sendto),'$(SendtoName)','$(Title)','$(Content)',0,$("
                "Timeval))",
                {{"Table", kMsgTable},
                 {"Sender", std::to_string(Lng(user_, "UserId"))},
                 {"SenderName", shared::QuoteSQL(Str(user_, "Nick"))},
                 {"Sendto", std::to_string(Lng(target_, "UserId"))},
                 {"SendtoName", shared::QuoteSQL(Str(target_, "Nick"))},
                 {"Title", shared::QuoteSQL(title)},
                 {"Content", shared::QuoteSQL(content)},
                 {"Timeval", std::to_string(shared::DateToStamp(platform::Now()))}}));
            shared::ExecuteSQL(
                std::string("UPDATE ") + kUserTable +
                " SET MsgSend=MsgSend+1 WHERE SeqId=" + std::to_string(Lng(user_, "SeqId")));
            // Memory holds the visitor's counters, so the sender's new total goes there. The
            // database adds one in place, so sends running at the same time are all counted.
            Kernel().Memory()->SetContent("MsgSend", Variant(Lng(user_, "MsgSend") + 1));
            // The receiver's received and new counts rise together in the database; this visitor's
            // memory is left alone.
            shared::ExecuteSQL(std::string("UPDATE ") + kUserTable +
                               " SET MsgRecv=MsgRecv+1,MsgNew=MsgNew+1 WHERE SeqId=" +
                               std::to_string(Lng(target_, "SeqId")));
            error_ = false;
            message_ = "短信发送成功";
        }
    }
    xml_->Println(Variant(message_));
    if (error_) ShowSendForm();
}

// Needs target_ from a successful LoadTarget. The addressee and the return address travel in the
// form's action, because LoadTarget and main read them from the query on the POST as well; refer_
// is URL-encoded so that its own "&" does not split the query.
void IMsgbox::ShowSendForm() {
    ICore& core = *core_;
    const std::string action =
        core.FormatURL("msgbox.asp?Handle=Send&UserId=" + std::to_string(Lng(target_, "UserId")) +
                       "&Refer=" + shared::Srv().URLEncode(refer_));
    xml_->SetForm(action, "post", "", false);
    xml_->SetInput("Title", "text", "", "标题：", "", true);
    xml_->SetInput("Content", "text", "", "内容：", "", true);
    xml_->SetInput("", "submit", "确定", "", "", true);
}

}  // namespace zv::front
