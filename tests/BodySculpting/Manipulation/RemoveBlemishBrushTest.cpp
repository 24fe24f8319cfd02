// The pull-push blemish fill: the rim and inside markers, the Part's edge
// cases as a table, a masked disc on a smooth ramp and a spot drawn on
// astronaut.png's cheek beside cv::inpaint (Telea), the 16-bit fill of a
// picture x 257 beside the 8-bit fill, and maps it must leave alone.
#include "BodySculpting/Manipulation/RemoveBlemishBrush.h"

#include "BodySculpting/Manipulation/RemoveObjectInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace BodySculpting;

namespace {

// Map row r is picture row r here; the fill does not care which way up.
ZGeneralPixelMap bgra_of(const cv::Mat& bgr, bool sixteen = false)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, sixteen ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
            for (int k = 0; k < 4; ++k) {
                const int s = k < 3 ? v[k] : 255;
                if (sixteen)
                    m.inq_row_as<unsigned short>(y)[4 * x + k] = static_cast<unsigned short>(s * 257);
                else
                    m.inq_row(y)[4 * x + k] = static_cast<unsigned char>(s);
            }
        }
    return m;
}

cv::Mat bgr_of(const ZGeneralPixelMap& m)
{
    cv::Mat out(m.inq_height(), m.inq_width(), CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x)
            for (int k = 0; k < 3; ++k)
                out.at<cv::Vec3b>(y, x)[k] = m.inq_row(y)[4 * x + k];
    return out;
}

// A mask map whose first sample is 1 where region is non-zero.
ZGeneralPixelMap mask_of(const cv::Mat& region)
{
    ZGeneralPixelMap m(region.cols, region.rows, zpf_bgra8);
    for (int y = 0; y < region.rows; ++y)
        for (int x = 0; x < region.cols; ++x) {
            unsigned char* p = m.inq_row(y) + 4 * x;
            p[0] = region.at<unsigned char>(y, x) ? 1 : 0;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    return m;
}

cv::Mat ramp(int w, int h)
{
    cv::Mat im(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(40 + 2 * x), static_cast<unsigned char>(60 + y),
                                               static_cast<unsigned char>(90 + x + y));
    return im;
}

cv::Mat disc(int w, int h, cv::Point c, int r)
{
    cv::Mat m(h, w, CV_8UC1, cv::Scalar(0));
    cv::circle(m, c, r, cv::Scalar(255), cv::FILLED);
    return m;
}

int largest_error(const cv::Mat& a, const cv::Mat& truth, const cv::Mat& region)
{
    int worst = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
            if (region.at<unsigned char>(y, x))
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(a.at<cv::Vec3b>(y, x)[k]) - int(truth.at<cv::Vec3b>(y, x)[k])));
    return worst;
}

}  // namespace

