// Private parts of the XML layer shared by documents, nodes and stylesheets: the owning wrappers of
// the libxml2 handles, the state a document shares with its node handles, error capture, writing.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/spin_lock.hpp"

namespace zv::platform::xml::detail {

struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;

struct XPathCtxtFree {
    void operator()(xmlXPathContext* c) const noexcept { xmlXPathFreeContext(c); }
};
using XPathCtxtPtr = std::unique_ptr<xmlXPathContext, XPathCtxtFree>;

struct XPathObjectFree {
    void operator()(xmlXPathObject* o) const noexcept { xmlXPathFreeObject(o); }
};
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

struct BufferFree {
    void operator()(xmlBuffer* b) const noexcept { xmlBufferFree(b); }
};
using BufferPtr = std::unique_ptr<xmlBuffer, BufferFree>;

inline const xmlChar* X(const char* s) noexcept { return reinterpret_cast<const xmlChar*>(s); }
inline const char* C(const xmlChar* s) noexcept { return reinterpret_cast<const char*>(s); }

// Makes libxml2 ready once per process: code-page aliases, parser globals.
void InitLibrary();

// Whether the text is an XML name (without prefix rules). Names of ASCII letters, digits, "_",
// "-" and "." are told at once; libxml2 judges the others.
bool ValidName(std::string_view name);

// The tree of one document with what its node handles share. A handle remembers the generation it
// was taken in; Load, LoadXml and Reset replace the tree and start a new generation.
struct DocState {
    static constexpr std::size_t kFloatingKept = 1024;

    // Pages build their trees alone and read the settings together: the lock is nearly always
    // free, and a spin costs less than the system lock's own bookkeeping.
    mutable SpinSharedMutex mu;
    // Tells this document from every other of the process, and one state of its tree from the
    // next: every taker of the writer's lock counts one more, so that what a reader remembers of
    // the tree holds while the count is the same.
    const uint64_t id = NextId();
    mutable std::atomic<uint64_t> edits{0};
    // Held from the snapshot to the rename, so that of two pages saving the shared document the
    // later snapshot is always the file that stays (readers are not held up by the write).
    mutable std::mutex save_mu;
    DocPtr doc;
    uint64_t generation = 0;
    bool has_declaration = false;  // the old DOM wrote a declaration only when the tree had one
    // Every node of this tree that was ever in no parent (made and not appended, removed,
    // replaced text), freed when the tree goes if it is in none then, so that no handle ever
    // points at freed memory. Appending a node leaves it here: a page makes and appends
    // thousands, and a look-up per node costs more than reading each node's parent once at the
    // end. A node may stand here more than once.
    std::vector<xmlNode*> floating;
    std::size_t floating_limit = kFloatingKept;
    int32_t error_code = 0;
    std::string error_reason;

    DocState() = default;
    DocState(const DocState&) = delete;
    DocState& operator=(const DocState&) = delete;
    ~DocState() { FreeFloating(); }

    static uint64_t NextId() noexcept {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    // The writer's lock, for anything that may change the tree.
    [[nodiscard]] std::unique_lock<SpinSharedMutex> Exclusive() const {
        std::unique_lock lock(mu);
        edits.fetch_add(1, std::memory_order_release);
        return lock;
    }

    // Keeps only the nodes in no parent, once each: those in a parent go with it.
    void DropLinked() noexcept {
        std::erase_if(floating, [](const xmlNode* n) { return n->parent != nullptr; });
        std::sort(floating.begin(), floating.end());
        floating.erase(std::unique(floating.begin(), floating.end()), floating.end());
    }
    void Float(xmlNode* n) {
        floating.push_back(n);
        // A document kept for long gathers no list of nodes that went into its tree long ago.
        if (floating.size() >= floating_limit) {
            DropLinked();
            floating_limit = std::max(kFloatingKept, floating.size() * 2);
        }
    }
    void FreeFloating() noexcept {
        // Every parent is read before any node is freed: a node may hang below another of these.
        DropLinked();
        for (xmlNode* n : floating) xmlFreeNode(n);
        floating.clear();
        floating_limit = kFloatingKept;
    }
    // Installs a new tree (or none); every handle of the old one becomes stale.
    void Replace(DocPtr d) noexcept {
        FreeFloating();
        doc = std::move(d);
        ++generation;
    }
    void Unlink(xmlNode* n) {
        xmlUnlinkNode(n);
        Float(n);
    }
};

// While alive, libxml2's error reports on this thread are collected here instead of printed.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    bool HasError() const noexcept { return code_ != 0 || !message_.empty(); }
    int Code() const noexcept { return code_; }
    // The first error's message, and the messages libxslt reported, trailing line breaks removed.
    std::string Message() const;
    void AddText(std::string_view text) { extra_.append(text); }

private:
    static void OnError(void* self, xmlError* error);

    xmlStructuredErrorFunc previous_handler_;
    void* previous_context_;
    ErrorCapture* previous_capture_;
    int code_ = 0;
    std::string message_;
    std::string extra_;
};

// The capture active on this thread, or null.
ErrorCapture* CurrentCapture() noexcept;

// The node written as text in the encoding (UTF-8 for the program's own text form); nullopt when
// the encoding is unknown or writing failed.
std::optional<std::string> SerialiseNode(xmlNode* node, const char* encoding);
// The same appended to out; false, with out as it was, when writing failed.
bool AppendSerialised(xmlNode* node, const char* encoding, std::string& out);

// The reference that written text puts for a byte that character data or a quoted value may not
// hold as it stands; empty for any other byte.
constexpr std::string_view CharacterReference(unsigned char c) noexcept {
    switch (c) {
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '\r':
            return "&#13;";
        case '\n':
            return "&#10;";
        case '\t':
            return "&#9;";
        default:
            return {};
    }
}

// Appends `node` and what it holds to `out` as UTF-8, exactly as libxml2 writes it; false, with
// `out` as it was, for a node it leaves to libxml2.
bool AppendUtf8(const xmlNode* node, std::string& out);
bool IsUtf8(const char* encoding) noexcept;
// The first node in document order that the expression selects from the context node (the
// document itself may be the context), or null; an invalid expression raises ComError.
xmlNode* SelectFirst(xmlDoc* doc, xmlNode* context, std::string_view xpath);

// The declaration as the tree holds it, or "" when it has none.
std::string Declaration(const DocState& state);

}  // namespace zv::platform::xml::detail
