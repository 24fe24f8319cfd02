// The matte's guided smoothing: its tap spacings and radii, the colour
// weight worked by hand, a uniform guide against the plain separable
// weights, the strip rule, and astronaut.png's face mask smoothed at half
// and full resolution against a numpy recomputation, bit for bit.
#include "Beautifier/Engine/GuidedSmoothParams.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/Engine/FaceCropTestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

const char* const k_script = "tests/Beautifier/Engine/guided_smooth_reference.py";

ZGeneralPixelMap filled(int w, int h, zpixelformat_t format, unsigned char v)
{
    ZGeneralPixelMap m(w, h, format);
    facecroptest::fill_bytes(&m, v);
    return m;
}

// astronaut.png scaled by 1/scale_down (area), the crop box in the scaled
// picture, as a colour guide and the face outline filled as a mask (rows
// bottom-up); false without the picture.
bool astronaut_face(int scale_down, const cv::Rect& box, ZGeneralPixelMap* guide, ZGeneralPixelMap* mask)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return false;
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return false;
    if (scale_down > 1)
        cv::resize(bgr, bgr, cv::Size(bgr.cols / scale_down, bgr.rows / scale_down), 0, 0, cv::INTER_AREA);
    cv::Mat m = cv::Mat::zeros(bgr.rows, bgr.cols, CV_8U);
    std::vector<cv::Point> poly;
    for (const auto& p : facecroptest::face_outline)
        poly.emplace_back(p[0] / scale_down, p[1] / scale_down);
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(230));
    const cv::Mat c = bgr(box), k = m(box);
    *guide = ZGeneralPixelMap(c.cols, c.rows, zpf_bgra8);
    *mask = ZGeneralPixelMap(c.cols, c.rows, zpf_y8);
    for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < c.cols; ++x) {
            const cv::Vec3b p = c.at<cv::Vec3b>(c.rows - 1 - y, x);
            unsigned char* q = guide->inq_pixel(x, y);
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            mask->inq_row(y)[x] = k.at<unsigned char>(c.rows - 1 - y, x);
        }
    return true;
}

}  // namespace

TEST(GuidedSmoothParamsTest, SpacingsAndRadii)
{
    struct Case
    {
        double sigma, f;
        int d;
        float first_sigma;
        int first_radius, second_step;
    };
    // The matte's three settings: sigma 128 with f = -2 spaces 63 (c just
    // below 0.5), 128 with 0.6 spaces 30, 15 with -2 spaces 7.
    const Case cases[] = {{128, -2, 63, 109.1f, 110, 31}, {128, 0.6, 30, 119.0f, 119, 7}, {15, -2, 7, 12.9f, 13, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << " f " << c.f);
        GuidedSmoothParams p;
        p.sampling_factor = c.f;
        EXPECT_EQ(p.inq_step_for(c.sigma), c.d);
        EXPECT_NEAR(c.sigma - 0.3 * c.d, c.first_sigma, 1e-4);
        p.set_weights(float(c.sigma - 0.3 * c.d));
        EXPECT_EQ(p.radius, c.first_radius);
        EXPECT_EQ(int(p.weights.size()), 2 * c.first_radius + 1);
        EXPECT_EQ(int(std::trunc(std::max(1.0, p.inq_spacing() * c.d))), c.second_step);
        p.set_weights(float(c.d));
        EXPECT_EQ(p.radius, c.d);
    }
    GuidedSmoothParams p;
    p.sampling_factor = -2;
    EXPECT_LT(p.inq_spacing(), 0.5);
    EXPECT_GT(p.inq_spacing(), 0.4999999);
    EXPECT_EQ(p.inq_step_for(3), 1);
    EXPECT_EQ(p.inq_step_for(-5), 1) << "sigma held at 0.001";
    // Weights of sigma 2: trunc(exp(-1.5 k^2 / 4) 100000 / 2).
    p.set_weights(2.0f);
    ASSERT_EQ(p.weights.size(), 5u);
    EXPECT_EQ(p.weights[2], 50000);
    EXPECT_EQ(p.weights[1], 34364);
    EXPECT_EQ(p.weights[3], 34364);
    EXPECT_EQ(p.weights[0], 11156);
}

TEST(GuidedSmoothParamsTest, StripsFromSeventeenRowsAnd257Columns)
{
    struct Case
    {
        int w, h;
        bool strips;
    };
    const Case cases[] = {{256, 16, false}, {257, 16, false}, {256, 17, false}, {257, 17, true}, {1000, 400, true}};
    for (const Case& c : cases)
        EXPECT_EQ(guided_smooth_in_strips(ZIntRect(ZIntVector2(3, 5), c.w, c.h)), c.strips) << c.w << " x " << c.h;
    EXPECT_FALSE(guided_smooth_in_strips(ZIntRect()));
}

