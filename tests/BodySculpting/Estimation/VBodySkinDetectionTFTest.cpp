/*
 * Runs the skin detector on a small graph that hands back the red channel, so the expected mask is
 * the picture's own red inside the region and zero elsewhere. The pictures have a red of at least
 * 40, which lets a zero stand for masked out. A detector needs allocate_session() before
 * compute_skin_mask(), which otherwise throws.
 */
#include "BodySculpting/Estimation/VBodySkinDetectionTF.h"

#include "tests/BodySculpting/Estimation/SkinNetworkFixture.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using BodySculpting::VBodySkinDetectionTF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using namespace graphtest;

TEST(VBodySkinDetectionTFSizes, NetworkInputSizes)
{
    // The longer side comes down to 400 and both sides are cut to multiples of 8: 300 x 800 halves
    // to 150 x 400 and gives 144 x 400. 390 x 250 is not enlarged, and sides below 8 give 0.
    const unsigned cases[][4] = {{1000, 600, 400, 240}, {390, 250, 384, 248}, {300, 800, 144, 400},
                                 {600, 1000, 240, 400}, {7, 5, 0, 0},        {0, 0, 0, 0}};
    for (const auto& c : cases) {
        // Starting from 99 shows an output left unwritten, even where 0 is due.
        unsigned w = 99, h = 99;
        VBodySkinDetectionTF::inq_network_input_size(c[0], c[1], &w, &h);
        EXPECT_EQ(w, c[2]) << c[0] << " x " << c[1];
        EXPECT_EQ(h, c[3]) << c[0] << " x " << c[1];
    }
}

TEST_F(SkinNetworkTest, WholePictureAndRegionMasks)
{
    VBodySkinDetectionTF skin{VString(dir.file("sm"))};
    EXPECT_THROW(skin.compute_skin_mask(picture(16, 16), VRect()), std::runtime_error);
    skin.allocate_session();

    const VImage image = picture(600, 1000);
    const VImage whole = skin.compute_skin_mask(image, VRect());
    ASSERT_EQ(whole.inq_no_rows(), 600u);
    ASSERT_EQ(whole.inq_no_cols(), 1000u);
    ASSERT_EQ(whole.inq_no_layers(), 1u);
    for (unsigned c : {10u, 500u, 990u})
        EXPECT_NEAR(whole.inq(300, c), image.inq(300, c, 0), 2) << c;

    // A person region of 300 x 800 inside a 4000 x 3000 photograph.
    const VImage photo = picture(3000, 4000);
    // Centre and sides give columns 1500 to 1800 and rows 1000 to 1800; the points checked below
    // lie on either side of these limits.
    const VRect region(VPoint2D(1650, 1400), 300, 800, 0.0);
    const VImage mask = skin.compute_skin_mask(photo, region);
    ASSERT_EQ(mask.inq_no_rows(), 3000u);
    ASSERT_EQ(mask.inq_no_cols(), 4000u);
    EXPECT_EQ(mask.inq(1400, 1400), 0);  // left of the region
    EXPECT_EQ(mask.inq(900, 1650), 0);   // above it
    EXPECT_EQ(mask.inq(1400, 1900), 0);  // right of it
    for (unsigned c : {1510u, 1650u, 1790u})
        EXPECT_NEAR(mask.inq(1400, c), photo.inq(1400, c, 0), 2) << c;

    // A region reaching past the picture is cut to it.
    const VImage edge = skin.compute_skin_mask(image, VRect(VPoint2D(950, 300), 200, 100, 0.0));
    EXPECT_NEAR(edge.inq(300, 990), image.inq(300, 990, 0), 2);
    EXPECT_EQ(edge.inq(300, 800), 0);
}

TEST_F(SkinNetworkTest, RegionsMissingThePictureGiveZeroMasks)
{
    VBodySkinDetectionTF skin{VString(dir.file("sm"))};
    skin.allocate_session();
    const VImage image = picture(100, 120);
    // In turn: wholly off the picture, under 8 pixels a side, and under one pixel wide.
    for (const VRect& r : {VRect(VPoint2D(500, 500), 50, 50, 0.0), VRect(VPoint2D(60, 50), 5, 5, 0.0),
                           VRect(VPoint2D(60, 50), 0.5, 40, 0.0)}) {
        const VImage mask = skin.compute_skin_mask(image, r);
        ASSERT_EQ(mask.inq_no_rows(), 100u);
        ASSERT_EQ(mask.inq_no_cols(), 120u);
        unsigned nonzero = 0;
        for (unsigned i = 0; i < mask.inq_no_elements(); ++i)
            nonzero += mask.inq(i) != 0;
        EXPECT_EQ(nonzero, 0u);
    }
    // A picture too small to feed at all.
    const VImage tiny = skin.compute_skin_mask(picture(5, 6), VRect());
    EXPECT_EQ(tiny.inq_no_rows(), 5u);
    EXPECT_EQ(tiny.inq(2, 2), 0);
}