TEST(RemoveObjectInternal, MarksRimAndInsideWithBordersCountingAsInside)
{
    // A 3 x 3 block at the map's top-left corner and a lone pixel.
    cv::Mat region(6, 7, CV_8UC1, cv::Scalar(0));
    region(cv::Rect(0, 0, 3, 3)).setTo(255);
    region.at<unsigned char>(4, 5) = 255;
    ZGeneralPixelMap image = bgra_of(ramp(7, 6)), mask = mask_of(region);
    RemoveObjectInternalTyped<unsigned char, unsigned short, unsigned int> op;
    std::vector<int> rim;
    op.mark_region(&image, &mask, 1, 2, &rim);
    const int expect[6][7] = {{255, 255, 200, 0, 0, 0, 0}, {255, 255, 200, 0, 0, 0, 0}, {200, 200, 200, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 200, 0},       {0, 0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(image.inq_row(y)[4 * x + 3], expect[y][x]) << x << "," << y;
    EXPECT_EQ(rim, (std::vector<int>{2, 0, 2, 1, 0, 2, 1, 2, 2, 2, 5, 4}));
    // The kernels: outer products of (2, 3, 1) and (1, 3, 2), times 4.
    const int even[3] = {2, 3, 1}, odd[3] = {1, 3, 2};
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(RemoveObjectInternal::blur_kernels[k][r][c],
                          4 * ((k & 1) ? odd : even)[r] * ((k & 2) ? odd : even)[c]);
}

TEST(RemoveBlemishBrush, EdgeCases)
{
    struct Case {
        const char* what;
        cv::Mat picture;
        cv::Mat region;
        std::function<void(const cv::Mat& before, const cv::Mat& after)> check;
    };
    const cv::Mat r = ramp(40, 36);
    cv::Mat line(36, 40, CV_8UC1, cv::Scalar(0));
    cv::line(line, cv::Point(3, 5), cv::Point(30, 5), cv::Scalar(255));
    const auto unchanged = [](const cv::Mat& b, const cv::Mat& a) { EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0); };
    const std::vector<Case> cases = {
        {"no region", r, cv::Mat(36, 40, CV_8UC1, cv::Scalar(0)), unchanged},
        {"a one-pixel line", r, line, unchanged},
        {"uniform picture", cv::Mat(36, 40, CV_8UC3, cv::Scalar(30, 140, 220)), disc(40, 36, {20, 18}, 12),
         unchanged},
        // Every pixel is inside (the border's neighbours count as inside):
        // the fill of the coarse means gives the same colour back.
        {"a uniform picture wholly in the region", cv::Mat(36, 40, CV_8UC3, cv::Scalar(10, 20, 30)),
         cv::Mat(36, 40, CV_8UC1, cv::Scalar(255)),
         unchanged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ZGeneralPixelMap image = bgra_of(k.picture), mask = mask_of(k.region);
        for (int y = 0; y < image.inq_height(); ++y)
            for (int x = 0; x < image.inq_width(); ++x)
                image.inq_row(y)[4 * x + 3] = 17;
        RemoveBlemishBrush::apply(&image, &mask);
        k.check(k.picture, bgr_of(image));
        for (int y = 0; y < image.inq_height(); ++y)
            for (int x = 0; x < image.inq_width(); ++x)
                ASSERT_EQ(image.inq_row(y)[4 * x + 3], 255);
    }
}

TEST(RemoveBlemishBrush, DarkSpotInADiscTakesTheRimColour)
{
    cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(90, 120, 200));
    cv::circle(picture, cv::Point(30, 33), 4, cv::Scalar(20, 10, 15), cv::FILLED);
    ZGeneralPixelMap image = bgra_of(picture), mask = mask_of(disc(64, 64, {32, 32}, 14));
    RemoveBlemishBrush::apply(&image, &mask);
    const cv::Mat out = bgr_of(image);
    EXPECT_LE(cv::norm(out, cv::Mat(64, 64, CV_8UC3, cv::Scalar(90, 120, 200)), cv::NORM_INF), 1.0);
}

TEST(RemoveBlemishBrush, RampDiscWithinTeleaPlusTwoLevels)
{
    const cv::Mat truth = ramp(80, 72);
    for (const int radius : {6, 11, 20}) {
        SCOPED_TRACE(radius);
        const cv::Mat region = disc(80, 72, {37, 35}, radius);
        cv::Mat damaged = truth.clone();
        damaged.setTo(cv::Scalar(255, 0, 255), region);
        cv::Mat telea;
        cv::inpaint(damaged, region, telea, 3, cv::INPAINT_TELEA);
        // Our region carries a rim of known colours: the damage grown by a
        // pixel.
        cv::Mat grown;
        cv::dilate(region, grown, cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}));
        ZGeneralPixelMap image = bgra_of(damaged), mask = mask_of(grown);
        RemoveBlemishBrush::apply(&image, &mask);
        const cv::Mat ours = bgr_of(image);
        const int cv_error = largest_error(telea, truth, region);
        EXPECT_LE(largest_error(ours, truth, region), cv_error + 2) << "Telea's largest error " << cv_error;
    }
}

TEST(RemoveBlemishBrush, SpotOnAstronautsCheekNearTelea)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "no scikit-image samples");
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    // The smooth cheek to the right of the smile.
    const cv::Point cheek(274, 156);
    cv::Mat spotted = photo.clone();
    cv::circle(spotted, cheek, 3, cv::Scalar(40, 30, 90), cv::FILLED);
    const cv::Mat region = disc(photo.cols, photo.rows, cheek, 5), grown = disc(photo.cols, photo.rows, cheek, 6);
    cv::Mat telea;
    cv::inpaint(spotted, region, telea, 3, cv::INPAINT_TELEA);
    ZGeneralPixelMap image = bgra_of(spotted), mask = mask_of(grown);
    RemoveBlemishBrush::apply(&image, &mask);
    const cv::Mat ours = bgr_of(image);
    const cv::Scalar a = cv::mean(ours, region), b = cv::mean(telea, region);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], 5.0) << k;
    // The spot is gone: its mean is that of the cheek around it.
    const cv::Scalar around = cv::mean(photo, disc(photo.cols, photo.rows, cheek, 9) - grown);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(cv::mean(ours, disc(photo.cols, photo.rows, cheek, 3))[k], around[k], 12.0) << k;
    // Outside the region nothing moves.
    cv::Mat outside;
    cv::bitwise_not(grown, outside);
    EXPECT_EQ(cv::norm(ours, spotted, cv::NORM_INF, outside), 0.0);
}

