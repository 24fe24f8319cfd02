// Element-wise comparison, arithmetic, colour conversion and logic of VImage.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VImage;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

// OpenCV is the reference for five operators that take a number. The member pointer type in Case
// picks the (double) overload, because some of these operators also take an image.
TEST(VImageOperatorsTest, ComparisonsWithANumberMatchOpenCvCompare)
{
    const VImage image = pattern_image(5, 6, 3);
    const cv::Mat m = image.to_cv_mat_uchar(false);
    struct Case {
        VImage (VImage::*op)(double) const;
        int cmp;
    };
    // The table leaves out operator>. It is checked further down with {3, 4} > 3.0, where the
    // equal 3 must give 0 and the 4 must give 1.
    const Case cases[] = {{&VImage::operator==, cv::CMP_EQ}, {&VImage::operator!=, cv::CMP_NE},
                          {&VImage::operator>=, cv::CMP_GE}, {&VImage::operator<, cv::CMP_LT},
                          {&VImage::operator<=, cv::CMP_LE}};
    // The threshold is read from the image, so at least one element equals it. Pairs that differ
    // in the equal case alone, such as < and <=, must therefore give different masks.
    const double threshold = image.inq(7);
    for (const Case& c : cases) {
        cv::Mat reference;
        cv::compare(m, threshold, reference, c.cmp);
        // cv::compare writes 255 for true while a VImage mask holds 1, so the reference is brought
        // down to 0 and 1 before the two are compared.
        reference /= 255;
        EXPECT_EQ(max_abs_diff((image.*c.op)(threshold).to_cv_mat_uchar(false), reference), 0) << c.cmp;
    }
    // No byte can equal 0.5, so the mask must be zero throughout.
    EXPECT_EQ((image == 0.5).inq_max_val(), 0);
    EXPECT_EQ(bytes_of(image_of(1, 2, 1, {3, 4}) > 3.0), (std::vector<int>{0, 1}));
    // Two images are compared element by element: 1 < 2 holds, while 5 < 5 and 9 < 8 do not.
    EXPECT_EQ(bytes_of(image_of(1, 3, 1, {1, 5, 9}) < image_of(1, 3, 1, {2, 5, 8})), (std::vector<int>{1, 0, 0}));
    VImage tagged = image;
    tagged.set_color_type(7);
    // The mask takes over the colour type of its left operand, even a tag like 7 that has nothing
    // to do with the layer count.
    EXPECT_EQ((tagged < 3.0).inq_color_type(), 7u);
}

// The type of the number decides what happens outside 0..255: an unsigned char wraps around, a
// double clamps. Changing the type of a literal in a caller can therefore change the picture.
TEST(VImageOperatorsTest, ArithmeticWithNumbersTruncatesAndClamps)
{
    const VImage v = image_of(1, 4, 1, {250, 5, 255, 0});
    // With a byte operand the sum wraps: 250 + 10 = 260 gives 4 and 255 + 10 = 265 gives 9. The
    // same addition with 10.0 below stops at 255.
    EXPECT_EQ(bytes_of(v + static_cast<unsigned char>(10)), (std::vector<int>{4, 15, 9, 10}));
    EXPECT_EQ(bytes_of(v + 10.0), (std::vector<int>{255, 15, 255, 10}));
    // Fractions are cut off and not rounded: 250.9 stays 250 and 0.9 stays 0.
    EXPECT_EQ(bytes_of(v + 0.9), (std::vector<int>{250, 5, 255, 0}));
    EXPECT_EQ(bytes_of(v - 10.0), (std::vector<int>{240, 0, 245, 0}));
    // Truncation again: 5 / 2 = 2.5 gives 2 and 255 / 2 = 127.5 gives 127.
    EXPECT_EQ(bytes_of(v / 2.0), (std::vector<int>{125, 2, 127, 0}));
    EXPECT_EQ(bytes_of(v / 2.5), (std::vector<int>{100, 2, 102, 0}));
    // Negative quotients clamp to 0 instead of wrapping, so -250 does not turn into 6.
    EXPECT_EQ(bytes_of(v / -1.0), (std::vector<int>{0, 0, 0, 0}));
    // Division by zero has a fixed result: a positive value over 0.0 is infinity and clamps to
    // 255, while 0 / 0 is not a number and must come out as 0.
    EXPECT_EQ(bytes_of(v / 0.0), (std::vector<int>{255, 255, 255, 0}));
    EXPECT_EQ(bytes_of(v.inq_clip_above(100)), (std::vector<int>{100, 5, 100, 0}));
    EXPECT_EQ(bytes_of(v.inq_clip_below(6)), (std::vector<int>{250, 6, 255, 6}));
    // The lower bound comes first, then the upper one: 250 drops to 100, while 5 and 0 rise to 6.
    EXPECT_EQ(bytes_of(v.inq_clip(6, 100)), (std::vector<int>{100, 6, 100, 6}));
    EXPECT_EQ(bytes_of(v.inq_invert_intensity()), (std::vector<int>{5, 250, 0, 255}));
    VImage inverted = v;
    inverted.invert_intensity();
    EXPECT_TRUE(inverted == v.inq_invert_intensity());
}

