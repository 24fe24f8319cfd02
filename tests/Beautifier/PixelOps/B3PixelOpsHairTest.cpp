#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using imagingtest::bytes_of;

// astronaut.png's hair, a coarse polygon marked by eye on the picture
// (picture pixels, rows down).
const double kHairPolygon[][2] = {
    {200.0, 22.5}, {235.0, 16.5}, {270.0, 25.0}, {292.5, 47.5}, {301.0, 75.0}, {297.5, 100.0}, {281.0, 124.0},
    {269.0, 124.0}, {268.0, 100.0}, {265.0, 75.0}, {259.0, 64.0}, {231.0, 58.0}, {202.5, 64.0}, {189.0, 79.0},
    {185.0, 102.5}, {181.0, 125.0}, {174.0, 125.0}, {164.0, 100.0}, {154.0, 75.0}, {160.0, 50.0}, {175.0, 32.5},
};

// The head (picture x 140 .. 320, y 0 .. 140): the picture, its hair mask
// (255 inside the polygon), and a recoloured copy of the hair (auburn:
// blue x 0.6, green x 0.75, red x 1.1 + 10) as a target sample whose alpha
// is the mask.
struct Head
{
    cv::Mat bgr, mask, target;
};

bool head(Head* h)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    const cv::Mat pic = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
    if (pic.empty())
        return false;
    const cv::Rect box(140, 0, 180, 140);
    h->bgr = pic(box).clone();
    h->mask = cv::Mat::zeros(box.height, box.width, CV_8U);
    std::vector<cv::Point> poly;
    for (const auto& p : kHairPolygon)
        poly.emplace_back(int(std::lround(p[0])) - box.x, int(std::lround(p[1])) - box.y);
    cv::fillPoly(h->mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(255));
    h->target = cv::Mat(box.height, box.width, CV_8UC4);
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const cv::Vec3b p = h->bgr.at<cv::Vec3b>(y, x);
            h->target.at<cv::Vec4b>(y, x) =
                cv::Vec4b(cv::saturate_cast<uchar>(p[0] * 0.6), cv::saturate_cast<uchar>(p[1] * 0.75),
                          cv::saturate_cast<uchar>(p[2] * 1.1 + 10), h->mask.at<uchar>(y, x));
        }
    return true;
}

ZGeneralPixelMap colour_map(const cv::Mat& m, bool wide)
{
    ZGeneralPixelMap out(m.cols, m.rows, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            for (int c = 0; c < 4; ++c) {
                const int v = m.channels() == 4 ? m.at<cv::Vec4b>(y, x)[c] : (c < 3 ? m.at<cv::Vec3b>(y, x)[c] : 200);
                if (wide)
                    reinterpret_cast<std::uint16_t*>(out.inq_pixel(x, y))[c] = std::uint16_t(v * 257);
                else
                    out.inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
            }
    return out;
}

ZGeneralPixelMap grey_map(const cv::Mat& m, bool wide)
{
    ZGeneralPixelMap out(m.cols, m.rows, wide ? zpf_y16 : zpf_y8);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const int v = m.at<uchar>(y, x);
            if (wide)
                *reinterpret_cast<std::uint16_t*>(out.inq_pixel(x, y)) = std::uint16_t(v * 257);
            else
                *out.inq_pixel(x, y) = static_cast<unsigned char>(v);
        }
    return out;
}

int sample(const ZGeneralPixelMap& m, int x, int y, int c)
{
    return m.inq_bytes_per_sample() == 2 ? int(reinterpret_cast<const std::uint16_t*>(m.inq_pixel(x, y))[c])
                                         : int(m.inq_pixel(x, y)[c]);
}

// The recoloured hair against the target beside scikit-image's histogram
// matching: per channel the CDF distance to the target at most
// match_histograms' plus 0.02.
TEST(B3PixelOpsHair, RecolouringBesideHistogramMatching)
{
    Head h;
    if (!head(&h))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    ZGeneralPixelMap image = colour_map(h.bgr, false), mask = grey_map(h.mask, false);
    const ZGeneralPixelMap target = colour_map(h.target, false);
    B3PixelOps ops(false);
    ops.set_target_hair_color(&image, &mask, &target);
    const ZIntRect all(ZIntVector2(0, 0), image.inq_width(), image.inq_height());
    ZGeneralPixelMap recoloured = image;
    ops.recolor_hair(&recoloured, &mask, all, all, 1.0);
    std::vector<unsigned char> original, goal, ours;
    for (int y = 0; y < h.bgr.rows; ++y)
        for (int x = 0; x < h.bgr.cols; ++x)
            if (h.mask.at<uchar>(y, x))
                for (int c = 0; c < 3; ++c) {
                    original.push_back(static_cast<unsigned char>(sample(image, x, y, c)));
                    goal.push_back(h.target.at<cv::Vec4b>(y, x)[c]);
                    ours.push_back(static_cast<unsigned char>(sample(recoloured, x, y, c)));
                }
    std::vector<unsigned char> in;
    imagingtest::append_i32(&in, std::int32_t(original.size() / 3));
    for (const auto* v : {&original, &goal, &ours})
        in.insert(in.end(), v->begin(), v->end());
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/hair_match_reference.py", in)
    ASSERT_EQ(ref.size(), 48u);
    double d[6];
    std::memcpy(d, ref.data(), 48);
    const char* names[3] = {"blue", "green", "red"};
    for (int c = 0; c < 3; ++c) {
        std::cout << names[c] << ": CDF distance to the target " << d[c] << ", match_histograms " << d[3 + c] << "\n";
        EXPECT_LE(d[c], d[3 + c] + 0.02) << names[c];
    }
    // Before the recolouring the hair lay far from the target.
    EXPECT_GT(B3PixelOps::inq_hair_color_difference(&image, &mask, &target),
              B3PixelOps::inq_hair_color_difference(&recoloured, &mask, &target));
}

