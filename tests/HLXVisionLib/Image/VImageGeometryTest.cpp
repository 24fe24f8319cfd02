// Resizing, turns, blending and frames of VImage, against OpenCV on the
// same picture's interleaved matrix.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Base/VString.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using HLXVisionLib::VImage;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

// OpenCV's messi5.jpg as blue, green, red; a noise picture when the sample
// is not installed.
cv::Mat photograph()
{
    cv::Mat bgr;
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    // The sample may be missing in two ways: no path at all, or a path that cannot be opened.
    // Either leaves bgr empty, as does a file that imread cannot decode, so one check below covers
    // all three.
    if (!path.empty() && std::ifstream(path).good())
        bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) {
        bgr = cv::Mat(171, 274, CV_8UC3);
        // The upper bound of randu is exclusive, so 256 yields bytes 0 to 255. The generator's
        // state moves on with each call, so two calls would give different noise; a test takes the
        // picture once and feeds that same matrix to both sides.
        cv::randu(bgr, 0, 256);
    }
    return bgr;
}

// Both sides start from the same matrix: the class resizes its planes, OpenCV the interleaved
// pixels, and the results may differ by at most one grey level per byte. The second half checks
// the overload that writes into an existing image.
TEST(VImageGeometryTest, FastResizeMatchesOpenCvBilinearAndTruncatesItsSize)
{
    const cv::Mat bgr = photograph();
    const VImage image(bgr, true);
    struct Case {
        double w, h;
    };
    // Fractions are cut off, not rounded: 683.9 gives 683 rows, and 97.5 x 61.2 gives 97 x 61.
    for (const Case c : {Case{1024, 683.9}, Case{97.5, 61.2}, Case{1301, 900}}) {
        const VImage small = image.inq_fast_resize(c.w, c.h);
        ASSERT_EQ(small.inq_no_cols(), static_cast<unsigned int>(c.w));
        ASSERT_EQ(small.inq_no_rows(), static_cast<unsigned int>(c.h));
        EXPECT_EQ(small.inq_color_type(), 2u);
        cv::Mat expected;
        cv::resize(bgr, expected, cv::Size(static_cast<int>(c.w), static_cast<int>(c.h)), 0, 0, cv::INTER_LINEAR);
        EXPECT_LE(max_abs_diff(small.to_cv_mat_uchar(true), expected), 1) << c.w << " x " << c.h;
    }
    // A single argument is a scale factor for both sides: 101 * 0.5 = 50.5, cut to 50.
    EXPECT_EQ(shape_of(pattern_image(101, 101, 1).inq_fast_resize(0.5)), (std::vector<unsigned int>{50, 50, 1}));

    // Into an image of its own size and at least as many layers.
    VImage target(40, 30, 4);
    // The source has layers 0 to 2, so the fourth layer of the target must come through the resize
    // with this value.
    target.set_layer(3, 9);
    EXPECT_TRUE(image.inq_fast_resize(&target));
    cv::Mat expected;
    // VImage takes rows first, cv::Size takes width first: the 40 x 30 target is Size(30, 40)
    // here.
    cv::resize(bgr, expected, cv::Size(30, 40), 0, 0, cv::INTER_LINEAR);
    EXPECT_LE(max_abs_diff(target.inq_layers(0, 2).to_cv_mat_uchar(true), expected), 1);
    EXPECT_EQ(target.inq_layer(3).inq_min_val(), 9);
    Messages messages;
    VImage grey(5, 5, 1);
    EXPECT_FALSE(image.inq_fast_resize(&grey));
    // A refused target keeps its size and its zeros.
    EXPECT_TRUE(grey == VImage(5, 5, 1));
    EXPECT_TRUE(messages.has("VImage::inq_fast_resize -- the target has fewer layers than the image\n"));
}

