// Application store with the old host's Lock/UnLock.
#include <array>
#include <shared_mutex>

#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {
std::atomic<uint64_t> g_next_store_id{1};
}  // namespace

struct Application::Slot {
    Entry entry;  // guarded by mu_
    // entry's value, or null once the key is gone: what a kept reading is checked against.
    std::atomic<const Variant*> current{nullptr};

    // Under mu_ held exclusively; the value given up is returned to be dropped outside it.
    Entry Replace(Entry next) {
        Entry old = std::move(entry);
        entry = std::move(next);
        current.store(entry.get(), std::memory_order_release);
        return old;
    }
};

Application::Application() : id_(g_next_store_id.fetch_add(1, std::memory_order_relaxed)) {}

Application::~Application() {
    // A reader's kept slot may outlive the store: it must neither match nor hold the value.
    for (auto& [key, slot] : entries_) slot->Replace(nullptr);
}

Application::Reading Application::Read(std::string_view key) const {
    // Pages read the store dozens of times each: a short key is upper-cased on the stack.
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
    Reading reading;
    std::shared_lock lock(mu_);
    auto it = entries_.find(k);
    if (it == entries_.end()) {
        reading.added_ = added_.load(std::memory_order_relaxed);
    } else {
        reading.value_ = it->second->entry;
        reading.slot_ = it->second;
    }
    return reading;
}

bool Application::Unchanged(const Reading& reading) const noexcept {
    // A value still alive in the reading cannot share its address with a newer one.
    if (reading.slot_)
        return reading.slot_->current.load(std::memory_order_acquire) == reading.value_.get();
    return added_.load(std::memory_order_acquire) == reading.added_;
}

Variant Application::Get(std::string_view key) const {
    // A stored page is kilobytes long: it is copied after the lock is let go.
    const Entry value = Read(key).value_;
    return value ? *value : Variant();
}

Application::Slot& Application::SlotFor(std::string key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(std::move(key), std::make_shared<Slot>()).first;
        added_.fetch_add(1, std::memory_order_release);
    }
    return *it->second;
}

template <class Write>
bool Application::Change(Write&& write, bool wait) {
    const std::thread::id me = std::this_thread::get_id();
    for (;;) {
        {
            std::unique_lock lock(mu_);
            const std::thread::id holder = holder_.load(std::memory_order_relaxed);
            if (holder == std::thread::id() || holder == me) {
                std::forward<Write>(write)();
                return true;
            }
        }
        if (!wait) return false;
        WaitForUnLock();
    }
}

void Application::WaitForUnLock() {
    std::unique_lock lock(lock_mu_);
    while (depth_ > 0) {
        ++waiters_;
        lock_cv_.wait(lock);
        --waiters_;
    }
}

void Application::Set(std::string_view key, Variant value) {
    std::string k = UCase(key);
    Entry entry = std::make_shared<const Variant>(std::move(value));
    Entry dropped;  // released outside the lock: dropping an object may run its destructor
    Change([&] { dropped = SlotFor(std::move(k)).Replace(std::move(entry)); });
}

Variant Application::Update(std::string_view key,
                            const std::function<std::optional<Variant>(const Variant&)>& change) {
    return *UpdateEntry(key, change, true);
}

std::optional<Variant> Application::TryUpdate(
    std::string_view key, const std::function<std::optional<Variant>(const Variant&)>& change) {
    return UpdateEntry(key, change, false);
}

std::optional<Variant> Application::UpdateEntry(
    std::string_view key, const std::function<std::optional<Variant>(const Variant&)>& change,
    bool wait) {
    std::string k = UCase(key);
    std::shared_ptr<Variant> fresh = std::make_shared<Variant>();
    const Variant absent;
    Entry dropped;
    Entry after;
    const bool changed = Change(
        [&] {
            auto it = entries_.find(k);
            std::optional<Variant> next =
                change(it == entries_.end() ? absent : *it->second->entry);
            if (!next) {
                if (it != entries_.end()) after = it->second->entry;
                return;
            }
            *fresh = std::move(*next);
            after = fresh;
            Slot& slot = it != entries_.end() ? *it->second : SlotFor(std::move(k));
            dropped = slot.Replace(std::move(fresh));
        },
        wait);
    if (!changed) return std::nullopt;
    return after ? *after : Variant();
}

void Application::Remove(std::string_view key) {
    const std::string k = UCase(key);
    Entries::node_type dropped_key;
    Entry dropped;
    Change([&] {
        auto it = entries_.find(k);
        if (it == entries_.end()) return;
        // A reader may still keep the slot: it must stop matching, and not hold the value.
        dropped = it->second->Replace(nullptr);
        dropped_key = entries_.extract(it);
    });
}

void Application::RemoveAll() {
    Entries dropped_keys;
    std::vector<Entry> dropped;
    Change([&] {
        dropped.reserve(entries_.size());
        for (auto& [key, slot] : entries_) dropped.push_back(slot->Replace(nullptr));
        dropped_keys.swap(entries_);
    });
}

std::vector<std::string> Application::Keys() const {
    std::shared_lock lock(mu_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
}

void Application::Lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(lock_mu_);
    if (depth_ > 0 && holder_.load(std::memory_order_relaxed) == me) {
        ++depth_;
        return;
    }
    while (depth_ > 0) {
        ++waiters_;
        lock_cv_.wait(lock);
        --waiters_;
    }
    {
        // Waits for any write in progress; every later one sees the holder.
        std::unique_lock store(mu_);
        holder_.store(me, std::memory_order_relaxed);
    }
    depth_ = 1;
}

void Application::UnLock() {
    // holder_ names this thread only while it holds Lock, so this test needs no lock.
    if (holder_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    std::unique_lock lock(lock_mu_);
    if (--depth_ == 0) Release(lock);
}

void Application::UnLockAll() noexcept {
    if (holder_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    std::unique_lock lock(lock_mu_);
    Release(lock);
}

void Application::Release(std::unique_lock<std::mutex>& lock) {
    // A writer that still sees the old holder finds depth_ at 0 and tries again.
    holder_.store(std::thread::id(), std::memory_order_relaxed);
    depth_ = 0;
    const bool wake = waiters_ > 0;
    lock.unlock();
    if (wake) lock_cv_.notify_all();
}

}  // namespace zv::platform
