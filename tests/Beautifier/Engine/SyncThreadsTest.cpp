// The bands' barrier and the render thread: no participant leaves a cycle
// before all have arrived, cycles repeat, the count is fixed by the first
// begin; a thread hands its stored job to the editor unchanged.
#include "Beautifier/Engine/BeautifyThread.h"
#include "Beautifier/Engine/SyncThreads.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <atomic>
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