// Each layer of a fast resize is cv::resize of that layer alone, byte for
// byte, whether the layers go one after another or one per thread: a
// downscale large enough for a team, an enlargement and a small one.
TEST(VImageGeometryTest, FastResizeLayersAreEachLayersOwnResizeOnAnyTeam)
{
    const cv::Mat bgr = photograph();
    cv::Mat big;
    cv::resize(bgr, big, cv::Size(bgr.cols * 4, bgr.rows * 4), 0, 0, cv::INTER_CUBIC);
    const VImage image(big, true);
    const std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    for (const cv::Size size : {cv::Size(1031, 707), cv::Size(big.cols + 37, big.rows + 11), cv::Size(61, 45)})
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", " << threads << " threads");
            const int before = omp_get_max_threads();
            omp_set_num_threads(threads);
            const VImage small = image.inq_fast_resize(size.width, size.height);
            // The thread count outlives the call, so it is put back before the first ASSERT, which
            // would leave the test at once on failure and pass a changed count on to later tests.
            omp_set_num_threads(before);
            ASSERT_EQ(small.inq_no_cols(), static_cast<unsigned int>(size.width));
            ASSERT_EQ(small.inq_no_rows(), static_cast<unsigned int>(size.height));
            ASSERT_EQ(small.inq_no_layers(), 3u);
            EXPECT_EQ(small.inq_color_type(), 2u);
            const std::vector<cv::Mat> out = small.to_cv_mat_uchar_vec();
            for (int l = 0; l < 3; ++l) {
                cv::Mat expected;
                cv::resize(planes[static_cast<size_t>(l)], expected, size, 0, 0, cv::INTER_LINEAR);
                EXPECT_EQ(cv::norm(out[static_cast<size_t>(l)], expected, cv::NORM_INF), 0.0) << "layer " << l;
            }
        }
}

// Nearest neighbour only picks source pixels, so it must agree exactly. The mip-map result is held
// to an average error only, as single pixels may stray further from OpenCV's area average.
TEST(VImageGeometryTest, NearestNeighbourAndMipMapResizesMatchOpenCv)
{
    const cv::Mat bgr = photograph();
    const VImage image(bgr, true);
    for (const cv::Size size : {cv::Size(200, 120), cv::Size(613, 401), cv::Size(1, 1)}) {
        cv::Mat nearest;
        cv::resize(bgr, nearest, size, 0, 0, cv::INTER_NEAREST);
        EXPECT_EQ(max_abs_diff(image.inq_resize_nn(size.width, size.height).to_cv_mat_uchar(true), nearest), 0)
            << size;
    }
    VImage in_place = image;
    in_place.resize_nn(50, 20);
    EXPECT_TRUE(in_place == image.inq_resize_nn(50, 20));

    // Halving through the mip-map: close to OpenCV's area average.
    const int w = bgr.cols / 2, h = bgr.rows / 2;
    const VImage half = image.inq_resize_mip_map(w, h);
    ASSERT_EQ(shape_of(half), (std::vector<unsigned int>{static_cast<unsigned int>(h), static_cast<unsigned int>(w), 3}));
    cv::Mat area, diff;
    cv::resize(bgr, area, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    cv::absdiff(half.to_cv_mat_uchar(true), area, diff);
    const cv::Scalar mean = cv::mean(diff);
    EXPECT_LE((mean[0] + mean[1] + mean[2]) / 3, 1.5);
    // Each layer on its own.
    const VImage one = image.inq_layer(1).inq_resize_mip_map(w, h);
    // Layers do not influence each other: resizing layer 1 alone gives the bytes it has in the
    // three-layer result.
    EXPECT_TRUE(one == half.inq_layer(1));
}

TEST(VImageGeometryTest, SizesThatComeToNothingGiveEmptyImages)
{
    const VImage image = pattern_image(6, 8, 3);
    Messages messages;
    // 0.9 is cut to 0 columns, which counts as an empty size and not as an error.
    EXPECT_TRUE(image.inq_fast_resize(0.9, 5).inq_is_empty());
    EXPECT_TRUE(image.inq_fast_resize(-4, 5).inq_is_empty());
    EXPECT_TRUE(image.inq_fast_resize(-1.0).inq_is_empty());
    EXPECT_TRUE(image.inq_resize_nn(0, 3).inq_is_empty());
    EXPECT_TRUE(image.inq_resize_mip_map(3, -2).inq_is_empty());
    EXPECT_TRUE(VImage().inq_fast_resize(4, 4).inq_is_empty());
    // Zero and negative sizes, and an empty source, stay silent. This has to be checked before the
    // calls below, which do report.
    EXPECT_EQ(messages.count(), 0u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Neither NaN nor 1e300 can be converted to an integer size, so both must be caught while
    // still doubles.
    EXPECT_TRUE(image.inq_fast_resize(nan, 4).inq_is_empty());
    EXPECT_TRUE(image.inq_fast_resize(1e300, 4).inq_is_empty());
    EXPECT_TRUE(image.inq_resize_nn(100000, 100000).inq_is_empty());
    // Each side fits an int here; only the product, 2 * 2000000000 * 3 = 12000000000 bytes, is too
    // large. The message names rows first, the call width first.
    EXPECT_TRUE(image.inq_resize_mip_map(2000000000, 2).inq_is_empty());
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"VImage::inq_fast_resize -- the size is not a usable number\n",
                                        "VImage::inq_fast_resize -- the size is not a usable number\n",
                                        "VImage::inq_resize_nn -- image of 100000 x 100000 x 3 is too large\n",
                                        "VImage::inq_resize_mip_map -- image of 2 x 2000000000 x 3 is too large\n"}));
    // A picture of no rows resizes to zeros.
    const VImage none(0, 4, 3);
    // Unlike the default image above, this one still has 4 columns and 3 layers, so the result has
    // its full 2 * 2 * 3 = 12 bytes.
    EXPECT_EQ(bytes_of(none.inq_fast_resize(2, 2)), std::vector<int>(12, 0));
}

