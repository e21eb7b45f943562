// Free-threaded XML document over libxml2: loading, the flat settings accessors, writing out.
#include <libxml/xpath.h>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "internal.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {

using detail::C;
using detail::DocPtr;
using detail::ValidName;
using detail::X;

namespace {

constexpr const char* kFileNotFound = "系统找不到指定的文件。";

// The most texts a thread remembers of one document (a settings file has a few dozen).
constexpr std::size_t kRememberedTexts = 512;

struct TextHash {
    // NOLINTNEXTLINE(readability-identifier-naming): the name the standard library looks for
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

[[noreturn]] void BadName(std::string_view name) {
    throw ComError(err::kUnspecified, "无效的元素名称: " + std::string(name), "xml");
}

xmlNode* FindChild(xmlNode* parent, std::string_view name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && name == C(c->name)) return c;
    }
    return nullptr;
}

std::string TextOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content != nullptr ? C(content) : "";
    xmlFree(content);
    return out;
}

// Whether the bytes begin with an XML declaration, in UTF-8 (with or without a byte-order mark)
// or in UTF-16 of either order.
bool StartsWithDeclaration(std::string_view bytes) {
    auto decl_at = [&](std::size_t pos) {
        return bytes.size() > pos + 5 && bytes.substr(pos, 5) == "<?xml" &&
               (bytes[pos + 5] == ' ' || bytes[pos + 5] == '\t' || bytes[pos + 5] == '\r' ||
                bytes[pos + 5] == '\n');
    };
    if (decl_at(0)) return true;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return decl_at(3);
    const std::string_view le("<\0?\0x\0m\0l\0", 10), be("\0<\0?\0x\0m\0l", 10);
    if (bytes.size() >= 12 && bytes.substr(0, 2) == "\xFF\xFE") return bytes.substr(2, 10) == le;
    if (bytes.size() >= 12 && bytes.substr(0, 2) == "\xFE\xFF") return bytes.substr(2, 10) == be;
    return false;
}