// Unlike a double operand, an array operand never clamps: each sum or difference is reduced modulo
// 256, whether the array holds doubles, ints or bytes.
TEST(VImageOperatorsTest, ArithmeticWithArraysWrapsModulo256)
{
    const VImage v = image_of(1, 3, 1, {250, 5, 10});
    const double d[] = {300.7, -6.0, 1.9};
    const VArray doubles(d, 1, 3);
    // 250 + 300 = 550 leaves 38 after two turns of 256, 5 - 6 = -1 becomes 255, and 10 + 1.9 gives
    // 11.
    EXPECT_EQ(bytes_of(v + doubles), (std::vector<int>{38, 255, 11}));
    // The last value shows that a double is truncated before it is subtracted: 10 - 1 = 9, whereas
    // 10 - 1.9 = 8.1 would give 8. The first is 250 - 300 = -50, which wraps to 206.
    EXPECT_EQ(bytes_of(v - doubles), (std::vector<int>{206, 11, 9}));
    EXPECT_EQ((v + doubles).inq_color_type(), 0u);
    const VImage bytes = image_of(1, 3, 1, {10, 251, 0});
    EXPECT_EQ(bytes_of(v + bytes), (std::vector<int>{4, 0, 10}));
    const std::vector<int> ints_values = {256, -300, 7};
    // 256 is a full turn and leaves 250 as it was; 5 - 300 = -295 becomes 217 after adding 512.
    EXPECT_EQ(bytes_of(v + VArrayInt(ints_values)), (std::vector<int>{250, 217, 17}));
    VImage in_place = image_of(1, 1, 1, {0});
    const double big[] = {300.7};
    in_place += VArray(big, 1, 1);
    // 300 modulo 256 is 44. Subtracting the same array then gives 44 - 300 = -256, which is 0
    // again, so += and -= undo each other in spite of the wrap.
    EXPECT_EQ(in_place.inq(0), 44);
    in_place -= VArray(big, 1, 1);
    EXPECT_EQ(in_place.inq(0), 0);
    VImage twice = image_of(1, 2, 1, {100, 200});
    // Both operands are the same object, so the loop must not read an element it has already
    // changed for another one: 200 + 200 = 400 gives 144.
    twice += twice;
    EXPECT_EQ(bytes_of(twice), (std::vector<int>{200, 144}));

    // Declared ahead of the two mismatched calls so that their messages are counted.
    Messages messages;
    // On a size mismatch the operator that returns a new image gives an empty one, while the
    // in-place form leaves its object unchanged. Each reports one message.
    EXPECT_TRUE((v + VArray(1, 2)).inq_is_empty());
    VImage kept = v;
    kept -= VArray(1, 2);
    EXPECT_TRUE(kept == v);
    EXPECT_EQ(messages.count(), 2u);
}

