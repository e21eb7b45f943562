// Node and element handles of a document's tree, and XPath selection.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <mutex>
#include <shared_mutex>

#include "internal.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {

using detail::C;
using detail::X;

namespace {

[[noreturn]] void Fail(std::string description) {
    throw ComError(err::kUnspecified, std::move(description), "xml");
}

// These are the kinds that callers may hold a handle to. Other kinds, such as the document node or
// an entity reference, become null in Wrap and are passed over by ChildNodes and SelectFirst.
bool Wrappable(const xmlNode* n) {
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            return true;
        default:
            return false;
    }
}

// Elements come back as Element, so a caller may downcast the result. A new handle is made on
// every call, so two handles can stand for one node and comparing pointers does not compare nodes.
// Call it under the document's lock, since the handle copies the current generation.
std::shared_ptr<Node> Wrap(const std::shared_ptr<detail::DocState>& state, xmlNode* n) {
    if (n == nullptr || !Wrappable(n)) return nullptr;
    if (n->type == XML_ELEMENT_NODE) return std::make_shared<Element>(state, n);
    return std::make_shared<Node>(state, n);
}

// Links the node as the parent's last child. libxml2's own xmlAddChild would merge a text node
// into a neighbouring one and free it, leaving its handle dangling; the old DOM kept both.
void LinkLast(xmlNode* parent, xmlNode* child) {
    // The child must already be detached: its old links are overwritten here without repairing its
    // former siblings or parent.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        // An empty parent gets the child as both first and last.
        parent->children = child;
    }
    parent->last = child;
}

