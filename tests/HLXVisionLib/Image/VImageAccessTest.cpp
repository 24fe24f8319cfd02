// Pixel access, colour lists, sampling, regions and the setters of VImage.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VCircle;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VRgb;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

// Builds the expected colour lists for the tests below. Both ranges are half open, so r1 and c1
// are not read, and rows form the outer loop because the lists are compared element by element,
// order included.
std::vector<VRgb> colours_in_raster_order(const VImage& image, unsigned int r0, unsigned int r1, unsigned int c0,
                                          unsigned int c1)
{
    std::vector<VRgb> out;
    for (unsigned int r = r0; r < r1; ++r)
        for (unsigned int c = c0; c < c1; ++c)
            out.push_back(image.inq_rgb(r, c));
    return out;
}

TEST(VImageAccessTest, ColoursAreReadAndWrittenAcrossTheThreeLayers)
{
    // Two rows, three columns and three layers give 6 pixels per layer. Layers are stored one
    // after another, so a linear index is layer * 6 + row * 3 + column.
    VImage image(2, 3, 3);
    image.set_rgb(1, 2, VRgb(10, 20, 30));
    EXPECT_EQ(image.inq(1, 2, 0), 10);
    EXPECT_EQ(image.inq(1, 2, 2), 30);
    // Pixel (1, 2) has index 1 * 3 + 2 = 5 within a layer, so the single-index colour calls must
    // find the same pixel as the row and column form.
    EXPECT_EQ(image.inq_g(5), 20);
    EXPECT_EQ(image.inq_rgb(5u), VRgb(10, 20, 30));
    image.set_rgb(VRgb(1, 2, 3));
    EXPECT_EQ(bytes_of(image), (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
    image.set(1, 1, 2, 77);
    // Element (1, 1, 2) sits at 2 * 6 + 1 * 3 + 1 = 16. Entry 4 of the colour list below is the
    // same pixel, counted within one layer: 1 * 3 + 1.
    EXPECT_EQ(image.inq(16), 77);
    EXPECT_EQ(image.inq_rgb().size(), 6u);
    EXPECT_EQ(image.inq_rgb()[4], VRgb(1, 2, 77));
}

TEST(VImageAccessTest, ColourListsFollowMasksAndRectangles)
{
    const VImage image = pattern_image(4, 5, 3);
    VArray mask(4, 5);
    *mask.inq_data_ptr(1, 3) = 1;
    *mask.inq_data_ptr(2, 0) = 0.5;
    *mask.inq_data_ptr(3, 4) = -1;
    // An entry of the mask selects its pixel when it is above zero: 0.5 counts, while -1 at (3, 4)
    // does not. The colours come out in raster order.
    EXPECT_EQ(image.inq_rgb(mask), (std::vector<VRgb>{image.inq_rgb(1, 3), image.inq_rgb(2, 0)}));

    // Rectangle extent: rows 1..2 and columns 2..3 of the centre (3, 2).
    const VRect rect(VPoint2D(3, 2), 2, 2, 0);
    // The rectangle spans x from 2 to 4 and y from 1 to 3, with the far edges left out. That gives
    // the half-open ranges 1, 3 and 2, 4.
    EXPECT_EQ(image.inq_rgb(rect), colours_in_raster_order(image, 1, 3, 2, 4));
    // Clipped at the image's edges; outside it, nothing.
    EXPECT_EQ(image.inq_rgb(VRect(VPoint2D(0, 0), 4, 4, 0)), colours_in_raster_order(image, 0, 2, 0, 2));
    EXPECT_TRUE(image.inq_rgb(VRect(VPoint2D(20, 20), 4, 4, 0)).empty());

    VImage labels(4, 5);
    labels.set(1, 2, 7);
    labels.set(2, 3, 7);
    labels.set(2, 2, 8);
    // Within the rectangle (1, 2) and (2, 3) carry label 7, (2, 2) carries 8 and (1, 3) is 0, so
    // two colours remain.
    EXPECT_EQ(image.inq_rgb(rect, labels, 7), (std::vector<VRgb>{image.inq_rgb(1, 2), image.inq_rgb(2, 3)}));

    // The array form has one row per colour channel and one column per labelled pixel, whatever
    // the label's value. In raster order the columns stand for (0, 0), (1, 2), (2, 2) and (2, 3),
    // so element (1, 2) is the green value of pixel (2, 2).
    labels.set(0, 0, 1);
    const VArray a = image.inq_rgb_array(labels);
    ASSERT_EQ(a.inq_no_rows(), 3u);
    ASSERT_EQ(a.inq_no_cols(), 4u);
    EXPECT_EQ(*a.inq_data_ptr(0, 0), image.inq(0, 0, 0));
    EXPECT_EQ(*a.inq_data_ptr(2, 3), image.inq(2, 3, 2));
    EXPECT_EQ(*a.inq_data_ptr(1, 2), image.inq(2, 2, 1));

    Messages messages;
    EXPECT_TRUE(VImage(2, 2).inq_rgb().empty());
    EXPECT_TRUE(messages.has("VImage::inq_rgb -- image must have three layers\n"));
}

TEST(VImageAccessTest, ColourListOfACircleFollowsTheCircleIteration)
{
    // The circle of centre (5, 5) and radius 2 covers row 4 columns 4 and 5,
    // row 5 columns 3 to 6 and row 6 columns 4 and 5.
    const VImage image = pattern_image(10, 10, 3);
    std::vector<VRgb> want;
    // Linear indices of a picture 10 columns wide: 53 is row 5, column 3. The list follows the row
    // spans of the iteration and not a plain distance test: row 4, column 6 is only about 1.41
    // from the centre and is still absent.
    for (unsigned int i : {44u, 45u, 53u, 54u, 55u, 56u, 64u, 65u})
        want.push_back(image.inq_rgb(i));
    EXPECT_EQ(image.inq_rgb(VCircle(VPoint2D(5, 5), 2)), want);
    // Clipped to the image; nothing for a circle beyond it.
    EXPECT_EQ(image.inq_rgb(VCircle(VPoint2D(0, 0), 1.5)), (std::vector<VRgb>{image.inq_rgb(0, 0)}));
    // The circle reaches from x = 37 to 43, wholly to the right of the last column, 9.
    EXPECT_TRUE(image.inq_rgb(VCircle(VPoint2D(40, 5), 3)).empty());

    Messages messages;
    EXPECT_TRUE(VImage(10, 10).inq_rgb(VCircle(VPoint2D(5, 5), 2)).empty());
    EXPECT_TRUE(messages.has("VImage::inq_rgb -- image must have three layers\n"));
}

TEST(VImageAccessTest, BilinearSamplingMatchesOpenCvRemap)
{
    const VImage row = image_of(1, 3, 1, {0, 0, 100});
    // Halfway between columns 1 and 2 the result is 0.5 * 0 + 0.5 * 100 = 50. The next check
    // samples exactly on the last column, which has no right-hand neighbour to blend with.
    EXPECT_DOUBLE_EQ(row.inq_bilin(VPoint2D(1.5, 0)), 50.0);
    EXPECT_DOUBLE_EQ(row.inq_bilin(VPoint2D(2, 0)), 100.0);
    EXPECT_DOUBLE_EQ(row.inq_bilin(VPoint2D(1, 0)), 0.0);
    // The two-number form takes row then column, whereas a point holds x then y. Here row -3 is
    // clipped to 0 and column 1e9 to 2; in the point form below x is the huge value and y = 5 is
    // clipped to row 0.
    EXPECT_DOUBLE_EQ(row.inq_bilin_clip(-3, 1e9), 100.0);
    EXPECT_DOUBLE_EQ(row.inq_bilin_clip(VPoint2D(1e9, 5)), 100.0);

    // Against OpenCV's bilinear remap (its weights are 5-bit fixed point:
    // up to 255 / 32 apart on this noisy picture).
    const VImage image = pattern_image(6, 7, 1);
    const cv::Mat m = image.to_cv_mat_uchar(false);
    // The values 5.0 and 6.0 are the last row and the last column of the 6 by 7 picture, so the
    // sampler is also checked on its far borders.
    for (double y : {0.0, 0.25, 2.5, 4.75, 5.0})
        for (double x : {0.0, 1.125, 3.5, 6.0}) {
            // Maps of one element make remap sample a single position, x from the first map and y
            // from the second.
            cv::Mat mx(1, 1, CV_32FC1, cv::Scalar(x)), my(1, 1, CV_32FC1, cv::Scalar(y)), out;
            cv::remap(m, out, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            // 255 / 32 is just under 8, and remap also rounds its result to a whole byte; 9.0
            // leaves room for both.
            EXPECT_NEAR(image.inq_bilin(VPoint2D(x, y)), out.at<unsigned char>(0, 0), 9.0) << x << ", " << y;
        }
}

TEST(VImageAccessTest, CopyAndSetDataCheckTheirPointers)
{
    VImage image = pattern_image(2, 2, 1);
    std::vector<unsigned char> out(4);
    EXPECT_TRUE(image.copy_data(out.data()));
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), bytes_of(image));
    const unsigned char in[] = {9, 8, 7, 6, 5};
    // With a count, only that many leading elements are written. Without one, as in the next call,
    // the image's own size decides: four bytes are taken and the fifth in the buffer is ignored.
    EXPECT_TRUE(image.set_data(in, 2));
    EXPECT_EQ(image.inq(1), 8);
    EXPECT_TRUE(image.set_data(in));
    EXPECT_EQ(bytes_of(image), (std::vector<int>{9, 8, 7, 6}));
    Messages messages;
    EXPECT_FALSE(image.copy_data(nullptr));
    // The target pointer is valid here, so the refusal can only come from the image being empty.
    EXPECT_FALSE(VImage().copy_data(out.data()));
    EXPECT_FALSE(image.set_data(nullptr));
    // Five values are refused because the image holds 2 * 2 = 4 elements.
    EXPECT_FALSE(image.set_data(in, 5));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VImage::copy_data -- array to copy to is nullptr\n",
                                    "VImage::copy_data -- this array is empty\n",
                                    "VImage::set_data -- pointer is nullptr\n",
                                    "VImage::set_data -- too much data to fit in array\n"}));
}