// Strength 0 or below 1/256 changes nothing; mask 0 pixels stay; at full
// strength and full 16-bit mask a pixel takes its new levels up to the
// >> 16 of the blend, and the channels keep their order (the new green
// exceeds the new red by at most what the old green exceeded the old red,
// blue over green alike).
TEST(B3PixelOpsHair, RecolouringRules)
{
    Head h;
    if (!head(&h))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        ZGeneralPixelMap image = colour_map(h.bgr, wide), mask = grey_map(h.mask, wide);
        const ZGeneralPixelMap target = colour_map(h.target, false);
        B3PixelOps ops(false);
        ops.set_target_hair_color(&image, &mask, &target);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 65536; i += 97) {
                ASSERT_EQ(ops.inq_hair_table(c)[i] % 256, 0);
                if (i > 0) {
                    ASSERT_GE(ops.inq_hair_table(c)[i], ops.inq_hair_table(c)[i - 97]);
                }
            }
        const ZIntRect all(ZIntVector2(0, 0), image.inq_width(), image.inq_height());
        const std::vector<unsigned char> before = bytes_of(image);
        for (double s : {0.0, 0.003, -1.0, std::nan("")}) {
            ops.recolor_hair(&image, &mask, all, all, s);
            EXPECT_EQ(bytes_of(image), before) << s;
        }
        ZGeneralPixelMap out = image;
        ops.recolor_hair(&out, &mask, all, all, 1.0);
        long hair = 0;
        for (int y = 0; y < h.bgr.rows; ++y)
            for (int x = 0; x < h.bgr.cols; ++x) {
                if (!h.mask.at<uchar>(y, x)) {
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(sample(out, x, y, c), sample(image, x, y, c));
                    continue;
                }
                ++hair;
                const int k = wide ? 1 : 257;
                const long long R = sample(image, x, y, 2) * k, G = sample(image, x, y, 1) * k,
                                B = sample(image, x, y, 0) * k;
                const long long nr = ops.inq_hair_table(0)[R];
                const long long ng = std::min<long long>(nr + std::max(0LL, G - R), ops.inq_hair_table(1)[G]);
                const long long nb = std::min<long long>(ng + std::max(0LL, B - G), ops.inq_hair_table(2)[B]);
                if (wide) {
                    // v = 65535 256 >> 8 = 65535, iv = 0.
                    EXPECT_EQ(sample(out, x, y, 2), (nr * 65535) >> 16);
                    EXPECT_EQ(sample(out, x, y, 1), (ng * 65535) >> 16);
                    EXPECT_EQ(sample(out, x, y, 0), (nb * 65535) >> 16);
                    EXPECT_LE(sample(out, x, y, 1) - sample(out, x, y, 2), std::max(0LL, G - R));
                    EXPECT_LE(sample(out, x, y, 0) - sample(out, x, y, 1), std::max(0LL, B - G));
                }
                EXPECT_EQ(sample(out, x, y, 3), sample(image, x, y, 3)) << "alpha stays";
            }
        EXPECT_GT(hair, 3000);
        EXPECT_NE(bytes_of(out), before);
    }
}

