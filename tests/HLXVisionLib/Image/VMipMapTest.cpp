// Pyramid cut-outs: the level chosen for a region, the output size, the
// region read from a reduced level against OpenCV's area resize of the crop,
// and sizes the pyramid cannot serve.
#include "HLXVisionLib/Image/VMipMap.h"

#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using HLXVisionLib::VImage;
using HLXVisionLib::VMipMap;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using visiontest::Messages;

namespace {

// Takes the top left corner, while the VRect constructor used further down takes the centre; the
// angle stays 0.
VRect box(double x0, double y0, double w, double h)
{
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), w, h, 0);
    return r;
}

// Gives an empty image when no samples folder is configured, so a test must check inq_is_empty
// before it relies on the picture's size or pixels.
VImage aloe()
{
    const std::string folder = KY_OPENCV_SAMPLES;
    if (folder.empty())
        return VImage();
    return VImage(cv::imread(folder + "/aloeL.jpg", cv::IMREAD_COLOR), true);
}

// Both images need the same size and type, which cv::absdiff demands, so callers assert the output
// size first.
double mean_abs_diff(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3.0;
}

TEST(VMipMapTest, CutOutMatchesAreaResizeOfTheCrop)
{
    VImage photo = aloe();
    KYTEST_REQUIRE(!photo.inq_is_empty(), "opencv-doc's pictures are not installed");
    VMipMap pyramid(photo);
    EXPECT_EQ(pyramid.inq_width(), 1282);
    EXPECT_EQ(pyramid.inq_height(), 1110);
    const cv::Mat bgr = photo.to_cv_mat_uchar(true);
    // The affine route samples half a pixel apart from the area average:
    // within a mean 8 levels for the large regions, 12 for the small ones.
    struct Case {
        VRect rect;
        int size;
        double tolerance;
    };
    // The second region ends exactly at the picture's far corner, 282 + 1000 = 1282 and 110 + 1000
    // = 1110. One pixel further and the crop with cv::Rect below would throw.
    for (const Case& c : {Case{box(100, 50, 1000, 1000), 256, 8}, Case{box(282, 110, 1000, 1000), 300, 8},
                          Case{box(0, 0, 640, 480), 100, 12}, Case{box(300, 200, 400, 400), 400, 12}}) {
        const VImage out = pyramid.inq_cut_out_rect(c.rect, c.size);
        const int h = static_cast<int>(c.rect.height * c.size / c.rect.width);
        ASSERT_EQ(out.inq_no_cols(), static_cast<unsigned int>(c.size));
        ASSERT_EQ(out.inq_no_rows(), static_cast<unsigned int>(h));
        cv::Mat ref;
        const cv::Rect roi(static_cast<int>(c.rect.inq_min_x()), static_cast<int>(c.rect.inq_min_y()),
                           static_cast<int>(c.rect.width), static_cast<int>(c.rect.height));
        cv::resize(bgr(roi), ref, cv::Size(c.size, h), 0, 0, cv::INTER_AREA);
        EXPECT_LT(mean_abs_diff(out.to_cv_mat_uchar(true), ref), c.tolerance) << c.size;
        // A region shifted by a tenth of its width is far off.
        const cv::Rect moved(roi.x + roi.width / 10, roi.y, roi.width - roi.width / 10, roi.height);
        cv::Mat wrong;
        cv::resize(bgr(moved), wrong, cv::Size(c.size, h), 0, 0, cv::INTER_AREA);
        // Guards against a check that passes for any input: if a crop starting a tenth further
        // right also came close, the tolerance above would say nothing about the position of the
        // region.
        EXPECT_GT(mean_abs_diff(out.to_cv_mat_uchar(true), wrong), 10.0) << c.size;
    }
}

// The cut-out converts only the part of the level under the region; it must
// give what the whole level gives.
TEST(VMipMapTest, WindowedCutOutEqualsTheWholeLevel)
{
    VImage photo = visiontest::pattern_image(300, 420, 3, 7);
    VMipMap pyramid(photo);
    for (const VRect& r : {box(10, 20, 100, 100), box(0, 0, 420, 300), box(-30, -20, 200, 150),
                           box(350, 250, 100, 80), VRect(VPoint2D(200, 150), 120, 90, 0.4)}) {
        for (int size : {100, 40, 17}) {
            const VImage out = pyramid.inq_cut_out_rect(r, size);
            // The level depends on the part of the region inside the picture, not on its full
            // size. For the box at (350, 250) the visible extent is 419 - 350 = 69, so size 40
            // reads level 0, where the full 100 would read level 1.
            const double x0 = std::max(0.0, r.inq_min_x()), x1 = std::min(419.0, r.inq_max_x());
            const double y0 = std::max(0.0, r.inq_min_y()), y1 = std::min(299.0, r.inq_max_y());
            const int level = pyramid.inq_level_for_extent(std::ceil(std::max(x1 - x0, y1 - y0)), size);
            const double s = std::ldexp(1.0, -level);
            // Size and centre must both go into the level's pixels. At level 1 the turned region
            // becomes 60 by 45 around (100, 75).
            VRect scaled = r.inq_rescale_height_width(s);
            scaled.center = VPoint2D(r.center.x * s, r.center.y * s);
            // The row count is truncated as in the cut-out, so 90 * 17 / 120 = 12.75 gives 12;
            // rounding would compare images of different heights.
            const VImage whole =
                pyramid.inq_image(level).inq_cut_out_rect(scaled).inq_resize(size, std::trunc(r.height * size / r.width));
            EXPECT_EQ(out, whole) << size;
        }
    }
}

