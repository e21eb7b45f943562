// The server-side HTTP client: GET of an http or https address with time-outs, a limited number
// of redirects (to http and https only), a cap on the body and verified TLS certificates.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform::net {

struct FetchOptions {
    // Name resolution and connecting share one limit (their sum); the whole call is bounded by
    // the sum of all four, and a response that stalls for the receive time is given up.
    std::chrono::milliseconds resolve_timeout{1000};
    std::chrono::milliseconds connect_timeout{3000};
    std::chrono::milliseconds send_timeout{10000};
    std::chrono::milliseconds receive_timeout{30000};
    int64_t max_body_bytes = 32 * 1024 * 1024;
    int32_t max_redirects = 5;
};

enum class FetchError {
    kNone,
    kRefusedScheme,  // not http or https, or a redirect elsewhere
    kBadAddress,
    kTimeout,
    kTooLarge,
    kTooManyRedirects,
    kFailed,  // could not resolve, connect, talk TLS or read the answer
};

struct FetchResult {
    FetchError error = FetchError::kFailed;
    int32_t status = 0;  // of the last response, when one came
    Bytes body;
    std::string message;  // what went wrong, for the log
    bool Completed() const noexcept { return error == FetchError::kNone; }
};

// One reusable request handle. Not for use by two threads at once.
class ZV_PLATFORM_API HttpClient {
public:
    HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // False when the library could not make a handle; Get then fails.
    bool Valid() const noexcept;
    FetchOptions& Options() noexcept { return options_; }
    const FetchOptions& Options() const noexcept { return options_; }

    // A GET with no request headers and no credentials. Never throws.
    FetchResult Get(std::string_view url);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    FetchOptions options_;
};

// True for an address whose scheme is http or https (in any letter case).
ZV_PLATFORM_API bool IsWebAddress(std::string_view url) noexcept;

}  // namespace zv::platform::net
