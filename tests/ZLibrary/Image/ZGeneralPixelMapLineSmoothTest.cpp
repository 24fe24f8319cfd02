// Tests of line smoothing: brush weights, the walk along the line, the
// inward shift at the border, the clip rectangle and the cases that change
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMapLineSmooth.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace {

// A colour map whose neighbouring samples all differ.
ZGeneralPixelMap noisy(int w, int h, zpixelformat_t f = zpf_bgra8)
{
    ZGeneralPixelMap m(w, h, f);
    uint32_t s = 12345;
    // Only zpf_bgra8 gets the range 0..255. Any other format is filled up to 65535, and four
    // samples are written per pixel, so the helper suits zpf_bgra8 and zpf_bgra16.
    const uint64_t max = f == zpf_bgra8 ? 255 : 65535;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                // The seed is fixed, so each run sees the same map. The product wraps modulo 2^32,
                // which is well defined for an unsigned type.
                s = s * 1103515245u + 12345u;
                // The low bits of a generator modulo a power of two repeat after a short period,
                // so the lowest eight are dropped before the value is reduced to the sample range.
                imgtest::set_sample(m, x, y, c, (s >> 8) % (max + 1));
            }
    return m;
}

// Brush weights of radius 1 at width 1: 30000 x exp(-1.5 d^2), truncated.
const uint64_t k_centre = 30000, k_edge = 6693, k_corner = 1493;
// 30000 + 4 x 6693 + 4 x 1493 = 62744.
const uint64_t k_total = k_centre + 4 * k_edge + 4 * k_corner;

// Computes the expected result apart from the code under test. There is no bounds check, so (cx,
// cy) must lie at least one pixel inside the map. The division truncates, and the tests compare
// for equality, so rounding to nearest would fail them.
uint64_t mean3x3(const ZGeneralPixelMap& m, int cx, int cy, int c)
{
    uint64_t s = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint64_t w = (dx == 0 && dy == 0) ? k_centre : (dx == 0 || dy == 0) ? k_edge : k_corner;
            s += w * imgtest::sample(m, cx + dx, cy + dy, c);
        }
    return s / k_total;
}

// Both maps must have the same size and four samples per pixel. A point counts once however many
// of its samples differ. A pixel rewritten with its old value goes unseen, which is why the
// callers start from a noisy map.
std::set<std::pair<int, int>> changed(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < a.inq_height(); ++y)
        for (int x = 0; x < a.inq_width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (imgtest::sample(a, x, y, c) != imgtest::sample(b, x, y, c))
                    out.insert({x, y});
    return out;
}

// The last two arguments are a width and a height, not a second corner, so the rectangle takes in
// the last column and row as well.
ZIntRect whole(const ZGeneralPixelMap& m)
{
    return ZIntRect(ZIntVector2(0, 0), m.inq_width(), m.inq_height());
}

}  // namespace

TEST(ZGeneralPixelMapLineSmooth, SinglePointIsTheWeightedMean)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(f);
        ZGeneralPixelMap m = noisy(5, 5, f);
        // The smoothing works in place, so the expected mean has to be taken from a copy made
        // beforehand.
        const ZGeneralPixelMap before(m);
        ZIntRect clip = whole(m);
        ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(2, 3), ZIntVector2(2, 3), m, 1.0, clip);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(imgtest::sample(m, 2, 3, c), mean3x3(before, 2, 3, c)) << c;
        EXPECT_EQ(imgtest::sample(m, 2, 3, 3), imgtest::sample(before, 2, 3, 3));  // alpha stays
        // The brush reads nine pixels but writes only the one at its point.
        EXPECT_EQ(changed(before, m), (std::set<std::pair<int, int>>{{2, 3}}));
    }
}

