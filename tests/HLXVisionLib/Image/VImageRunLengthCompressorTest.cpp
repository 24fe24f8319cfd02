// Run-length data of 8-bit maps: the pair bytes, the 255-element limit, and
// decoding of data the compressor never writes.
#include "HLXVisionLib/Image/VImageRunLengthCompressor.h"

#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VImageRunLengthCompressor;
using visiontest::bytes_of;
using visiontest::image_of;

namespace {

// Gives one row of n equal elements, set by linear index. The tests use it for runs of an exact
// length and as simple packed data.
VImage constant_row(unsigned int n, unsigned char v)
{
    VImage image(1, n, 1);
    for (unsigned int i = 0; i < n; ++i)
        image.set(i, v);
    return image;
}

// Packed data is a sequence of byte pairs, value first and then count. A count has to fit in one
// byte, so a longer run is split: 300 fours become 4, 255, 4, 45.
TEST(VImageRunLengthCompressorTest, PairsFollowTheRunLimit)
{
    struct Case {
        VImage image;
        std::vector<int> pairs;
    };
    // The lengths 255, 256 and 510 sit on the limit. An exact multiple such as 510 must end with a
    // full pair and not with an extra pair of count 0.
    const std::vector<Case> cases = {
        {image_of(1, 3, 1, {0, 0, 7}), {0, 2, 7, 1}},
        {constant_row(255, 9), {9, 255}},
        {constant_row(256, 9), {9, 255, 9, 1}},
        {constant_row(300, 4), {4, 255, 4, 45}},
        {constant_row(510, 4), {4, 255, 4, 255}},
        {constant_row(1, 200), {200, 1}},
        // Runs go on across rows and layers.
        {image_of(2, 2, 2, {5, 5, 5, 5, 5, 6, 6, 6}), {5, 5, 6, 3}},
    };
    for (const Case& c : cases) {
        const VImage packed = VImageRunLengthCompressor::compress(c.image);
        EXPECT_EQ(bytes_of(packed), c.pairs);
        EXPECT_EQ(packed.inq_no_cols(), 1u);
        EXPECT_EQ(packed.inq_no_layers(), 1u);
        // The pairs lie in a single column, one byte to a row, so the row count is twice the
        // number of pairs.
        EXPECT_EQ(packed.inq_no_rows(), c.pairs.size());
        EXPECT_EQ(packed.inq_color_type(), 1u);
    }
    const VImage empty = VImageRunLengthCompressor::compress(VImage());
    EXPECT_EQ(empty.inq_no_rows(), 0u);
    // Nothing to unpack is no error: the asked size of 3 x 2 still comes back, filled with six
    // zeros.
    EXPECT_EQ(bytes_of(VImageRunLengthCompressor::decompress(empty, 3, 2)), std::vector<int>(6, 0));
}

TEST(VImageRunLengthCompressorTest, PhotographMasksComeBack)
{
    const std::string folder = KY_SKIMAGE_SAMPLES;
    KYTEST_REQUIRE(!folder.empty(), "python3-skimage's pictures are not installed");
    for (const char* name : {"horse.png", "coins.png", "camera.png"}) {
        cv::Mat grey = cv::imread(folder + "/" + name, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(grey.empty()) << name;
        const VImage image(grey, false);
        // The comparison gives 0 and 1, and the product turns that into 0 and 255. The mask brings
        // long runs, the photograph itself many changes of value.
        const VImage mask = (image > 100.0) * 255.0;
        for (const VImage& m : {image, mask}) {
            const VImage packed = VImageRunLengthCompressor::compress(m);
            // Width comes before height here, the other way round from the rows-first constructors
            // of VImage. The packed data holds no size, so the caller has to keep it.
            const VImage back = VImageRunLengthCompressor::decompress(packed, m.inq_no_cols(), m.inq_no_rows());
            EXPECT_EQ(back, m) << name;
            // Every run holds 1..255 elements and they add up to the image.
            size_t total = 0;
            // Counts stand at the odd indices, hence the start at 1 and the step of 2. The upper
            // limit of 255 needs no check because a count is a byte.
            for (unsigned int k = 1; k < packed.inq_no_elements(); k += 2) {
                EXPECT_GE(packed.inq(k), 1);
                total += packed.inq(k);
            }
            EXPECT_EQ(total, m.inq_no_elements()) << name;
        }
    }
}

TEST(VImageRunLengthCompressorTest, DecodingStopsAtTheImage)
{
    // Runs beyond w x h are dropped, an odd last byte is ignored, a run of 0
    // writes nothing.
    EXPECT_EQ(bytes_of(VImageRunLengthCompressor::decompress(image_of(6, 1, 1, {3, 4, 8, 255, 9, 255}), 3, 2)),
              (std::vector<int>{3, 3, 3, 3, 8, 8}));
    // After two 3s the pair 7, 0 adds nothing and the single 9 has no count. The elements that
    // were not reached stay 0.
    EXPECT_EQ(bytes_of(VImageRunLengthCompressor::decompress(image_of(5, 1, 1, {3, 2, 7, 0, 9}), 2, 2)),
              (std::vector<int>{3, 3, 0, 0}));
    EXPECT_EQ(bytes_of(VImageRunLengthCompressor::decompress(image_of(4, 1, 1, {1, 1, 2, 1}), 4, 1)),
              (std::vector<int>{1, 2, 0, 0}));
    // A width or height that is zero or negative gives an empty image even though the packed data
    // is valid.
    for (const std::pair<int, int>& wh : std::vector<std::pair<int, int>>{{0, 4}, {4, 0}, {-3, 2}, {2, -1}})
        EXPECT_TRUE(VImageRunLengthCompressor::decompress(constant_row(4, 1), wh.first, wh.second).inq_is_empty());
    // 2^20 x 2^20 is 2^40 elements, more than 32 bits can count; such a product would wrap to 0.
    // The call must give an empty image instead.
    EXPECT_TRUE(VImageRunLengthCompressor::decompress(constant_row(4, 1), 1 << 20, 1 << 20).inq_is_empty());
    const VImage out = VImageRunLengthCompressor::decompress(VImage(), 3, 1);
    EXPECT_EQ(out.inq_no_rows(), 1u);
    EXPECT_EQ(out.inq_no_cols(), 3u);
    EXPECT_EQ(out.inq_color_type(), 1u);
}

}  // namespace
