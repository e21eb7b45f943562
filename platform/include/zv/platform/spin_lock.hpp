// A reader-writer lock for critical sections of a few dozen instructions, taken from many threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zv::platform {

// Waiters spin, then yield, and never sleep in the kernel: for sections this short the futex
// round trip of a sleeping lock costs far more than the section, and a writer would put every
// reader to sleep behind it. A waiting writer keeps new readers out, so that a steady stream of
// readers cannot starve it. Meets the SharedMutex requirements (std::unique_lock,
// std::shared_lock).
class SpinSharedMutex {
public:
    SpinSharedMutex() = default;
    SpinSharedMutex(const SpinSharedMutex&) = delete;
    SpinSharedMutex& operator=(const SpinSharedMutex&) = delete;

    // NOLINTNEXTLINE(readability-identifier-naming): the standard locks call it so
    void lock() noexcept {
        for (unsigned round = 0;; ++round) {
            uint32_t s = state_.load(std::memory_order_relaxed);
            if ((s & ~kWriterWaiting) == 0) {
                // Taking it clears the waiting mark; other waiting writers set it again.
                if (state_.compare_exchange_weak(s, kWriter, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    return;
                }
                continue;
            }
            if ((s & kWriterWaiting) == 0)
                state_.fetch_or(kWriterWaiting, std::memory_order_relaxed);
            Pause(round);
        }
    }
    // NOLINTNEXTLINE(readability-identifier-naming): the standard locks call it so
    void unlock() noexcept { state_.fetch_and(~kWriter, std::memory_order_release); }

    // NOLINTNEXTLINE(readability-identifier-naming): the standard locks call it so
    void lock_shared() noexcept {
        for (unsigned round = 0;; ++round) {
            uint32_t s = state_.load(std::memory_order_relaxed);
            if ((s & (kWriter | kWriterWaiting)) == 0) {
                if (state_.compare_exchange_weak(s, s + kReader, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    return;
                }
                continue;
            }
            Pause(round);
        }
    }
    // NOLINTNEXTLINE(readability-identifier-naming): the standard locks call it so
    void unlock_shared() noexcept { state_.fetch_sub(kReader, std::memory_order_release); }

private:
    static constexpr uint32_t kWriter = 1;
    static constexpr uint32_t kWriterWaiting = 2;
    static constexpr uint32_t kReader = 4;

    // A holder that lost its processor gets it back through the yield.
    static void Pause(unsigned round) noexcept {
        if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }

    std::atomic<uint32_t> state_{0};
};

}  // namespace zv::platform
