// Free-threaded XML document over libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <mutex>
#include <shared_mutex>

#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

bool ValidName(std::string_view name) {
    if (name.empty()) return false;
    std::string n(name);
    return xmlValidateName(X(n.c_str()), 0) == 0;
}

xmlNode* FindChild(xmlNode* parent, std::string_view name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(c->name)) return c;
    }
    return nullptr;
}

std::string TextOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

}  // namespace

struct Document::Impl {
    mutable std::shared_mutex mu;
    // Held from the snapshot to the rename, so that of two pages saving the shared document the
    // later snapshot is always the file that stays (readers are not held up by the write).
    mutable std::mutex save_mu;
    DocPtr doc;
    int32_t error_code = 0;
    std::string error_reason;

    void Fail(int32_t code, std::string reason) {
        doc.reset();
        error_code = code;
        error_reason = std::move(reason);
    }
    bool Parse(const char* data, int size, const char* url) {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (ctxt == nullptr) {
            Fail(-1, "out of memory");
            return false;
        }
        xmlDoc* d = xmlCtxtReadMemory(ctxt, data, size, url, nullptr,
                                      XML_PARSE_NONET);
        if (d == nullptr) {
            const xmlError* e = xmlCtxtGetLastError(ctxt);
            std::string reason = e && e->message ? e->message : "parse error";
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
            Fail(e && e->code ? -e->code : -1, reason);
            xmlFreeParserCtxt(ctxt);
            return false;
        }
        xmlFreeParserCtxt(ctxt);
        doc.reset(d);
        error_code = 0;
        error_reason.clear();
        return true;
    }
};

Document::Document() : impl_(std::make_unique<Impl>()) {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}
Document::~Document() = default;

bool Document::Load(const std::string& path) {
    std::unique_lock lock(impl_->mu);
    const auto data = fs::ReadFile(path);
    if (!data) {
        impl_->Fail(-1, "系统找不到指定的文件。");
        return false;
    }
    return impl_->Parse(data->data(), static_cast<int>(data->size()), nullptr);
}

bool Document::LoadXml(std::string_view text) {
    std::unique_lock lock(impl_->mu);
    // The text is already Unicode: parse it as UTF-8 whatever its declaration names.
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        impl_->Fail(-1, "out of memory");
        return false;
    }
    xmlDoc* d = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (d == nullptr) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        std::string reason = e && e->message ? e->message : "parse error";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        impl_->Fail(e && e->code ? -e->code : -1, reason);
        xmlFreeParserCtxt(ctxt);
        return false;
    }
    xmlFreeParserCtxt(ctxt);
    impl_->doc.reset(d);
    impl_->error_code = 0;
    impl_->error_reason.clear();
    return true;
}

int32_t Document::ParseErrorCode() const {
    std::shared_lock lock(impl_->mu);
    return impl_->error_code;
}

std::string Document::ParseErrorReason() const {
    std::shared_lock lock(impl_->mu);
    return impl_->error_reason;
}

void Document::Reset(std::string_view root_name, std::string_view encoding) {
    if (!ValidName(root_name)) throw ComError(err::kUnspecified, "无效的元素名称: " + std::string(root_name), "xml");
    std::unique_lock lock(impl_->mu);
    DocPtr d(xmlNewDoc(X("1.0")));
    if (!encoding.empty()) d->encoding = xmlStrdup(X(std::string(encoding).c_str()));
    xmlNode* root = xmlNewDocNode(d.get(), nullptr, X(std::string(root_name).c_str()), nullptr);
    xmlDocSetRootElement(d.get(), root);
    impl_->doc = std::move(d);
}

bool Document::HasRoot() const {
    std::shared_lock lock(impl_->mu);
    return impl_->doc && xmlDocGetRootElement(impl_->doc.get()) != nullptr;
}

std::optional<std::string> Document::ChildText(std::string_view name) const {
    std::shared_lock lock(impl_->mu);
    if (!impl_->doc) return std::nullopt;
    xmlNode* child = FindChild(xmlDocGetRootElement(impl_->doc.get()), name);
    if (child == nullptr) return std::nullopt;
    return TextOf(child);
}

void Document::SetChildText(std::string_view name, std::string_view text) {
    if (!ValidName(name)) throw ComError(err::kUnspecified, "无效的元素名称: " + std::string(name), "xml");
    std::unique_lock lock(impl_->mu);
    xmlNode* root = impl_->doc ? xmlDocGetRootElement(impl_->doc.get()) : nullptr;
    if (root == nullptr) throw ComError(err::kObjectRequired, "文档没有根元素", "xml");
    xmlNode* child = FindChild(root, name);
    if (child == nullptr) child = xmlNewChild(root, nullptr, X(std::string(name).c_str()), nullptr);
    const std::string t(text);
    xmlNodeSetContentLen(child, nullptr, 0);
    xmlNodeAddContentLen(child, X(t.c_str()), static_cast<int>(t.size()));
}

namespace {
std::string Serialise(xmlDoc* doc, const char* encoding) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, encoding, XML_SAVE_AS_XML);
    std::string out;
    if (ctxt != nullptr) {
        xmlSaveDoc(ctxt, doc);
        xmlSaveClose(ctxt);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    }
    xmlBufferFree(buf);
    return out;
}
}  // namespace

// Serialising changes the tree for a moment (libxml2 swaps the document's encoding while it
// writes), so it takes the writer's lock.
std::string Document::Xml() const {
    std::unique_lock lock(impl_->mu);
    if (!impl_->doc) return {};
    return Serialise(impl_->doc.get(), "UTF-8");
}

bool Document::Save(const std::string& path) const {
    std::lock_guard save_lock(impl_->save_mu);
    std::string data;
    {
        std::unique_lock lock(impl_->mu);
        if (!impl_->doc) return false;
        const char* enc = impl_->doc->encoding ? reinterpret_cast<const char*>(impl_->doc->encoding) : "UTF-8";
        data = Serialise(impl_->doc.get(), enc);
    }
    if (data.empty()) return false;
    return fs::WriteFileAtomic(path, data);
}

}  // namespace zv::platform::xml
