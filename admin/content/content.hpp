// IContent (ProgID "ZVAdmin.IContent"): the contents of the sections: the list, the edit page and
// matter picker, saving, batch actions and the preview.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zv/admin/console.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::admin {

// The attribute list of a markup tag as pairs: one element for a part without "=", two otherwise.
using TagAttributes = std::vector<std::vector<std::string>>;
TagAttributes ParseTagAttributes(std::string_view list);
std::string GetTagAttribute(const TagAttributes& pairs, std::string_view key);
// The mark a matter tag's id names: up to eight hexadecimal digits; 0 for anything else.
int32_t TagMark(std::string_view id);
// The matter marks that a body's matter tags name with exactly eight hexadecimal digits.
std::vector<int32_t> ReferencedMarks(std::string_view body);
// The first `count` characters of UTF-8 text, never cutting one in two.
std::string CutCharacters(std::string_view text, std::size_t count);

class IContent final : public IConsole {
public:
    IContent();

    // The body's markup rendered to HTML for the preview (text outside tags HTML-encoded).
    std::string RenderMarkup(std::string_view text);

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    void ShowMainPage() override;
    void ShowListPanel();
    void ShowAddForm();
    void ShowImportForm();

    void ShowList();
    std::string GetGroupStapleIds() const;
    void ShowModifyForm();
    void ShowMatterInfo(int32_t mark);
    void ShowMatterPicker();

    void SaveAdd();
    void SaveModify();
    // Both return false when a file of the attachment could not be stored (the message says so).
    bool Attach(runtime::ITable& content);
    bool AttachUploadedFile(runtime::ITable& content);
    bool AttachRemoteFile(runtime::ITable& content);

    void ChangeSelected();
    void MoveSelected();
    void RemoveSelected();
    void ExamineSelected();
    void RemoveMatterByMark(int32_t mark);
    void RemoveReferencedMatter(std::string_view text);

    void ShowPreview();
    std::string RenderTag(std::string_view kind, const TagAttributes& pairs);
};

}  // namespace zv::admin