TEST(VImageAccessTest, NonZeroExtent)
{
    VImage image(6, 9, 2);
    // With no non-zero element the result is a zero-sized rectangle at the origin. A single pixel
    // also gives width and height 0, as shown below, so the size alone does not tell the two
    // apart.
    EXPECT_EQ(image.inq_nonzero_rect(), VRect(VPoint2D(0, 0), 0, 0, 0));
    image.set(4, 7, 1, 5);
    const VRect one = image.inq_nonzero_rect();
    EXPECT_EQ(one.width, 0);
    EXPECT_EQ(one.height, 0);
    // Points are x then y, so row 4, column 7 becomes (7, 4).
    EXPECT_EQ(one.center, VPoint2D(7, 4));
    // This pixel is in layer 0 and the earlier one in layer 1; the extent spans both, so it is
    // taken over the layers together.
    image.set(1, 2, 0, 1);
    EXPECT_EQ(image.inq_nonzero_rect(), VRect(VPoint2D(2, 1), VPoint2D(7, 4)));
}

TEST(VImageAccessTest, SubImagesRowsColumnsAndLayersMatchOpenCvRegions)
{
    const VImage image = pattern_image(6, 8, 3);
    const cv::Mat m = image.to_cv_mat_uchar(false);
    // Arguments are first row, last row, first column, last column, all inclusive. cv::Range
    // leaves out its end, which is why the OpenCV region runs to 5 and 7.
    const VImage sub = image.inq_sub_image(1, 4, 2, 6);
    EXPECT_EQ(sub.inq_color_type(), 2u);
    EXPECT_EQ(visiontest::max_abs_diff(sub.to_cv_mat_uchar(false), m(cv::Range(1, 5), cv::Range(2, 7))), 0);
    EXPECT_TRUE(image.inq_crop(0) == image);
    // Cropping takes the margin off all four sides: 6 rows become rows 2 to 3 and 8 columns become
    // columns 2 to 5.
    EXPECT_TRUE(image.inq_crop(2) == image.inq_sub_image(2, 3, 2, 5));
    EXPECT_TRUE(image.inq_rows(1, 4).inq_cols(2, 6) == sub);
    // A reversed range gives zero rows but keeps the 8 columns and 3 layers. The same goes for
    // columns, whereas a reversed range passed to inq_sub_image further down is reported as an
    // error.
    EXPECT_EQ(shape_of(image.inq_rows(3, 2)), (std::vector<unsigned int>{0, 8, 3}));
    EXPECT_EQ(shape_of(image.inq_cols(3, 2)), (std::vector<unsigned int>{6, 0, 3}));
    // inq_row reads the first layer only, so the three-layer result of inq_rows has to be cut down
    // to layer 0 before the comparison.
    EXPECT_EQ(bytes_of(image.inq_row(5)), bytes_of(image.inq_rows(5, 5).inq_layer(0)));
    EXPECT_TRUE(image.inq_layers(1, 2).inq_layer(1) == image.inq_layer(2));
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    EXPECT_EQ(visiontest::max_abs_diff(image.inq_layer(1).to_cv_mat_uchar(false), planes[1]), 0);
    EXPECT_EQ(image.to_vector_of_channel_images().size(), 3u);

    Messages messages;
    EXPECT_TRUE(image.inq_sub_image(2, 1, 0, 0).inq_is_empty());
    // Row 6 is one past the last row, 5, because the end of the range is inclusive.
    EXPECT_TRUE(image.inq_sub_image(0, 6, 0, 0).inq_is_empty());
    // A margin of 4 on 6 rows would leave rows 4 to 1, a reversed range.
    EXPECT_TRUE(image.inq_crop(4).inq_is_empty());
    EXPECT_TRUE(image.inq_crop(-1).inq_is_empty());
    // Exactly one message for each of the four refused calls.
    EXPECT_EQ(messages.count(), 4u);
    EXPECT_TRUE(messages.has("VImage::inq_sub_array - input arguments are invalid\n"));
}

