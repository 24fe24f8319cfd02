// Creators, concatenation, flips, extension, padding, statistics and
// comparisons of VImage.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VRgb;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

// The expected bytes are listed layer by layer, so a red 2 x 2 image is four times 255 followed by
// eight zeros.
TEST(VImageShapeTest, CreatorsFillTheirLayers)
{
    EXPECT_EQ(bytes_of(VImage::red_image(2, 2)), (std::vector<int>{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes_of(VImage::green_image(1, 1)), (std::vector<int>{0, 255, 0}));
    // An image argument lends its rows and columns alone: a one-layer image still gives a
    // three-layer result.
    EXPECT_EQ(bytes_of(VImage::blue_image(VImage(1, 1))), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(bytes_of(VImage::color_image(1, 1, 1, 2, 3)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bytes_of(VImage::rgb_image(VImage(1, 2), VRgb(4, 5, 6))), (std::vector<int>{4, 4, 5, 5, 6, 6}));
    EXPECT_EQ(VImage::red_image(2, 2).inq_color_type(), 2u);
    // For zeros_image and ones_image the layer count of the model is taken over too: 2 x 3 x 2
    // gives twelve elements.
    const VImage like(2, 3, 2);
    EXPECT_EQ(shape_of(VImage::zeros_image(like)), (std::vector<unsigned int>{2, 3, 2}));
    EXPECT_EQ(bytes_of(VImage::ones_image(like)), std::vector<int>(12, 1));
    // The colour type follows the layer count: 1 for one layer, and 0 for four layers, which are
    // neither grey nor RGB.
    EXPECT_EQ(VImage::ones_image(2, 2, 1).inq_color_type(), 1u);
    EXPECT_EQ(VImage::zeros_image(2, 2, 4).inq_color_type(), 0u);
}

// Each pixel holds its direction from the centre of the rectangle as an hour in tenths, from 0 to
// 119, clockwise from the top.
TEST(VImageShapeTest, ClockFaceHours)
{
    const VImage face = VImage::clock_face_image(3, 3, VRect(VPoint2D(1, 1), 2, 2, 0));
    EXPECT_EQ(face.inq_color_type(), 1u);
    // Row 1, column 2 lies to the right of the centre, which is three o'clock and so 30. Below is
    // 60, above is 0 and not 120, and left is 90.
    EXPECT_EQ(face.inq(1, 2), 30);
    EXPECT_EQ(face.inq(2, 1), 60);
    EXPECT_EQ(face.inq(0, 1), 0);
    EXPECT_EQ(face.inq(1, 0), 90);
    // The centre has no direction of its own; its value is fixed at 30.
    EXPECT_EQ(face.inq(1, 1), 30);
    // A large face covers every tenth of an hour once round the centre.
    const VImage big = VImage::clock_face_image(VImage(101, 101), VRect(VPoint2D(50, 50), 100, 100, 0));
    EXPECT_EQ(big.inq_max_val(), 119);
    EXPECT_EQ(big.inq_min_val(), 0);
    // The range 0 to 119 with 120 distinct values means that no tenth of an hour is left out.
    EXPECT_EQ(big.inq_unique().inq_no_rows(), 120u);
    Messages messages;
    // A rectangle with a side of 0 gives no usable direction, so the image keeps its size and is
    // zero everywhere.
    const VImage flat = VImage::clock_face_image(2, 2, VRect(VPoint2D(1, 1), 0, 3, 0));
    EXPECT_EQ(bytes_of(flat), std::vector<int>(4, 0));
}

TEST(VImageShapeTest, ConcatenationMatchesOpenCv)
{
    // The sizes are chosen so that a and b share their columns and a and c their rows. The same
    // images then serve as mismatches when the two directions are swapped.
    const VImage a = pattern_image(2, 3, 3, 1), b = pattern_image(4, 3, 3, 2), c = pattern_image(2, 4, 3, 3);
    cv::Mat below, right;
    cv::vconcat(a.to_cv_mat_uchar(false), b.to_cv_mat_uchar(false), below);
    cv::hconcat(a.to_cv_mat_uchar(false), c.to_cv_mat_uchar(false), right);
    EXPECT_EQ(max_abs_diff(a.inq_concat_below(b).to_cv_mat_uchar(false), below), 0);
    EXPECT_EQ(max_abs_diff(a.inq_concat_right(c).to_cv_mat_uchar(false), right), 0);
    VImage up = b;
    // The above and left forms change the object they are called on and put the argument first, so
    // b with a above it equals a with b below it.
    up.concat_above(a);
    EXPECT_TRUE(up == a.inq_concat_below(b));
    VImage left = c;
    left.concat_left(a);
    EXPECT_TRUE(left == a.inq_concat_right(c));
    // A single layer is appended at the end, so the former layers keep their indices and the new
    // one is number 3.
    VImage layers = a.inq_concat_layer_below(a.inq_layer(1));
    EXPECT_EQ(shape_of(layers), (std::vector<unsigned int>{2, 3, 4}));
    EXPECT_TRUE(layers.inq_layer(3) == a.inq_layer(1));

    Messages messages;
    EXPECT_TRUE(a.inq_concat_below(c).inq_is_empty());
    EXPECT_TRUE(a.inq_concat_right(b).inq_is_empty());
    VImage emptied = a;
    // An in-place concatenation that fails leaves the object empty and does not keep its former
    // pixels, unlike the in-place arithmetic operators.
    emptied.concat_below(VImage());
    EXPECT_TRUE(emptied.inq_is_empty());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VArrayBinaryFunctions::concat_below - dimensions not compatible\n",
                                    "VArrayBinaryFunctions::concat_right - dimensions not compatible\n",
                                    "VArrayBinaryFunctions::concat_below - dimensions not compatible\n"}));
    VImage filled;
    // The empty case is not symmetric: an empty image takes over the argument, whereas appending
    // an empty image to a filled one fails, as above.
    filled.concat_below(b);
    EXPECT_TRUE(filled == b);
    EXPECT_EQ(filled.inq_color_type(), 0u);
}

TEST(VImageShapeTest, FlipsExtensionAndScaling)
{
    const VImage image = pattern_image(3, 4, 3);
    cv::Mat fx, fy;
    // OpenCV's flip code 1 mirrors left to right and 0 mirrors top to bottom, which match
    // inq_flip_x and inq_flip_y in this order.
    cv::flip(image.to_cv_mat_uchar(false), fx, 1);
    cv::flip(image.to_cv_mat_uchar(false), fy, 0);
    EXPECT_EQ(max_abs_diff(image.inq_flip_x().to_cv_mat_uchar(false), fx), 0);
    EXPECT_EQ(max_abs_diff(image.inq_flip_y().to_cv_mat_uchar(false), fy), 0);

    const VImage small = image_of(2, 3, 1, {1, 2, 3, 4, 5, 6});
    // The first argument is the new total width, not the number of added columns: 3 columns become
    // 5, with two 9s at the end of each row.
    EXPECT_EQ(bytes_of(small.inq_extend_cols(5, 9)), (std::vector<int>{1, 2, 3, 9, 9, 4, 5, 6, 9, 9}));
    // A width below the present one does not cut anything off; the image comes back unchanged.
    EXPECT_TRUE(small.inq_extend_cols(2, 9) == small);
    EXPECT_EQ(bytes_of(small.inq_extend_rows(3, 7)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 7}));
    VImage grown = small;
    grown.extend_rows(3, 7);
    EXPECT_EQ(grown.inq_no_rows(), 3u);

    const VImage values = image_of(1, 5, 1, {0, 1, 2, 255, 100});
    // Products with a double clamp and truncate: 2 * 255 = 510 stops at 255, 255 * 0.5 = 127.5
    // becomes 127, and negative products become 0.
    EXPECT_EQ(bytes_of(values * 255.0), (std::vector<int>{0, 255, 255, 255, 255}));
    EXPECT_EQ(bytes_of(values * 0.5), (std::vector<int>{0, 0, 1, 127, 50}));
    EXPECT_EQ(bytes_of(values * -1.0), std::vector<int>(5, 0));
}