TEST(VMipMapTest, LevelsAndSizes)
{
    VImage photo = visiontest::pattern_image(400, 500, 1);
    VMipMap pyramid(photo);
    // 100 / 2 < 100 reads level 0; 100 / 4 < 40 <= 100 / 2 reads level 1.
    EXPECT_EQ(pyramid.inq_level_for_extent(100, 100), 0);
    EXPECT_EQ(pyramid.inq_level_for_extent(100, 40), 1);
    EXPECT_EQ(pyramid.inq_cut_out_rect(box(0, 0, 100, 100), 100), photo.inq_cut_out_rect(box(0, 0, 100, 100)));
    const VImage wide = pyramid.inq_cut_out_rect(box(0, 0, 200, 100), 50);
    EXPECT_EQ(wide.inq_no_cols(), 50u);
    EXPECT_EQ(wide.inq_no_rows(), 25u);
    EXPECT_EQ(pyramid.inq_image(0), photo);
    EXPECT_EQ(pyramid.inq_image(1).inq_no_cols(), 250u);

    // A level beyond the last is clamped and the region scaled for it.
    const int last = pyramid.inq_no_levels() - 1;
    // Halving 1e9 down to 1 takes about 30 levels, far more than a picture 500 wide offers, so the
    // result can only be the clamped one.
    EXPECT_EQ(pyramid.inq_level_for_extent(1e9, 1), last);
    const VImage tiny = pyramid.inq_cut_out_rect(box(0, 0, 400, 400), 1);
    ASSERT_EQ(tiny.inq_no_cols(), 1u);
    ASSERT_EQ(tiny.inq_no_rows(), 1u);
    // The one pixel comes from a reduced level, so it is held only roughly to the mean of the
    // region's 160000 pixels.
    const double mean = cv::mean(photo.to_cv_mat_uchar(false)(cv::Rect(0, 0, 400, 400)))[0];
    EXPECT_NEAR(tiny.inq(0), mean, 40.0);

    Messages messages;
    EXPECT_TRUE(pyramid.inq_cut_out_rect(box(0, 0, 100, 100), 0).inq_is_empty());
    EXPECT_TRUE(pyramid.inq_cut_out_rect(box(0, 0, 100, 100), -5).inq_is_empty());
    // A region of zero width would divide by zero in the height, height * size / width, so it is
    // refused like a size of zero or less.
    EXPECT_TRUE(pyramid.inq_cut_out_rect(box(0, 0, 0, 100), 10).inq_is_empty());
    EXPECT_TRUE(pyramid.inq_cut_out_quad(VQuad(box(0, 0, 10, 10)), 0, 5).inq_is_empty());
    EXPECT_GE(messages.count(), 4u);
}

// An upright quad of 800 by 800 brought down to 200 by 200 is a plain reduction by four, so
// OpenCV's area resize can serve as reference here too.
TEST(VMipMapTest, QuadCutOutReadsTheReducedLevel)
{
    VImage photo = aloe();
    KYTEST_REQUIRE(!photo.inq_is_empty(), "opencv-doc's pictures are not installed");
    VMipMap pyramid(photo);
    const VQuad quad(box(200, 100, 800, 800));
    const VImage out = pyramid.inq_cut_out_quad(quad, 200, 200);
    ASSERT_EQ(out.inq_no_cols(), 200u);
    ASSERT_EQ(out.inq_no_rows(), 200u);
    cv::Mat ref;
    cv::resize(photo.to_cv_mat_uchar(true)(cv::Rect(200, 100, 800, 800)), ref, cv::Size(200, 200), 0, 0,
               cv::INTER_AREA);
    EXPECT_LT(mean_abs_diff(out.to_cv_mat_uchar(true), ref), 8.0);
}

}  // namespace