TEST(VImageAccessTest, RandomPatchesLieInsideAndTheWholeImageDrawsNothing)
{
    const VImage image = pattern_image(5, 6, 1);
    HLXVisionLib::VSRand(3);
    // The arguments are width then height, the reverse of the constructor's rows then columns:
    // this asks for all 6 columns and 5 rows.
    const VImage whole = image.inq_sub_image_random(6, 5);
    EXPECT_TRUE(whole == image);
    // The first draw after the whole-image call must equal the first draw after seeding again with
    // 3. Had the call used up a random number, the two would come from different places in the
    // sequence.
    const double next = HLXVisionLib::VRandUniform();
    HLXVisionLib::VSRand(3);
    EXPECT_EQ(HLXVisionLib::VRandUniform(), next);
    for (int i = 0; i < 20; ++i) {
        const VImage patch = image.inq_sub_image_random(2, 3);
        ASSERT_EQ(shape_of(patch), (std::vector<unsigned int>{3, 2, 1}));
    }
    Messages messages;
    // Width 7 exceeds the 6 columns. The spelling in the expected message below must stay as it
    // is, because the text is compared literally.
    EXPECT_TRUE(image.inq_sub_image_random(7, 1).inq_is_empty());
    EXPECT_TRUE(image.inq_sub_image_random(-1, 1).inq_is_empty());
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(messages.has("VImage::inq_sub_image_random -- image not big enought to choose patch\n"));
}