// Replaces an element's children by one text node; a lone text child takes the text in place.
void ReplaceChildrenByText(detail::DocState& state, xmlNode* element, std::string_view text) {
    const std::string t(text);
    xmlNode* only = element->children;
    // Changing the text in place keeps a handle to that text node in the tree. Empty text does not
    // take this way, so the element ends with no children rather than an empty text node.
    if (only != nullptr && only == element->last && only->type == XML_TEXT_NODE && !t.empty()) {
        xmlNodeSetContentLen(only, X(t.c_str()), static_cast<int>(t.size()));
        return;
    }
    while (element->children != nullptr) state.Unlink(element->children);
    if (t.empty()) return;
    xmlNode* tn = xmlNewDocTextLen(element->doc, X(t.c_str()), static_cast<int>(t.size()));
    if (tn == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    LinkLast(element, tn);
}

// Adds the attribute the way xmlSetProp adds one, without its copies of name and value and its
// search of namespaces: only for a plain name (no prefix, no NUL) the element does not carry, in
// a document without a DTD (whose attribute types would make some values IDs). False when the
// attribute is not of that kind and xmlSetProp must set it.
bool AddAttribute(xmlNode* e, std::string_view name, std::string_view value) {
    const xmlDoc* doc = e->doc;
    if (doc == nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr ||
        doc->type != XML_DOCUMENT_NODE) {
        return false;
    }
    for (const char c : name) {
        // xmlSetProp would split "a:b" and look for the namespace of prefix a. A name with a NUL
        // can get this far because the slow path of ValidName reads only up to the NUL.
        if (c == ':' || c == '\0') return false;
    }
    for (const xmlAttr* a = e->properties; a != nullptr; a = a->next) {
        // An attribute of the same local name in a namespace is a different attribute and does not
        // count as a clash.
        if (a->ns == nullptr && C(a->name) == name) return false;
    }
    xmlChar* owned_name = xmlStrndup(X(name.data()), static_cast<int>(name.size()));
    if (owned_name == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    // The attribute takes over owned_name, so it must not be freed here. It is linked to the
    // element without a value, which is attached below.
    xmlAttr* attr = xmlNewNsPropEatName(e, nullptr, owned_name, nullptr);
    if (attr == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    // The value is stored raw, so an "&" in it is a plain character and not the start of an
    // entity. An empty value still gets a text node.
    xmlNode* text = xmlNewDocTextLen(e->doc, X(value.data()), static_cast<int>(value.size()));
    if (text == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    text->parent = reinterpret_cast<xmlNode*>(attr);
    attr->children = text;
    attr->last = text;
    return true;
}

}  // namespace

namespace detail {

// Plain ASCII names are accepted without calling libxml2. The rest, such as "名" or "1a", are left
// to xmlValidateName, which accepts the first and refuses the second.
bool ValidName(std::string_view name) {
    if (name.empty()) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool plain = letter(name.front()) || name.front() == '_';
    for (std::size_t i = 1; plain && i < name.size(); ++i) {
        const char c = name[i];
        plain = letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    }
    if (plain) return true;
    const std::string n(name);
    // The 0 forbids blanks around the name, and a result of 0 means that the name is valid.
    return xmlValidateName(X(n.c_str()), 0) == 0;
}

// Returns the first match in document order that can have a handle, or null when there is none.
// The pointer belongs to the tree, not to the result set freed on return. The caller holds the
// document's lock.
xmlNode* SelectFirst(xmlDoc* doc, xmlNode* context, std::string_view xpath) {
    XPathCtxtPtr ctxt(xmlXPathNewContext(doc));
    if (!ctxt) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    // A relative path such as "a/b" starts from this node.
    ctxt->node = context;
    // Must be in place before the evaluation, so that the library's messages can go into the
    // exception.
    ErrorCapture capture;
    const std::string expr(xpath);
    XPathObjectPtr result(xmlXPathEvalExpression(X(expr.c_str()), ctxt.get()));
    if (!result) {
        const std::string why = capture.Message();
        Fail("无效的 XPath 表达式: " + expr + (why.empty() ? "" : " (" + why + ")"));
    }
    // An expression such as "count(item)" is valid but gives a number, which counts as no match
    // rather than an error.
    if (result->type != XPATH_NODESET || result->nodesetval == nullptr) return nullptr;
    // A node set need not come in document order, so it is sorted before the first node is taken.
    xmlXPathNodeSetSort(result->nodesetval);
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlNode* n = result->nodesetval->nodeTab[i];
        if (n != nullptr && Wrappable(n)) return n;
    }
    return nullptr;
}

}  // namespace detail

// The node pointer is not owned: it is good while the state still has a document and the same
// generation. The generation is read through the member state_, because the parameter has been
// moved from, so state_ must be declared before generation_.
Node::Node(std::shared_ptr<detail::DocState> state, _xmlNode* node)
    : state_(std::move(state)), node_(node), generation_(state_->generation) {}

Node::~Node() = default;

// Runs f under the shared lock. The check and the use of the node share one lock, so no writer can
// replace the document between them. Results are returned by value. f must not call a method that
// locks the same document again.
template <class F>
auto Node::Read(F&& f) const {
    std::shared_lock lock(state_->mu);
    if (state_->generation != generation_ || !state_->doc) {
        throw ComError(err::kObjectRequired, "节点已不属于文档", "xml");
    }
    return f(node_);
}

// The counterpart of Read under the exclusive lock. Some const methods use it too, namely Xml and
// SelectSingleNode.
template <class F>
auto Node::Write(F&& f) const {
    auto lock = state_->Exclusive();
    if (state_->generation != generation_ || !state_->doc) {
        throw ComError(err::kObjectRequired, "节点已不属于文档", "xml");
    }
    return f(node_);
}

// The answer may be out of date once the lock is released, which is why Read and Write check again
// for themselves.
bool Node::Valid() const {
    std::shared_lock lock(state_->mu);
    return state_->generation == generation_ && state_->doc != nullptr;
}

NodeType Node::Type() const {
    return Read([](xmlNode* n) {
        switch (n->type) {
            case XML_ELEMENT_NODE:
                return NodeType::kElement;
            case XML_ATTRIBUTE_NODE:
                return NodeType::kAttribute;
            case XML_TEXT_NODE:
                return NodeType::kText;
            case XML_CDATA_SECTION_NODE:
                return NodeType::kCData;
            case XML_PI_NODE:
                return NodeType::kProcessingInstruction;
            case XML_COMMENT_NODE:
                return NodeType::kComment;
            default:
                return NodeType::kOther;
        }
    });
}

std::string Node::Name() const {
    return Read([](xmlNode* n) -> std::string {
        switch (n->type) {
            case XML_TEXT_NODE:
                return "#text";
            case XML_CDATA_SECTION_NODE:
                return "#cdata-section";
            case XML_COMMENT_NODE:
                return "#comment";
            default:
                break;
        }
        std::string name = n->name != nullptr ? C(n->name) : "";
        // Prefix "x" and name "a" give "x:a". A default namespace has no prefix and adds nothing.
        if (n->ns != nullptr && n->ns->prefix != nullptr)
            name = std::string(C(n->ns->prefix)) + ":" + name;
        return name;
    });
}

std::string Node::Text() const {
    return Read([](xmlNode* n) {
        // For an element this joins the text of all its descendants. The result is an allocated
        // copy that must be freed.
        xmlChar* content = xmlNodeGetContent(n);
        std::string out = content != nullptr ? C(content) : "";
        xmlFree(content);
        return out;
    });
}

void Node::SetText(std::string_view text) {
    Write([&](xmlNode* n) {
        const std::string t(text);
        if (n->type == XML_ELEMENT_NODE) {
            // xmlNodeSetContentLen would free the element's children, though handles to them may
            // still be in use.
            ReplaceChildrenByText(*state_, n, t);
        } else if (n->type == XML_ATTRIBUTE_NODE && n->parent != nullptr) {
            // The attribute's own text children are never handed out, so they may be freed.
            xmlSetProp(n->parent, n->name, X(t.c_str()));
        } else {
            xmlNodeSetContentLen(n, X(t.c_str()), static_cast<int>(t.size()));
        }
    });
}

std::string Node::Xml() const {
    return Write(
        [](xmlNode* n) { return detail::SerialiseNode(n, "UTF-8").value_or(std::string()); });
}

std::shared_ptr<Element> Node::Parent() const {
    return Read([&](xmlNode* n) -> std::shared_ptr<Element> {
        // An attribute's parent field points to its element, but an attribute is not a child, so
        // it reports none. The root element's parent is the document node and gives null as well.
        if (n->type == XML_ATTRIBUTE_NODE || n->parent == nullptr ||
            n->parent->type != XML_ELEMENT_NODE) {
            return nullptr;
        }
        return std::make_shared<Element>(state_, n->parent);
    });
}

std::vector<std::shared_ptr<Node>> Node::ChildNodes() const {
    return Read([&](xmlNode* n) {
        std::vector<std::shared_ptr<Node>> out;
        // This also keeps an attribute's text nodes from being handed out, which SetText relies
        // on.
        if (n->type != XML_ELEMENT_NODE) return out;
        for (xmlNode* c = n->children; c != nullptr; c = c->next) {
            if (auto w = Wrap(state_, c)) out.push_back(std::move(w));
        }
        return out;
    });
}

std::shared_ptr<Node> Node::AppendChild(const std::shared_ptr<Node>& child) {
    if (!child) throw ComError(err::kObjectRequired, "缺少要加入的节点", "xml");
    // With one shared state, the single lock taken below covers both nodes.
    if (child->state_ != state_) Fail("节点属于另一个文档");
    Write([&](xmlNode* parent) {
        // Write has checked this node's generation but not the child's, which may come from an
        // earlier content of the document.
        if (child->generation_ != generation_)
            throw ComError(err::kObjectRequired, "节点已不属于文档", "xml");
        xmlNode* c = child->node_;
        if (parent->type != XML_ELEMENT_NODE) Fail("这种节点不能有子节点");
        if (c->type == XML_ATTRIBUTE_NODE) Fail("属性不能作为子节点");
        // Refuses a cycle. With a > b > c, appending a to c walks c, b, a and finds it. Starting
        // at the parent itself also refuses appending a node to itself.
        for (xmlNode* p = parent; p != nullptr; p = p->parent) {
            if (p == c) Fail("节点不能加到它自己的下面");
        }
        // A node that is still in the tree is moved, not copied. The checks come first, so a
        // refused call leaves the tree unchanged.
        if (c->parent != nullptr) xmlUnlinkNode(c);
        LinkLast(parent, c);
    });
    return child;
}

std::shared_ptr<Node> Node::RemoveChild(const std::shared_ptr<Node>& child) {
    if (!child) throw ComError(err::kObjectRequired, "缺少要移除的节点", "xml");
    if (child->state_ != state_) Fail("节点属于另一个文档");
    Write([&](xmlNode* parent) {
        // The generation is tested first so that a stale child's node is never read. An attribute
        // needs its own test because its parent field does match its element.
        if (child->generation_ != generation_ || child->node_->parent != parent ||
            child->node_->type == XML_ATTRIBUTE_NODE) {
            Fail("节点不是这个节点的子节点");
        }
        state_->Unlink(child->node_);
    });
    return child;
}

std::shared_ptr<Node> Node::SelectSingleNode(std::string_view xpath) const {
    return Write(
        [&](xmlNode* n) { return Wrap(state_, detail::SelectFirst(state_->doc.get(), n, xpath)); });
}

std::optional<std::string> Element::Attribute(std::string_view name) const {
    return Read([&](xmlNode* n) -> std::optional<std::string> {
        // Matches the local name without regard to namespace, so x:id is found as "id". An absent
        // attribute gives nullopt, an empty one an empty string.
        xmlAttr* a = xmlHasProp(n, X(std::string(name).c_str()));
        if (a == nullptr) return std::nullopt;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
        std::string out = value != nullptr ? C(value) : "";
        xmlFree(value);
        return out;
    });
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
    if (!detail::ValidName(name)) Fail("无效的属性名称: " + std::string(name));
    // As a C string the value ends at its first NUL.
    value = value.substr(0, value.find('\0'));
    Write([&](xmlNode* e) {
        // AddAttribute returns false before changing anything, so xmlSetProp starts from an
        // untouched element and replaces the value if the attribute exists.
        if (!AddAttribute(e, name, value)) {
            const std::string n(name);
            if (xmlSetProp(e, X(n.c_str()), X(std::string(value).c_str())) == nullptr) {
                throw ComError(err::kOutOfMemory, "内存不足", "xml");
            }
        }
    });
}

// Adds a separate text node even after another one: "a" then "b" gives two children, while Text
// returns "ab". Markup characters stay plain text.
void Element::AppendText(std::string_view text) {
    Write([&](xmlNode* e) {
        xmlNode* n = xmlNewDocTextLen(e->doc, X(text.data()), static_cast<int>(text.size()));
        if (n == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
        LinkLast(e, n);
    });
}

void Element::RemoveAttribute(std::string_view name) {
    Write([&](xmlNode* e) {
        xmlAttr* a = xmlHasProp(e, X(std::string(name).c_str()));
        // Goes through the state rather than xmlRemoveProp, which would free an attribute that a
        // handle from SelectSingleNode may still point to. Removing an absent name does nothing.
        if (a != nullptr) state_->Unlink(reinterpret_cast<xmlNode*>(a));
    });
}

std::vector<std::pair<std::string, std::string>> Element::Attributes() const {
    return Read([](xmlNode* e) {
        std::vector<std::pair<std::string, std::string>> out;
        for (xmlAttr* a = e->properties; a != nullptr; a = a->next) {
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            // Names come without their prefix, unlike in Name: x:id is listed as "id".
            out.emplace_back(C(a->name), value != nullptr ? C(value) : "");
            xmlFree(value);
        }
        return out;
    });
}

std::shared_ptr<Element> Element::ChildElement(std::string_view name) const {
    return Read([&](xmlNode* e) -> std::shared_ptr<Element> {
        for (xmlNode* c = e->children; c != nullptr; c = c->next) {
            // Looks at direct children and compares the local name, so <x:item> matches "item" but
            // not "x:item". The first match wins.
            if (c->type == XML_ELEMENT_NODE && name == C(c->name))
                return std::make_shared<Element>(state_, c);
        }
        return nullptr;
    });
}

}  // namespace zv::platform::xml
