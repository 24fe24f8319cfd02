#include "Beautifier/Shape/HairShape.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

// A w x h mask of the given format whose sample at (x, y) is value(x, y),
// given on the 8-bit scale (16-bit maps take value * 257).
std::unique_ptr<ZGeneralPixelMap> make_mask(int w, int h, zpixelformat_t format,
                                            const std::function<int(int, int)>& value)
{
    auto map = std::make_unique<ZGeneralPixelMap>(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = value(x, y);
            if (format == zpf_y16)
                map->inq_row_as<uint16_t>(y)[x] = static_cast<uint16_t>(v * 257);
            else
                map->inq_row_as<uint8_t>(y)[x] = static_cast<uint8_t>(v);
        }
    return map;
}

// A face rectangle 240 high: with count 12 the outline is sampled every 20
// rows and columns.
const ZIntRect face_240(ZIntVector2(40, 0), ZIntVector2(160, 240));

class HairShapeFormats : public ::testing::TestWithParam<zpixelformat_t>
{
};

TEST_P(HairShapeFormats, NoHairGivesAnEmptyOutline)
{
    // 127 is just below half scale (and 127 * 257 below 32768).
    auto mask = make_mask(200, 240, GetParam(), [](int, int y) { return y >= 100 ? 127 : 0; });
    HairShape hair;
    hair.calc_hair_mesh(mask.get(), face_240, ZVector(), false, false, false, 12);
    EXPECT_EQ(hair.inq_points().inq_size(), 0);
    EXPECT_EQ(hair.inq_directions().inq_size(), 0);
    EXPECT_EQ(hair.inq_near_points().size(), 0);
    EXPECT_EQ(hair.calc_transformed_hair(10.0).inq_size(), 0);
}

TEST_P(HairShapeFormats, BandReachingTheBottomHasItsTopEdgeSampledEveryStep)
{
    // Hair from row 100 to the bottom, across the whole width: only the
    // column scan meets an edge, at row 100 of columns 0, 20, ..., 180.
    auto mask = make_mask(200, 240, GetParam(), [](int, int y) { return y >= 100 ? 128 : 0; });
    HairShape hair;
    hair.calc_hair_mesh(mask.get(), face_240, ZVector(), false, false, false, 12);
    const ZVector& p = hair.inq_points();
    ASSERT_EQ(p.inq_size(), 20);
    // Column 0's gradient window, clipped to the mask and shrunk by 2, is
    // empty: no direction, no thickness.
    EXPECT_EQ(hair.inq_directions()[0], 0.0);
    EXPECT_EQ(hair.inq_directions()[1], 0.0);
    EXPECT_EQ(hair.inq_min_shrinkage()[0], 0.0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(p[2 * k], 20.0 * k);
        EXPECT_EQ(p[2 * k + 1], 100.0);
        if (k == 0)
            continue;
        // The mask is constant along rows and rises downwards: straight down.
        EXPECT_EQ(hair.inq_directions()[2 * k], 0.0);
        EXPECT_EQ(hair.inq_directions()[2 * k + 1], 1.0);
        // Down from row 100 the walk reaches row 239, outside the mask
        // shrunk by one, after 140 one-pixel steps.
        EXPECT_EQ(hair.inq_min_shrinkage()[k], 140.0);
    }
    EXPECT_EQ(hair.inq_spacing(), 20.0);
    // Neighbours lie within 40 pixels: the points 20 away, not those 40 away.
    ASSERT_EQ(hair.inq_near_points().size(), 10);
    EXPECT_EQ(hair.inq_near_points()[0], (QList<int>{1}));
    EXPECT_EQ(hair.inq_near_points()[4], (QList<int>{3, 5}));
    EXPECT_EQ(hair.inq_near_points()[9], (QList<int>{8}));
    EXPECT_EQ(hair.inq_width(), 200);
    EXPECT_EQ(hair.inq_height(), 240);
}

TEST_P(HairShapeFormats, ShrinkageWalksThroughNonZeroSamplesThatAreNotHair)
{
    // Hair on rows 100-139, a faint fringe (60) on rows 140-159.
    auto mask = make_mask(200, 240, GetParam(), [](int, int y) {
        return (y >= 100 && y < 140) ? 200 : ((y >= 140 && y < 160) ? 60 : 0);
    });
    const ZVector points{60.0, 100.0, 60.0, 139.0};
    const ZVector d = HairShape::calc_hair_directions(mask.get(), points);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_EQ(d[3], -1.0);
    const ZVector t = HairShape::calc_min_shrinkage(mask.get(), points, d);
    // Down from row 100 the first zero is row 160; up from 139 it is row 99.
    EXPECT_EQ(t[0], 60.0);
    EXPECT_EQ(t[1], 40.0);
}

