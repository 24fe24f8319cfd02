#include "ImagingCore/PMOInternal.h"
#include "ImagingCore/SimplePMOInternalApply.h"

#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Call
{
    int band;
    ZIntRect rect0, rect1;
    ZIntVector2 offset, second_offset;
    ZGeneralPixelMap *in0, *in1, *out0, *out1;
    bool in_parallel;
};

// Records every call; optionally inverts its band of inputs[0] into
// outputs[0].
class RecordingOp : public PMOInternal
{
public:
    explicit RecordingOp(bool invert = false) : invert(invert) {}

    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(Call{band, rects[0], rects[1], offset, second_offset, inputs[0], inputs[1], outputs[0],
                                 outputs[1], omp_get_level() > 0});
        }
        if (invert)
            for (int y = rects[0].y0; y < rects[0].y1; ++y)
                for (int x = rects[0].x0; x < rects[0].x1; ++x)
                    outputs[0]->inq_row(offset.y + y - rects[0].y0)[offset.x + x - rects[0].x0] =
                        static_cast<unsigned char>(255 - inputs[0]->inq_row(y)[x]);
    }

    std::vector<Call> sorted() const
    {
        std::vector<Call> c = calls;
        std::sort(c.begin(), c.end(), [](const Call& a, const Call& b) { return a.band < b.band; });
        return c;
    }

    bool invert;
    std::mutex mutex;
    std::vector<Call> calls;
};

int n_threads() { return HLXVisionLib::ImagingCoreSettings::s_settings.inq_n_threads(); }

// The calls tile the rectangle from top to bottom, band i at rows
// y0 + h i / n, each with its own corner as both offsets and both maps as
// inputs and outputs.
void expect_tiling(const RecordingOp& op, const ZIntRect& r, ZGeneralPixelMap* first, ZGeneralPixelMap* second)
{
    const int n = n_threads();
    const std::vector<Call> calls = op.sorted();
    ASSERT_EQ(static_cast<int>(calls.size()), n);
    int next = r.y0;
    for (int i = 0; i < n; ++i) {
        const Call& c = calls[static_cast<size_t>(i)];
        EXPECT_EQ(c.band, i);
        EXPECT_EQ(c.rect0, c.rect1);
        EXPECT_EQ(c.rect0.x0, r.x0);
        EXPECT_EQ(c.rect0.x1, r.x1);
        EXPECT_EQ(c.rect0.y0, next);
        EXPECT_EQ(c.rect0.y1, r.y0 + (r.y1 - r.y0) * (i + 1) / n);
        next = c.rect0.y1;
        EXPECT_EQ(c.offset, ZIntVector2(c.rect0.x0, c.rect0.y0));
        EXPECT_EQ(c.second_offset, c.offset);
        EXPECT_EQ(c.in0, first);
        EXPECT_EQ(c.out0, first);
        EXPECT_EQ(c.in1, second);
        EXPECT_EQ(c.out1, second);
    }
    EXPECT_EQ(next, r.y1);
}

TEST(SimplePMOInternalApply, BandsOfKnownRectangles)
{
    struct B
    {
        int rows, n;
        std::vector<int> tops;  // y0 of every band, then the bottom
    };
    for (const B& b : {B{10, 4, {0, 2, 5, 7, 10}}, B{10, 1, {0, 10}},
                       B{10, 16, {0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10}}}) {
        const ZIntRect r(ZIntVector2(3, 0), 5, b.rows);
        int empty = 0;
        for (int i = 0; i < b.n; ++i) {
            const ZIntRect band = SimplePMOInternalApply::inq_band(r, i, b.n);
            EXPECT_EQ(band.y0, b.tops[static_cast<size_t>(i)]) << b.n << " band " << i;
            EXPECT_EQ(band.y1, b.tops[static_cast<size_t>(i) + 1]) << b.n << " band " << i;
            EXPECT_EQ(band.x0, 3);
            EXPECT_EQ(band.x1, 8);
            empty += band.y1 == band.y0;
        }
        if (b.n == 16) {
            EXPECT_EQ(empty, 6);
        }
    }
}