// Mirrored left to right with the colour type kept, for one to four layers,
// odd and even widths and widths around the sixteen-byte steps: every layer
// as OpenCV's flip gives it.
TEST(VImageShapeTest, FlipXMirrorsEveryLayerAtEveryWidth)
{
    // The widths matter most: 16 and 32 are whole blocks of sixteen, 33 leaves one byte over, 217
    // leaves nine, and those below 16 never fill a block.
    const struct {
        unsigned rows, cols, layers, colour;
    } cases[] = {{1, 1, 1, 1},     {3, 5, 1, 1},  {7, 4, 3, 2},  {2, 3, 2, 0},  {5, 2, 4, 0},
                 {218, 217, 3, 2}, {4, 6, 3, 0},  {2, 16, 1, 1}, {3, 32, 3, 2}, {2, 33, 1, 1}};
    // The seed runs on from case to case, so the images differ but are the same in every run.
    // Unsigned arithmetic makes the wrap in the generator well defined.
    unsigned seed = 12345;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " x " << k.cols << " x " << k.layers);
        VImage image(k.rows, k.cols, k.layers);
        image.set_color_type(k.colour);
        for (unsigned r = 0; r < k.rows; ++r)
            for (unsigned c = 0; c < k.cols; ++c)
                for (unsigned l = 0; l < k.layers; ++l) {
                    seed = seed * 1103515245u + 12345u;
                    // The byte comes from bits 16 to 23, because the lowest bits of such a
                    // generator repeat after a short period.
                    image.set(r, c, l, static_cast<unsigned char>(seed >> 16));
                }
        const VImage got = image.inq_flip_x();
        // The sizes are asserted first because the loops below read the result up to the bounds of
        // the input.
        ASSERT_EQ(got.inq_no_rows(), k.rows);
        ASSERT_EQ(got.inq_no_cols(), k.cols);
        ASSERT_EQ(got.inq_no_layers(), k.layers);
        EXPECT_EQ(got.inq_color_type(), image.inq_color_type());
        int wrong = 0;
        for (unsigned l = 0; l < k.layers; ++l) {
            cv::Mat layer(int(k.rows), int(k.cols), CV_8UC1), flipped;
            for (unsigned r = 0; r < k.rows; ++r)
                for (unsigned c = 0; c < k.cols; ++c)
                    layer.at<unsigned char>(int(r), int(c)) = image.inq(r, c, l);
            cv::flip(layer, flipped, 1);
            for (unsigned r = 0; r < k.rows; ++r)
                for (unsigned c = 0; c < k.cols; ++c)
                    wrong += got.inq(r, c, l) != flipped.at<unsigned char>(int(r), int(c)) ||
                             got.inq(r, c, l) != image.inq(r, k.cols - 1 - c, l);
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(VImage().inq_flip_x().inq_is_empty());
}