TEST(VImageAccessTest, RowsAndColumnsChosenByMasks)
{
    const VImage image = pattern_image(4, 3, 2);
    // NaN counts as set in a row mask, so rows 1 and 2 are chosen.
    const double row_mask[] = {0, 1, NAN, 0};
    const VImage rows = image.inq_rows(VArray(row_mask, 4, 1));
    // The image has two layers but the result has one: choosing rows or columns by a mask works on
    // the first layer.
    ASSERT_EQ(shape_of(rows), (std::vector<unsigned int>{2, 3, 1}));
    EXPECT_TRUE(rows.inq_row(0) == image.inq_row(1));
    EXPECT_TRUE(rows.inq_row(1) == image.inq_row(2));
    VImage col_mask(1, 3);
    // One linear index and a value: element 2 of the one-row mask is column 2.
    col_mask.set(2, 1);
    const VImage cols = image.inq_cols(col_mask);
    ASSERT_EQ(shape_of(cols), (std::vector<unsigned int>{4, 1, 1}));
    EXPECT_TRUE(cols == image.inq_col(2));

    Messages messages;
    // The mask length must match the dimension it selects from: 3 entries do not fit 4 rows, and 4
    // entries do not fit 3 columns.
    EXPECT_TRUE(image.inq_rows(VArray(3, 1)).inq_is_empty());
    EXPECT_TRUE(image.inq_cols(VArray(1, 4)).inq_is_empty());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n",
                                    "VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n"}));
}