TEST(VImageGeometryTest, BlendWeightsTheOtherByA)
{
    const VImage a = image_of(1, 3, 1, {0, 100, 255});
    const VImage b = image_of(1, 3, 1, {200, 0, 55});
    // Weights outside 0 to 1 act like the nearer end: -3 as 0, 7 as 1.
    EXPECT_TRUE(a.inq_blend(b, 0) == a);
    EXPECT_TRUE(a.inq_blend(b, -3) == a);
    EXPECT_TRUE(a.inq_blend(b, 1) == b);
    EXPECT_TRUE(a.inq_blend(b, 7) == b);
    // Second pixel: 100 * 0.75 + 0 * 0.25 = 75; third: 255 * 0.75 + 55 * 0.25 = 205.
    EXPECT_EQ(bytes_of(a.inq_blend(b, 0.25)), (std::vector<int>{50, 75, 205}));
    // Near the ends the mix approaches the end values.
    EXPECT_EQ(bytes_of(a.inq_blend(b, 0.999)), (std::vector<int>{199, 0, 55}));
    // The mix is cut, not rounded: here 99.9 becomes 99 and 254.8 becomes 254, and with 0.999
    // above, 199.8 becomes 199.
    EXPECT_EQ(bytes_of(a.inq_blend(b, 0.001)), (std::vector<int>{0, 99, 254}));
    VImage c = a;
    c.blend(b, 0.5);
    EXPECT_EQ(bytes_of(c), (std::vector<int>{100, 50, 155}));

    Messages messages;
    // An unusable weight returns the image unchanged with a warning, while a shape mismatch gives
    // an empty image.
    EXPECT_TRUE(a.inq_blend(b, std::numeric_limits<double>::quiet_NaN()) == a);
    EXPECT_TRUE(a.inq_blend(VImage(1, 3, 3), 0.5).inq_is_empty());
    // Three pixels on both sides are not enough; rows and columns must match. The in-place form
    // loses its old contents on a mismatch.
    c.blend(VImage(3, 1, 1), 0.5);
    EXPECT_TRUE(c.inq_is_empty());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VImage::inq_blend -- the weight is not a number\n",
                                                          "Can only blend images of same size\n",
                                                          "Can only blend images of same size\n"}));
}

TEST(VImageGeometryTest, FramesPaintTheOutermostRowsAndColumns)
{
    const VImage image = VImage::ones_image(4, 5, 3);
    const VImage framed = image.inq_add_frame(255);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < 4; ++r)
            for (unsigned int c = 0; c < 5; ++c) {
                // In a 4 x 5 image this leaves an inner block of 2 x 3 pixels that must keep their
                // 1.
                const bool edge = r == 0 || r == 3 || c == 0 || c == 4;
                EXPECT_EQ(framed.inq(r, c, l), edge ? 255 : 1) << r << " " << c << " " << l;
            }
    EXPECT_EQ(framed.inq_color_type(), 2u);
    // With a single row, or two rows and two columns, each pixel lies on an edge, so the frame
    // covers the whole picture.
    EXPECT_EQ(bytes_of(image_of(1, 3, 1, {1, 2, 3}).inq_add_frame(7)), (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(bytes_of(image_of(2, 2, 1, {1, 2, 3, 4}).inq_add_frame(0)), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(VImage().inq_add_frame(3).inq_is_empty());
}

}  // namespace