TEST(VImageShapeTest, MirrorPaddingMatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    const VImage image = pattern_image(5, 7, 2);
    // The window from (-3, -2) over 14 columns and 10 rows: 3 columns and 2
    // rows before the image, 4 and 3 after it.
    VRect window;
    // The position is the top left corner as x, y, followed by width and height: 3 + 7 + 4 = 14
    // columns and 2 + 5 + 3 = 10 rows.
    window.set_by_top_left(VPoint2D(-3, -2), 14, 10, 0);
    const VImage padded = image.inq_pad_reflect(window);
    ASSERT_EQ(shape_of(padded), (std::vector<unsigned int>{10, 14, 2}));
    std::ostringstream values;
    for (int v : bytes_of(image))
        values << v << ",";
    // numpy: "reflect" before the image (the edge not repeated), "symmetric"
    // after it (the edge repeated).
    const QString script = QString("import numpy as np\n"
                                   "a = np.array([%1], dtype=np.int64).reshape(2, 5, 7)\n"
                                   "out = []\n"
                                   "for p in a:\n"
                                   "    b = np.pad(p, ((2, 0), (3, 0)), mode='reflect')\n"
                                   "    c = np.pad(b, ((0, 3), (0, 4)), mode='symmetric')\n"
                                   "    out += list(c.flatten())\n"
                                   "print(' '.join(str(v) for v in out))\n")
                               .arg(QString::fromStdString(values.str()));
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<int> expected;
    // Reading ends at the first failed extraction, so expected holds as many values as numpy
    // printed, and a wrong count shows in the comparison.
    for (int v; in >> v;)
        expected.push_back(v);
    EXPECT_EQ(bytes_of(padded), expected);
}