TEST(ZGeneralPixelMapLineSmooth, BorderPointUsesABrushShiftedInward)
{
    ZGeneralPixelMap m = noisy(5, 4);
    const ZGeneralPixelMap before(m);
    ZIntRect clip = whole(m);
    // Centred on (0, 3), a 3x3 brush would need column -1 and row 4, which a 5x4 map lacks. Moved
    // to centre (1, 2) it covers columns 0..2 and rows 1..3. The mean is still written to (0, 3).
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 3), ZIntVector2(0, 3), m, 1.0, clip);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(imgtest::sample(m, 0, 3, c), mean3x3(before, 1, 2, c)) << c;
    EXPECT_EQ(changed(before, m), (std::set<std::pair<int, int>>{{0, 3}}));
}

TEST(ZGeneralPixelMapLineSmooth, EarlierPointsFeedLaterOnes)
{
    ZGeneralPixelMap m = noisy(6, 5);
    // This map is smoothed by hand, point by point. The mean at x = 2 reads column 1 after it was
    // replaced, so taking all means from the untouched map would give other values.
    ZGeneralPixelMap expected(m);
    // Walked from the smaller x to the larger whatever the order given.
    for (int x = 1; x <= 3; ++x) {
        uint64_t v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = mean3x3(expected, x, 2, c);
        for (int c = 0; c < 3; ++c)
            imgtest::set_sample(expected, x, 2, c, v[c]);
    }
    ZIntRect clip = whole(m);
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(3, 2), ZIntVector2(1, 2), m, 1.0, clip);
    EXPECT_TRUE(imgtest::matches(m, imgtest::picture(expected)));

    // The same down a column.
    ZGeneralPixelMap v = noisy(5, 6);
    ZGeneralPixelMap ve(v);
    // The ends are passed as y = 4 and y = 1, yet the walk runs upwards from the smaller y, so row
    // 1 is already smoothed when row 2 is computed.
    for (int y = 1; y <= 4; ++y) {
        uint64_t s[3];
        for (int c = 0; c < 3; ++c)
            s[c] = mean3x3(ve, 2, y, c);
        for (int c = 0; c < 3; ++c)
            imgtest::set_sample(ve, 2, y, c, s[c]);
    }
    ZIntRect vclip = whole(v);
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(2, 4), ZIntVector2(2, 1), v, 1.0, vclip);
    EXPECT_TRUE(imgtest::matches(v, imgtest::picture(ve)));
}

TEST(ZGeneralPixelMapLineSmooth, SlopedLinesFollowBresenham)
{
    typedef std::set<std::pair<int, int>> Points;
    struct Case
    {
        ZIntVector2 a, b;
        Points points;
    };
    // Halfway cases step towards the far end. From (10, 10) to (14, 12) the exact height at x = 11
    // is 10.5 and gives 11, and at x = 13 it is 11.5 and gives 12. The second case swaps the ends
    // and expects the same points. Walked from x = 14 it would hit (13, 11) and (11, 10) instead.
    const Case cases[] = {
        {ZIntVector2(10, 10), ZIntVector2(14, 12), Points{{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}},
        {ZIntVector2(14, 12), ZIntVector2(10, 10), Points{{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}},
        {ZIntVector2(10, 10), ZIntVector2(12, 14), Points{{10, 10}, {11, 11}, {11, 12}, {12, 13}, {12, 14}}},
        {ZIntVector2(10, 14), ZIntVector2(14, 12), Points{{10, 14}, {11, 13}, {12, 13}, {13, 12}, {14, 12}}},
        {ZIntVector2(10, 10), ZIntVector2(13, 13), Points{{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y);
        // The points stay within 10..14, far from the border of a 25x25 map, so no brush is
        // shifted here.
        ZGeneralPixelMap m = noisy(25, 25);
        const ZGeneralPixelMap before(m);
        ZIntRect clip = whole(m);
        ZGeneralPixelMapLineSmooth::smooth_line(c.a, c.b, m, 1.0, clip);
        EXPECT_EQ(changed(before, m), c.points);
    }
}

TEST(ZGeneralPixelMapLineSmooth, ClipRectangleIsHalfOpen)
{
    ZGeneralPixelMap m = noisy(6, 6);
    const ZGeneralPixelMap before(m);
    // Without a rectangle the last column and row stay.
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 5), ZIntVector2(5, 5), m, 1.0);
    // This line stops at y = 4, so column 5 alone keeps it from changing anything. The call before
    // it does the same for row 5.
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(5, 0), ZIntVector2(5, 4), m, 1.0);
    EXPECT_TRUE(changed(before, m).empty());
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(4, 4), ZIntVector2(4, 4), m, 1.0);
    EXPECT_EQ(changed(before, m), (std::set<std::pair<int, int>>{{4, 4}}));

    ZGeneralPixelMap n = noisy(6, 6);
    const ZGeneralPixelMap nb(n);
    ZIntRect clip(ZIntVector2(2, 1), 2, 3);  // x 2..3, y 1..3
    // Both ends lie outside the rectangle, yet the part between them is still smoothed. Clipping
    // works on single points and does not reject the line.
    ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 2), ZIntVector2(5, 2), n, 1.0, clip);
    EXPECT_EQ(changed(nb, n), (std::set<std::pair<int, int>>{{2, 2}, {3, 2}}));
}