TEST(VImageAccessTest, SetMeanShiftsEachLayerAndSaturates)
{
    VImage image = visiontest::image_of(1, 2, 3, {90, 110, 0, 2, 250, 252});
    // Each layer is shifted by target minus current mean. Layer 0 has mean 100 and moves by 28 to
    // 118 and 138; layer 1 has mean 1 and moves by 2; layer 2 has mean 251 and moves by 4, where
    // 256 is held at 255.
    image.set_mean(VRgb(128, 3, 255));
    EXPECT_EQ(bytes_of(image), (std::vector<int>{118, 138, 2, 4, 254, 255}));
    Messages messages;
    VImage grey = pattern_image(2, 2, 1);
    const VImage before = grey;
    grey.set_mean(VRgb(1, 1, 1));
    EXPECT_TRUE(grey == before);
    EXPECT_TRUE(messages.has("VImage::set_mean -- image must be rgb"));
}

TEST(VImageAccessTest, BoxSettersCheckInTheirOrder)
{
    // One call with its expected return value and its only message; a null warning means that no
    // message may appear. The lambdas capture nothing, which lets them convert to the plain
    // function pointer.
    struct Case {
        const char* what;
        bool (*call)(VImage&);
        bool result;
        const char* warning;
    };
    // Each failing case is built to trip a single check. In "image outside" the 2 by 2 picture
    // fits the box of rows 2 to 3, so only the bounds can refuse it, and the rotated rectangle
    // likewise has a picture of its own size.
    const Case cases[] = {
        {"one value", [](VImage& i) { return i.set_sub_image(0, 0, 0, 0, 7); }, true, nullptr},
        {"reversed range", [](VImage& i) { return i.set_sub_image(1, 0, 0, 0, 7); }, false,
         "VImage::set_sub_array - range of arguments is zero\n"},
        {"outside", [](VImage& i) { return i.set_sub_image(0, 3, 0, 0, 7); }, false,
         "VImage::set_sub_array - trying to write outside the image region\n"},
        {"colour into grey", [](VImage& i) { return i.set_sub_image(0, 0, 0, 0, 1, 2, 3); }, false,
         "VImage::set_sub_array -- input array must have three layers\n"},
        {"image of another size", [](VImage& i) { return i.set_sub_image(0, 1, 0, 1, VImage(3, 2)); }, false,
         "VImage::set_sub_array -- input must be vector with same number of layers as array or matrix the same size "
         "as missing region\n"},
        {"image outside", [](VImage& i) { return i.set_sub_image(2, 3, 0, 1, VImage(2, 2)); }, false,
         "VImage::set_sub_array - trying to write outside the image region\n"},
        {"rotated rectangle", [](VImage& i) { return i.set_sub_image(VRect(VPoint2D(1, 1), 2, 2, 0.1), VImage(2, 2)); },
         false, "VImage::set_sub_array -- rectangle is not axis aligned\n"},
    };
    for (const Case& c : cases) {
        Messages messages;
        // A fresh image for every case keeps an earlier write from affecting a later one.
        VImage image(3, 4);
        EXPECT_EQ(c.call(image), c.result) << c.what;
        if (c.warning)
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.warning}) << c.what;
        else
            EXPECT_EQ(messages.count(), 0u) << c.what;
    }
    // An empty image refuses every box.
    Messages messages;
    VImage empty;
    EXPECT_FALSE(empty.set_sub_image(0, 0, 0, 0, 7));
    EXPECT_TRUE(messages.has("VImage::set_sub_array - trying to write outside the image region\n"));
}

