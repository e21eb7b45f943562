// The HTTP client over libcurl.
#include "zv/platform/net.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "zv/platform/utf8.hpp"

namespace zv::platform::net {

namespace {

// Fetches web addresses with HTTP GET through one libcurl easy handle, which each HttpClient keeps
// and sets up afresh for every call. Get checks the address and points libcurl at a Sink on its
// own stack; during the transfer OnBody fills the result's body through it, up to the cap. ErrorOf
// then turns libcurl's code and the Sink's flag into a FetchError. Calls on one client share its
// handle, so two threads must not run Get on the same client at once.
struct EasyDeleter {
    void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

// curl_global_init runs once for the process, ahead of the first handle; a failure is remembered,
// so later clients get no handle either and their Valid gives false.
bool GlobalInit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct Sink {
    Bytes* body;
    int64_t cap;
    bool too_large = false;
};

// Runs inside libcurl: no exception may leave it.
size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Tested before the chunk is stored, so the body stays within the cap: with a cap of 10 and 8
    // bytes held, a chunk of 3 is refused.
    if (static_cast<int64_t>(sink->body->size() + n) > sink->cap) {
        sink->too_large = true;
        return 0;  // aborts the transfer
    }
    try {
        sink->body->insert(sink->body->end(), data, data + n);
    } catch (...) {
        return 0;
    }
    return n;
}

// libcurl reads 0 as no limit or as its own default, so anything below 1 ms becomes 1.
long Millis(std::chrono::milliseconds d) {
    return static_cast<long>(std::max<int64_t>(d.count(), 1));
}

FetchError ErrorOf(CURLcode code, const Sink& sink) {
    // The flag comes first: when OnBody returns 0, libcurl reports a write error, which would
    // otherwise end up as kFailed.
    if (sink.too_large) return FetchError::kTooLarge;
    switch (code) {
        case CURLE_OK:
            return FetchError::kNone;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FetchError::kRefusedScheme;
        case CURLE_URL_MALFORMAT:
            return FetchError::kBadAddress;
        case CURLE_OPERATION_TIMEDOUT:
            return FetchError::kTimeout;
        case CURLE_FILESIZE_EXCEEDED:
            return FetchError::kTooLarge;
        case CURLE_TOO_MANY_REDIRECTS:
            return FetchError::kTooManyRedirects;
        default:
            return FetchError::kFailed;
    }
}

}  // namespace

struct HttpClient::Handle {
    EasyPtr curl;
};

HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {
    if (GlobalInit()) handle_->curl.reset(curl_easy_init());
}

HttpClient::~HttpClient() = default;

bool HttpClient::Valid() const noexcept { return handle_->curl != nullptr; }

bool IsWebAddress(std::string_view url) noexcept {
    const auto starts = [url](std::string_view prefix) {
        return url.size() >= prefix.size() && IEquals(url.substr(0, prefix.size()), prefix);
    };
    return starts("http://") || starts("https://");
}

FetchResult HttpClient::Get(std::string_view url) {
    FetchResult result;
    if (!IsWebAddress(url)) {
        result.error = FetchError::kRefusedScheme;
        result.message = "only http and https addresses are fetched";
        return result;
    }
    if (url.find('\0') != std::string_view::npos) {
        result.error = FetchError::kBadAddress;
        return result;
    }
    CURL* curl = handle_->curl.get();
    if (curl == nullptr) {
        result.message = "no HTTP handle";
        return result;
    }
    // Clears the options of the last call but keeps open connections and the DNS cache for reuse.
    curl_easy_reset(curl);
    const std::string address(url);
    const FetchOptions& o = options_;
    Sink sink{&result.body, std::max<int64_t>(o.max_body_bytes, 0)};
    char error_text[CURL_ERROR_SIZE] = {};
    // Rounds up to whole seconds, at least 1: 1500 ms gives 2, 0 gives 1.
    const long receive_seconds =
        std::max<long>(1, static_cast<long>((o.receive_timeout.count() + 999) / 1000));

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads: no alarm signals
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(std::max(o.max_redirects, 0)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     Millis(o.resolve_timeout + o.connect_timeout));
    curl_easy_setopt(
        curl, CURLOPT_TIMEOUT_MS,
        Millis(o.resolve_timeout + o.connect_timeout + o.send_timeout + o.receive_timeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, receive_seconds);
    // Stops a body whose announced length is over the cap; OnBody covers lengths not announced. A
    // cap of 0 means no limit to libcurl here, and OnBody then refuses the first byte.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // error_text and sink end with this call while the handle lives on, so it must not keep
    // pointers to them.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);

    result.status = static_cast<int32_t>(status);
    result.error = ErrorOf(code, sink);
    if (!result.Completed()) {
        result.message = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        result.body.clear();
    }
    return result;
}

}  // namespace zv::platform::net