INSTANTIATE_TEST_SUITE_P(EightAndSixteenBit, HairShapeFormats, ::testing::Values(zpf_y8, zpf_y16));

TEST(HairShape, ShrinkageStopsAtTheMaskBorderAndIsZeroWithoutDirection)
{
    auto mask = make_mask(50, 40, zpf_y8, [](int, int) { return 255; });
    const ZVector points{10.0, 20.0, 30.0, 20.0};
    const ZVector directions{1.0, 0.0, 0.0, 0.0};
    const ZVector t = HairShape::calc_min_shrinkage(mask.get(), points, directions);
    // The mask shrunk by one keeps column 49 (point tests are closed), so
    // column 50 is the first outside it: 40 steps.
    EXPECT_EQ(t[0], 40.0);
    EXPECT_EQ(t[1], 0.0);
}

TEST(HairShape, LandmarksClearTheOutlineAroundThem)
{
    auto mask = make_mask(200, 240, zpf_y8, [](int, int y) { return y >= 100 ? 255 : 0; });
    // Nearest-neighbour distance 8: records within 8 of a landmark go.
    const ZVector face{60.0, 104.0, 60.0, 112.0};
    const ZVector p = HairShape::calc_hair_shape(mask.get(), face_240, face, false, 12);
    ASSERT_EQ(p.inq_size(), 18);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NE(p[2 * k], 60.0);
        EXPECT_EQ(p[2 * k + 1], 100.0);
    }
    // The corners follow when asked for.
    const ZVector c = HairShape::calc_hair_shape(mask.get(), face_240, ZVector(), true, 12);
    ASSERT_EQ(c.inq_size(), 28);
    const double corners[8] = {0, 0, 199, 0, 199, 239, 0, 239};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(c[20 + k], corners[k]);
}

TEST(HairShape, DiscOutlineIsThinnedOnTheSamplingGridWithInwardDirections)
{
    const double cx = 100.0, cy = 120.0, r = 60.0;
    auto mask = make_mask(200, 240, zpf_y8, [&](int x, int y) {
        return std::hypot(x - cx, y - cy) <= r ? 255 : 0;
    });
    HairShape hair;
    hair.calc_hair_mesh(mask.get(), face_240, ZVector(), false, false, false, 12);
    const ZVector& p = hair.inq_points();
    const int n = p.inq_size() / 2;
    ASSERT_GT(n, 10);
    for (int k = 0; k < n; ++k) {
        const int x = static_cast<int>(p[2 * k]);
        const int y = static_cast<int>(p[2 * k + 1]);
        // On a sampled row or column, on the disc's edge.
        EXPECT_TRUE(x % 20 == 0 || y % 20 == 0) << k;
        EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 1.5) << k;
        // Kept records are at least half a step apart (Manhattan).
        for (int j = k + 1; j < n; ++j)
            EXPECT_GE(std::abs(p[2 * j] - x) + std::abs(p[2 * j + 1] - y), 10.0);
        // The gradient points into the disc.
        const double dx = hair.inq_directions()[2 * k];
        const double dy = hair.inq_directions()[2 * k + 1];
        EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-12);
        const double inward = (dx * (cx - x) + dy * (cy - y)) / std::hypot(cx - x, cy - y);
        EXPECT_GT(inward, std::cos(35.0 * M_PI / 180.0)) << k;
        // Thickness: across the disc along the inward direction, at most
        // the diameter plus a step.
        EXPECT_GT(hair.inq_min_shrinkage()[k], 0.0);
        EXPECT_LE(hair.inq_min_shrinkage()[k], 2 * r + 2);
    }
}

TEST(HairShape, CornersAndTrianglesCoverTheMask)
{
    auto mask = make_mask(200, 240, zpf_y8, [](int x, int y) { return std::hypot(x - 100, y - 60) < 50 ? 255 : 0; });
    const ZVector face{90.0, 200.0, 110.0, 200.0, 100.0, 220.0};
    HairShape hair;
    hair.calc_hair_mesh(mask.get(), face_240, face, true, true, true, 12);
    const int n = hair.inq_points().inq_size() / 2;
    ASSERT_GT(n, 7);
    // Face points then the four corners close the list, all with zero
    // directions.
    const ZVector& p = hair.inq_points();
    EXPECT_EQ(p[2 * (n - 7)], 90.0);
    EXPECT_EQ(p[2 * (n - 4)], 0.0);
    EXPECT_EQ(p[2 * (n - 3)], 200.0);
    EXPECT_EQ(p[2 * (n - 2) + 1], 240.0);
    ASSERT_EQ(hair.inq_directions().inq_size(), 2 * n);
    for (int k = n - 7; k < n; ++k) {
        EXPECT_EQ(hair.inq_directions()[2 * k], 0.0);
        EXPECT_EQ(hair.inq_min_shrinkage()[k], 0.0);
    }
    const ZIntVector& t = hair.inq_triangles();
    ASSERT_GT(t.inq_size(), 0);
    ASSERT_EQ(t.inq_size() % 3, 0);
    double area = 0.0;
    for (int k = 0; k < t.inq_size(); k += 3) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_GE(t[k + c], 0);
            ASSERT_LT(t[k + c], n);
        }
        const ZVector2 a = p.inq_point(t[k]), b = p.inq_point(t[k + 1]), c = p.inq_point(t[k + 2]);
        area += std::fabs((b - a).inq_cross_product(c - a)) / 2.0;
    }
    EXPECT_NEAR(area, 200.0 * 240.0, 1e-6);
}