TEST(VImageAccessTest, BoxSettersWriteTheirBoxes)
{
    VImage grey(3, 4);
    ASSERT_TRUE(grey.set_sub_image(1, 2, 1, 3, 5));
    EXPECT_EQ(bytes_of(grey), (std::vector<int>{0, 0, 0, 0, 0, 5, 5, 5, 0, 5, 5, 5}));
    VImage colour(2, 2, 3);
    // The range order is first row, last row, first column, last column, so this paints row 0,
    // column 1 and leaves (0, 0) black.
    ASSERT_TRUE(colour.set_sub_image(0, 0, 1, 1, VRgb(1, 2, 3)));
    EXPECT_EQ(colour.inq_rgb(0, 1), VRgb(1, 2, 3));
    EXPECT_EQ(colour.inq_rgb(0, 0), VRgb(0, 0, 0));
    // The colour form treats a reversed range as nothing to do and returns true, unlike the
    // single-value form, which returns false with a message.
    EXPECT_TRUE(colour.set_sub_image(1, 0, 0, 0, VRgb(9, 9, 9)));  // empty range
    const VImage patch = pattern_image(2, 3, 1);
    VImage target(4, 5);
    // The rectangle spans x from 1 to 4 and y from 1 to 3 with the far edges left out: columns 1
    // to 3 and rows 1 to 2, exactly the 2 by 3 patch.
    ASSERT_TRUE(target.set_sub_image(VRect(VPoint2D(2.5, 2), 3, 2, 0), patch));
    EXPECT_TRUE(target.inq_sub_image(1, 2, 1, 3) == patch);
    // Filling rectangles: axis-aligned bounds truncated and inclusive.
    VImage box(4, 5);
    // Here the far edges are included: x from 1 to 3 and y from 1 to 2 fill three columns and two
    // rows, the same size of block that needed a 3 by 2 rectangle when copying a patch.
    EXPECT_TRUE(box.set_sub_image(VRect(VPoint2D(2, 1.5), 2, 1, 0), 9));
    EXPECT_EQ(bytes_of(box.inq_rows(0, 2) > 0.0),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0}));
}

TEST(VImageAccessTest, RotatedRectangleFillMatchesOpenCvPolygonFill)
{
    const VRect rect(VPoint2D(20, 15), 18, 9, 0.6);
    VImage image(30, 40, 1);
    ASSERT_TRUE(image.set_sub_image(rect, 1));
    cv::Mat poly = cv::Mat::zeros(30, 40, CV_8UC1);
    std::vector<cv::Point> corners;
    // Corner 4 comes before corner 3 so that the points run round the outline. In plain numeric
    // order the edges would cross and fillConvexPoly would not get a convex polygon.
    for (const VPoint2D& p : {rect.inq_corner1(), rect.inq_corner2(), rect.inq_corner4(), rect.inq_corner3()})
        corners.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    cv::fillConvexPoly(poly, corners, cv::Scalar(1));
    const cv::Mat mine = image.to_cv_mat_uchar(false);
    const double area = cv::sum(mine)[0], reference = cv::sum(poly)[0];
    // The fill value is 1, so the sum of the picture is the number of filled pixels, expected near
    // 162.
    EXPECT_NEAR(area, 18 * 9, 18.0);
    cv::Mat differ;
    cv::bitwise_xor(mine, poly, differ);
    // They differ only along the boundary.
    EXPECT_LT(cv::sum(differ)[0], 0.35 * reference);
}