// The edges worked out in one go match band by band division in 64 bits,
// up to the tallest rectangle a map can have and for band counts past the
// settings' limit.
TEST(SimplePMOInternalApply, BandTopsMatchDivisionBandByBand)
{
    struct T
    {
        int y0, h;
    };
    const int big = 2147483647;
    for (const T& t : {T{0, 0}, T{0, 1}, T{0, 10}, T{7, 13}, T{-5, 37}, T{0, 4000}, T{3, 4001}, T{0, 65535},
                       T{0, big}, T{1000, big - 1000}, T{-1000, 999}}) {
        for (int n : {1, 2, 3, 4, 7, 15, 16, 63, 64, 65, 100}) {
            const ZIntRect r(ZIntVector2(2, t.y0), 9, t.h);
            std::vector<int> tops(static_cast<size_t>(n) + 2, -12345);
            SimplePMOInternalApply::inq_band_tops(r, n, tops.data());
            for (int i = 0; i <= n; ++i) {
                const long long expected = t.y0 + static_cast<long long>(t.h) * i / n;
                ASSERT_EQ(tops[static_cast<size_t>(i)], expected)
                    << t.y0 << " + " << t.h << ", n " << n << ", edge " << i;
            }
            EXPECT_EQ(tops[static_cast<size_t>(n) + 1], -12345) << "written past the last edge";
            for (int i = 0; i < n; ++i) {
                const ZIntRect band = SimplePMOInternalApply::inq_band(r, i, n);
                ASSERT_EQ(band.y0, tops[static_cast<size_t>(i)]);
                ASSERT_EQ(band.y1, tops[static_cast<size_t>(i) + 1]);
            }
        }
    }
    // Taller than a signed 32-bit height, up to the tallest of all (from
    // the lowest row to the highest).
    for (const ZIntRect& tall : {ZIntRect(ZIntVector2(0, -1000), ZIntVector2(9, 2147483647)),
                                 ZIntRect(ZIntVector2(0, -2147483647 - 1), ZIntVector2(9, 2147483647))})
        for (int n : {1, 3, 15, 64, 100}) {
            std::vector<int> tops(static_cast<size_t>(n) + 1);
            SimplePMOInternalApply::inq_band_tops(tall, n, tops.data());
            const long long y0 = tall.y0, h = static_cast<long long>(tall.y1) - tall.y0;
            for (int i = 0; i <= n; ++i)
                ASSERT_EQ(tops[static_cast<size_t>(i)], y0 + h * i / n)
                    << y0 << " + " << h << ", n " << n << ", edge " << i;
        }
    // A rectangle given upside down keeps the truncating division.
    const ZIntRect down(ZIntVector2(0, 10), ZIntVector2(4, 0));
    int tops[5];
    SimplePMOInternalApply::inq_band_tops(down, 4, tops);
    const int expected[5] = {10, 8, 5, 3, 0};
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(tops[i], expected[i]) << i;
    // No bands: nothing written.
    int untouched = 77;
    SimplePMOInternalApply::inq_band_tops(down, 0, &untouched);
    EXPECT_EQ(untouched, 77);
}

// An operation that changes the arrays and vectors it is handed, as the
// interface allows, leaves the next band's arguments as they should be.
class ScribblingOp : public RecordingOp
{
public:
    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override
    {
        RecordingOp::apply(inputs, rects, outputs, offset, second_offset, band);
        inputs[0] = inputs[1] = outputs[0] = outputs[1] = nullptr;
        rects[0] = rects[1] = ZIntRect(ZIntVector2(-1, -1), 1000, 1000);
        offset = second_offset = ZIntVector2(-7, -9);
    }
};

TEST(SimplePMOInternalApply, AnOperationChangingItsArgumentsLeavesTheOtherBands)
{
    ZGeneralPixelMap first(200, 100, zpf_y8), second(200, 100, zpf_y8);
    // Both sides of the serial limit.
    for (const ZIntRect& r : {ZIntRect(ZIntVector2(3, 4), 100, 50), ZIntRect(ZIntVector2(3, 4), 10, 20)}) {
        ScribblingOp op;
        SimplePMOInternalApply::apply(&op, &first, &second, r);
        expect_tiling(op, r, &first, &second);
    }
}

