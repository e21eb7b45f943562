// IMsgbox (ProgID "ZVFront.IMsgbox"): the short-message page of the front site. Registered
// members read their inbox, outbox and the site's system messages, read and delete messages of
// their own and send messages to other members; everything goes into the page tree of the ICore.
#pragma once

#include <memory>
#include <string>

#include "zv/front/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::markup {
class IIO;
class IXML;
}  // namespace zv::markup

namespace zv::front {

class ICore;

class ZV_FRONT_API IMsgbox : public platform::Object {
public:
    IMsgbox();
    ~IMsgbox() override;

    // The page's ICore; its page tree and visitor row are taken with it.
    void SetCore(std::shared_ptr<ICore> core);
    // Builds the page for this request.
    void main();

private:
    using TablePtr = std::shared_ptr<runtime::ITable>;

    void DispatchGet();
    void DispatchPost();
    void ShowMainPage();
    void ShowList();
    void ShowDetail();
    void RemoveMessage();
    void ShowSendPage();
    void SendMessage();
    void ShowSendForm();
    static int32_t GetSystemMsgCount();
    // The target of a send; its refusal text, "" when a message may go to it.
    std::string LoadTarget();
    // The message that the query's "SeqId" names, or null when there is none.
    TablePtr LoadMessage() const;
    void SetCounter(const char* key, int32_t value, const std::string& recount_sql);

    std::shared_ptr<ICore> core_;
    std::shared_ptr<markup::IXML> xml_;
    TablePtr user_;
    TablePtr target_;
    std::shared_ptr<markup::IIO> reader_;
    std::string handle_;
    std::string refer_;
    bool error_ = true;
    std::string message_ = "无错误";
};

}  // namespace zv::front