TEST(VImageShapeTest, MirrorPaddingOfTheSpecifiedCoordinates)
{
    // One row of 5: d = -10..10 read source columns as the mirror rule says.
    const VImage row = image_of(1, 5, 1, {0, 1, 2, 3, 4});
    VRect window;
    window.set_by_top_left(VPoint2D(-10, 0), 22, 2, 0);
    const VImage padded = row.inq_pad_reflect(window);
    ASSERT_EQ(padded.inq_no_cols(), 22u);
    const std::vector<int> all = bytes_of(padded);
    const std::vector<int> first_row(all.begin(), all.begin() + 22);
    // Position 10 of the list is d = 0. Before it, d = -1 reads column 1, so the edge is not
    // repeated; after the image, d = 5 reads column 4 again, so it is. Farther out the pattern on
    // the left is uneven: -4 reads 4, -5 reads 0, -6 reads 3 and -10 reads 4.
    EXPECT_EQ(first_row, (std::vector<int>{4, 0, 1, 2, 3, 0, 4, 3, 2, 1, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 1}));
    EXPECT_EQ(padded.inq_color_type(), 1u);
    // Centred 7 x 7 over 5 x 5: each row starts with source column 1.
    const VImage square = pattern_image(5, 5, 1);
    // A width of 7 centred on 2 starts at 2 - 3 = -1. Result row 3 is then source row 2, and
    // result column 0 is d = -1, which mirrors to column 1.
    const VImage centred = square.inq_pad_reflect(VRect(VPoint2D(2, 2), 7, 7, 0));
    ASSERT_FALSE(centred.inq_is_empty());
    EXPECT_EQ(centred.inq(3, 0), square.inq(2, 1));
}

// The dimension argument names the direction that is collapsed, as in cv::reduce: 0 leaves one row
// with a value for each column, 1 leaves one column with a value for each row.
TEST(VImageShapeTest, StatisticsMatchOpenCvReductions)
{
    const VImage image = pattern_image(4, 6, 1);
    const cv::Mat m = image.to_cv_mat_uchar(false);
    cv::Mat col_max, row_min, col_sum;
    cv::reduce(m, col_max, 0, cv::REDUCE_MAX);
    cv::reduce(m, row_min, 1, cv::REDUCE_MIN);
    // The sums need a wider type than the input bytes, hence CV_32S here and VArrayInt on the
    // library's side.
    cv::reduce(m, col_sum, 0, cv::REDUCE_SUM, CV_32S);
    EXPECT_EQ(max_abs_diff(image.inq_max(0).to_cv_mat_uchar(false), col_max), 0);
    EXPECT_EQ(max_abs_diff(image.inq_min(1).to_cv_mat_uchar(false), row_min), 0);
    const VArrayInt sums = image.inq_sum(0);
    ASSERT_EQ(sums.inq_no_cols(), 6u);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(sums.inq(0u, static_cast<unsigned int>(c)), col_sum.at<int>(0, c));
    EXPECT_EQ(VImage::ones_image(2, 3, 1).inq_sum(1).inq_no_rows(), 2u);
    EXPECT_EQ(VImage::ones_image(2, 3, 1).inq_sum(1).inq(1u), 3);
    double lo = 0, hi = 0;
    cv::Point at_lo, at_hi;
    cv::minMaxLoc(m, &lo, &hi, &at_lo, &at_hi);
    EXPECT_EQ(image.inq_max_val(), hi);
    EXPECT_EQ(image.inq_min_val(), lo);
    // Positions are given as x, y, that is column before row, the reverse of the order used by
    // inq(row, column).
    EXPECT_EQ(image.inq_max_position(), VPoint2D(at_hi.x, at_hi.y));
    EXPECT_EQ(image.inq_min_position(), VPoint2D(at_lo.x, at_lo.y));
    EXPECT_EQ(image.inq_sum_all(), static_cast<unsigned int>(cv::sum(m)[0]));

    const VImage ties = image_of(1, 3, 1, {3, 7, 7});
    // Among equal maxima the first one wins: column 1, not column 2.
    EXPECT_EQ(ties.inq_max_position(), VPoint2D(1, 0));
    // In later layers y runs on past the rows.
    VImage layered(2, 2, 2);
    layered.set(1, 0, 1, 9);
    // Row 1 of layer 1 in an image of two rows is reported as y = 1 * 2 + 1 = 3. A caller gets the
    // layer by dividing y by the number of rows.
    EXPECT_EQ(layered.inq_max_position(), VPoint2D(0, 3));
    // Along the layers.
    const VImage colours = image_of(1, 2, 3, {5, 9, 9, 9, 9, 1});
    EXPECT_EQ(bytes_of(colours.inq_max(2)), (std::vector<int>{9, 9}));
    EXPECT_EQ(bytes_of(colours.inq_arg_max_layer()), (std::vector<int>{1, 0}));
    EXPECT_EQ(bytes_of(VImage(2, 2).inq_arg_max_layer()), std::vector<int>(4, 0));
    // Dimensions are numbered 0 to 2; asking for 3 gives an empty result.
    EXPECT_TRUE(image.inq_max(3).inq_is_empty());
    EXPECT_TRUE(image.inq_sum(3).inq_is_empty());

    Messages messages;
    // An empty image has the maximum 0, which cannot be told from a black image, and no message is
    // given. The position methods do report it and return a point whose set_flag is false.
    EXPECT_EQ(VImage().inq_max_val(), 0);
    EXPECT_FALSE(VImage().inq_max_position().set_flag);
    EXPECT_FALSE(VImage().inq_min_position().set_flag);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VImage::inq_max_position -- no data to take max of\n",
                                                          "VImage::inq_min_position -- no data to take min of\n"}));
}