TEST(SimplePMOInternalApply, CallsEveryBandOverTheRectangle)
{
    ZGeneralPixelMap first(50, 40, zpf_y8), second(50, 40, zpf_y8);
    struct R
    {
        ZIntRect given, used;
    };
    const ZIntRect whole(ZIntVector2(0, 0), 50, 40);
    for (const R& r : {R{ZIntRect(), whole}, R{ZIntRect(ZIntVector2(5, 7), 20, 13), ZIntRect(ZIntVector2(5, 7), 20, 13)},
                       // Zero width: every band is passed, empty.
                       R{ZIntRect(ZIntVector2(5, 7), 0, 13), ZIntRect(ZIntVector2(5, 7), 0, 13)},
                       // Past the map: clipped to it.
                       R{ZIntRect(ZIntVector2(-10, 30), 100, 100), ZIntRect(ZIntVector2(0, 30), 50, 10)}}) {
        RecordingOp op;
        SimplePMOInternalApply::apply(&op, &first, &second, r.given);
        expect_tiling(op, r.used, &first, &second);
        RecordingOp op2;
        SimplePMOInternalApply::apply(&op2, &first, nullptr, r.given);
        expect_tiling(op2, r.used, &first, nullptr);
    }
    // A second map smaller than the first clips the rectangle too.
    ZGeneralPixelMap small(20, 10, zpf_y8);
    RecordingOp op;
    SimplePMOInternalApply::apply(&op, &first, &small, ZIntRect());
    expect_tiling(op, ZIntRect(ZIntVector2(0, 0), 20, 10), &first, &small);
}

TEST(SimplePMOInternalApply, SmallAreasStayOnTheCallingThread)
{
    struct A
    {
        int w, h;
        bool parallel;
    };
    // With one OpenMP thread to give, large areas stay on the calling thread
    // too (a team of one only costs the region's opening).
    const int threads = omp_get_max_threads();
    for (int team : {threads, 1}) {
        for (const A& a : {A{128, 128, false}, A{16384, 1, false}, A{16385, 1, true}, A{129, 128, true}}) {
            SCOPED_TRACE(team);
            omp_set_num_threads(team);
            ZGeneralPixelMap first(a.w, a.h, zpf_y8);
            RecordingOp op;
            SimplePMOInternalApply::apply(&op, &first, nullptr, ZIntRect());
            omp_set_num_threads(threads);
            ASSERT_EQ(static_cast<int>(op.calls.size()), n_threads());
            if (!a.parallel || team == 1) {
                // In order, outside any parallel region.
                for (size_t i = 0; i < op.calls.size(); ++i) {
                    EXPECT_EQ(op.calls[i].band, static_cast<int>(i));
                    EXPECT_FALSE(op.calls[i].in_parallel);
                }
            } else {
                for (const Call& c : op.calls)
                    EXPECT_TRUE(c.in_parallel) << a.w << " x " << a.h;
            }
        }
    }
}

