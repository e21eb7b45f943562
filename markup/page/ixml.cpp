// IXML: building the page tree, choosing the output markup, exporting and saving the page.
#include "zv/markup/ixml.hpp"

#include "zv/platform/codepage.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::markup {

using platform::Variant;
using platform::xml::Element;
using platform::xml::Node;

namespace {

// CreateA puts this title on every link it builds, whatever the link's own text is.
constexpr const char* kLinkTitle = "确定";
// Used only when CreateA builds the image from a source string; an element passed in keeps the
// attributes it came with.
constexpr const char* kLinkImageAlt = "loading...";

// Every absolute path in the text cut to its last part, so that a visitor who is shown the
// reason of a failure never learns where the site lives on the server.
std::string WithoutPaths(std::string_view text) {
    // A slash starts a path only at the beginning of the text or after one of these characters, so
    // "text/html" stays whole. The colon is among them, so "file:/srv/a.xsl" becomes "file:a.xsl".
    auto opens = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' ||
               c == '(' || c == '[' || c == '=' || c == ':' || c == ',';
    };
    // A colon does not end a path: "/srv/a.xsl:12" is taken as one piece and leaves "a.xsl:12",
    // which keeps the number after the name.
    auto closes = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' ||
               c == ')' || c == ']' || c == ',';
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '/' && (i == 0 || opens(text[i - 1]))) {
            std::size_t j = i;
            while (j < text.size() && !closes(text[j])) ++j;
            const std::string_view path = text.substr(i, j - i);
            // A lone "/" is copied as it stands. A path that ends in a slash has an empty last
            // part and disappears from the text.
            if (path.size() > 1) {
                out += path.substr(path.rfind('/') + 1);
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

const char* StylesheetFor(std::string_view content_type) {
    if (content_type == "application/vnd.wap.xhtml+xml") return "xhtml.xsl";
    if (content_type == "text/vnd.wap.wml") return "wml.xsl";
    return "html.xsl";  // "application/xhtml+xml" and "text/html"
}

}  // namespace

// Builds the skeleton that Adopt also demands of a stored page: a root named "xml" with a head and
// a body. The root is used unchecked here, so Reset must leave a document element behind.
IXML::IXML() : doc_(std::make_shared<platform::xml::Document>()) {
    doc_->Reset("xml", "gb2312");
    root_ = doc_->DocumentElement();
    head_ = NewElement("head");
    root_->AppendChild(head_);
    body_ = NewElement("body");
    root_->AppendChild(body_);
}

IXML::~IXML() = default;

// The element members are handles into doc_, looked up again once the root is gone or no longer
// valid. The current paragraph, form and select belonged to the former tree, so they are dropped;
// otherwise later output would land in elements that are no longer part of the page.
void IXML::Refresh() const {
    if (root_ && root_->Valid()) return;
    root_ = doc_->DocumentElement();
    head_ = root_ ? root_->ChildElement("head") : nullptr;
    body_ = root_ ? root_->ChildElement("body") : nullptr;
    paragraph_.reset();
    form_.reset();
    select_.reset();
}

IXML::ElementPtr IXML::Root() const {
    Refresh();
    return root_;
}

IXML::ElementPtr IXML::Head() const {
    Refresh();
    // Reached when the document has no root or the root has no head, as Refresh stores null in
    // both cases.
    if (!head_)
        throw platform::ComError(platform::err::kObjectRequired, "页面没有 head 元素", "IXML");
    return head_;
}

IXML::ElementPtr IXML::Body() const {
    Refresh();
    if (!body_)
        throw platform::ComError(platform::err::kObjectRequired, "页面没有 body 元素", "IXML");
    return body_;
}

IXML::ElementPtr IXML::NewElement(std::string_view name) { return doc_->CreateElement(name); }

// Turns line ends into br elements: "a\r\nb" becomes the text "a", a br and the text "b". Carriage
// returns are removed first, and a text that is empty after that adds nothing.
void IXML::AppendText(const ElementPtr& element, std::string_view text) {
    // Declared outside the if because lines may be a view into it until the loop ends.
    std::string without_cr;
    std::string_view lines = text;
    if (text.find('\r') != std::string_view::npos) {
        without_cr = platform::Replace(text, "\r", "");
        lines = without_cr;
    }
    if (lines.empty()) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = lines.find('\n', start);
        const std::string_view line =
            lines.substr(start, lf == std::string::npos ? lf : lf - start);
        element->AppendText(line);
        if (lf == std::string::npos) break;
        element->AppendChild(NewElement("br"));
        start = lf + 1;
    }
}

