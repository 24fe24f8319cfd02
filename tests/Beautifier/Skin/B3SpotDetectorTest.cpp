// The skin spot marks: the averaging square's side, marks on astronaut.png's
// face (its outline as the skin mask, 8 and 16 bits) against a numpy
// recomputation, bit for bit, their undoing, a drawn spot, and what the
// detector refuses.
#include "Beautifier/Skin/B3SpotDetector.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/Beautifier/Engine/FaceCropTestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using imagingtest::append_i32;
using imagingtest::bytes_of;

}  // namespace

TEST(B3SpotDetectorTest, SquareSide)
{
    struct Case { double cm; int side; };
    const Case cases[] = {{100, 31}, {20, 7}, {10, 3}, {3, 1}, {0, 1}, {-5, 1}, {1e12, 2001}};
    for (const Case& c : cases)
        EXPECT_EQ(B3SpotDetector::s_square_side(c.cm), c.side) << c.cm;
}

TEST(B3SpotDetectorTest, FaceMatchesNumpyAndUndoes)
{
    struct Case { bool wide, wide_mask; double cm; int threshold; };
    const Case cases[] = {{false, false, 40, 12}, {false, true, 60, 20}, {true, false, 40, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " mask " << c.wide_mask << " threshold " << c.threshold);
        ZGeneralPixelMap face;
        if (!facecroptest::face_crop(c.wide, &face))
            KYTEST_REQUIRE(false, "astronaut.png is not installed");
        ZGeneralPixelMap mask = facecroptest::face_mask(c.wide_mask);
        const std::vector<unsigned char> before = bytes_of(mask);
        std::vector<unsigned char> in;
        for (int v : {face.inq_width(), face.inq_height(), int(c.wide), int(c.wide_mask),
                      B3SpotDetector::s_square_side(c.cm), c.threshold})
            append_i32(&in, v);
        const std::vector<unsigned char> fb = bytes_of(face);
        in.insert(in.end(), fb.begin(), fb.end());
        in.insert(in.end(), before.begin(), before.end());
        ZMipMap mip(&face, false, false);
        B3SpotDetector spots;
        spots.detect_spots(&mask, &mip, c.cm, c.threshold);
        EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/Skin/spot_reference.py", in);
        EXPECT_EQ(bytes_of(mask), ref);
        // The outline holds eyes, nostrils and the mouth's corners: some
        // dark pixels, far fewer than the skin.
        EXPECT_GT(spots.no_spots(), 20u);
        EXPECT_LT(spots.no_spots(), std::size_t(face.inq_width() * face.inq_height() / 10));
        spots.undetect_spots(&mask);
        EXPECT_EQ(bytes_of(mask), before) << "the marks are taken back";
        EXPECT_EQ(spots.no_spots(), 0u);
    }
}

// A drawn dark dot on flat skin: the dot and only the dot is marked, and a
// second detection on the same mask replaces the first.
TEST(B3SpotDetectorTest, DrawnSpot)
{
    ZGeneralPixelMap image(40, 30, zpf_bgra8);
    facecroptest::fill_bytes(&image, 180);
    for (int y = 14; y < 17; ++y)
        for (int x = 20; x < 23; ++x)
            image.inq_pixel(x, y)[0] = image.inq_pixel(x, y)[1] = image.inq_pixel(x, y)[2] = 120;
    ZGeneralPixelMap mask(40, 30, zpf_y8);
    facecroptest::fill_bytes(&mask, 100);
    ZMipMap mip(&image, false, false);
    B3SpotDetector spots;
    spots.detect_spots(&mask, &mip, 30, 30);  // a square of 9
    EXPECT_EQ(spots.no_spots(), 9u);
    EXPECT_EQ(mask.inq_row(15)[21], 255);
    EXPECT_EQ(mask.inq_row(15)[25], 100);
    spots.detect_spots(&mask, &mip, 30, 200);
    EXPECT_EQ(spots.no_spots(), 0u);
    EXPECT_EQ(mask.inq_row(15)[21], 100) << "the first marks are undone";
    // Every dot pixel's square holds the whole dot: mean trunc((72 180 +
    // 9 120) / 81) = 173, 53 above the dot; a threshold of 53 marks it,
    // 54 does not.
    spots.detect_spots(&mask, &mip, 30, 53);
    EXPECT_EQ(spots.no_spots(), 9u);
    spots.detect_spots(&mask, &mip, 30, 54);
    EXPECT_EQ(spots.no_spots(), 0u);
    // Outside the skin nothing is marked.
    facecroptest::fill_bytes(&mask, 0);
    spots.detect_spots(&mask, &mip, 30, 30);
    EXPECT_EQ(spots.no_spots(), 0u);
}

TEST(B3SpotDetectorTest, RefusedInput)
{
    ZGeneralPixelMap image(20, 20, zpf_bgra8), small(10, 20, zpf_y8), mask(20, 20, zpf_y8), floats(20, 20, zpf_yf);
    facecroptest::fill_bytes(&image, 50);
    facecroptest::fill_bytes(&mask, 7);
    ZMipMap mip(&image, false, false), float_mip(&floats, false, false);
    B3SpotDetector spots;
    HLXVisionLib::VQuietWarnings quiet;
    spots.detect_spots(&small, &mip, 40, 10);
    spots.detect_spots(nullptr, &mip, 40, 10);
    spots.detect_spots(&mask, nullptr, 40, 10);
    spots.detect_spots(&mask, &float_mip, 40, 10);
    spots.detect_spots(&image, &mip, 40, 10);
    spots.detect_spots(&mask, &mip, 40, 0);
    spots.detect_spots(&mask, &mip, std::numeric_limits<double>::quiet_NaN(), 10);
    EXPECT_EQ(quiet.inq_count(), 7u);
    EXPECT_EQ(spots.no_spots(), 0u);
    EXPECT_EQ(mask.inq_row(3)[3], 7);
    spots.undetect_spots(nullptr);  // nothing held: nothing to do
    EXPECT_EQ(quiet.inq_count(), 7u);
}