// With one thread to give, a rectangle above the serial limit runs on the
// calling thread: the same calls, band for band, as the team makes, in band
// order, and the same pixels. The bands are checked against the rows worked
// out here by 64-bit division, whatever the path.
TEST(SimplePMOInternalApply, OneThreadMakesTheTeamsCallsInOrder)
{
    const int threads = omp_get_max_threads();
    // A team even where the machine offers one thread.
    const int team = std::max(threads, 4);
    struct R
    {
        int w, h;  // the map
        ZIntRect rect;
    };
    for (const R& r : {R{300, 200, ZIntRect()}, R{300, 200, ZIntRect(ZIntVector2(7, 11), 290, 150)},
                       // Fewer rows than bands: some bands are empty.
                       R{20000, 9, ZIntRect(ZIntVector2(0, 1), 20000, 5)},
                       // Rows that do not divide by the band count.
                       R{129, 331, ZIntRect(ZIntVector2(1, 2), 128, 327)}}) {
        SCOPED_TRACE(r.w);
        SCOPED_TRACE(r.h);
        ZGeneralPixelMap one(r.w, r.h, zpf_y8), second(r.w, r.h, zpf_y8);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                one.inq_row(y)[x] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
        ZGeneralPixelMap many(one);
        const ZIntRect rect = r.rect.inq_is_null() ? ZIntRect(ZIntVector2(0, 0), r.w, r.h) : r.rect;
        ASSERT_GT(static_cast<long long>(rect.x1 - rect.x0) * (rect.y1 - rect.y0), SimplePMOInternalApply::s_serial_area);

        RecordingOp alone(true), together(true);
        omp_set_num_threads(1);
        SimplePMOInternalApply::apply(&alone, &one, &second, r.rect);
        omp_set_num_threads(team);
        SimplePMOInternalApply::apply(&together, &many, &second, r.rect);
        omp_set_num_threads(threads);

        expect_tiling(alone, rect, &one, &second);
        const std::vector<Call> team_calls = together.sorted();
        ASSERT_EQ(alone.calls.size(), team_calls.size());
        for (size_t i = 0; i < alone.calls.size(); ++i) {
            const Call &a = alone.calls[i], &t = team_calls[i];
            EXPECT_EQ(a.band, static_cast<int>(i)) << "out of order";
            EXPECT_FALSE(a.in_parallel);
            EXPECT_FALSE(a.rect0.inq_is_null()) << i;
            EXPECT_FALSE(a.rect1.inq_is_null()) << i;
            EXPECT_EQ(a.band, t.band);
            EXPECT_EQ(a.rect0, t.rect0) << i;
            EXPECT_EQ(a.rect1, t.rect1) << i;
            EXPECT_EQ(a.offset, t.offset) << i;
            EXPECT_EQ(a.second_offset, t.second_offset) << i;
            EXPECT_EQ(a.in0, t.in0 == &many ? &one : t.in0) << i;
            EXPECT_EQ(a.out0, t.out0 == &many ? &one : t.out0) << i;
            EXPECT_EQ(a.in1, t.in1) << i;
            EXPECT_EQ(a.out1, t.out1) << i;
        }
        if (n_threads() > 1) {
            bool any_parallel = false;
            for (const Call& c : together.calls)
                any_parallel = any_parallel || c.in_parallel;
            EXPECT_TRUE(any_parallel) << "the team path was not taken";
        }
        // The same pixels: inverted inside the rectangle, untouched outside.
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const int before = (x * 7 + y * 3) & 0xFF;
                const bool inside = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
                ASSERT_EQ(one.inq_row(y)[x], inside ? 255 - before : before) << x << "," << y;
                ASSERT_EQ(many.inq_row(y)[x], one.inq_row(y)[x]) << x << "," << y;
            }

        // An operation changing its arguments leaves the next band's intact
        // on the one-thread path too.
        ScribblingOp scribbler;
        omp_set_num_threads(1);
        SimplePMOInternalApply::apply(&scribbler, &one, &second, r.rect);
        omp_set_num_threads(threads);
        expect_tiling(scribbler, rect, &one, &second);
    }
}

// An operation that reads inputs[0] and writes outputs[0] works in place on
// the first map, inside the rectangle only.
TEST(SimplePMOInternalApply, InPlaceOperationChangesOnlyTheRectangle)
{
    ZGeneralPixelMap first(300, 90, zpf_y8);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 300; ++x)
            first.inq_row(y)[x] = static_cast<unsigned char>((x * 3 + y) & 0xFF);
    const ZGeneralPixelMap before(first);
    RecordingOp op(true);
    const ZIntRect r(ZIntVector2(10, 20), 250, 60);
    SimplePMOInternalApply::apply(&op, &first, nullptr, r);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool inside = r.inq_contains(ZIntVector2(x, y)) && x < 260 && y < 80;
            const int expected = inside ? 255 - before.inq_row(y)[x] : before.inq_row(y)[x];
            ASSERT_EQ(first.inq_row(y)[x], expected) << x << "," << y;
        }
}

TEST(SimplePMOInternalApply, BaseOperationDefaults)
{
    PMOInternal base;
    ZGeneralPixelMap map(4, 4, zpf_y8);
    map.fill(static_cast<unsigned char>(9));
    SimplePMOInternalApply::apply(&base, &map, nullptr, ZIntRect());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(map.inq_row(y)[x], 9);
    EXPECT_TRUE(base.reserved_query_4());
    EXPECT_EQ(base.reserved_query_5(), 1);
    EXPECT_TRUE(base.reserved_query_6());
    EXPECT_GE(n_threads(), 1);
    EXPECT_LE(n_threads(), 64);
}

}  // namespace