// Only records the kind. SetAccept reads it, so it has to be set before SetAccept to influence the
// content type.
void IXML::SetDoctype(std::string_view kind) { doctype_ = platform::LCase(kind); }

// A doctype of "wml" or "html" decides alone; otherwise the first type found in this fixed order
// wins, and the client's own order plays no part. "text/html, text/vnd.wap.wml" gives WML without
// a doctype, but text/html with the doctype "xhtml", which rules WML out. The result also selects
// the stylesheet in StylesheetPath.
void IXML::SetAccept(std::string_view accept) {
    const std::string a = platform::LCase(accept);
    auto has = [&](std::string_view type) { return a.find(type) != std::string::npos; };
    if (doctype_ == "wml") {
        content_type_ = "text/vnd.wap.wml";
    } else if (doctype_ == "html") {
        content_type_ = "text/html";
    } else if (has("application/vnd.wap.xhtml+xml")) {
        content_type_ = "application/vnd.wap.xhtml+xml";
    } else if (has("application/xhtml+xml")) {
        content_type_ = "application/xhtml+xml";
    } else if (doctype_ != "xhtml" && has("text/vnd.wap.wml")) {
        content_type_ = "text/vnd.wap.wml";
    } else {
        content_type_ = "text/html";
    }
}

// An existing title element is reused, so repeated calls leave one title in the head.
void IXML::SetTitle(std::string_view title) {
    const ElementPtr head = Head();
    ElementPtr element = head->ChildElement("title");
    if (!element) {
        element = NewElement("title");
        head->AppendChild(element);
    }
    element->SetText(title);
}

// handle is the attribute that carries the key, such as "name" or "http-equiv". Nothing is looked
// up first, so using a key twice adds two meta elements.
void IXML::SetMeta(std::string_view handle, std::string_view key, std::string_view value) {
    const ElementPtr meta = NewElement("meta");
    meta->SetAttribute(handle, key);
    meta->SetAttribute("content", value);
    Head()->AppendChild(meta);
}

void IXML::SetStyle(std::string_view key, std::string_view value) {
    const ElementPtr head = Head();
    ElementPtr style = head->ChildElement("style");
    if (!style) {
        style = NewElement("style");
        style->SetAttribute("type", "text/css");
        head->AppendChild(style);
    }
    // Rules gather in one style element in call order, "p" and "color:red" adding "p{color:red}".
    // The text node is made directly because AppendText would turn the line end into a br.
    style->AppendChild(doc_->CreateTextNode(std::string(key) + "{" + std::string(value) + "}\r\n"));
}

void IXML::SetAlign(std::string_view align) {
    Refresh();
    // Compared as given while stored lower-cased: a value with capitals opens a paragraph each
    // time.
    if (paragraph_ && paragraph_->Attribute("align") == align) return;
    const ElementPtr p = NewElement("p");
    p->SetAttribute("align", platform::LCase(align));
    Body()->AppendChild(p);
    // Set last, so that a missing body, which makes Body throw, leaves the current paragraph as it
    // was.
    paragraph_ = p;
}

// Output needs no prior SetAlign: the first write, or the first after Refresh dropped the
// paragraph, opens a left-aligned one.
IXML::ElementPtr IXML::CurrentParagraph() {
    Refresh();
    if (!paragraph_) SetAlign("left");
    return paragraph_;
}

// A node is placed in the tree itself, while any other value becomes text through CStr. A Null
// therefore throws, after the paragraph has already been opened.
void IXML::Printf(const Variant& value) {
    const ElementPtr p = CurrentParagraph();
    if (auto node = value.ObjectAs<Node>()) {
        p->AppendChild(node);
    } else {
        AppendText(p, platform::CStr(value));
    }
}

void IXML::Println(const Variant& value) {
    Printf(value);
    CurrentParagraph()->AppendChild(NewElement("br"));
}

