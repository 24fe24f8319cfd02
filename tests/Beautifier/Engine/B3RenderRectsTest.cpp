// The render rectangles: the margin (ceil of margin times factor, in
// full-resolution pixels), no margin across the seams between bands,
// clipping to the picture and to dest, scaling to the level.
#include "Beautifier/Engine/B3RenderRects.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ZIntRect rect(int x0, int y0, int x1, int y1)
{
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
}

}  // namespace

TEST(B3RenderRectsTest, Margins)
{
    // One centimetre of 100 pixels: the engine passes 2 cm / 2^level.
    EXPECT_EQ(100, B3RenderRects::s_margin(2 * 100.0, 0.5));  // level 0
    EXPECT_EQ(50, B3RenderRects::s_margin(2 * 100.0 / 2, 0.5));  // level 1
    EXPECT_EQ(8, B3RenderRects::s_margin(7.2, 1.0));
    EXPECT_EQ(0, B3RenderRects::s_margin(-3.0, 1.0));
    EXPECT_EQ(0, B3RenderRects::s_margin(std::nan(""), 1.0));
    EXPECT_EQ(1 << 20, B3RenderRects::s_margin(1e300, 1.0));

    const B3RenderRects::Warp none;
    // Level 0: 100 pixels on every side, inside a large picture.
    B3RenderRects r = B3RenderRects::s_calc(rect(1000, 1000, 1200, 1100), ZIntRect(), 200.0, 0.5, none, 4000, 3000,
                                            0, 0, 1);
    EXPECT_EQ(rect(900, 900, 1300, 1200), r.padded_dest);
    EXPECT_EQ(rect(100, 100, 300, 200), r.dest_in_padded);
    // Level 1: 50 full-resolution pixels, 25 at the level.
    r = B3RenderRects::s_calc(rect(1000, 1000, 1200, 1100), ZIntRect(), 100.0, 0.5, none, 4000, 3000, 1, 0, 1);
    EXPECT_EQ(rect(500, 500, 600, 550), r.dest);
    EXPECT_EQ(rect(475, 475, 625, 575), r.padded_dest);
    EXPECT_EQ(rect(25, 25, 125, 75), r.dest_in_padded);
}

TEST(B3RenderRectsTest, SeamsAndClipping)
{
    const B3RenderRects::Warp none;
    const ZIntRect dest = rect(10, 10, 90, 70);
    const ZIntRect bands[3] = {rect(10, 10, 90, 30), rect(10, 30, 90, 50), rect(10, 50, 90, 70)};
    // Expected padded bands with a margin of 5: the seams keep no margin.
    const ZIntRect padded[3] = {rect(5, 5, 95, 30), rect(5, 30, 95, 50), rect(5, 50, 95, 75)};
    for (int i = 0; i < 3; ++i) {
        const B3RenderRects r = B3RenderRects::s_calc(dest, bands[i], 5.0, 1.0, none, 100, 80, 0, i, 3);
        EXPECT_EQ(bands[i], r.band) << i;
        EXPECT_EQ(padded[i], r.padded_band) << i;
        EXPECT_EQ(rect(5, 5, 95, 75), r.padded_dest);
        EXPECT_EQ(r.padded_dest, r.source);  // no warp: the same area
        EXPECT_EQ(r.padded_band, r.source_band);
        EXPECT_EQ(bands[i].get_translated(ZIntVector2(-5, -5)), r.band_in_padded);
    }
    // At the picture's edge the margin is cut; a band outside dest is null.
    B3RenderRects r = B3RenderRects::s_calc(rect(0, 0, 40, 30), ZIntRect(), 20.0, 1.0, none, 50, 40, 0, 0, 1);
    EXPECT_EQ(rect(0, 0, 50, 40), r.padded_dest);
    EXPECT_EQ(rect(0, 0, 40, 30), r.dest_in_padded);
    r = B3RenderRects::s_calc(rect(0, 0, 40, 30), rect(0, 35, 40, 38), 2.0, 1.0, none, 50, 40, 0, 0, 1);
    EXPECT_TRUE(r.band.inq_is_null());
    EXPECT_TRUE(r.band_in_padded.inq_is_null());
    // A destination wholly outside the picture leaves everything null.
    r = B3RenderRects::s_calc(rect(60, 50, 70, 60), ZIntRect(), 2.0, 1.0, none, 50, 40, 0, 0, 1);
    EXPECT_TRUE(r.dest.inq_is_null());
    EXPECT_TRUE(r.dest_in_padded.inq_is_null());
}

TEST(B3RenderRectsTest, SourceFollowsTheWarp)
{
    // One pair of triangles over the square (0,0)-(100,100) whose warped
    // form is moved right by 10: the source of a warped area lies 10 to the
    // left of it.
    ZVector warped(8), source(8);
    const double corners[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    for (int i = 0; i < 8; ++i) {
        source[i] = corners[i];
        warped[i] = corners[i] + (i % 2 == 0 ? 10.0 : 0.0);
    }
    ZIntVector tris(6);
    const int t[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        tris[i] = t[i];
    B3RenderRects::Warp warp;
    warp.warped_points = &warped;
    warp.source_points = &source;
    warp.triangles = &tris;
    const B3RenderRects r = B3RenderRects::s_calc(rect(40, 40, 60, 60), ZIntRect(), 0.0, 1.0, warp, 200, 200, 0, 0, 1);
    EXPECT_EQ(rect(40, 40, 60, 60), r.padded_dest);
    EXPECT_NEAR(30, r.source.x0, 1);
    EXPECT_NEAR(50, r.source.x1, 1);
    EXPECT_NEAR(40, r.source.y0, 1);
    EXPECT_NEAR(60, r.source.y1, 1);
}