TEST(HairShape, TransformMovesTheFringeAboveTheFaceAndLeavesHairBelowIt)
{
    // Face rectangle rows 100-219 (h 120, count 12: step 10).
    const ZIntRect face(ZIntVector2(60, 100), ZIntVector2(140, 220));
    // Hair above the face: rows 0-39, its lower edge at row 39 faces the
    // face centre, and lies above y0 - h / 20.
    auto top = make_mask(200, 240, zpf_y8, [](int, int y) { return y < 40 ? 255 : 0; });
    HairShape hair;
    hair.calc_hair_mesh(top.get(), face, ZVector(), false, false, false, 12);
    const ZVector& p = hair.inq_points();
    const int n = p.inq_size() / 2;
    ASSERT_EQ(n, 20);
    EXPECT_EQ(hair.calc_transformed_hair(0.0), p);
    // Every point but the one of column 0 (no direction: an empty gradient
    // window) moves straight out of the hair (down) by the amount; the
    // smoothing over neighbours closer than 2 spacing (20) mixes point 0's
    // zero move into its neighbour 10 away only: point 0 gets
    // 7 g / (1 + g) and point 1 7 (1 + g) / (1 + 2 g), g = exp(-1).
    const ZVector out = hair.calc_transformed_hair(7.0);
    const double g = std::exp(-1.0);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(p[2 * k + 1], 39.0);
        EXPECT_NEAR(out[2 * k], p[2 * k], 1e-9);
        const double expected = k == 0 ? 7 * g / (1 + g) : (k == 1 ? 7 * (1 + g) / (1 + 2 * g) : 7.0);
        EXPECT_NEAR(out[2 * k + 1], 39.0 + expected, 1e-9) << k;
    }
    // Inwards at most a third of the thickness: 39 steps up to row 0.
    const ZVector in = hair.calc_transformed_hair(-1000.0);
    for (int k = 2; k < n; ++k)
        EXPECT_NEAR(in[2 * k + 1], 26.0, 1e-9);

    // Hair below the face's top: its upper edge faces away from the face
    // centre and lies below y0 - h / 20; nothing moves.
    auto bottom = make_mask(200, 240, zpf_y8, [](int, int y) { return y >= 150 ? 255 : 0; });
    const ZIntRect high(ZIntVector2(60, 20), ZIntVector2(140, 140));
    hair.calc_hair_mesh(bottom.get(), high, ZVector(), false, false, false, 12);
    ASSERT_GT(hair.inq_points().inq_size(), 0);
    EXPECT_EQ(hair.calc_transformed_hair(25.0), hair.inq_points());
}

TEST(HairShape, BadMasksWarnAndGiveNothing)
{
    HLXVisionLib::VQuietWarnings quiet;
    HairShape hair;
    hair.calc_hair_mesh(nullptr, face_240, ZVector(), true, true, true, 12);
    EXPECT_EQ(hair.inq_points().inq_size(), 0);
    auto colour = std::make_unique<ZGeneralPixelMap>(20, 20, zpf_bgra8);
    hair.calc_hair_mesh(colour.get(), face_240, ZVector(), true, true, true, 12);
    EXPECT_EQ(hair.inq_points().inq_size(), 0);
    auto mask = make_mask(30, 30, zpf_y8, [](int, int) { return 255; });
    hair.calc_hair_mesh(mask.get(), face_240, ZVector(), false, false, false, 0);
    EXPECT_EQ(hair.inq_points().inq_size(), 0);
    // A degenerate face rectangle samples every row and column.
    hair.calc_hair_mesh(mask.get(), ZIntRect(), ZVector(), true, true, false, 12);
    EXPECT_EQ(hair.inq_points().inq_size(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(std::isfinite(hair.calc_transformed_hair(3.0)[k]));
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace
