// Process set-up of libxml2, capture of its error reports, and writing trees out as text.
#include <libxml/encoding.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlstring.h>

#include <mutex>

#include "internal.hpp"

namespace zv::platform::xml::detail {

namespace {

// Gives the XML layer its shared groundwork around libxml2: one-time start-up, a scoped catcher of
// parse and save errors, and conversion of nodes to text. A capture hooks libxml2's error callback
// when built and puts the earlier hook back when destroyed, so captures nest like a stack and must
// end in reverse order. Node text and the declaration are produced separately, and callers join
// them with the declaration first.
struct SaveCtxtClose {
    void operator()(xmlSaveCtxt* c) const noexcept { xmlSaveClose(c); }
};
using SaveCtxtPtr = std::unique_ptr<xmlSaveCtxt, SaveCtxtClose>;

thread_local ErrorCapture* t_capture = nullptr;

std::string TrimTrailing(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

bool IsUtf8(const char* encoding) noexcept {
    return encoding != nullptr && xmlStrcasecmp(X(encoding), X("UTF-8")) == 0;
}

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The old platform read and wrote every GB2312 name as code page 936 (GBK); so do we,
        // through the same glibc converter that the rest of the program uses.
        for (const char* alias : {"GB2312", "GBK", "X-GBK", "GB_2312-80"})
            xmlAddEncodingAlias("CP936", alias);
    });
}

// The old handler, context and capture are read before the new ones go in, since the destructor
// needs them to restore an enclosing capture.
ErrorCapture::ErrorCapture()
    : previous_handler_(xmlStructuredError),
      previous_context_(xmlStructuredErrorContext),
      previous_capture_(t_capture) {
    xmlSetStructuredErrorFunc(this, &ErrorCapture::OnError);
    t_capture = this;
}

ErrorCapture::~ErrorCapture() {
    xmlSetStructuredErrorFunc(previous_context_, previous_handler_);
    t_capture = previous_capture_;
}

void ErrorCapture::OnError(void* self, xmlError* error) {
    auto* capture = static_cast<ErrorCapture*>(self);
    // Warnings are dropped, and after one error is stored later ones are ignored, because they
    // often follow from the first.
    if (error == nullptr || error->level < XML_ERR_ERROR || capture->code_ != 0) return;
    // A zero code becomes 1, so HasError() is true even if storing the message throws.
    capture->code_ = error->code != 0 ? error->code : 1;
    try {
        capture->message_ = TrimTrailing(error->message != nullptr ? error->message : "");
    } catch (...) {
        // Out of memory while noting an error: the code alone still marks the failure.
    }
}

std::string ErrorCapture::Message() const {
    std::string out = message_;
    const std::string extra = TrimTrailing(extra_);
    if (!extra.empty()) {
        if (!out.empty()) out += "\n";
        out += extra;
    }
    return TrimTrailing(out);
}

ErrorCapture* CurrentCapture() noexcept { return t_capture; }

bool AppendSerialised(xmlNode* node, const char* encoding, std::string& out) {
    // A node that AppendUtf8 declines leaves out unchanged, so libxml2 can write it from the start
    // below.
    if (IsUtf8(encoding) && AppendUtf8(node, out)) return true;
    BufferPtr buf(xmlBufferCreate());
    if (!buf) return false;
    SaveCtxtPtr ctxt(xmlSaveToBuffer(buf.get(), encoding, XML_SAVE_NO_DECL | XML_SAVE_AS_XML));
    if (!ctxt) return false;
    const long written = xmlSaveTree(ctxt.get(), node);
    // Closing flushes pending output, so it must precede reading the buffer; release() keeps the
    // deleter from closing the context twice.
    const int closed = xmlSaveClose(ctxt.release());
    if (written < 0 || closed < 0) return false;
    out.append(C(xmlBufferContent(buf.get())),
               static_cast<std::size_t>(xmlBufferLength(buf.get())));
    return true;
}

std::optional<std::string> SerialiseNode(xmlNode* node, const char* encoding) {
    std::string out;
    if (!AppendSerialised(node, encoding, out)) return std::nullopt;
    return out;
}

std::string Declaration(const DocState& state) {
    if (!state.has_declaration || !state.doc) return {};
    const xmlDoc* d = state.doc.get();
    std::string out = "<?xml version=\"";
    out += d->version != nullptr ? C(d->version) : "1.0";
    out += "\"";
    if (d->encoding != nullptr) {
        out += " encoding=\"";
        out += C(d->encoding);
        out += "\"";
    }
    // Values other than 1 and 0 mean the tree states no standalone setting, and nothing is
    // written.
    if (d->standalone == 1) out += " standalone=\"yes\"";
    if (d->standalone == 0) out += " standalone=\"no\"";
    out += "?>";
    return out;
}

}  // namespace zv::platform::xml::detail
