// XML documents, nodes and XSLT stylesheets over libxml2 and libxslt. A Document is free-threaded:
// it may be shared through the Application store and used by many pages at once, so every call on
// it or on one of its nodes takes the document's reader/writer lock.
//
// Lifetime of node handles: a Node is a handle on one node of a document's tree and shares
// ownership of that tree, which lives as long as its Document or any handle on it. A handle is
// valid while the document holds the tree it was taken from; Load, LoadXml and Reset install a new
// tree, after which every older handle raises ComError (object required) when used. Nodes that
// leave the tree (removed, text replaced, made and never appended) are kept until the tree itself
// goes, so a handle never points at freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

struct _xmlNode;

namespace zv::platform {
class Response;
}

namespace zv::platform::xml {

namespace detail {
struct DocState;
}

class Element;
class Stylesheet;

// Node kinds, numbered as the old DOM numbered them.
enum class NodeType {
    kOther = 0,
    kElement = 1,
    kAttribute = 2,
    kText = 3,
    kCData = 4,
    kProcessingInstruction = 7,
    kComment = 8,
};

class ZV_PLATFORM_API Node : public Object {
public:
    // Made by Document and by other nodes only.
    Node(std::shared_ptr<detail::DocState> state, _xmlNode* node);
    ~Node() override;

    NodeType Type() const;
    // The element's or instruction's name; "#text", "#comment", "#cdata-section" otherwise.
    std::string Name() const;
    // The text of the node and everything below it.
    std::string Text() const;
    // An element's children are replaced by one text node (none for ""); any other node gets the
    // text as its content.
    void SetText(std::string_view text);
    // The node written out as the old DOM wrote it: no added white space, text escaped.
    std::string Xml() const;

    // The parent element, or null for the root element and for a node in no parent.
    std::shared_ptr<Element> Parent() const;
    std::vector<std::shared_ptr<Node>> ChildNodes() const;
    // Appends the node as the last child, taking it from where it was, and returns it. A node of
    // another document, an ancestor of this node and a parent that is no element raise ComError.
    std::shared_ptr<Node> AppendChild(const std::shared_ptr<Node>& child);
    std::shared_ptr<Node> RemoveChild(const std::shared_ptr<Node>& child);
    // The first node in document order that the XPath expression selects from this node, or null;
    // an invalid expression raises ComError.
    std::shared_ptr<Node> SelectSingleNode(std::string_view xpath) const;

    bool IsSameNode(const Node& other) const noexcept { return node_ == other.node_; }
    // Whether the handle still belongs to the tree its document holds (see the lifetime rules).
    bool Valid() const;

protected:
    friend class Document;
    // Runs f on the node under the document's shared or exclusive lock, after the staleness check.
    template <class F>
    auto Read(F&& f) const;
    template <class F>
    auto Write(F&& f) const;

    std::shared_ptr<detail::DocState> state_;
    _xmlNode* node_;
    uint64_t generation_;
};

class ZV_PLATFORM_API Element : public Node {
public:
    using Node::Node;

    // The attribute's value, nullopt when the element has no such attribute.
    std::optional<std::string> Attribute(std::string_view name) const;
    // Sets the attribute; a new one goes after those already there. An invalid name raises
    // ComError.
    void SetAttribute(std::string_view name, std::string_view value);
    void RemoveAttribute(std::string_view name);
    // Appends a text node holding the text as the last child, as AppendChild(CreateTextNode(text))
    // does, without a handle to it.
    void AppendText(std::string_view text);
    // The attributes in their order.
    std::vector<std::pair<std::string, std::string>> Attributes() const;
    // The first child element of that name, or null.
    std::shared_ptr<Element> ChildElement(std::string_view name) const;
};

class ZV_PLATFORM_API Document : public Object {
public:
    Document();
    ~Document() override;

    // Parses the file, in the encoding its declaration names, replacing the content; false (with
    // the parse error set) when the file is missing or not well-formed, and the document is then
    // empty.
    bool Load(const std::string& path);
    // Parses the text (UTF-8, whatever encoding its declaration names); the declaration is kept, so
    // a tree that declares gb2312 is saved in it.
    bool LoadXml(std::string_view text);
    // 0 after a successful load; otherwise non-zero with a reason.
    int32_t ParseErrorCode() const;
    std::string ParseErrorReason() const;

