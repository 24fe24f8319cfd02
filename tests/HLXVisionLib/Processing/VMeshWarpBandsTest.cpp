// The window of level lines the mesh renderers ask for ahead of a
// triangle's rows: on random edge pairs in and around small levels it never
// leaves the level (its row pointers are formed from it) nor spans more
// than four rows, and it holds the four neighbours of both end samples
// three rows down wherever those lie inside the level, the neighbours
// worked out here in doubles from the positions. As a triangle's rows go
// down, each row asks only for the window rows the previous row's window
// did not hold (checked against sets of rows).
#include "HLXVisionLib/Processing/VMeshWarpBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>

using namespace HLXVisionLib::mesh_warp_detail;

namespace {

// An edge at position (u, v) on its current row moving (du, dv) a row, in
// 1/16384 pixel of the level.
ZGeneralPixelMap::WEdge edge(int64_t u, int64_t v, int64_t du, int64_t dv)
{
    ZGeneralPixelMap::WEdge e;
    e.u = u;
    e.v = v;
    e.u_step = du;
    e.v_step = dv;
    e.row_count = 1;
    return e;
}

// The column (row) of the upper-left neighbour of a sample at p / 16384
// pixels: the pixel whose centre is at or left of (above) it.
int64_t first_neighbour(int64_t p)
{
    return static_cast<int64_t>(std::floor(static_cast<double>(p) / 16384.0 - 0.5));
}

}  // namespace

TEST(VMeshWarpBands, WindowAheadStaysInsideTheLevelAndHoldsTheEndSamplesNeighbours)
{
    std::mt19937 rng(20270103u);
    const struct
    {
        int w, h;
    } levels[] = {{1, 1}, {2, 3}, {17, 9}, {300, 200}};
    int held = 0, empty = 0;
    for (const auto& level : levels) {
        std::uniform_int_distribution<int64_t> pos(-4 * 16384, (level.w + 4) * int64_t(16384));
        std::uniform_int_distribution<int64_t> row_pos(-4 * 16384, (level.h + 4) * int64_t(16384));
        std::uniform_int_distribution<int64_t> step(-2 * 16384, 2 * 16384);
        for (int k = 0; k < 20000; ++k) {
            const ZGeneralPixelMap::WEdge left = edge(pos(rng), row_pos(rng), step(rng), step(rng));
            const ZGeneralPixelMap::WEdge right = edge(pos(rng), row_pos(rng), step(rng), step(rng));
            LevelWindow win;
            if (!window_ahead(left, right, prefetch_rows, level.w, level.h, &win)) {
                ++empty;
                continue;
            }
            ASSERT_GE(win.x0, 0);
            ASSERT_LE(win.x1, level.w - 1);
            ASSERT_GE(win.y0, 0);
            ASSERT_LE(win.y1, level.h - 1);
            ASSERT_LE(win.x0, win.x1);
            ASSERT_LE(win.y0, win.y1);
            ASSERT_LE(win.y1 - win.y0, 3);
            // The end samples three rows down.
            const int64_t ul = left.u + 3 * left.u_step, vl = left.v + 3 * left.v_step;
            const int64_t ur = right.u + 3 * right.u_step, vr = right.v + 3 * right.v_step;
            const int64_t rows_apart = std::llabs(first_neighbour(vl) - first_neighbour(vr));
            const int64_t ends[2][2] = {{ul, vl}, {ur, vr}};
            for (const auto& end : ends) {
                const int64_t x = first_neighbour(end[0]), y = first_neighbour(end[1]);
                if (x < 0 || x + 1 > level.w - 1 || y < 0 || y + 1 > level.h - 1 || rows_apart > 2)
                    continue;
                EXPECT_TRUE(win.x0 <= x && x + 1 <= win.x1 && win.y0 <= y && y + 1 <= win.y1)
                    << "level " << level.w << " x " << level.h << ", sample (" << end[0] << ", " << end[1]
                    << "), window x " << win.x0 << "-" << win.x1 << ", y " << win.y0 << "-" << win.y1;
                ++held;
            }
        }
    }
    // Both branches are reached.
    EXPECT_GT(held, 1000);
    EXPECT_GT(empty, 100);
}

TEST(VMeshWarpBands, EachWindowAsksForTheRowsThePreviousOneDidNotHold)
{
    std::mt19937 rng(7u);
    std::uniform_int_distribution<int> move(-3, 4), height(0, 3), jump(0, 9);
    int skipped = 0, asked = 0;
    for (int run = 0; run < 200; ++run) {
        WindowsAhead windows;
        std::set<int64_t> previous;
        int64_t y = 50;
        for (int row = 0; row < 40; ++row) {
            // Mostly a row or two down at a time, now and then anywhere.
            y = jump(rng) == 0 ? 20 + jump(rng) * 7 : std::max<int64_t>(0, y + move(rng));
            const LevelWindow win{0, 10, y, y + height(rng)};
            std::set<int64_t> expected;
            for (int64_t r = win.y0; r <= win.y1; ++r)
                if (!previous.count(r))
                    expected.insert(r);
            LevelWindow fresh;
            const bool any = windows.fresh_rows(win, &fresh);
            ASSERT_EQ(any, !expected.empty()) << "run " << run << ", row " << row;
            std::set<int64_t> got;
            for (int64_t r = fresh.y0; any && r <= fresh.y1; ++r)
                got.insert(r);
            // The rows not asked for again are all in the previous window;
            // a window that reaches past both ends of it asks for all its
            // rows again.
            for (int64_t r : expected)
                EXPECT_TRUE(got.count(r)) << "row " << r << " of run " << run << " not asked for";
            for (int64_t r : got)
                EXPECT_TRUE(r >= win.y0 && r <= win.y1);
            EXPECT_EQ(fresh.x0, win.x0);
            EXPECT_EQ(fresh.x1, win.x1);
            skipped += static_cast<int>(win.y1 - win.y0 + 1) - static_cast<int>(got.size());
            asked += static_cast<int>(got.size());
            previous.clear();
            for (int64_t r = win.y0; r <= win.y1; ++r)
                previous.insert(r);
        }
    }
    // Both kinds of rows are met: those held over and those asked for.
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(asked, 1000);
}