TEST(GuidedSmoothParamsTest, ColourDifferenceOf50HalvesATapAtRange2500)
{
    // Two halves of a guide differing by 50 in blue, a mask 0 left and 255
    // right, sigma 1 (radius 1, one pass): taps 22313, 100000, 22313 with
    // the tap across the edge at 11156 (half of 22313).
    ZGeneralPixelMap guide(8, 5, zpf_bgra8), mask(8, 5, zpf_y8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            unsigned char* g = guide.inq_pixel(x, y);
            g[0] = x < 4 ? 100 : 150, g[1] = 60, g[2] = 70, g[3] = 255;
            mask.inq_row(y)[x] = x < 4 ? 0 : 255;
        }
    ZGeneralPixelMap out = filled(8, 5, zpf_y8, 9);
    GuidedSmoothParams p;
    p.sampling_factor = -2;
    guided_smooth(p, &guide, guide.inq_irect(), &mask, mask.inq_irect(), &out, 1.0, ZIntVector2(0, 0), 2500);
    // (11156 * 255) / (22313 + 100000 + 11156) and (122313 * 255) / 133469.
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(out.inq_row(y)[3], 2844780 / 133469) << y;
        EXPECT_EQ(out.inq_row(y)[4], 31189815 / 133469) << y;
        EXPECT_EQ(out.inq_row(y)[0], 0);
        EXPECT_EQ(out.inq_row(y)[7], 255);
    }
}

