// The frame every console class shares: the host's page events, the injected kernel (and the
// administrator's row and permission set), and main, which prepares the request, runs the one
// handler that the method and the query parameter "Handle" select, and drops the injected
// references again.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "zv/admin/export.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {
class IRuntime;
class ITable;
}  // namespace zv::runtime

namespace zv::markup {
class IIO;
}

namespace zv::admin {

class IPower;

// One row of a class's Handle table: the lower-case Handle, the handler, and whether the handler
// gets a request reader for its run.
template <class C>
struct HandleRow {
    std::string_view handle;
    void (C::*handler)();
    bool reader;
};

class ZV_ADMIN_API IConsoleFrame : public platform::Object, public platform::PageObject {
public:
    ~IConsoleFrame() override;

    // Takes the page's host objects into this library's state for the thread.
    void OnStartPage(const platform::ScriptingContext& context) override;
    // Drops the host objects and whatever the page injected.
    void OnEndPage() override;
    void SetKernel(std::shared_ptr<runtime::IRuntime> kernel);

    // Serves the request. Raises "object required" when the page did not inject what the class
    // needs; whatever happens, nothing injected survives the call.
    // A method the old interface names main, not the program's entry point.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    void main();

protected:
    // The class name ("IStaple"), for errors, and the page name its titles carry ("栏目管理").
    IConsoleFrame(std::string_view class_name, std::string_view page_name);

    virtual void RequireInjected() const;
    // The dialect code, the Handle, the error flag and the message.
    virtual void InitRequest();
    virtual void DispatchGet() = 0;
    virtual void DispatchPost() = 0;
    // The class's own end of a request that went well, before the references are dropped.
    virtual void Finish() {}
    // Drops the injected references and the reader; runs after every main, failed ones included.
    virtual void DropContext() noexcept;

    // The page of a GET whose Handle names no handler. Until a class builds it: a plain page
    // saying that the page is not available yet.
    virtual void ShowMainPage();
    // The one line that answers a POST whose Handle names no handler; "" answers nothing.
    virtual std::string_view UnmatchedAnswer() const { return {}; }
    void WriteUnmatched();

    // Runs the row that the lower-cased Handle names, with a reader when the row says so; false
    // when no row names it.
    template <class C, std::size_t N>
    bool RunHandle(C& self, const HandleRow<C> (&rows)[N]) {
        for (const HandleRow<C>& row : rows) {
            if (row.handle != handle_key_) continue;
            if (row.reader) OpenReader();
            (self.*row.handler)();
            if (row.reader) io_.reset();
            return true;
        }
        return false;
    }
    // Creates the request reader through the host, so that it reads this page's request.
    void OpenReader();
    markup::IIO& Reader();

    bool IsPost() const;
    std::string_view ClassName() const noexcept { return class_name_; }
    std::string_view PageName() const noexcept { return page_name_; }

    bool error_ = true;
    std::string message_ = "无错误";
    std::string handle_;      // as received
    std::string handle_key_;  // lower-cased, as the tables compare it
    std::shared_ptr<markup::IIO> io_;

private:
    std::string_view class_name_;
    std::string_view page_name_;
};

// A console class of an administrator: the kernel, the administrator's row and his permission set.
class ZV_ADMIN_API IConsole : public IConsoleFrame {
public:
    ~IConsole() override;

    void SetAdmin(std::shared_ptr<runtime::ITable> admin);
    void SetPower(std::shared_ptr<IPower> power);

protected:
    using IConsoleFrame::IConsoleFrame;
    void RequireInjected() const override;
};

}  // namespace zv::admin
