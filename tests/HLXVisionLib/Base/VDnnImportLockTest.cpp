#include "HLXVisionLib/Base/VDnnImportLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using HLXVisionLib::VDnnImportLock;

// Two importers on two threads: the second waits until the first lock goes,
// and locks taken one after another on one thread do not wait at all.
TEST(VDnnImportLock, ASecondThreadWaitsUntilTheFirstLockGoes)
{
    std::atomic<bool> second_in{false};
    std::atomic<bool> second_started{false};
    std::thread second;
    {
        VDnnImportLock first;
        second = std::thread([&] {
            second_started = true;
            VDnnImportLock lock;
            second_in = true;
        });
        while (!second_started)
            std::this_thread::yield();
        // Long enough for the second thread to get in if nothing held it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(second_in.load());
    }
    second.join();
    EXPECT_TRUE(second_in.load());
    {
        VDnnImportLock again;
    }
    VDnnImportLock last;
}

// Many threads counting inside the lock never find another inside.
TEST(VDnnImportLock, NoTwoThreadsAreInsideAtOnce)
{
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                VDnnImportLock lock;
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --inside;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(inside.load(), 0);
}