TEST(VImageAccessTest, LayersAndFrames)
{
    VImage image(5, 5, 3);
    Messages messages;
    EXPECT_TRUE(image.set_layer(2, 9));
    EXPECT_EQ(image.inq(4, 4, 2), 9);
    EXPECT_TRUE(image.set_layer(0, pattern_image(5, 5, 1)));
    EXPECT_TRUE(image.inq_layer(0) == pattern_image(5, 5, 1));
    // Layers count from 0, so 3 is one past the last. The next call names a valid layer but brings
    // a picture one column too narrow.
    EXPECT_FALSE(image.set_layer(3, 1));
    EXPECT_FALSE(image.set_layer(1, VImage(5, 4)));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VImage::set_layer -- the input argument n_layer is invalid\n",
                                                          "VImage::set_layer -- the input arguments are invalid\n"}));

    VImage frame(6, 7, 3);
    // A width of zero is accepted and paints nothing.
    EXPECT_TRUE(frame.set_boundary(0, VRgb(1, 1, 1)));
    EXPECT_EQ(frame.inq_max_val(), 0);
    EXPECT_TRUE(frame.set_boundary(2, VRgb(1, 2, 3)));
    const cv::Mat m = frame.inq_layer(0).to_cv_mat_uchar(false);
    // A frame 2 wide leaves an interior of 2 rows by 3 columns. The red value is 1, so the sum
    // counts the painted pixels: 42 - 6 = 36.
    EXPECT_EQ(cv::sum(m)[0], 6 * 7 - 2 * 3);
    EXPECT_EQ(frame.inq_rgb(2, 2), VRgb(0, 0, 0));
    // Column 5 is the first of the two right-hand border columns, while (2, 2) above is the first
    // interior pixel.
    EXPECT_EQ(frame.inq_rgb(3, 5), VRgb(1, 2, 3));
    VImage full(5, 5, 3);
    // Opposite sides may overlap: 3 + 3 exceeds 5, yet the call succeeds and covers the whole
    // picture, so the minimum is 4.
    EXPECT_TRUE(full.set_boundary(3, VRgb(4, 4, 4)));
    EXPECT_EQ(full.inq_min_val(), 4);
    VImage sides(4, 6, 3);
    // The order of these four calls fixes who owns the corners. Each paints complete colours, so
    // the top and bottom strips also reset the red that the left and right strips had put there.
    EXPECT_TRUE(sides.set_left_boundary(1, VRgb(1, 0, 0)));
    EXPECT_TRUE(sides.set_right_boundary(2, VRgb(2, 0, 0)));
    EXPECT_TRUE(sides.set_top_boundary(1, VRgb(0, 3, 0)));
    EXPECT_TRUE(sides.set_bottom_boundary(1, VRgb(0, 0, 4)));
    // The top and bottom rows were painted last.
    EXPECT_EQ(bytes_of(sides.inq_layer(0)), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 2,  //
                                                             1, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sides.inq_rgb(0, 2), VRgb(0, 3, 0));
    EXPECT_EQ(sides.inq_rgb(3, 2), VRgb(0, 0, 4));

    struct Case {
        // The five painters share one signature, so one pointer-to-member type can drive them all
        // through the same checks.
        bool (VImage::*paint)(int, VRgb);
        const char* name;
    };
    const Case cases[] = {{&VImage::set_boundary, "set_boundary"},
                          {&VImage::set_left_boundary, "set_left_boundary"},
                          {&VImage::set_right_boundary, "set_right_boundary"},
                          {&VImage::set_top_boundary, "set_top_boundary"},
                          {&VImage::set_bottom_boundary, "set_bottom_boundary"}};
    for (const Case& c : cases) {
        Messages m2;
        // Each image breaks one rule only: the first has three layers but is smaller than the
        // width of 3, the second is large enough for a width of 1 but has a single layer.
        VImage small(2, 2, 3), grey(4, 4, 1);
        EXPECT_FALSE((small.*c.paint)(3, VRgb()));
        EXPECT_FALSE((grey.*c.paint)(1, VRgb()));
        EXPECT_EQ(m2.texts(), (std::vector<std::string>{std::string("VImage::") + c.name + " -- image not large enough\n",
                                                        std::string("VImage::") + c.name +
                                                            " -- image must be 3 channel color\n"}));
    }
}

