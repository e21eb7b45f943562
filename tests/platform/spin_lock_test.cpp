// The spinning reader-writer lock: writers exclude everyone, readers only writers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "zv/platform/spin_lock.hpp"

namespace zv::platform {
namespace {

// Puts the lock under load from twelve threads through the standard guards, then checks its
// sharing rules step by step with helper threads. In the first test two plain counters, guarded by
// nothing but the lock, expose overlaps as unequal values or lost steps. In the second a held
// shared lock must admit another reader and keep a writer waiting until it is released.
TEST(SpinSharedMutex, WritersExcludeEveryoneAndReadersShare) {
    SpinSharedMutex mu;
    // Two counters a writer moves together: a reader that ever sees them apart read during a write.
    long first = 0;
    long second = 0;
    constexpr int kWriters = 6;
    constexpr int kReaders = 6;
    constexpr long kSteps = 20000;
    // Makes all threads begin together, so that early ones cannot finish before the others start.
    std::latch start(kWriters + kReaders);
    std::atomic<int> writers_left{kWriters};
    std::atomic<long> torn{0};
    std::vector<std::thread> threads;
    threads.reserve(kWriters + kReaders);
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (long i = 0; i < kSteps; ++i) {
                std::unique_lock lock(mu);
                ++first;
                ++second;
            }
            // Readers loop until this reaches zero, so they keep reading as long as any writer is
            // at work.
            --writers_left;
        });
    }
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            while (writers_left > 0) {
                std::shared_lock lock(mu);
                // Atomic because several readers may be here at once.
                if (first != second) ++torn;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(first, kWriters * kSteps);
    EXPECT_EQ(second, kWriters * kSteps);
    EXPECT_EQ(torn.load(), 0);
}

TEST(SpinSharedMutex, ReadersHoldTogetherAndHoldAWriterOff) {
    SpinSharedMutex mu;
    mu.lock_shared();
    // A second reader gets in while the first holds it.
    std::thread([&] {
        mu.lock_shared();
        mu.unlock_shared();
    }).join();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::unique_lock lock(mu);
        written = true;
    });
    // The wait is bounded because the writer should not get in; if it does, the loop ends early.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < end && !written) std::this_thread::yield();
    EXPECT_FALSE(written.load());
    mu.unlock_shared();
    writer.join();
    EXPECT_TRUE(written.load());
}

}  // namespace
}  // namespace zv::platform