// The link is returned unattached, and the caller places it, for example with Printf. img may be
// an element or a source string; an empty value converts to "" and adds no image. The image comes
// before the text.
IXML::ElementPtr IXML::CreateA(std::string_view href, std::string_view text, const Variant& img) {
    ElementPtr a = NewElement("a");
    a->SetAttribute("href", href);
    a->SetAttribute("title", kLinkTitle);
    if (auto element = img.ObjectAs<Element>()) {
        a->AppendChild(element);
    } else if (const std::string src = platform::CStr(img); !src.empty()) {
        a->AppendChild(CreateImg(src, kLinkImageAlt));
    }
    AppendText(a, text);
    return a;
}

IXML::ElementPtr IXML::CreateImg(std::string_view src, std::string_view alt, int32_t width,
                                 int32_t height) {
    ElementPtr img = NewElement("img");
    img->SetAttribute("src", src);
    img->SetAttribute("alt", alt);
    // -1 means not given; 0 is written out as a real value.
    if (width != -1) img->SetAttribute("width", std::to_string(width));
    if (height != -1) img->SetAttribute("height", std::to_string(height));
    return img;
}

// format is a nest of element names, outermost first: "b|i" yields a b holding an i that holds the
// value. Each call peels off one name and recurses on the rest.
IXML::ElementPtr IXML::CreateString(std::string_view format, const Variant& value) {
    if (const std::size_t bar = format.find('|'); bar != std::string_view::npos) {
        ElementPtr outer = NewElement(format.substr(0, bar));
        outer->AppendChild(CreateString(format.substr(bar + 1), value));
        return outer;
    }
    if (!format.empty()) {
        ElementPtr element = NewElement(format);
        if (auto inner = value.ObjectAs<Element>()) {
            element->AppendChild(inner);
        } else {
            AppendText(element, platform::CStr(value));
        }
        return element;
    }
    // No name is left, so an element is returned unwrapped and other values get the "text" wrapper
    // of CreateText.
    if (auto inner = value.ObjectAs<Element>()) return inner;
    return CreateText(platform::CStr(value));
}

// The wrapper lets a text with line breaks, which is several nodes, be returned as one element.
IXML::ElementPtr IXML::CreateText(std::string_view text) {
    ElementPtr element = NewElement("text");
    AppendText(element, text);
    return element;
}

void IXML::SetForm(std::string_view action, std::string_view method, std::string_view enctype,
                   bool crlf) {
    const ElementPtr p = CurrentParagraph();
    const ElementPtr form = NewElement("form");
    form->SetAttribute("action", action);
    form->SetAttribute("method", platform::LCase(method));
    form->SetAttribute("enctype", platform::LCase(enctype));
    p->AppendChild(form);
    // From here on SetInput and SetSelect add to this form, until another SetForm replaces it.
    form_ = form;
    // This br follows the form in the paragraph, whereas those of SetInput and SetSelect go inside
    // the form.
    if (crlf) p->AppendChild(NewElement("br"));
}

void IXML::SetInput(std::string_view name, std::string_view type, std::string_view value,
                    std::string_view prefix, std::string_view suffix, bool crlf, int32_t max_length,
                    int32_t size, std::string_view format) {
    // Refresh comes first so that a form of a replaced tree is dropped and reported as missing
    // instead of being filled.
    Refresh();
    if (!form_) throw platform::ComError(platform::err::kObjectRequired, "没有当前表单", "IXML");
    const ElementPtr input = NewElement("input");
    input->SetAttribute("name", name);
    input->SetAttribute("type", platform::LCase(type));
    input->SetAttribute("value", value);
    input->SetAttribute("prefix", prefix);
    input->SetAttribute("suffix", suffix);
    // Zero or less leaves the attribute out; prefix and suffix above are written even when empty.
    if (max_length > 0) input->SetAttribute("maxlength", std::to_string(max_length));
    if (size > 0) input->SetAttribute("size", std::to_string(size));
    if (!format.empty()) input->SetAttribute("format", format);
    form_->AppendChild(input);
    if (crlf) form_->AppendChild(NewElement("br"));
}

void IXML::SetSelect(std::string_view name, std::string_view prefix, std::string_view suffix,
                     bool crlf) {
    Refresh();
    if (!form_) throw platform::ComError(platform::err::kObjectRequired, "没有当前表单", "IXML");
    const ElementPtr select = NewElement("select");
    select->SetAttribute("name", name);
    select->SetAttribute("prefix", prefix);
    select->SetAttribute("suffix", suffix);
    form_->AppendChild(select);
    // SetOption fills the select created last.
    select_ = select;
    if (crlf) form_->AppendChild(NewElement("br"));
}

