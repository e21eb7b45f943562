// XSLT stylesheets over libxslt: compiling, the process-wide cache of compiled stylesheets, and
// transformations written straight into a page's Response.
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "internal.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {

using detail::DocPtr;
using detail::X;

namespace {

struct StyleFree {
    void operator()(xsltStylesheet* s) const noexcept { xsltFreeStylesheet(s); }
};
using StylePtr = std::unique_ptr<xsltStylesheet, StyleFree>;

struct TransformCtxtFree {
    void operator()(xsltTransformContext* c) const noexcept { xsltFreeTransformContext(c); }
};
using TransformCtxtPtr = std::unique_ptr<xsltTransformContext, TransformCtxtFree>;

struct OutputBufferClose {
    void operator()(xmlOutputBuffer* b) const noexcept { xmlOutputBufferClose(b); }
};
using OutputBufferPtr = std::unique_ptr<xmlOutputBuffer, OutputBufferClose>;

xsltDocLoaderFunc g_default_loader = nullptr;

// libxslt reports through one process-wide function: the messages go to the capture active on
// the reporting thread, or to the log line by line when there is none.
void GenericError(void* /*ctx*/, const char* msg, ...) __attribute__((format(printf, 2, 3)));
void GenericError(void* /*ctx*/, const char* msg, ...) {
    thread_local std::string pending;
    try {
        char small[512];
        va_list args;
        va_start(args, msg);
        const int n = std::vsnprintf(small, sizeof small, msg, args);
        va_end(args);
        if (n < 0) return;
        std::string text;
        if (static_cast<std::size_t>(n) < sizeof small) {
            text.assign(small, static_cast<std::size_t>(n));
        } else {
            text.resize(static_cast<std::size_t>(n) + 1);
            va_start(args, msg);
            std::vsnprintf(text.data(), text.size(), msg, args);
            va_end(args);
            text.resize(static_cast<std::size_t>(n));
        }
        if (detail::ErrorCapture* capture = detail::CurrentCapture()) {
            capture->AddText(text);
            return;
        }
        pending += text;
        for (std::size_t nl = pending.find('\n'); nl != std::string::npos;
             nl = pending.find('\n')) {
            LogError("xslt: " + pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    } catch (...) {
        // Nothing may leave into libxslt; a report lost for want of memory is acceptable.
    }
}

// Documents that a stylesheet reads (imports, document()) are never fetched over the network,
// not even for a DTD they name.
xmlDoc* LocalOnlyLoader(const xmlChar* uri, xmlDict* dict, int options, void* ctxt,
                        xsltLoadType type) {
    return g_default_loader(uri, dict, options | XML_PARSE_NONET, ctxt, type);
}

xsltSecurityPrefs* g_prefs = nullptr;

void InitXslt() {
    static std::once_flag once;
    std::call_once(once, [] {
        detail::InitLibrary();
        xsltInit();
        xsltSetGenericErrorFunc(nullptr, &GenericError);
        g_default_loader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(&LocalOnlyLoader);
        // Pages read stylesheets and local documents only: no file writes, no new folders, no
        // network.
        g_prefs = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(g_prefs);
    });
}

// Element nodes whose content field libxslt borrowed to number the tree for XPath get it back, so
// that later selections on a changed tree are not ordered by stale numbers.
void ClearElementOrder(xmlDoc* doc) {
    xmlNode* n = xmlDocGetRootElement(doc);
    while (n != nullptr) {
        if (n->type == XML_ELEMENT_NODE) n->content = nullptr;
        if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            n = n->children;
            continue;
        }
        while (n != nullptr && n->next == nullptr) {
            n = n->parent;
            if (n == nullptr || n->type == XML_DOCUMENT_NODE) return;
        }
        if (n != nullptr) n = n->next;
    }
}

struct StringSink {
    std::string bytes;
    bool failed = false;
};

int WriteToString(void* context, const char* buffer, int len) noexcept {
    auto* sink = static_cast<StringSink*>(context);
    try {
        sink->bytes.append(buffer, static_cast<std::size_t>(len));
        return len;
    } catch (...) {
        sink->failed = true;
        return -1;
    }
}

constexpr const char* kFileNotFound = "系统找不到指定的文件。";

struct CacheEntry {
    fs::FileVersion version;
    std::shared_ptr<const Stylesheet> stylesheet;
};

}  // namespace

struct Stylesheet::Impl {
    StylePtr style;
};

Stylesheet::Stylesheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Stylesheet::~Stylesheet() = default;

Stylesheet::Result Stylesheet::Compile(const std::string& path) {
    InitXslt();
    Result result;
    const auto data = fs::ReadFile(path);
    if (!data) {
        result.reason = kFileNotFound;
        return result;
    }
    detail::ParserCtxtPtr parser(xmlNewParserCtxt());
    if (!parser) {
        result.reason = "out of memory";
        return result;
    }
    detail::ErrorCapture capture;
    // The path is the base address of the stylesheet's own imports and documents.
    DocPtr doc(xmlCtxtReadMemory(parser.get(), data->data(), static_cast<int>(data->size()),
                                 path.c_str(), nullptr, XML_PARSE_NONET));
    if (!doc || capture.HasError()) {
        result.reason = capture.Message();
        if (result.reason.empty()) result.reason = "parse error";
        return result;
    }
    StylePtr style(xsltParseStylesheetDoc(doc.get()));
    if (!style) {
        // On failure libxslt leaves the document to its caller.
        result.reason = capture.Message();
        if (result.reason.empty()) result.reason = "无效的样式表";
        return result;
    }
    (void)doc.release();  // the stylesheet owns it now
    // Pages leave as UTF-8 whatever the stylesheet's output element names, so that the bytes and
    // the declaration the serialiser writes agree with the character set the page announces.
    if (style->encoding != nullptr) xmlFree(style->encoding);
    style->encoding = xmlStrdup(X("UTF-8"));
    auto impl = std::make_unique<Impl>();
    impl->style = std::move(style);
    result.stylesheet = std::make_shared<const Stylesheet>(std::move(impl));
    return result;
}

Stylesheet::Result Stylesheet::Cached(const std::string& path) {
    static std::mutex mu;
    // Never destroyed: pages of other threads may still use it while the process ends.
    static auto* cache = new std::unordered_map<std::string, CacheEntry>();
    // What this thread found last for each path: every page asks for its stylesheet, and the
    // shared map's lock would be taken by all of them.
    thread_local std::unordered_map<std::string, CacheEntry> seen;

    const std::optional<fs::FileVersion> version = fs::VersionOf(path);
    if (!version || !version->regular_file) {
        std::lock_guard lock(mu);
        cache->erase(path);
        return Result{nullptr, kFileNotFound};
    }
    const auto remember = [&](const std::shared_ptr<const Stylesheet>& stylesheet) {
        // A file written within the last second may change again unseen: this thread asks the
        // shared map again until the file has stood still that long.
        if (!version->settled) return;
        if (seen.size() >= 64) seen.clear();
        seen.insert_or_assign(path, CacheEntry{*version, stylesheet});
    };
    if (const auto it = seen.find(path); it != seen.end() && it->second.version.Same(*version))
        return Result{it->second.stylesheet, {}};
    {
        std::lock_guard lock(mu);
        auto it = cache->find(path);
        if (it != cache->end() && it->second.version.Same(*version)) {
            remember(it->second.stylesheet);
            return Result{it->second.stylesheet, {}};
        }
    }
    // Compiled outside the lock: two pages that find the same file changed may both compile it,
    // and the later one is kept.
    Result result = Compile(path);
    std::lock_guard lock(mu);
    if (result.stylesheet) {
        (*cache)[path] = CacheEntry{*version, result.stylesheet};
        remember(result.stylesheet);
    } else {
        cache->erase(path);
    }
    return result;
}

std::string Stylesheet::Transform(const Document& source) const {
    InitXslt();
    xsltStylesheet* style = impl_->style.get();
    DocPtr output;
    {
        // libxslt numbers the source tree and may strip its blanks: the writer's lock.
        auto lock = source.state_->Exclusive();
        xmlDoc* doc = source.state_->doc.get();
        if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
            throw ComError(err::kUnspecified, "文档为空，无法转换", "xml");
        }
        detail::ErrorCapture capture;
        TransformCtxtPtr ctxt(xsltNewTransformContext(style, doc));
        if (!ctxt) throw ComError(err::kOutOfMemory, "内存不足", "xml");
        xsltSetCtxtSecurityPrefs(g_prefs, ctxt.get());
        xsltSetCtxtParseOptions(ctxt.get(), XSLT_PARSE_OPTIONS | XML_PARSE_NONET);
        output.reset(xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt.get()));
        const bool failed =
            !output || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED;
        ClearElementOrder(doc);
        if (failed) {
            std::string reason = capture.Message();
            if (reason.empty()) reason = "转换失败";
            throw ComError(err::kUnspecified, reason, "xslt");
        }
    }
    StringSink sink;
    OutputBufferPtr buffer(xmlOutputBufferCreateIO(&WriteToString, nullptr, &sink,
                                                   xmlFindCharEncodingHandler("UTF-8")));
    if (!buffer) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    const int written = xsltSaveResultTo(buffer.get(), output.get(), style);
    const int closed = xmlOutputBufferClose(buffer.release());
    if (sink.failed) throw ComError(err::kOutOfMemory, "内存不足", "xml");
    if (written < 0 || closed < 0) throw ComError(err::kUnspecified, "转换结果无法写出", "xslt");
    return std::move(sink.bytes);
}

void Stylesheet::TransformInto(const Document& source, Response& response) const {
    response.BinaryWrite(Transform(source));
}

}  // namespace zv::platform::xml
