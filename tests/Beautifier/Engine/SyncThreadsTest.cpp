// The bands' barrier and the render thread: no participant leaves a cycle
// before all have arrived, cycles repeat, the count is fixed by the first
// begin; a thread hands its stored job to the editor unchanged.
#include "Beautifier/Engine/BeautifyThread.h"
#include "Beautifier/Engine/SyncThreads.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST(SyncThreadsTest, CountFixedByFirstBegin)
{
    SyncThreads barrier;
    EXPECT_EQ(0, barrier.inq_no_participants());
    barrier.wait_for_all_threads();  // no begin: returns at once
    barrier.begin(3);
    barrier.begin(5);
    EXPECT_EQ(3, barrier.inq_no_participants());
    EXPECT_EQ(3, barrier.inq_no_remaining());
    SyncThreads single;
    single.begin(0);
    EXPECT_EQ(1, single.inq_no_participants());
    for (int i = 0; i < 3; ++i)
        single.wait_for_all_threads();  // one participant: each cycle ends at once
    EXPECT_EQ(1, single.inq_no_remaining());
}

TEST(SyncThreadsTest, NoBandLeavesACycleEarly)
{
    const int n = 4, cycles = 50;
    SyncThreads barrier;
    barrier.begin(n);
    std::atomic<int> arrived{0};
    std::atomic<int> early{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&] {
            for (int c = 0; c < cycles; ++c) {
                arrived.fetch_add(1);
                barrier.wait_for_all_threads();
                // Everyone of this cycle has arrived.
                if (arrived.load() < n * (c + 1))
                    early.fetch_add(1);
                barrier.wait_for_all_threads();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, early.load());
    EXPECT_EQ(n * cycles, arrived.load());
    EXPECT_EQ(n, barrier.inq_no_remaining());
}

namespace {

struct RecordingEditor : BaseB3ModeEditor
{
    void prepare_for_render(ZIntRect, ZGeneralPixelMap*, ZIntRect, int, B3RenderHints, double, bool&, int) override {}
    void render_reentrant(ZIntRect b, ZGeneralPixelMap* d, ZIntRect dr, int l, B3RenderHints h, double m, bool f,
                          int i, int n) override
    {
        band = b;
        dst = d;
        dst_rect = dr;
        level = l;
        hints = h;
        margin = m;
        flag = f;
        index = i;
        count = n;
        ++calls;
    }
    void rendering_finished(ZGeneralPixelMap*, ZIntRect, ZIntRect, int, B3RenderHints) override {}
    void clear_caches() override {}

    ZIntRect band, dst_rect;
    ZGeneralPixelMap* dst = nullptr;
    int level = -1, index = -1, count = -1, calls = 0;
    B3RenderHints hints = RENDER_FULL;
    double margin = 0;
    bool flag = false;
};

}  // namespace

TEST(BeautifyThreadTest, RunsTheStoredJob)
{
    RecordingEditor editor;
    ZGeneralPixelMap map(4, 4, zpf_y8);
    const ZIntRect band(ZIntVector2(3, 10), 20, 7), dst_rect(ZIntVector2(1, 2), 30, 40);
    {
        BeautifyThread thread;
        thread.start();  // no job yet: nothing
        thread.wait();
        EXPECT_EQ(0, editor.calls);
        thread.setup(&editor, band, &map, dst_rect, 2, RENDER_FULL_FAST, 1.5, true, 3, 4);
        thread.start();
        thread.wait();
    }
    EXPECT_EQ(1, editor.calls);
    EXPECT_EQ(band, editor.band);
    EXPECT_EQ(&map, editor.dst);
    EXPECT_EQ(dst_rect, editor.dst_rect);
    EXPECT_EQ(2, editor.level);
    EXPECT_EQ(RENDER_FULL_FAST, editor.hints);
    EXPECT_EQ(1.5, editor.margin);
    EXPECT_TRUE(editor.flag);
    EXPECT_EQ(3, editor.index);
    EXPECT_EQ(4, editor.count);
}

TEST(SyncThreadsTest, WaitingTimeIsCountedPerThread)
{
    // Added time: kept per thread, negative amounts ignored, restart clears.
    SyncThreads::s_restart_thread_wait();
    SyncThreads::s_add_thread_wait_ms(2.5);
    SyncThreads::s_add_thread_wait_ms(-7.0);
    EXPECT_DOUBLE_EQ(2.5, SyncThreads::s_inq_thread_wait_ms());
    double other = -1.0;
    std::thread([&] { other = SyncThreads::s_inq_thread_wait_ms(); }).join();
    EXPECT_DOUBLE_EQ(0.0, other);
    SyncThreads::s_restart_thread_wait();
    EXPECT_DOUBLE_EQ(0.0, SyncThreads::s_inq_thread_wait_ms());

    // A band that arrives first waits for one that works 300 ms first.
    SyncThreads barrier;
    barrier.begin(2);
    double waited[2] = {-1.0, -1.0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            barrier.wait_for_all_threads();
            SyncThreads::s_restart_thread_wait();
            if (t == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            barrier.wait_for_all_threads();
            waited[t] = SyncThreads::s_inq_thread_wait_ms();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_GT(waited[0], 100.0);
    EXPECT_LT(waited[1], waited[0]);
}

namespace {

// Works `sleep_ms`, then reports `extra_wait_ms` as waiting.
struct SleepingEditor : BaseB3ModeEditor
{
    void prepare_for_render(ZIntRect, ZGeneralPixelMap*, ZIntRect, int, B3RenderHints, double, bool&, int) override {}
    void render_reentrant(ZIntRect, ZGeneralPixelMap*, ZIntRect, int, B3RenderHints, double, bool, int,
                          int) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
        SyncThreads::s_add_thread_wait_ms(extra_wait_ms);
    }
    void rendering_finished(ZGeneralPixelMap*, ZIntRect, ZIntRect, int, B3RenderHints) override {}
    void clear_caches() override {}

    int sleep_ms = 0;
    double extra_wait_ms = 0.0;
};

}  // namespace

TEST(BeautifyThreadTest, ReportsItsWorkAndKeyToTheBalancer)
{
    SleepingEditor editor;
    const ZIntRect band(ZIntVector2(0, 0), 8, 8);
    BeautifyThread thread;
    EXPECT_EQ(0.0, thread.inq_work_ms());
    // Work without waits counts in full.
    editor.sleep_ms = 40;
    thread.setup(&editor, band, nullptr, band, 2, RENDER_QUICK, 0.0, false, 0, 1);
    EXPECT_EQ(4 * 2 + 1, thread.inq_balance_key());
    thread.start();
    thread.wait();
    EXPECT_GE(thread.inq_work_ms(), 40.0);
    // Waiting is left out, never below zero.
    editor.sleep_ms = 0;
    editor.extra_wait_ms = 1e6;
    thread.setup(&editor, band, nullptr, band, 0, RENDER_FULL, 0.0, false, 0, 1);
    EXPECT_EQ(0, thread.inq_balance_key());
    thread.start();
    thread.wait();
    EXPECT_EQ(0.0, thread.inq_work_ms());
    // Different levels and hints give different keys.
    thread.setup(&editor, band, nullptr, band, 1, RENDER_FULL, 0.0, false, 0, 1);
    const int level1 = thread.inq_balance_key();
    thread.setup(&editor, band, nullptr, band, 0, RENDER_FULL_FAST, 0.0, false, 0, 1);
    EXPECT_NE(level1, thread.inq_balance_key());
    EXPECT_NE(0, level1);
}