// The encoding named by the declaration at the start of the text, or "" when it names none.
std::string DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos) return {};
    const std::string_view decl = text.substr(0, end);
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos) return {};
    pos += 8;
    while (pos < decl.size() &&
           (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n'))
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=') return {};
    ++pos;
    while (pos < decl.size() &&
           (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n'))
        ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
    const char quote = decl[pos++];
    const std::size_t close = decl.find(quote, pos);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(pos, close - pos));
}

// One parser context per thread and kind of parse (options that a reset may not clear stay with
// their own context), used again for every parse: a new context makes a dictionary and takes
// libxml2's process-wide dictionary lock to make and free it. Documents are parsed without the
// dictionary (XML_PARSE_NODICT), so no document holds a reference to it.
xmlParserCtxt* ThreadParser(bool forced_utf8) {
    thread_local detail::ParserCtxtPtr file_ctxt(xmlNewParserCtxt());
    thread_local detail::ParserCtxtPtr text_ctxt(xmlNewParserCtxt());
    return forced_utf8 ? text_ctxt.get() : file_ctxt.get();
}

// Parses the bytes into the state's tree; on failure the tree is emptied and the error kept.
bool ParseInto(detail::DocState& state, std::string_view data, const char* forced_encoding,
               int extra_options) {
    xmlParserCtxt* ctxt = ThreadParser(forced_encoding != nullptr);
    if (ctxt == nullptr) {
        state.Replace(nullptr);
        state.error_code = -1;
        state.error_reason = "out of memory";
        return false;
    }
    detail::ErrorCapture capture;
    DocPtr d(xmlCtxtReadMemory(ctxt, data.data(), static_cast<int>(data.size()), nullptr,
                               forced_encoding,
                               XML_PARSE_NONET | XML_PARSE_NODICT | extra_options));
    if (!d || capture.HasError()) {
        state.Replace(nullptr);
        state.error_code = capture.Code() != 0 ? -capture.Code() : -1;
        state.error_reason = capture.Message();
        if (state.error_reason.empty()) state.error_reason = "parse error";
        return false;
    }
    state.Replace(std::move(d));
    state.error_code = 0;
    state.error_reason.clear();
    return true;
}

}  // namespace

Document::Document() : state_(std::make_shared<detail::DocState>()) { detail::InitLibrary(); }
Document::~Document() = default;

bool Document::Load(const std::string& path) {
    auto lock = state_->Exclusive();
    const auto data = fs::ReadFile(path);
    if (!data) {
        state_->Replace(nullptr);
        state_->error_code = -1;
        state_->error_reason = kFileNotFound;
        return false;
    }
    if (!ParseInto(*state_, *data, nullptr, 0)) return false;
    state_->has_declaration = StartsWithDeclaration(*data);
    return true;
}

bool Document::LoadXml(std::string_view text) {
    auto lock = state_->Exclusive();
    // The text is already Unicode: parse it as UTF-8 whatever its declaration names, and keep the
    // declaration's encoding for saving.
    if (!ParseInto(*state_, text, "UTF-8", XML_PARSE_IGNORE_ENC)) return false;
    state_->has_declaration = StartsWithDeclaration(text);
    xmlDoc* d = state_->doc.get();
    if (d->encoding != nullptr) xmlFree(const_cast<xmlChar*>(d->encoding));
    const std::string declared = state_->has_declaration ? DeclaredEncoding(text) : std::string();
    d->encoding = declared.empty() ? nullptr : xmlStrdup(X(declared.c_str()));
    return true;
}

int32_t Document::ParseErrorCode() const {
    std::shared_lock lock(state_->mu);
    return state_->error_code;
}

std::string Document::ParseErrorReason() const {
    std::shared_lock lock(state_->mu);
    return state_->error_reason;
}

void Document::Reset(std::string_view root_name, std::string_view encoding) {
    if (!ValidName(root_name)) BadName(root_name);
    DocPtr d(xmlNewDoc(X("1.0")));
    if (!d) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    if (!encoding.empty()) d->encoding = xmlStrdup(X(std::string(encoding).c_str()));
    xmlNode* root = xmlNewDocNode(d.get(), nullptr, X(std::string(root_name).c_str()), nullptr);
    xmlDocSetRootElement(d.get(), root);
    auto lock = state_->Exclusive();
    state_->Replace(std::move(d));
    state_->has_declaration = true;
    state_->error_code = 0;
    state_->error_reason.clear();
}

bool Document::HasRoot() const {
    std::shared_lock lock(state_->mu);
    return state_->doc && xmlDocGetRootElement(state_->doc.get()) != nullptr;
}

std::shared_ptr<Element> Document::DocumentElement() const {
    std::shared_lock lock(state_->mu);
    xmlNode* root = state_->doc ? xmlDocGetRootElement(state_->doc.get()) : nullptr;
    if (root == nullptr) return nullptr;
    return std::make_shared<Element>(state_, root);
}

std::shared_ptr<Element> Document::CreateElement(std::string_view name) {
    if (!ValidName(name)) BadName(name);
    auto lock = state_->Exclusive();
    if (!state_->doc) state_->Replace(DocPtr(xmlNewDoc(X("1.0"))));
    xmlNode* n = xmlNewDocNode(state_->doc.get(), nullptr, X(std::string(name).c_str()), nullptr);
    if (n == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    state_->Float(n);
    return std::make_shared<Element>(state_, n);
}

std::shared_ptr<Node> Document::CreateTextNode(std::string_view text) {
    auto lock = state_->Exclusive();
    if (!state_->doc) state_->Replace(DocPtr(xmlNewDoc(X("1.0"))));
    // libxml2 copies exactly the length given.
    xmlNode* n = xmlNewDocTextLen(state_->doc.get(), X(text.data()), static_cast<int>(text.size()));
    if (n == nullptr) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    state_->Float(n);
    return std::make_shared<Node>(state_, n);
}

std::shared_ptr<Node> Document::SelectSingleNode(std::string_view xpath) const {
    // Evaluation reads only, but libxml2 makes no promise for concurrent readers of one tree.
    auto lock = state_->Exclusive();
    if (!state_->doc) return nullptr;
    xmlNode* found = detail::SelectFirst(state_->doc.get(),
                                         reinterpret_cast<xmlNode*>(state_->doc.get()), xpath);
    if (found == nullptr) return nullptr;
    if (found->type == XML_ELEMENT_NODE) return std::make_shared<Element>(state_, found);
    return std::make_shared<Node>(state_, found);
}

std::optional<std::string> Document::ChildText(std::string_view name) const {
    // Pages read the shared settings document dozens of times each: every thread remembers the
    // texts it read from the tree as it stands, and walks it again once the tree has changed.
    struct Remembered {
        uint64_t doc = 0;
        uint64_t edits = 0;
        std::unordered_map<std::string, std::optional<std::string>, TextHash, std::equal_to<>>
            texts;
    };
    thread_local Remembered remembered;
    if (remembered.doc == state_->id &&
        remembered.edits == state_->edits.load(std::memory_order_acquire)) {
        if (const auto it = remembered.texts.find(name); it != remembered.texts.end())
            return it->second;
    }
    std::shared_lock lock(state_->mu);
    // No writer holds the lock now, so the count stands for the tree read below.
    const uint64_t edits = state_->edits.load(std::memory_order_acquire);
    if (remembered.doc != state_->id || remembered.edits != edits ||
        remembered.texts.size() >= kRememberedTexts) {
        remembered.texts.clear();
        remembered.doc = state_->id;
        remembered.edits = edits;
    }
    std::optional<std::string> text;
    if (state_->doc) {
        xmlNode* child = FindChild(xmlDocGetRootElement(state_->doc.get()), name);
        if (child != nullptr) text = TextOf(child);
    }
    remembered.texts.emplace(std::string(name), text);
    return text;
}

uint64_t Document::EditCount() const noexcept {
    return state_->edits.load(std::memory_order_acquire);
}

void Document::SetChildText(std::string_view name, std::string_view text) {
    if (!ValidName(name)) BadName(name);
    auto lock = state_->Exclusive();
    xmlNode* root = state_->doc ? xmlDocGetRootElement(state_->doc.get()) : nullptr;
    if (root == nullptr) throw ComError(err::kObjectRequired, "文档没有根元素", "xml");
    xmlNode* child = FindChild(root, name);
    if (child == nullptr) child = xmlNewChild(root, nullptr, X(std::string(name).c_str()), nullptr);
    const std::string t(text);
    // A setting is changed in place: its one text node takes the new text, so that a document
    // kept for the life of the process gathers no discarded nodes.
    if (child->children != nullptr && child->children == child->last &&
        child->children->type == XML_TEXT_NODE && !t.empty()) {
        xmlNodeSetContentLen(child->children, X(t.c_str()), static_cast<int>(t.size()));
        return;
    }
    while (child->children != nullptr) state_->Unlink(child->children);
    if (!t.empty()) {
        xmlNode* tn = xmlNewDocTextLen(state_->doc.get(), X(t.c_str()), static_cast<int>(t.size()));
        xmlAddChild(child, tn);
    }
}

std::string Document::Xml() const {
    // Writing changes the tree for a moment (libxml2 swaps encodings while it writes), so it
    // takes the writer's lock.
    auto lock = state_->Exclusive();
    if (!state_->doc) return {};
    // Room for about the size of the last document this thread wrote: a page is written once per
    // request, and growing its text step by step would copy it over and over.
    thread_local std::size_t last_size = 0;
    std::string out;
    out.reserve(std::min<std::size_t>(last_size + last_size / 4, 1 << 20));
    out += detail::Declaration(*state_);
    for (xmlNode* c = state_->doc->children; c != nullptr; c = c->next) {
        // A node that cannot be written is left out.
        (void)detail::AppendSerialised(c, "UTF-8", out);
    }
    last_size = out.size();
    return out;
}

bool Document::Save(const std::string& path) const {
    std::lock_guard save_lock(state_->save_mu);
    std::string data;
    {
        auto lock = state_->Exclusive();
        if (!state_->doc) return false;
        const char* enc = state_->has_declaration && state_->doc->encoding != nullptr
                              ? C(state_->doc->encoding)
                              : "UTF-8";
        data = detail::Declaration(*state_);
        for (xmlNode* c = state_->doc->children; c != nullptr; c = c->next) {
            if (!detail::AppendSerialised(c, enc, data)) return false;
        }
    }
    if (data.empty()) return false;
    return fs::WriteFileAtomic(path, data);
}

}  // namespace zv::platform::xml
