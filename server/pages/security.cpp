// Same-site checks, failure throttling and constant-time comparison for the login pages.
#include "security.hpp"

#include <algorithm>

#include "zv/platform/utf8.hpp"

namespace zv::server::pages {

std::string AddressHost(std::string_view address) {
    std::size_t start = 0;
    if (address.size() >= 7 && platform::IEquals(address.substr(0, 7), "http://")) {
        start = 7;
    } else if (address.size() >= 8 && platform::IEquals(address.substr(0, 8), "https://")) {
        start = 8;
    } else {
        return {};
    }
    std::size_t end = address.find_first_of("/?#", start);
    std::string_view authority =
        address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // user:password@host is never a host of ours.
    if (authority.find('@') != std::string_view::npos) return {};
    std::string host(authority);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return host;
}

bool IsSameSitePost(const platform::Request& request, MissingOrigin missing) {
    const std::string method = request.ServerVariables("REQUEST_METHOD");
    if (!platform::IEquals(method, "POST")) return true;
    std::string own = request.ServerVariables("HTTP_HOST");
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    // An address without a host also comes out of AddressHost as empty, so without this check it
    // would equal an empty own host and pass.
    if (own.empty()) return false;
    // "null" (sandboxed frames, cross-site redirects) names no host and is refused.
    const std::string origin = request.ServerVariables("HTTP_ORIGIN");
    // Referer is consulted only when Origin is empty; an Origin of "null" is not empty, so it
    // never falls back to Referer.
    const std::string& from = origin.empty() ? request.ServerVariables("HTTP_REFERER") : origin;
    if (from.empty()) return missing == MissingOrigin::kAllow;
    return AddressHost(from) == own;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept {
    // Unequal lengths must be marked here, because the loop pads the shorter text with zero bytes:
    // "a" and "a" followed by a NUL would otherwise show no difference.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    // Runs over the longer length and gathers differences in diff, with no early exit at the first
    // mismatch.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

FailureThrottle::FailureThrottle(int max_failures, Clock::duration window, std::size_t max_keys)
    : max_failures_(max_failures), window_(window), max_keys_(max_keys) {}

bool FailureThrottle::Blocked(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // The window runs from the key's first failure, and later failures do not extend it.
    if (now - it->second.first >= window_) {
        entries_.erase(it);
        return false;
    }
    // Checking counts nothing; with max_failures_ at 3, the third RecordFailure within the window
    // makes this true.
    return it->second.failures >= max_failures_;
}

void FailureThrottle::RecordFailure(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && now - it->second.first >= window_) {
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        // Pruning walks the whole map, so it waits until the map is full.
        if (entries_.size() >= max_keys_) PruneLocked(now);
        // Under a flood of distinct keys the oldest count is given up rather than memory.
        if (entries_.size() >= max_keys_) entries_.erase(entries_.begin());
        // Starts at 0 because the increment below counts this failure.
        it = entries_.emplace(key, Entry{now, 0}).first;
    }
    ++it->second.failures;
}

void FailureThrottle::Reset(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

// The caller must already hold mutex_, which is not recursive and so must not be locked again
// here.
void FailureThrottle::PruneLocked(Clock::time_point now) {
    std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.first >= window_; });
}

}  // namespace zv::server::pages