TEST(VImageAccessTest, AddingSaturatesAndChecksIndices)
{
    VImage image = image_of(2, 2, 2, {10, 10, 10, 10, 10, 10, 10, 10});
    // Sums are held to 0 to 255 and fractions are cut off, not rounded: 310 gives 255, -990 gives
    // 0, 10.9 gives 10, 15.5 gives 15 and 7.5 gives 7.
    EXPECT_TRUE(image.add(0, 300.0));
    EXPECT_TRUE(image.add(1, -1000.0));
    EXPECT_TRUE(image.add(2, 0.9));
    EXPECT_TRUE(image.add(1, 1, 5.5));
    // The number of arguments picks the addressing, and the value comes last: (1, 1) is element 3,
    // and (1, 1, 1) is element 4 + 3 = 7.
    EXPECT_TRUE(image.add(1, 1, 1, -2.5));
    EXPECT_EQ(bytes_of(image), (std::vector<int>{255, 0, 10, 15, 10, 10, 10, 7}));
    Messages messages;
    // Eight elements make 7 the last index. The two calls after it go one past the rows and one
    // past the layers.
    EXPECT_FALSE(image.add(8, 1.0));
    EXPECT_FALSE(image.add(2, 0, 1.0));
    EXPECT_FALSE(image.add(0, 0, 2, 1.0));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VImage::add -- element exceeds size of array\n",
                                                          "VImage::add(r,c) - element exceeds size of array\n",
                                                          "VImage::add(r,c,l) - element exceeds size of array\n"}));
}

TEST(VImageAccessTest, IndexArithmetic)
{
    const VImage image(2, 3, 3);
    // Subscripts are listed as column, row, layer: 11 = 1 * 6 + 1 * 3 + 2 gives {2, 1, 1}.
    EXPECT_EQ(image.inq_ind_to_sub(11), (std::vector<unsigned int>{2, 1, 1}));
    EXPECT_EQ(image.inq_sub_to_ind(std::vector<unsigned int>{2, 1, 1}), 11u);
    EXPECT_EQ(image.inq_sub_to_ind(std::vector<unsigned int>{}), 0u);
    // Trailing dimensions of size one are dropped: a single column still needs {column, row}, but
    // a single row is described by its column alone.
    EXPECT_EQ(VImage(5, 1).inq_ind_to_sub(3), (std::vector<unsigned int>{0, 3}));
    EXPECT_EQ(VImage(1, 5).inq_ind_to_sub(3), (std::vector<unsigned int>{3}));
    EXPECT_EQ(VImage(1, 1).inq_ind_to_sub(0), (std::vector<unsigned int>{0}));
    EXPECT_TRUE(VImage().inq_ind_to_sub(0).empty());
    EXPECT_EQ(image.index_to_point2D(5), VPoint2D(2, 1));
    Messages messages;
    // The error result 0 is also the valid index of the first element, so only the message tells
    // the two apart.
    EXPECT_EQ(image.inq_sub_to_ind(std::vector<unsigned int>{1, 1, 1, 1}), 0u);
    EXPECT_TRUE(messages.has("VImage::inq_sub_to_ind -- images cannot be more than three dimensions\n"));
}

}  // namespace
