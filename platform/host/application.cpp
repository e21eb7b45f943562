// Application store with the old host's Lock/UnLock.
#include <array>

#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

Variant Application::Get(std::string_view key) const {
    // Pages read the store a dozen times each: a short key is upper-cased on the stack.
    std::array<char, 96> buffer{};
    std::string long_key;
    std::string_view k;
    if (key.size() <= buffer.size()) {
        for (std::size_t i = 0; i < key.size(); ++i) {
            const char c = key[i];
            buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        k = std::string_view(buffer.data(), key.size());
    } else {
        long_key = UCase(key);
        k = long_key;
    }
    std::shared_lock lock(mu_);
    auto it = entries_.find(k);
    return it == entries_.end() ? Variant() : it->second;
}

void Application::Set(std::string_view key, Variant value) {
    std::string k = UCase(key);
    Lock();
    {
        std::unique_lock lock(mu_);
        entries_.insert_or_assign(std::move(k), std::move(value));
    }
    UnLock();
}

void Application::Remove(std::string_view key) {
    const std::string k = UCase(key);
    Variant dropped;  // released outside the lock: dropping an object may run its destructor
    Lock();
    {
        std::unique_lock lock(mu_);
        auto it = entries_.find(k);
        if (it != entries_.end()) {
            dropped = std::move(it->second);
            entries_.erase(it);
        }
    }
    UnLock();
}

void Application::RemoveAll() {
    std::map<std::string, Variant, std::less<>> dropped;
    Lock();
    {
        std::unique_lock lock(mu_);
        dropped.swap(entries_);
    }
    UnLock();
}

std::vector<std::string> Application::Keys() const {
    std::shared_lock lock(mu_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
}

void Application::Lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(lock_mu_);
    lock_cv_.wait(lock, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    ++depth_;
}

void Application::UnLock() {
    std::unique_lock lock(lock_mu_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        lock.unlock();
        lock_cv_.notify_all();
    }
}

void Application::UnLockAll() noexcept {
    std::unique_lock lock(lock_mu_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    depth_ = 0;
    owner_ = std::thread::id();
    lock.unlock();
    lock_cv_.notify_all();
}

}  // namespace zv::platform