TEST(GuidedSmoothParamsTest, UniformGuideIsThePlainSeparableSmoothing)
{
    // A vertical step under a uniform guide: every row the 1-D weighted
    // mean of the step with weights trunc(exp(-1.5 k^2 / s^2) 100000 / r).
    const int w = 40, h = 9;
    ZGeneralPixelMap guide = filled(w, h, zpf_bgra8, 128), mask(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.inq_row(y)[x] = x < 20 ? 10 : 200;
    ZGeneralPixelMap out = filled(w, h, zpf_y8, 0);
    GuidedSmoothParams p;
    p.sampling_factor = -2;
    const double s = 2.5;  // step 1: one dense pass of radius 3
    guided_smooth(p, &guide, guide.inq_irect(), &mask, mask.inq_irect(), &out, s, ZIntVector2(0, 0), 1250);
    const int r = 3;
    std::vector<long long> wt;
    for (int k = -r; k <= r; ++k)
        wt.push_back((long long)(std::exp(-1.5 * k * k / double(float(s) * float(s))) * 100000.0 / r));
    for (int x = 0; x < w; ++x) {
        long long sw = 0, sv = 0;
        for (int k = -r; k <= r; ++k) {
            const int t = x + k;
            if (t < 0 || t >= w)
                continue;
            sw += wt[std::size_t(k + r)];
            sv += wt[std::size_t(k + r)] * (t < 20 ? 10 : 200);
        }
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(out.inq_row(y)[x], sv / sw) << "column " << x << " row " << y;
    }
}

TEST(GuidedSmoothParamsTest, NothingWrittenForNullAreasOrBadInput)
{
    ZGeneralPixelMap guide = filled(20, 20, zpf_bgra8, 50), mask = filled(20, 20, zpf_y8, 200);
    ZGeneralPixelMap out = filled(20, 20, zpf_y8, 7);
    const std::vector<unsigned char> before = bytes_of(out);
    GuidedSmoothParams p;
    p.sampling_factor = -2;
    guided_smooth(p, &guide, ZIntRect(), &mask, mask.inq_irect(), &out, 5, ZIntVector2(0, 0), 2500);
    guided_smooth(p, &guide, ZIntRect(ZIntVector2(2, 2), 0, 5), &mask, mask.inq_irect(), &out, 5, ZIntVector2(0, 0),
                  2500);
    EXPECT_EQ(bytes_of(out), before) << "null and empty areas";
    ZGeneralPixelMap grey_guide = filled(20, 20, zpf_y8, 50), wide_out = filled(20, 20, zpf_y16, 7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        HLXVisionLib::VQuietWarnings quiet;
        const ZIntRect all = guide.inq_irect();
        guided_smooth(p, &grey_guide, all, &mask, all, &out, 5, ZIntVector2(0, 0), 2500);
        guided_smooth(p, &guide, all, &mask, all, &wide_out, 5, ZIntVector2(0, 0), 2500);
        guided_smooth(p, nullptr, all, &mask, all, &out, 5, ZIntVector2(0, 0), 2500);
        guided_smooth(p, &guide, all, &mask, ZIntRect(ZIntVector2(0, 0), 10, 10), &out, 5, ZIntVector2(0, 0), 2500);
        guided_smooth(p, &guide, all, &mask, all, &out, nan, ZIntVector2(0, 0), 2500);
        guided_smooth(p, &guide, all, &mask, all, &out, 1e300, ZIntVector2(0, 0), 2500);
        guided_smooth(p, &guide, all, &mask, all, &out, 5, ZIntVector2(0, 0), 0);
        EXPECT_EQ(quiet.inq_count(), 7u);
    }
    EXPECT_EQ(bytes_of(out), before);
    // An area reaching past the maps and an offset past the output: clipped.
    // Guide pixel (x, y) lands at (x + 5, y + 2).
    guided_smooth(p, &guide, ZIntRect(ZIntVector2(-3, -3), 30, 30), &mask, ZIntRect(ZIntVector2(-3, -3), 30, 30), &out,
                  40, ZIntVector2(2, -1), 2500);
    EXPECT_EQ(out.inq_pixel(4, 4)[0], 7) << "left of the offset";
    EXPECT_EQ(out.inq_pixel(10, 1)[0], 7) << "below the offset";
    EXPECT_EQ(out.inq_pixel(5, 2)[0], 200) << "a constant mask stays constant";
    EXPECT_EQ(out.inq_pixel(19, 19)[0], 200);
}

TEST(GuidedSmoothParamsTest, AstronautFaceMatchesNumpy)
{
    struct Case
    {
        int scale_down;
        cv::Rect box;
        double sigma, f;
        int range;
        bool in_place;
        ZIntRect area;  // empty: the whole map
        ZIntVector2 offset;
    };
    const ZIntRect whole;
    const cv::Rect half(0, 0, 256, 256), band(100, 60, 320, 40);
    const Case cases[] = {
        {2, half, 128, -2, 2500, false, whole, ZIntVector2(0, 0)},
        {2, half, 128, 0.6, 2000, true, whole, ZIntVector2(0, 0)},
        {2, half, 15, -2, 1250, false, ZIntRect(ZIntVector2(60, 50), 120, 150), ZIntVector2(60, 50)},
        {2, half, 15, -2, 1250, false, ZIntRect(ZIntVector2(70, 40), 100, 100), ZIntVector2(20, 120)},
        {2, half, 2.2, -2, 2500, true, ZIntRect(ZIntVector2(80, 60), 90, 120), ZIntVector2(80, 60)},
        // Full resolution: at least 17 rows and 257 columns, in strips.
        {1, band, 15, -2, 1250, false, whole, ZIntVector2(0, 0)},
        {1, band, 2.2, -2, 2500, true, whole, ZIntVector2(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "1/" << c.scale_down << " sigma " << c.sigma << " f " << c.f
                                        << " in place " << c.in_place);
        ZGeneralPixelMap guide, mask;
        if (!astronaut_face(c.scale_down, c.box, &guide, &mask))
            KYTEST_REQUIRE(false, "astronaut.png is not installed");
        const int w = guide.inq_width(), h = guide.inq_height();
        const ZIntRect area = c.area.inq_is_null() ? guide.inq_irect() : c.area;
        ZGeneralPixelMap out = filled(w, h, zpf_y8, 3);
        std::vector<unsigned char> in;
        append_i32(&in, w), append_i32(&in, h);
        for (const ZGeneralPixelMap* m : {&guide, &mask, &out}) {
            const std::vector<unsigned char> b = bytes_of(*m);
            in.insert(in.end(), b.begin(), b.end());
        }
        append_f64(&in, c.sigma), append_f64(&in, c.f);
        for (int i : {c.range, int(c.in_place), area.x0, area.y0, area.x1, area.y1, area.x0, area.y0, area.x1, area.y1,
                      c.offset.x, c.offset.y})
            append_i32(&in, i);
        GuidedSmoothParams p;
        p.sampling_factor = c.f;
        ZGeneralPixelMap* target = c.in_place ? &mask : &out;
        const std::vector<unsigned char> mask_before = bytes_of(mask);
        guided_smooth(p, &guide, area, &mask, area, target, c.sigma, c.offset, c.range);
        EYETEST_RUN_REFERENCE(ref, k_script, in);
        const std::vector<unsigned char> got = bytes_of(*target);
        ASSERT_EQ(ref.size(), got.size());
        int differ = 0, smoothed = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            differ += got[i] != ref[i], smoothed += got[i] != mask_before[i];
        EXPECT_EQ(differ, 0);
        EXPECT_GT(smoothed, 200) << "the mask's edges are smoothed";
    }
}
