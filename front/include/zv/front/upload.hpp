// IUpload (ProgID "ZVFront.IUpload"): the page on which a registered member publishes a content
// with at most one attached file in a section open to members; the file becomes a media item and
// the content waits for review where the section asks for it.
#pragma once

#include <memory>
#include <string>

#include "zv/front/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::markup {
class IForm;
class IIO;
class IXML;
}  // namespace zv::markup

namespace zv::front {

class ICore;

class ZV_FRONT_API IUpload : public platform::Object {
public:
    IUpload();
    ~IUpload() override;

    // The page's ICore; its page tree and visitor row are taken with it.
    void SetCore(std::shared_ptr<ICore> core);
    // Builds the page for this request.
    void main();

private:
    using TablePtr = std::shared_ptr<runtime::ITable>;

    // What became of the attachment: the new item's Mark (0 for none) and whether its file
    // could be stored.
    struct Attachment {
        int32_t mark = 0;
        bool stored = true;
    };

    void ShowUploadForm();
    void SaveUpload();
    Attachment SaveAttachment(const std::shared_ptr<markup::IForm>& file);
    static void InsertMatterRow(runtime::ITable& matter);

    std::shared_ptr<ICore> core_;
    std::shared_ptr<markup::IXML> xml_;
    TablePtr user_;
    TablePtr staple_;
    std::shared_ptr<markup::IIO> reader_;
    bool error_ = true;
    std::string message_ = "无错误";
};

}  // namespace zv::front