// The two conversions differ in their integer weights. Those of inq_rgb_to_gray add up to 255 and
// those of inq_rgb_to_gray_z to 256, and both shift right by 8.
TEST(VImageOperatorsTest, GreyConversionsUseTheirWeights)
{
    const VImage white = VImage::color_image(1, 1, 255, 255, 255);
    // White gives 255 * 255 = 65025, and 65025 >> 8 is 254, so this conversion never reaches 255.
    // With weights adding up to 256 the next one does.
    EXPECT_EQ(white.inq_rgb_to_gray().inq(0), 254);
    EXPECT_EQ(white.inq_rgb_to_gray_z().inq(0), 255);
    const VImage image = pattern_image(4, 5, 3);
    const VImage grey = image.inq_rgb_to_gray();
    ASSERT_EQ(shape_of(grey), (std::vector<unsigned int>{4, 5, 1}));
    EXPECT_EQ(grey.inq_color_type(), 1u);
    for (unsigned int i = 0; i < 20; ++i) {
        const int r = image.inq_r(static_cast<int>(i)), g = image.inq_g(static_cast<int>(i)),
                  b = image.inq_b(static_cast<int>(i));
        // The shift cuts off the fraction, so the reference has to use the same integer formula; a
        // floating-point grey value could differ by one.
        ASSERT_EQ(grey.inq(i), (76 * r + 150 * g + 29 * b) >> 8);
        ASSERT_EQ(image.inq_rgb_to_gray_z().inq(i), (77 * r + 154 * g + 25 * b) >> 8);
    }
    // A grey image is copied; another layer count warns and is kept.
    EXPECT_TRUE(grey.inq_rgb_to_gray() == grey);
    // The in-place forms return whether the image can be grey afterwards. An image that is already
    // grey therefore gives true as well, as the second conversion shows.
    VImage converted = image;
    EXPECT_TRUE(converted.rgb_to_gray());
    EXPECT_TRUE(converted == grey);
    EXPECT_TRUE(converted.rgb_to_gray_z());
    Messages messages;
    VImage two = pattern_image(2, 2, 2);
    const VImage before = two;
    // Two layers cannot be converted: the returning form gives an empty image, the in-place form
    // gives false and keeps the pixels.
    EXPECT_TRUE(two.inq_rgb_to_gray().inq_is_empty());
    EXPECT_FALSE(two.rgb_to_gray());
    EXPECT_TRUE(two == before);
    EXPECT_TRUE(messages.has("VArrayUnaryFunctions::rgb_to_gray - can only convert arrays of three dimensions\n"));
}

TEST(VImageOperatorsTest, GreyToRgbCopiesTheLayer)
{
    const VImage grey = pattern_image(3, 2, 1);
    const VImage rgb = grey.inq_gray_to_rgb();
    ASSERT_EQ(rgb.inq_no_layers(), 3u);
    EXPECT_EQ(rgb.inq_color_type(), 2u);
    for (int l = 0; l < 3; ++l)
        EXPECT_TRUE(rgb.inq_layer(l) == grey);
    // An image that already has three layers comes back as it is, so the call can be repeated
    // without harm.
    EXPECT_TRUE(rgb.inq_gray_to_rgb() == rgb);
    VImage in_place = grey;
    in_place.gray_to_rgb();
    EXPECT_TRUE(in_place == rgb);
    Messages messages;
    VImage two = pattern_image(2, 2, 2);
    // A two-layer image gives an empty result here, while the in-place call below keeps both its
    // layers. The count of 2 shows that each of them reports the failure.
    EXPECT_TRUE(two.inq_gray_to_rgb().inq_is_empty());
    two.gray_to_rgb();
    EXPECT_EQ(two.inq_no_layers(), 2u);
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(messages.has("VImage::gray to rgb - can only convert grayscale arrays\n"));
}

// Any non-zero byte counts as true and the results are 0 or 1, not bitwise combinations: 9 and 9
// give 1, not 9.
TEST(VImageOperatorsTest, LogicOnMasks)
{
    const VImage a = image_of(1, 4, 1, {0, 3, 0, 9}), b = image_of(1, 4, 1, {0, 0, 7, 9});
    EXPECT_EQ(bytes_of(a.inq_logical_and(b)), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(bytes_of(a.inq_logical_or(b)), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(bytes_of(a.inq_logical_not()), (std::vector<int>{1, 0, 1, 0}));
    // Here 3 against 0 and 0 against 7 differ as truth values, but 9 against 9 does not.
    // inq_logical_same gives the opposite mask.
    EXPECT_EQ(bytes_of(a.inq_logical_diff(b)), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(bytes_of(a.inq_logical_same(b)), (std::vector<int>{1, 0, 0, 1}));
    Messages messages;
    // The layer count is part of the size: 2 x 2 x 1 does not go with 2 x 2 x 3, although rows and
    // columns agree.
    EXPECT_TRUE(VImage(2, 2, 1).inq_logical_and(VImage(2, 2, 3)).inq_is_empty());
    EXPECT_TRUE(VImage(2, 2, 1).inq_logical_or(VImage(2, 3, 1)).inq_is_empty());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VImage::inq_logical_and -- arrays not the same size\n",
                                                          "VImage::inq_logical_or -- arrays not the same size\n"}));
}

TEST(VImageOperatorsTest, StacksColumnsAndPrintouts)
{
    // Values are given layer by layer, each in row order, so layer 0 is 1 2 / 3 4 and layer 2 is 9
    // 10 / 11 12.
    const VImage image = image_of(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The arguments are row, then column: row 1, column 0 reads 3, 7, 11 through the layers.
    // Swapped, they would read 2, 6, 10.
    const VArray stack = image.inq_stack(1, 0);
    ASSERT_EQ(stack.inq_no_rows(), 3u);
    EXPECT_EQ(*stack.inq_data_ptr(0), 3);
    EXPECT_EQ(*stack.inq_data_ptr(2), 11);
    // Two values come back although the image has three layers: the column is taken from the first
    // layer.
    EXPECT_EQ(bytes_of(image.inq_col(1)), (std::vector<int>{2, 4}));
    Messages messages;
    image.print_size();
    image.print_stats();
    image.print();
    EXPECT_TRUE(messages.has("Rows: 2, Cols: 2, Layers: 3\n"));
    EXPECT_TRUE(messages.has("Min: 1, Max: 12, Mean: 6.500000\n"));
    EXPECT_TRUE(messages.has("Image Size: 2 2 3\n"));
    EXPECT_TRUE(messages.has("Layer 2 \n"));
}

TEST(VImageOperatorsTest, StacksOfMaskedPixelsInRowMajorOrder)
{
    // Layer l of pixel (r, c) holds 100 l + 10 r + c.
    VImage image(2, 3, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < 2; ++r)
            for (unsigned int c = 0; c < 3; ++c)
                image.set(r, c, l, static_cast<unsigned char>(100 * l + 10 * r + c));
    // The pixels (0, 1), (1, 0) and (1, 2), given as a 2 x 3 mask and as a
    // row of six.
    const double picked[] = {0, 1, 0, 1, 0, -0.5};
    // Both shapes must give the same result because the mask is read by its linear index: element
    // 5 of the row of six is pixel (1, 2).
    for (const VArray& mask : {VArray(picked, 2, 3), VArray(picked, 1, 6)}) {
        const VArray stacks = image.inq_stacks(mask);
        ASSERT_EQ(stacks.inq_no_rows(), 3u);
        ASSERT_EQ(stacks.inq_no_cols(), 3u);
        // One row for each layer and one column for each picked pixel, in row-major pixel order.
        // Row 1 is the first row plus 100: 101, 110, 112.
        const std::vector<double> expected = {1, 10, 12, 101, 110, 112, 201, 210, 212};
        EXPECT_EQ(std::vector<double>(stacks.inq_data_ptr(), stacks.inq_data_ptr() + 9), expected);
    }
    // A mask that picks nothing gives a result without elements. The wrong size below, 5 values
    // for 6 pixels, also gives an empty result but reports it.
    EXPECT_EQ(image.inq_stacks(VArray(2, 3)).inq_no_elements(), 0u);

    Messages messages;
    EXPECT_TRUE(image.inq_stacks(VArray(1, 5)).inq_is_empty());
    EXPECT_TRUE(messages.has("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n"));
}

TEST(VImageOperatorsTest, TwentyFourBitColourNeedsTwoVaryingDirections)
{
    Messages messages;
    const VImage grey = pattern_image(16, 16, 1);
    // An eigenvalue of a covariance is not negative, so a threshold of -1 would let any spread
    // pass. The three false answers must come from the layer count and the missing rows instead.
    EXPECT_FALSE(grey.inq_is_24bit_color(-1.0));
    EXPECT_FALSE(VImage(4, 4, 2).inq_is_24bit_color(-1.0));
    EXPECT_FALSE(VImage(0, 4, 3).inq_is_24bit_color(-1.0));
    // Three equal layers, and layers that are affine in one another, vary in
    // one direction only.
    const VImage three_grey = grey.inq_gray_to_rgb();
    EXPECT_FALSE(three_grey.inq_is_24bit_color(5.0));
    VImage affine = three_grey;
    // Layer 1 is 255 minus grey and layer 2 is constant. Every pixel then lies on one line in
    // colour space, so the second largest eigenvalue is 0 although the layers look different.
    affine.set_layer(1, grey.inq_invert_intensity());
    affine.set_layer(2, 200);
    EXPECT_FALSE(affine.inq_is_24bit_color(5.0));
    EXPECT_TRUE(pattern_image(16, 16, 3).inq_is_24bit_color(5.0));
    // Two layers varying independently, the third fixed: colour.
    VImage two = three_grey;
    two.set_layer(1, pattern_image(16, 16, 1, 7));
    two.set_layer(2, 9);
    // The fixed layer makes the smallest eigenvalue 0, so the answer must rest on the second
    // largest and not on all three.
    EXPECT_TRUE(two.inq_is_24bit_color(5.0));
    // The false answers above, including those for a wrong layer count, are given without a
    // message.
    EXPECT_EQ(messages.count(), 0u);
}

// The second largest eigenvalue of the layers' covariance, from numpy, on
// scikit-image's astronaut: the test holds just below it and fails just
// above; the picture's grey copy in three layers is not colour.
TEST(VImageOperatorsTest, TwentyFourBitColourOfTheAstronautMatchesNumpy)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!(path.empty() || !std::ifstream(path).good()), "scikit-image's sample pictures are not installed");
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    const VImage astronaut{HLXVisionLib::VString(path)};
    ASSERT_EQ(astronaut.inq_no_layers(), 3u);
    // np.cov expects one variable in each row, hence the transpose to 3 x N. The eigenvalues are
    // sorted upwards, so index 1 of the three is the second largest. The slice drops an alpha
    // layer if there is one.
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c",
                 "import sys, numpy as np, skimage.io as io\n"
                 "a = io.imread(sys.argv[1])[:, :, :3].reshape(-1, 3).T.astype(float)\n"
                 "print(repr(np.sort(np.linalg.eigvalsh(np.cov(a, bias=True)))[1]))\n",
                 QString::fromStdString(path)});
    ASSERT_EQ(r.code, 0) << r.err;
    const double second = std::strtod(r.out.c_str(), nullptr);
    // strtod gives 0 for text that does not start with a number, which ends the test here. The
    // bound also makes sure that the check against 5.0 below is expected to hold.
    ASSERT_GT(second, 5.0);
    EXPECT_TRUE(astronaut.inq_is_24bit_color(5.0));
    // Thresholds 0.1 percent to either side of numpy's value pin the library's eigenvalue down to
    // that margin, through a method that returns nothing but true or false.
    EXPECT_TRUE(astronaut.inq_is_24bit_color(second * 0.999));
    EXPECT_FALSE(astronaut.inq_is_24bit_color(second * 1.001));
    // After the round trip through grey the three layers are equal, so no second direction is
    // left.
    EXPECT_FALSE(astronaut.inq_rgb_to_gray().inq_gray_to_rgb().inq_is_24bit_color(5.0));
}

}  // namespace
