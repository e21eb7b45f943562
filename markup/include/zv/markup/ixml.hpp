// IXML (ProgID "ZVMarkup.IXML"): the neutral page tree of a front page, built paragraph by
// paragraph and written out as WML, XHTML Mobile Profile or HTML through the site's stylesheets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zv/markup/export.hpp"
#include "zv/platform/variant.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform {
class Response;
}

namespace zv::markup {

class ZV_MARKUP_API IXML : public platform::Object {
public:
    using Element = platform::xml::Element;
    using ElementPtr = std::shared_ptr<Element>;

    // A declaration naming gb2312 and the root "xml" holding an empty "head" and "body".
    IXML();
    ~IXML() override;

    std::shared_ptr<platform::xml::Document> Core() const { return doc_; }
    ElementPtr Root() const;
    ElementPtr Head() const;
    ElementPtr Body() const;

    // Output kind, stored lower-cased: "wml", "html", "xhtml", or anything else for a choice by
    // the Accept header.
    void SetDoctype(std::string_view kind);
    const std::string& Doctype() const noexcept { return doctype_; }
    // The physical folder of the stylesheets.
    void SetTranslator(std::string_view folder) { translator_ = std::string(folder); }
    // Chooses the content type from the output kind (set before) and the handset's Accept header.
    void SetAccept(std::string_view accept);

    void SetTitle(std::string_view title);
    void SetMeta(std::string_view handle, std::string_view key, std::string_view value);
    // Style(key) = value: appends the rule key{value} and CR LF to the head's one style element.
    void SetStyle(std::string_view key, std::string_view value);
    // Opens a new paragraph unless the current one has exactly this alignment.
    void SetAlign(std::string_view align);

    // Appends a node, or the value as text split into lines, to the current paragraph.
    void Printf(const platform::Variant& value);
    void Println(const platform::Variant& value);

    // New elements, not yet attached. img is an element, or an image address, or "".
    ElementPtr CreateA(std::string_view href, std::string_view text, const platform::Variant& img);
    // width and height are written only when given and not -1.
    ElementPtr CreateImg(std::string_view src, std::string_view alt, int32_t width = -1,
                         int32_t height = -1);
    // A chain of elements named by the "|"-separated format, the innermost holding the value.
    ElementPtr CreateString(std::string_view format, const platform::Variant& value);
    ElementPtr CreateText(std::string_view text);

    void SetForm(std::string_view action, std::string_view method, std::string_view enctype,
                 bool crlf);
    // maxlength and size are written only when above 0, format only when not empty.
    void SetInput(std::string_view name, std::string_view type, std::string_view value,
                  std::string_view prefix, std::string_view suffix, bool crlf,
                  int32_t max_length = 0, int32_t size = 0, std::string_view format = {});
    void SetSelect(std::string_view name, std::string_view prefix, std::string_view suffix,
                   bool crlf);
    void SetOption(std::string_view value, std::string_view text);

    // Export = Response: writes the page through the stylesheet that the content type selects.
    void SetExport(platform::Response& response);
    // The content type that Accept chose, and the folder of the stylesheets.
    const std::string& ContentType() const noexcept { return content_type_; }
    const std::string& Translator() const noexcept { return translator_; }
    // The bytes that Export would write for the page tree given as XML text, through the same
    // stylesheet, with the compiled stylesheet that made them (to tell when it changes); nullopt
    // when the text does not parse or the stylesheet cannot be used.
    struct Rendering {
        std::string bytes;
        std::shared_ptr<const void> stylesheet;
    };
    std::optional<Rendering> Render(std::string_view xml_text) const;
    // The compiled stylesheet that Export uses now (null when it cannot be used), and its file.
    std::shared_ptr<const void> CurrentStylesheet() const;
    std::string StylesheetPath() const;
    // Writes a reason in place of the page, as the export does when the stylesheet cannot be
    // used: text/htML in GB2312, with absolute paths cut to their last part.
    static void ExportFailure(platform::Response& response, std::string_view reason);
    // Writes the tree to the file in its declared encoding; failures are ignored.
    void Save(const std::string& path) noexcept;
    // A stored page back in place of the tree: the XML text, or the file that Save wrote. The
    // output kind, content type and stylesheet folder stay those of this page. False, with the
    // tree unchanged, when the text is not a page tree (not well-formed, or no xml root with its
    // head and body).
    bool LoadStored(std::string_view text);
    bool LoadStoredFile(const std::string& path);

private:
    // The cached elements again after the document was loaded anew (the current paragraph,
    // form and select of the old tree are then gone).
    void Refresh() const;
    // Takes the loaded document as the page tree when it is one.
    bool Adopt(std::shared_ptr<platform::xml::Document> doc);
    ElementPtr CurrentParagraph();
    void AppendText(const ElementPtr& element, std::string_view text);
    ElementPtr NewElement(std::string_view name);

    std::shared_ptr<platform::xml::Document> doc_;
    mutable ElementPtr root_, head_, body_;
    mutable ElementPtr paragraph_, form_, select_;
    std::string doctype_ = "wml";
    std::string content_type_ = "text/vnd.wap.wml";
    std::string translator_;
};

}  // namespace zv::markup