// The histograms: a map without mask pixels gets flat histograms (tables
// still monotone); the difference of the hair against itself as the target
// is 0, and against the auburn copy above 0; 16-bit images sum their bins
// in blocks of 256.
TEST(B3PixelOpsHair, HistogramsAndDifference)
{
    Head h;
    if (!head(&h))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const ZGeneralPixelMap image = colour_map(h.bgr, false), mask = grey_map(h.mask, false);
    cv::Mat self(h.bgr.rows, h.bgr.cols, CV_8UC4);
    for (int y = 0; y < h.bgr.rows; ++y)
        for (int x = 0; x < h.bgr.cols; ++x) {
            const cv::Vec3b p = h.bgr.at<cv::Vec3b>(y, x);
            self.at<cv::Vec4b>(y, x) = cv::Vec4b(p[0], p[1], p[2], h.mask.at<uchar>(y, x));
        }
    const ZGeneralPixelMap same = colour_map(self, false), auburn = colour_map(h.target, false);
    EXPECT_EQ(B3PixelOps::inq_hair_color_difference(&image, &mask, &same), 0.0);
    const double apart = B3PixelOps::inq_hair_color_difference(&image, &mask, &auburn);
    EXPECT_GT(apart, 1e-7);
    // The 16-bit image's histograms are smoothed in 256 blocks, spread over
    // their 65536 bins and summed back: near the 8-bit ones, not equal, so
    // the hair lies nearer to itself than to another colour.
    const ZGeneralPixelMap wide = colour_map(h.bgr, true), wide_mask = grey_map(h.mask, true);
    const double wide_same = B3PixelOps::inq_hair_color_difference(&wide, &wide_mask, &same);
    std::cout << "hair difference to itself, 16 bits: " << wide_same << " (to the auburn copy: " << apart << ")\n";
    EXPECT_LT(wide_same, apart) << "closer to itself than to another colour";

    ZGeneralPixelMap empty_mask(image.inq_width(), image.inq_height(), zpf_y8);
    for (int y = 0; y < image.inq_height(); ++y)
        std::memset(empty_mask.inq_row(y), 0, size_t(image.inq_width()));
    std::vector<long long> hist[3];
    B3PixelOps::s_hair_histograms(&image, &empty_mask, false, hist);
    for (int c = 0; c < 3; ++c)
        for (long long v : hist[c])
            ASSERT_EQ(v, 1);
    B3PixelOps ops(false);
    ops.set_target_hair_color(&image, &empty_mask, &auburn);
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i < 65536; ++i)
            ASSERT_GE(ops.inq_hair_table(c)[i], ops.inq_hair_table(c)[i - 1]);
    // Cumulative histograms end at the total.
    B3PixelOps::s_hair_histograms(&image, &mask, true, hist);
    std::vector<long long> plain[3];
    B3PixelOps::s_hair_histograms(&image, &mask, false, plain);
    long long total = 0;
    for (long long v : plain[1])
        total += v;
    EXPECT_EQ(hist[1].back(), total);
}

// The recolouring of the 8-bit head widened x 257 gives the 8-bit result
// x 257 within 2 x 257.
TEST(B3PixelOpsHair, WidenedHeadGivesWidenedResult)
{
    Head h;
    if (!head(&h))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const ZGeneralPixelMap target = colour_map(h.target, false);
    ZGeneralPixelMap a = colour_map(h.bgr, false), am = grey_map(h.mask, false);
    ZGeneralPixelMap b = colour_map(h.bgr, true), bm = grey_map(h.mask, true);
    B3PixelOps oa(false), ob(false);
    oa.set_target_hair_color(&a, &am, &target);
    ob.set_target_hair_color(&b, &bm, &target);
    const ZIntRect all(ZIntVector2(0, 0), a.inq_width(), a.inq_height());
    oa.recolor_hair(&a, &am, all, all, 0.8);
    ob.recolor_hair(&b, &bm, all, all, 0.8);
    int worst = 0;
    for (int y = 0; y < a.inq_height(); ++y)
        for (int x = 0; x < a.inq_width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sample(b, x, y, c) - 257 * sample(a, x, y, c)));
    std::cout << "hair recolouring: worst difference from 257 x the 8-bit result " << worst << "\n";
    EXPECT_LE(worst, 2 * 257);
}

TEST(B3PixelOpsHair, BadInput)
{
    HLXVisionLib::VQuietWarnings quiet;
    B3PixelOps ops(false);
    ZGeneralPixelMap grey(10, 10, zpf_y8), img(10, 10, zpf_bgra8);
    for (int y = 0; y < 10; ++y)
        std::memset(img.inq_row(y), 90, 40);
    ops.set_target_hair_color(nullptr, nullptr, &img);
    ops.set_target_hair_color(&grey, nullptr, &img);
    ops.set_target_hair_color(&img, nullptr, &grey);
    ops.set_target_hair_color(&img, nullptr, nullptr);
    EXPECT_EQ(ops.inq_hair_table(0)[12345], 0) << "no tables built";
    ops.set_target_hair_color(&img, nullptr, &img);  // no mask: every pixel
    const std::vector<unsigned char> before = bytes_of(grey);
    const ZIntRect all(ZIntVector2(0, 0), 10, 10);
    ops.recolor_hair(&grey, &grey, all, all, 1.0);
    EXPECT_EQ(bytes_of(grey), before);
    ops.recolor_hair(&img, nullptr, all, all, 1.0);
    ops.recolor_hair(&img, &grey, ZIntRect(ZIntVector2(-50, -50), 500, 500), all, 1e300);
    EXPECT_EQ(B3PixelOps::inq_hair_color_difference(&grey, nullptr, &img), 0.0);
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace
