// Guards shared by the site's login and form pages: same-site posts, failure throttling and
// constant-time comparison of secrets.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zv/platform/host.hpp"

namespace zv::server::pages {

// What a POST that carries neither Origin nor Referer counts as. Desktop browsers send Origin on
// every cross-site post, so the console refuses such a post; handsets behind old gateways often
// strip both headers, so the front site's own forms take it.
enum class MissingOrigin { kRefuse, kAllow };

// True when a request may change state on this site: a GET or HEAD, or a POST whose Origin (or,
// without one, whose Referer) names the host the request was sent to.
bool IsSameSitePost(const platform::Request& request,
                    MissingOrigin missing = MissingOrigin::kRefuse);

// The host (with port) of an absolute http(s) address, lower-cased; empty when it has none.
std::string AddressHost(std::string_view address);

// Compares two secrets without leaking where they differ through the time taken.
bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept;

// Counts failed attempts per key (a login name, an address) in a sliding window and tells when a
// key has used up its attempts. Thread-safe; its memory is bounded by pruning old keys.
class FailureThrottle {
public:
    using Clock = std::chrono::steady_clock;

    FailureThrottle(int max_failures, Clock::duration window, std::size_t max_keys = 100000);

    // True when the key has had max_failures failures within the window before `now`.
    bool Blocked(const std::string& key, Clock::time_point now = Clock::now());
    void RecordFailure(const std::string& key, Clock::time_point now = Clock::now());
    // A success forgets the key's failures.
    void Reset(const std::string& key);

private:
    struct Entry {
        Clock::time_point first;
        int failures = 0;
    };
    void PruneLocked(Clock::time_point now);

    const int max_failures_;
    const Clock::duration window_;
    const std::size_t max_keys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace zv::server::pages