    // Makes the document a declaration with the version and encoding and an empty root element.
    void Reset(std::string_view root_name, std::string_view encoding);

    bool HasRoot() const;
    std::shared_ptr<Element> DocumentElement() const;

    // New nodes of this document, in no parent yet. An invalid element name raises ComError.
    std::shared_ptr<Element> CreateElement(std::string_view name);
    std::shared_ptr<Node> CreateTextNode(std::string_view text);

    // The first node in document order that the XPath expression selects, or null.
    std::shared_ptr<Node> SelectSingleNode(std::string_view xpath) const;

    // Text of the root's first child element of that name; nullopt when there is none.
    std::optional<std::string> ChildText(std::string_view name) const;
    // Grows with every change that may have been made to the tree (every taker of the writer's
    // lock): what was read from it holds while the count stays the same.
    uint64_t EditCount() const noexcept;
    // Sets the text of that child element of the root, appending the element as the last child
    // when missing. A name that is no valid element name raises a ComError.
    void SetChildText(std::string_view name, std::string_view text);

    // The serialised document as the old DOM gave it: the declaration as the tree holds it (naming
    // the declared encoding while the text itself is UTF-8), no added white space, attributes in
    // the order they were set, text escaped.
    std::string Xml() const;
    // Writes the serialised document in the encoding its declaration names (UTF-8 without one;
    // characters the encoding lacks as character references), replacing the file atomically;
    // false on failure.
    bool Save(const std::string& path) const;

private:
    friend class Stylesheet;
    std::shared_ptr<detail::DocState> state_;
};

// A compiled XSLT stylesheet. Read-only once compiled, so one may serve many pages at once.
class ZV_PLATFORM_API Stylesheet {
public:
    struct Result;

    // Compiles the stylesheet file (a missing file, a parse error and an invalid stylesheet give
    // no stylesheet and the reason; the reason may name the file's path).
    static Result Compile(const std::string& path);
    // The compiled stylesheet of the file, kept process-wide between calls and compiled again when
    // the file's modification time, size or identity changes; safe for concurrent callers.
    static Result Cached(const std::string& path);

    // Transforms the document and writes the result into the response as UTF-8 bytes, whatever
    // encoding the stylesheet's output names. The transformation may read local files but may not
    // write files, make folders or use the network. A failure raises ComError with the reason.
    void TransformInto(const Document& source, Response& response) const;
    // The same transformation's bytes (UTF-8), for a caller that keeps them.
    std::string Transform(const Document& source) const;

    struct Impl;
    explicit Stylesheet(std::unique_ptr<Impl> impl);
    ~Stylesheet();
    Stylesheet(const Stylesheet&) = delete;
    Stylesheet& operator=(const Stylesheet&) = delete;

private:
    std::unique_ptr<Impl> impl_;
};

struct Stylesheet::Result {
    std::shared_ptr<const Stylesheet> stylesheet;  // null on failure
    std::string reason;
};

// What FilterHtmlFragment asks while it walks a markup fragment in document order. Names come
// lower-cased, as the HTML parser gives them; values and texts with their references read.
class MarkupFilter {
public:
    virtual ~MarkupFilter() = default;
    // An element opens: true keeps it, false drops it with everything inside.
    virtual bool OpenElement(std::string_view name) = 0;
    // An attribute of the element just kept: false drops it; the value may be changed.
    virtual bool KeepAttribute(std::string_view element, std::string_view name,
                               std::string& value) = 0;
    // A text inside the innermost kept element ("" at the top); it may be changed.
    virtual void FilterText(std::string_view element, std::string& text) = 0;
    // The content of a kept element has ended.
    virtual void CloseElement(std::string_view name) = 0;
};

// The markup read as libxml2's HTML parser reads it (unclosed elements closed, unquoted values,
// character references read, no network and no encoding named inside it), passed through the
// filter, and written back as well-formed XML in UTF-8 that an HTML parser reads the same way:
// every value quoted and escaped, an end tag for every element but the empty ones of HTML (br,
// img, ...), which close themselves. Whatever the filter says, the fragment's own html, head and
// body elements and elements with a prefix ("o:p") give only their content; comments,
// processing instructions, attributes with a prefix other than "xml:" and namespace declarations
// are left out, and so are the characters XML does not allow.
ZV_PLATFORM_API std::string FilterHtmlFragment(std::string_view markup, MarkupFilter& filter);

}  // namespace zv::platform::xml