TEST(ZGeneralPixelMapLineSmooth, CasesThatChangeNothing)
{
    struct Case
    {
        const char* name;
        int w, h;
        zpixelformat_t f;
        double width;
    };
    // A brush of radius r spans 2r + 1 pixels, so width 2 needs 5 and does not fit in 4. At width
    // 180 it spans 361 and just fits the map, which leaves the zero weight total as the reason for
    // no change. NaN needs its own case because it compares false with any number, zero included.
    const Case cases[] = {
        {"zero width", 8, 8, zpf_bgra8, 0.0},
        {"negative width", 8, 8, zpf_bgra8, -3.0},
        {"not a number", 8, 8, zpf_bgra8, std::numeric_limits<double>::quiet_NaN()},
        {"infinite width", 8, 8, zpf_bgra8, std::numeric_limits<double>::infinity()},
        {"brush wider than the map", 4, 9, zpf_bgra8, 2.0},
        {"brush taller than the map", 9, 4, zpf_bgra16, 2.0},
        {"grey map", 8, 8, zpf_y8, 1.0},
        {"16-bit grey map", 8, 8, zpf_y16, 1.0},
        // Every weight truncates to 0 for a radius above 173: no mean.
        {"very wide brush", 361, 361, zpf_bgra8, 180.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(c.w, c.h, c.f);
        // Raw bytes are written because the grey formats do not have the four samples per pixel
        // that noisy() sets.
        for (int y = 0; y < c.h; ++y)
            for (int i = 0; i < m.inq_row_bytes(); ++i)
                m.inq_row(y)[i] = static_cast<unsigned char>(i * 7 + y * 13);
        const ZGeneralPixelMap before(m);
        ZIntRect clip = whole(m);
        ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 0), ZIntVector2(c.w - 1, c.h - 1), m, c.width,
                                                clip);
        bool same = true;
        for (int y = 0; y < c.h; ++y)
            same = same && std::memcmp(m.inq_row(y), before.inq_row(y), size_t(m.inq_row_bytes())) == 0;
        EXPECT_TRUE(same);
    }
}

TEST(ZGeneralPixelMapLineSmooth, UniformColourStaysUniformAtFullScale)
{
    // The mean of equal samples is that sample exactly, so any overflow would show as a changed
    // colour. At 65535 the radius 1 weights already sum to 65535 x 62744 = 4111928040, just below
    // 2^32.
    for (uint64_t v : {uint64_t(65535), uint64_t(12345)}) {
        ZGeneralPixelMap m(7, 7, zpf_bgra16);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 4; ++c)
                    imgtest::set_sample(m, x, y, c, v);
        const ZGeneralPixelMap before(m);
        // At width 3 the brush is 7 pixels wide, as is the map, so it has a single possible
        // position and each point of the line has to use it.
        ZIntRect clip = whole(m);
        // Radius 2, and a brush that just fits.
        ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 0), ZIntVector2(6, 6), m, 1.5, clip);
        ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2(0, 3), ZIntVector2(6, 3), m, 3.0, clip);
        EXPECT_TRUE(imgtest::matches(m, imgtest::picture(before)));
    }
}