void IXML::SetOption(std::string_view value, std::string_view text) {
    Refresh();
    if (!select_)
        throw platform::ComError(platform::err::kObjectRequired, "没有当前下拉列表", "IXML");
    const ElementPtr option = NewElement("option");
    option->SetAttribute("value", value);
    // Set as plain text, so a line feed in an option does not become a br as it would with
    // AppendText.
    option->SetText(text);
    select_->AppendChild(option);
}

std::string IXML::StylesheetPath() const {
    std::string path = translator_;
    // The empty test also guards back(). An empty translator_ gives "/html.xsl", a path from the
    // root.
    if (path.empty() || path.back() != '/') path += '/';
    return path + StylesheetFor(content_type_);
}

// Replaces the headers SetExport has already set. The charset and the conversion of the text must
// name the same encoding, or the message arrives garbled.
void IXML::ExportFailure(platform::Response& response, std::string_view reason) {
    response.SetContentType("text/htML");
    response.SetCharset("gb2312");
    response.BinaryWrite(platform::ToCodePage(WithoutPaths(reason), platform::kCodePageGb));
}

// Null when the stylesheet cannot be used; Render and SetExport make the same lookup.
std::shared_ptr<const void> IXML::CurrentStylesheet() const {
    return platform::xml::Stylesheet::Cached(StylesheetPath()).stylesheet;
}

// Transforms the given text, not the page held in doc_. An unusable stylesheet, text that does not
// parse and a ComError from the transformation all give nullopt; other exceptions pass through.
std::optional<IXML::Rendering> IXML::Render(std::string_view xml_text) const {
    const auto compiled = platform::xml::Stylesheet::Cached(StylesheetPath());
    if (!compiled.stylesheet) return std::nullopt;
    platform::xml::Document doc;
    if (!doc.LoadXml(xml_text)) return std::nullopt;
    try {
        return Rendering{compiled.stylesheet->Transform(doc), compiled.stylesheet};
    } catch (const platform::ComError&) {
        return std::nullopt;
    }
}

void IXML::SetExport(platform::Response& response) {
    // The headers are set before the transformation because TransformInto is handed the response
    // itself.
    response.SetContentType(content_type_);
    response.SetCharset("utf-8");
    const std::string path = StylesheetPath();

    const auto compiled = platform::xml::Stylesheet::Cached(path);
    if (!compiled.stylesheet) {
        platform::LogError("page stylesheet " + path + " not usable: " + compiled.reason);
        ExportFailure(response, compiled.reason);
        return;
    }
    try {
        compiled.stylesheet->TransformInto(*doc_, response);
    } catch (const platform::ComError& e) {
        platform::LogError("page stylesheet " + path + " failed: " + e.Description());
        // The log keeps the full description, while the rethrown error keeps number and source but
        // loses the directories.
        throw platform::ComError(e.Number(), WithoutPaths(e.Description()), e.Source());
    }
}

// Neither a failed save nor an exception reaches the caller, who cannot tell whether the file was
// written.
void IXML::Save(const std::string& path) noexcept {
    try {
        (void)doc_->Save(path);
    } catch (...) {
        // A page that cannot be stored is simply not cached.
    }
}

bool IXML::LoadStored(std::string_view text) {
    auto doc = std::make_shared<platform::xml::Document>();
    if (!doc->LoadXml(text)) return false;
    return Adopt(std::move(doc));
}

bool IXML::LoadStoredFile(const std::string& path) {
    auto doc = std::make_shared<platform::xml::Document>();
    if (!doc->Load(path)) return false;
    return Adopt(std::move(doc));
}

// Rejects a document without the skeleton that Head and Body rely on, before any member changes.
bool IXML::Adopt(std::shared_ptr<platform::xml::Document> doc) {
    const ElementPtr root = doc->DocumentElement();
    if (!root || root->Name() != "xml" || !root->ChildElement("head") ||
        !root->ChildElement("body"))
        return false;
    // A new document rather than a reload of the old one, so that a text that fails leaves the
    // page as it was.
    doc_ = std::move(doc);
    // The old root may still count as valid, and Refresh would then return early; clearing it
    // forces the lookup in the new document and drops the old paragraph, form and select.
    root_.reset();
    Refresh();
    return true;
}

}  // namespace zv::markup
