// Resizes, turns, clips, cut-outs and pastes of VImage through the plane
// transforms, against OpenCV's warps of the same picture's interleaved
// matrix.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

const double k_pi = 3.141592653589793;

// OpenCV's messi5.jpg as blue, green, red; a smooth synthetic picture when
// the sample is not installed.
cv::Mat photograph()
{
    cv::Mat bgr;
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (!path.empty() && std::ifstream(path).good())
        bgr = cv::imread(path, cv::IMREAD_COLOR);
    // This also covers a file that opens but does not decode, since imread then returns an empty
    // matrix.
    if (bgr.empty()) {
        // The noise is enlarged about eight times in each direction, so neighbouring pixels change
        // gradually and small differences in sampling stay small in value.
        cv::Mat noise(43, 69, CV_8UC3);
        cv::randu(noise, 0, 256);
        cv::resize(noise, bgr, cv::Size(548, 342), 0, 0, cv::INTER_CUBIC);
    }
    return bgr;
}

// The matrix maps source to output positions; warpAffine inverts it itself. Output pixels that
// fall outside the source become 0, as they do in the image's own warps.
cv::Mat warp_affine(const cv::Mat& bgr, const cv::Mat& m, cv::Size size)
{
    cv::Mat out;
    cv::warpAffine(bgr, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

// The share of pixels that differ by more than one level (OpenCV rounds
// its fixed-point weights; the image warps truncate).
double share_off_by_more_than_one(const cv::Mat& a, const cv::Mat& b)
{
    // absdiff would throw on matrices of different size or type. Returning 1.0, the largest share,
    // makes the caller's check fail instead.
    if (a.size() != b.size() || a.type() != b.type())
        return 1.0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    // reshape(1) spreads the channels out, so the share counts channel values and not whole
    // pixels. A 548 x 342 colour picture has 562248 of them, and a limit of 1e-4 lets 56 be off.
    return static_cast<double>(cv::countNonZero(d.reshape(1) > 1)) / static_cast<double>(d.total() * d.channels());
}

TEST(VImageTransformTest, ResizeIsTheAffineWarpOfOpenCv)
{
    const cv::Mat bgr = photograph();
    const VImage image(bgr, true);
    struct Case {
        double w, h;
    };
    for (const Case c : {Case{1024, 683.5}, Case{201.3, 97.0}, Case{700, 500}}) {
        const VImage out = image.inq_resize(c.w, c.h);
        // The output size is rounded up, so 683.5 gives 684 rows and 201.3 gives 202 columns.
        const cv::Size size(static_cast<int>(std::ceil(c.w)), static_cast<int>(std::ceil(c.h)));
        ASSERT_EQ(out.inq_no_cols(), static_cast<unsigned int>(size.width));
        ASSERT_EQ(out.inq_no_rows(), static_cast<unsigned int>(size.height));
        // The scale uses the fractional size that was asked for, not the rounded one. With 684
        // instead of 683.5 the sample positions would drift apart towards the bottom.
        const cv::Mat m = (cv::Mat_<double>(2, 3) << c.w / bgr.cols, 0, 0, 0, c.h / bgr.rows, 0);
        const cv::Mat expected = warp_affine(bgr, m, size);
        EXPECT_LE(max_abs_diff(out.to_cv_mat_uchar(true), expected), 1) << c.w << " x " << c.h;
    }
    // The forms by factor, example, rectangle and largest side.
    const VImage square = pattern_image(101, 101, 1);
    // Half of 101 is 50.5, which rounds up to 51.
    EXPECT_EQ(shape_of(square.inq_resize(0.5)), (std::vector<unsigned int>{51, 51, 1}));
    // The image form takes its size from an example given as rows, columns, while the numeric form
    // takes width, height: 30 rows by 40 columns is 40.0, 30.0. The rectangle is truncated first,
    // so 40.9 by 30.2 means the same size.
    EXPECT_TRUE(image.inq_resize(VImage(30, 40)) == image.inq_resize(40.0, 30.0));
    EXPECT_TRUE(image.inq_resize(VRect(40.9, 30.2)) == image.inq_resize(40.0, 30.0));
    const VImage largest = image.inq_resize_to_max_dim(100);
    EXPECT_EQ(std::max(largest.inq_no_cols(), largest.inq_no_rows()), 100u);
    EXPECT_EQ(image.inq_resize_to_height(50).inq_no_rows(), 50u);

    // resize(1) leaves the buffer alone; resize(1, 1) makes one pixel.
    VImage same = square;
    const unsigned char* before = same.inq_data_ptr();
    // One argument is a factor, two are a width and a height, so the same 1.0 means very different
    // things in the two calls.
    same.resize(1.0);
    EXPECT_EQ(same.inq_data_ptr(), before);
    same.resize(1.0, 1.0);
    EXPECT_EQ(shape_of(same), (std::vector<unsigned int>{1, 1, 1}));
    VImage grown = square;
    grown.resize_to_max_dim(20);
    // The largest side is made 20 even though that shrinks the picture; for a square both sides
    // follow.
    EXPECT_TRUE(grown == square.inq_resize(20.0, 20.0));
}

TEST(VImageTransformTest, RotationMatchesOpenCvsRotationMatrix)
{
    const cv::Mat bgr = photograph();
    const VImage image(bgr, true);
    // The turn is about half the size, not half of size minus one. The two differ by half a pixel,
    // which would blur the comparison.
    const cv::Point2f centre(bgr.cols / 2.0f, bgr.rows / 2.0f);
    for (double degrees : {30.0, -72.5, 180.0}) {
        const VImage turned = image.inq_rotate(degrees * k_pi / 180, HLXVisionLib::V_CLIP_NONE);
        ASSERT_EQ(shape_of(turned), shape_of(image));
        // OpenCV counts positive angles anticlockwise, the image clockwise, so the sign changes.
        const cv::Mat m = cv::getRotationMatrix2D(centre, -degrees, 1.0);
        const cv::Mat expected = warp_affine(bgr, m, bgr.size());
        // OpenCV steps its sample positions in 1/32 pixel: matrices that
        // differ in their last bits may step a few positions differently,
        // and at a sharp edge that moves a value by a few levels.
        EXPECT_LE(max_abs_diff(turned.to_cv_mat_uchar(true), expected), 4) << degrees;
        EXPECT_LT(share_off_by_more_than_one(turned.to_cv_mat_uchar(true), expected), 1e-4) << degrees;
    }
    // Clip 1 frames the whole turned picture, 2 only picture.
    const VImage square = pattern_image(40, 40, 3);
    const VImage whole = square.inq_rotate(k_pi / 4, HLXVisionLib::V_CLIP_EXTERNAL);
    // The diagonal of the square sets the frame: 40 * 1.414 is about 56.6. Its corners lie outside
    // the turned picture, which is why pixel 0, 0 is black.
    EXPECT_NEAR(whole.inq_no_cols(), 40 * std::sqrt(2.0), 1.0);
    EXPECT_NEAR(whole.inq_no_rows(), 40 * std::sqrt(2.0), 1.0);
    EXPECT_EQ(whole.inq(0, 0, 0), 0);
    const VImage inside = square.inq_rotate(k_pi / 4, HLXVisionLib::V_CLIP_INTERNAL);
    // The largest upright square inside a square turned by 45 degrees has sides of 40 / 1.414,
    // about 28.3.
    EXPECT_NEAR(inside.inq_no_cols(), 40 / std::sqrt(2.0), 1.0);
    for (unsigned int l = 0; l < 3; ++l)
        EXPECT_GT(inside.inq_layer(static_cast<int>(l)).inq_min_val() + inside.inq_layer(static_cast<int>(l)).inq_max_val(), 0);
    EXPECT_TRUE(square.inq_rotate(1.0, static_cast<HLXVisionLib::VImageClipType>(5)).inq_is_empty());
    VImage in_place = square;
    in_place.rotate(0.3, HLXVisionLib::V_CLIP_NONE);
    EXPECT_TRUE(in_place == square.inq_rotate(0.3, HLXVisionLib::V_CLIP_NONE));
}

TEST(VImageTransformTest, QuarterTurnsAreOpenCvsRotations)
{
    const cv::Mat bgr = photograph();
    VImage image(bgr, true);
    // The matrix constructor set 2 for three channels. With 0 instead, the check below shows that
    // the turn carries the tag over and does not derive it from the layers.
    image.set_color_type(0);
    struct Case {
        double degrees;
        int code;
    };
    // Fractions are dropped towards zero before the angle is judged, so 90.7 counts as 90 and
    // -90.9 as -90. Negative angles mean the same turn as their positive counterpart: -270 is 90.
    const Case cases[] = {{90, cv::ROTATE_90_CLOCKWISE},         {-270, cv::ROTATE_90_CLOCKWISE},
                          {90.7, cv::ROTATE_90_CLOCKWISE},       {180, cv::ROTATE_180},
                          {-180, cv::ROTATE_180},                {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                          {-90.9, cv::ROTATE_90_COUNTERCLOCKWISE}};
    for (const Case& c : cases) {
        cv::Mat expected;
        cv::rotate(bgr, expected, c.code);
        const VImage turned = image.inq_rotate_fast(c.degrees);
        EXPECT_EQ(max_abs_diff(turned.to_cv_mat_uchar(true), expected), 0) << c.degrees;
        EXPECT_EQ(turned.inq_color_type(), 0u) << c.degrees;
    }
    // 0.4 drops to 0 degrees, which is a plain copy without resampling.
    EXPECT_TRUE(image.inq_rotate_fast(0.4) == image);

    // A picture large enough to be turned in bands on several threads, of
    // sizes that the bands do not divide.
    for (unsigned int layers : {1u, 3u}) {
        const VImage big = pattern_image(1037, 1111, layers, 5);
        // Without the swap the channels keep the layer order on both sides, which is enough since
        // a turn does not mix channels.
        const cv::Mat m = big.to_cv_mat_uchar(false);
        for (const Case& c : cases) {
            cv::Mat expected;
            cv::rotate(m, expected, c.code);
            EXPECT_EQ(max_abs_diff(big.inq_rotate_fast(c.degrees).to_cv_mat_uchar(false), expected), 0)
                << c.degrees << " " << layers;
        }
    }

    // The edge case of two rows and three columns.
    VImage small = image_of(2, 3, 1, {1, 2, 3, 4, 5, 6});
    small.rotate_fast(90);
    EXPECT_EQ(shape_of(small), (std::vector<unsigned int>{3, 2, 1}));
    // A clockwise turn reads the left column from the bottom up as the new first row: 4, 1, then
    // 5, 2, then 6, 3.
    EXPECT_EQ(bytes_of(small), (std::vector<int>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(small.inq_color_type(), 1u);

    // Other angles turn with clip type 1.
    const VImage square = pattern_image(30, 30, 1);
    EXPECT_TRUE(square.inq_rotate_fast(45) == square.inq_rotate(k_pi / 4, HLXVisionLib::V_CLIP_EXTERNAL));
    EXPECT_NEAR(square.inq_rotate_fast(45).inq_no_cols(), 30 * std::sqrt(2.0), 1.0);
}

TEST(VImageTransformTest, CutOutsOfRectanglesAndQuadrilaterals)
{
    const cv::Mat bgr = photograph();
    const VImage image(bgr, true);

    // Axis-aligned: copied, zeros outside, ends truncated.
    const VImage corner = image.inq_cut_out_rect(VRect(VPoint2D(5, 4), 20, 16, 0));
    ASSERT_EQ(shape_of(corner), (std::vector<unsigned int>{16, 20, 3}));
    EXPECT_EQ(corner.inq(0, 0, 0), 0);
    EXPECT_EQ(corner.inq(3, 4, 0), 0);
    EXPECT_EQ(corner.inq(4, 5, 1), image.inq(0, 0, 1));
    EXPECT_EQ(corner.inq(15, 19, 2), image.inq(11, 14, 2));
    EXPECT_EQ(corner.inq_color_type(), 2u);
    // Given by two corners. 0.5 truncates to 0 and the ends 10.4 and 3.0 to 10 and 3, both
    // exclusive, which leaves columns 0 to 9 and rows 0 to 2.
    const VImage ten = image.inq_cut_out_rect(VRect(VPoint2D(0.5, 0.5), VPoint2D(10.4, 3.0)));
    EXPECT_EQ(ten.inq_no_cols(), 10u);
    EXPECT_TRUE(ten == image.inq_sub_image(0, 2, 0, 9));

    // Turned: the rectangle's own frame resampled upright.
    const VRect turned(VPoint2D(260.3, 170.8), 120, 70, 0.4);
    const double c = std::cos(turned.angle), s = std::sin(turned.angle);
    const double cx = turned.center.x, cy = turned.center.y;
    // Moves the centre to the origin, turns back by the angle and moves to (60, 35), the middle of
    // the 120 x 70 output. Putting the centre itself into the first row leaves exactly 60.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, -c * cx - s * cy + 60, -s, c, s * cx - c * cy + 35);
    const VImage upright = image.inq_cut_out_rect(turned);
    EXPECT_LE(max_abs_diff(upright.to_cv_mat_uchar(true), warp_affine(bgr, m, cv::Size(120, 70))), 1);
    VImage in_place = image;
    in_place.cut_out_rect(turned);
    EXPECT_TRUE(in_place == upright);

    // A quadrilateral onto an upright image, as OpenCV's perspective warp.
    const VQuad quad(VPoint2D(100, 50), VPoint2D(400, 80), VPoint2D(380, 300), VPoint2D(60, 260));
    const VImage flat = image.inq_cut_out_quad(quad, 160, 120);
    ASSERT_EQ(shape_of(flat), (std::vector<unsigned int>{120, 160, 3}));
    const cv::Point2f from[4] = {{100, 50}, {400, 80}, {380, 300}, {60, 260}};
    // The corners map to the full size 160 and 120, not to the last pixel 159 and 119; the image
    // uses the same convention.
    const cv::Point2f to[4] = {{0, 0}, {160, 0}, {160, 120}, {0, 120}};
    cv::Mat expected;
    cv::warpPerspective(bgr, expected, cv::getPerspectiveTransform(from, to), cv::Size(160, 120), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    EXPECT_LE(max_abs_diff(flat.to_cv_mat_uchar(true), expected), 1);
    EXPECT_LT(share_off_by_more_than_one(flat.to_cv_mat_uchar(true), expected), 1e-9);
}

TEST(VImageTransformTest, ClipsToTheAlignedRectangles)
{
    const VImage image = pattern_image(60, 80, 3);
    const VRect box(VPoint2D(30, 20), 20, 10, 0);
    // Without an angle the enclosing rectangle is the box itself, so clipping and cutting out must
    // agree.
    EXPECT_TRUE(image.inq_clip_to_rect(box, HLXVisionLib::V_CLIP_EXTERNAL) == image.inq_cut_out_rect(box));
    // A quarter turn exchanges the sizes exactly.
    const VRect turned(VPoint2D(40, 30), 20, 10, k_pi / 2);
    // The turned box covers x from 35 to 45 and y from 20 to 40. The cosine of k_pi / 2 is not
    // exactly 0 in floating point, so careless rounding would give a size one off or an uneven
    // start.
    const VImage quarter = image.inq_clip_to_rect(turned, HLXVisionLib::V_CLIP_INTERNAL);
    EXPECT_EQ(quarter.inq_no_cols(), 10u);
    EXPECT_EQ(quarter.inq_no_rows(), 20u);
    EXPECT_TRUE(quarter == image.inq_sub_image(20, 39, 35, 44));
    const VImage outer = image.inq_clip_to_rect(VRect(VPoint2D(40, 30), 20, 20, k_pi / 4), HLXVisionLib::V_CLIP_EXTERNAL);
    // Enclosing a 20 x 20 square turned by 45 degrees takes about 28.3 pixels a side; the upright
    // square inside it has about 14.1.
    EXPECT_NEAR(outer.inq_no_cols(), 20 * std::sqrt(2.0), 1.0);
    const VImage inner = image.inq_clip_to_rect(VRect(VPoint2D(40, 30), 20, 20, k_pi / 4), HLXVisionLib::V_CLIP_INTERNAL);
    EXPECT_NEAR(inner.inq_no_cols(), 20 / std::sqrt(2.0), 1.0);
    EXPECT_NEAR(inner.inq_no_rows(), 20 / std::sqrt(2.0), 1.0);

    Messages messages;
    EXPECT_TRUE(image.inq_clip_to_rect(box, HLXVisionLib::V_CLIP_NONE).inq_is_empty());
    EXPECT_TRUE(messages.has("VImage::inq_clip_to_rect -- makes no sense to clip to the original\n"));
}

TEST(VImageTransformTest, PastesIntoRectanglesAndQuadrilaterals)
{
    const VImage target = pattern_image(30, 40, 3, 2);
    const VImage patch = pattern_image(8, 10, 3, 3);
    // An upright place of the patch's own size at whole coordinates: an
    // exact copy there, nothing elsewhere.
    const VImage pasted = target.inq_insert_rect(VRect(VPoint2D(12, 9), 10, 8, 0), patch);
    VImage expected = target;
    ASSERT_TRUE(expected.set_sub_image(5, 12, 7, 16, patch));
    EXPECT_TRUE(pasted == expected);

    // A place past the right edge stops at the last column; one whose
    // right end is 20.0 fills columns up to 19.
    const VImage right = target.inq_insert_rect(VRect(VPoint2D(38, 15), 10, 8, 0), patch);
    EXPECT_EQ(right.inq(14, 39, 0), patch.inq(3, 6, 0));
    EXPECT_TRUE(right.inq_cols(0, 32) == target.inq_cols(0, 32));
    // This place runs from x = 10 to exactly 20.0. Column 19 takes the patch's last column 9, and
    // column 20 must stay untouched.
    const VImage up_to_19 = target.inq_insert_rect(VRect(VPoint2D(15, 15), 10, 8, 0), patch);
    EXPECT_EQ(up_to_19.inq(11, 19, 1), patch.inq(0, 9, 1));
    EXPECT_TRUE(up_to_19.inq_cols(20, 39) == target.inq_cols(20, 39));

    // A turned place: the pixels inside it change, those far outside keep.
    const VImage turned = target.inq_insert_rect(VRect(VPoint2D(20, 15), 16, 12, 0.5), patch);
    // Turned by 0.5 the place reaches 8 * sin 0.5 + 6 * cos 0.5, about 9.1 rows, from its centre
    // at y = 15. It starts near y = 5.9, so rows 0 to 2 are clear of it.
    EXPECT_TRUE(turned.inq_sub_image(0, 2, 0, 39) == target.inq_sub_image(0, 2, 0, 39));
    EXPECT_FALSE(turned.inq_sub_image(12, 17, 17, 22) == target.inq_sub_image(12, 17, 17, 22));

    VImage in_place = target;
    in_place.insert_rect(VRect(VPoint2D(12, 9), 10, 8, 0), patch);
    EXPECT_TRUE(in_place == pasted);

    Messages messages;
    // A one-layer patch is not spread over three layers; the target comes back unchanged with a
    // message.
    EXPECT_TRUE(target.inq_insert_rect(VRect(VPoint2D(12, 9), 10, 8, 0), patch.inq_layer(0)) == target);
    EXPECT_TRUE(
        messages.has("VWarpImage::insert_quad_into_image -- the images have different numbers of channels\n"));
}

TEST(VImageTransformTest, UnusableSizesAndAnglesGiveEmptyImages)
{
    const VImage image = pattern_image(20, 30, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Messages messages;
    // Zero or negative sizes and empty sources are ordinary cases that give an empty image
    // silently. The count is checked before the next group, whose calls do leave messages.
    EXPECT_TRUE(image.inq_resize(0.0, 10.0).inq_is_empty());
    EXPECT_TRUE(image.inq_resize(-3.0).inq_is_empty());
    EXPECT_TRUE(VImage().inq_resize(10.0, 10.0).inq_is_empty());
    // An empty image has a largest side of 0, so no scale factor can be formed from it.
    EXPECT_TRUE(VImage().inq_resize_to_max_dim(10.0).inq_is_empty());
    EXPECT_TRUE(image.inq_cut_out_rect(VRect(VPoint2D(5, 5), 0, 4, 0.3)).inq_is_empty());
    EXPECT_TRUE(image.inq_cut_out_quad(VQuad(), 0, 5).inq_is_empty());
    EXPECT_EQ(messages.count(), 0u);

    EXPECT_TRUE(image.inq_resize(nan, 10.0).inq_is_empty());
    EXPECT_TRUE(image.inq_resize(inf).inq_is_empty());
    // Both numbers are finite, but 10^6 * 10^6 * 3 elements are too many for an image, so the size
    // has to be refused before memory is asked for.
    EXPECT_TRUE(image.inq_resize(1e6, 1e6).inq_is_empty());
    EXPECT_TRUE(image.inq_rotate(nan, HLXVisionLib::V_CLIP_EXTERNAL).inq_is_empty());
    VImage unchanged = image;
    // The turn in place has no empty result to return, so an unusable angle leaves the picture as
    // it was.
    unchanged.rotate_fast(inf);
    EXPECT_TRUE(unchanged == image);
    EXPECT_TRUE(image.inq_cut_out_rect(VRect(VPoint2D(nan, 3), 4, 4, 0)).inq_is_empty());
    EXPECT_TRUE(image.inq_clip_to_rect(VRect(VPoint2D(5, 5), 4, 4, nan), HLXVisionLib::V_CLIP_EXTERNAL).inq_is_empty());
    // The full list is compared, so each of the seven calls above must report once, in this order.
    // The resize by factor reports under the same name as the one by size.
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"VImage::inq_resize -- the size is not a usable number\n",
                                        "VImage::inq_resize -- the size is not a usable number\n",
                                        "VImage::inq_resize -- image of 1000000 x 1000000 x 3 is too large\n",
                                        "VImage::inq_rotate -- the angle is not a number\n",
                                        "VImage::rotate_fast -- the angle is not a number\n",
                                        "VImage::inq_cut_out_rect -- the rectangle is not a usable number\n",
                                        "VImage::inq_clip_to_rect -- the rectangle is not a usable number\n"}));
    // A quadrilateral with its corners on a line has no projective map.
    const VQuad flat(VPoint2D(0, 0), VPoint2D(5, 0), VPoint2D(10, 0), VPoint2D(15, 0));
    EXPECT_TRUE(image.inq_cut_out_quad(flat, 5, 5).inq_is_empty());
    EXPECT_TRUE(messages.has("VImage::inq_cut_out_quad -- the quadrilateral has no projective map onto the image\n"));
}

}  // namespace
