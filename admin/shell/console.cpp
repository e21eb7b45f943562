// The console class frame: page events, injected references, main and its dispatch.
#include "zv/admin/console.hpp"

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;

namespace {

[[noreturn]] void Missing(std::string_view class_name, std::string_view what) {
    throw platform::ComError(platform::err::kObjectRequired,
                             "缺少对象: " + std::string(what) + "（调用 main 之前未设置）",
                             "ZVAdmin." + std::string(class_name));
}

}  // namespace

IConsoleFrame::IConsoleFrame(std::string_view class_name, std::string_view page_name)
    : class_name_(class_name), page_name_(page_name) {}

IConsoleFrame::~IConsoleFrame() = default;

void IConsoleFrame::OnStartPage(const platform::ScriptingContext& context) {
    shared::TakeHost(context);
}

void IConsoleFrame::OnEndPage() {
    // The page is over: nothing of its administrator may be found by the next page on this thread,
    // even when main never ran or ended in an error.
    DropContext();
    shared::ReleaseHost();
}

void IConsoleFrame::SetKernel(std::shared_ptr<runtime::IRuntime> kernel) {
    shared::SetKernel(std::move(kernel));
}

void IConsoleFrame::main() {  // NOLINT(bugprone-exception-escape): it raises the page's errors by
                              // design
    // The references go however main ends, so that an error cannot leave this administrator in the
    // thread's state for the next page.
    struct DropOnExit {
        IConsoleFrame& frame;
        ~DropOnExit() { frame.DropContext(); }
    } drop{*this};
    RequireInjected();
    InitRequest();
    // The method is compared exactly: "post" in lower case takes the GET table.
    if (IsPost()) {
        DispatchPost();
    } else {
        DispatchGet();
    }
    Finish();
}

void IConsoleFrame::RequireInjected() const {
    if (!shared::KernelEnv().kernel) Missing(class_name_, "Kernel");
}

void IConsoleFrame::InitRequest() {
    shared::KernelEnv().data_type = shared::GetDataType();
    handle_ = shared::Req().QueryString().Get("Handle");
    handle_key_ = platform::LCase(handle_);
    error_ = true;
    message_ = "无错误";
}

void IConsoleFrame::DropContext() noexcept {
    io_.reset();
    ReleaseContext();
}

void IConsoleFrame::ShowMainPage() {
    runtime::IRuntime& kernel = Kernel();
    const std::string title = HtmlEncode(kernel.Env("ProVName")) +
                              (page_name_.empty() ? std::string() : " - " + HtmlEncode(page_name_));
    WriteHeadStart(title);
    EchoLine(R"(<link rel="stylesheet" href="images/qd.css" />)");
    EchoLine("</head>");
    EchoLine("<body class=\"system2\">");
    EchoLine("<p>" + (page_name_.empty() ? std::string() : HtmlEncode(page_name_) + "：") +
             "此页面尚未开放。</p>");
    EchoLine("</body>");
    EchoLine("</html>");
}

void IConsoleFrame::WriteUnmatched() {
    const std::string_view answer = UnmatchedAnswer();
    if (!answer.empty()) EchoLine(platform::Variant(answer));
}

void IConsoleFrame::Unbuilt() {
    if (IsPost()) {
        WriteUnmatched();
    } else {
        ShowMainPage();
    }
}

void IConsoleFrame::OpenReader() {
    io_ = shared::Srv().CreateObjectAs<markup::IIO>("ZVMarkup.IIO");
    if (!io_)
        throw platform::ComError(platform::err::kCannotCreateObject,
                                 "ActiveX 部件不能创建对象: ZVMarkup.IIO");
}

markup::IIO& IConsoleFrame::Reader() {
    if (!io_) OpenReader();
    return *io_;
}

bool IConsoleFrame::IsPost() const {
    return shared::Req().ServerVariables("REQUEST_METHOD") == "POST";
}

IConsole::~IConsole() = default;

void IConsole::SetAdmin(std::shared_ptr<runtime::ITable> admin) {
    AdminEnv().admin = std::move(admin);
}

void IConsole::SetPower(std::shared_ptr<IPower> power) { AdminEnv().power = std::move(power); }

void IConsole::RequireInjected() const {
    IConsoleFrame::RequireInjected();
    if (!AdminEnv().admin) Missing(ClassName(), "Admin");
    if (!AdminEnv().power) Missing(ClassName(), "Power");
}

}  // namespace zv::admin