TEST(RemoveBlemishBrush, SixteenBitFollowsEightBit)
{
    cv::Mat picture = ramp(70, 50);
    cv::randn(picture, cv::Scalar(120, 110, 100), cv::Scalar(25, 25, 25));
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), 2.0);
    const cv::Mat region = disc(70, 50, {30, 24}, 13);
    ZGeneralPixelMap a8 = bgra_of(picture), a16 = bgra_of(picture, true), mask = mask_of(region);
    RemoveBlemishBrush::apply(&a8, &mask);
    RemoveBlemishBrush::apply(&a16, &mask);
    // Every pull and push truncates its 8-bit means (less than a level each,
    // the 16-bit ones 257 times finer), once per pyramid level the region
    // reaches (four below this region's full level), and the 8-bit fill
    // sinks by half a level a step: at most 4 levels apart, within 2 on
    // average over the region.
    int worst = 0, changed = 0, n = 0;
    double total = 0.0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            for (int k = 0; k < 4; ++k) {
                const int v8 = a8.inq_row(y)[4 * x + k], v16 = a16.inq_row_as<unsigned short>(y)[4 * x + k];
                worst = std::max(worst, std::abs(v16 - 257 * v8));
                if (k < 3 && region.at<unsigned char>(y, x)) {
                    total += std::abs(v16 - 257 * v8);
                    ++n;
                }
                changed += k < 3 && v8 != picture.at<cv::Vec3b>(y, x)[k];
            }
    EXPECT_LE(worst, 4 * 257);
    EXPECT_LT(total / n, 2 * 257.0);
    EXPECT_GT(changed, 100);
    std::printf("16-bit beside 8-bit x 257: largest %d, mean %.1f\n", worst, total / n);
}

TEST(RemoveBlemishBrush, OtherFormatsAndAreasLeftAlone)
{
    const cv::Mat picture = ramp(30, 20);
    // A grey image or a mask that is not BGRA: nothing changes.
    ZGeneralPixelMap grey(30, 20, zpf_y8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            grey.inq_row(y)[x] = static_cast<unsigned char>(x * 3 + y);
    const ZGeneralPixelMap grey_before(grey);
    ZGeneralPixelMap mask = mask_of(disc(30, 20, {15, 10}, 6));
    RemoveBlemishBrush::apply(&grey, &mask);
    for (int y = 0; y < 20; ++y)
        ASSERT_TRUE(std::equal(grey.inq_row(y), grey.inq_row(y) + 30, grey_before.inq_row(y)));
    ZGeneralPixelMap image = bgra_of(picture);
    ZGeneralPixelMap y8_mask(30, 20, zpf_y8);
    for (int y = 0; y < 20; ++y)
        std::fill_n(y8_mask.inq_row(y), 30, 1);
    RemoveBlemishBrush::apply(&image, &y8_mask);
    EXPECT_EQ(cv::norm(bgr_of(image), picture, cv::NORM_INF), 0.0);
    // A mask smaller than the image: the picture beyond it is kept, however
    // opaque, and the region inside it is filled.
    cv::Mat damaged = picture.clone();
    const cv::Mat small_region = disc(18, 14, {9, 7}, 5);
    damaged(cv::Rect(0, 0, 18, 14)).setTo(cv::Scalar(0, 0, 255), disc(18, 14, {9, 7}, 3));
    ZGeneralPixelMap big = bgra_of(damaged), small = mask_of(small_region);
    RemoveBlemishBrush::apply(&big, &small);
    const cv::Mat out = bgr_of(big);
    EXPECT_EQ(cv::norm(out(cv::Rect(18, 0, 12, 20)), damaged(cv::Rect(18, 0, 12, 20)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(out(cv::Rect(0, 14, 18, 6)), damaged(cv::Rect(0, 14, 18, 6)), cv::NORM_INF), 0.0);
    EXPECT_LT(cv::norm(out(cv::Rect(8, 6, 3, 3)), picture(cv::Rect(8, 6, 3, 3)), cv::NORM_INF), 6.0);
}