TEST(VImageShapeTest, DistinctValuesAscend)
{
    const VImage image = pattern_image(9, 9, 2);
    const std::vector<int> all = bytes_of(image);
    // A std::set drops duplicates and iterates in ascending order, which is the order required of
    // inq_unique. Values of both layers go into one common list.
    const std::set<int> reference(all.begin(), all.end());
    const VImage unique = image.inq_unique();
    // The result is a single column, so its row count is the number of distinct values.
    EXPECT_EQ(shape_of(unique), (std::vector<unsigned int>{static_cast<unsigned int>(reference.size()), 1, 1}));
    EXPECT_EQ(bytes_of(unique), std::vector<int>(reference.begin(), reference.end()));
    EXPECT_EQ(bytes_of(image_of(1, 4, 1, {4, 0, 4, 200}).inq_unique()), (std::vector<int>{0, 4, 200}));
    EXPECT_EQ(unique.inq_color_type(), 1u);
}

TEST(VImageShapeTest, ComparisonsAndPointwiseOperations)
{
    const VImage a = image_of(2, 2, 1, {1, 5, 3, 4}), b = image_of(2, 2, 1, {1, 2, 9, 4});
    VImage tagged = a;
    tagged.set_color_type(0);
    // Comparing two images with == gives one answer for the whole image, while == with a number
    // gives a mask.
    EXPECT_TRUE(tagged == a);  // the tag is not compared
    EXPECT_FALSE(a == b);
    // Both images have four elements, yet 2 x 2 and 4 x 1 count as different: the shape is
    // compared, not just the amount of data.
    EXPECT_TRUE(a != VImage(4, 1));
    EXPECT_FALSE(a.inq_same_size(VImage(4, 1)));
    EXPECT_EQ(bytes_of(a > 3.0), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(bytes_of(a > b), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(bytes_of(a.inq_pointwise_compare(b)), (std::vector<int>{1, 0, 0, 1}));
    // The result marks where the values differ and does not hold the difference: 5 against 2 gives
    // 1, not 3.
    EXPECT_EQ(bytes_of(a.inq_pointwise_diff(b)), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(bytes_of(a.inq_pointwise_diff(a)), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(bytes_of(a.inq_pointwise_maximum(b)), (std::vector<int>{1, 5, 9, 4}));
    EXPECT_EQ(bytes_of(a.inq_pointwise_minimum(b)), (std::vector<int>{1, 2, 3, 4}));
    // Products of two images wrap modulo 256, 100 * 3 = 300 giving 44, whereas multiplying by a
    // double clamps.
    EXPECT_EQ(bytes_of(image_of(1, 2, 1, {100, 3}).inq_pointwise_multiply(image_of(1, 2, 1, {3, 2}))),
              (std::vector<int>{44, 6}));

    Messages messages;
    const VImage other(2, 3);
    // On a size mismatch each of the four methods returns an empty image and reports one message
    // under its own name. The list below also fixes their order.
    EXPECT_TRUE(a.inq_pointwise_compare(other).inq_is_empty());
    EXPECT_TRUE(a.inq_pointwise_diff(other).inq_is_empty());
    EXPECT_TRUE(a.inq_pointwise_maximum(other).inq_is_empty());
    EXPECT_TRUE(a.inq_pointwise_minimum(other).inq_is_empty());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VImage:: inq_pointwise_compare -- dimensions are not compatible\n",
                                    "VImage:: inq_pointwise_diff -- dimensions are not compatible\n",
                                    "VImage:: inq_pointwise_maximum -- dimensions are not compatible\n",
                                    "VImage:: inq_pointwise_minimum -- dimensions are not compatible\n"}));
}

}  // namespace
