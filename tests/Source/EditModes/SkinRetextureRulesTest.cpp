#include "Source/EditModes/SkinRetextureRules.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const rules_script = "tests/Source/EditModes/skin_retexture_rules_reference.py";

void random_image(ZGeneralPixelMap* map, unsigned seed)
{
    std::mt19937 rng(seed);
    const bool wide = map->inq_pixelformat() == zpf_bgra16;
    for (int y = 0; y < map->inq_height(); ++y)
        for (int x = 0; x < 4 * map->inq_width(); ++x) {
            const unsigned v = rng() % (wide ? 65536u : 256u);
            if (wide)
                map->inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(v);
            else
                map->inq_row(y)[x] = static_cast<unsigned char>(v);
        }
}

ZGeneralPixelMap random_brush(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap b(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned r = rng() % 4;
            b.inq_row(y)[x] = static_cast<unsigned char>(r == 0 ? 0 : r == 1 ? 255 : rng() % 256);
        }
    return b;
}

TEST(SkinRetextureRules, RestoreDodgeBurnMatchNumpyAtBothDepths)
{
    struct Case { int tool; zpixelformat_t format; double strength; };
    const Case cases[] = {{5, zpf_bgra8, 1.0},  {5, zpf_bgra8, 0.37}, {5, zpf_bgra16, 1.0}, {5, zpf_bgra16, 0.6},
                          {6, zpf_bgra8, 1.0},  {6, zpf_bgra8, 0.5},  {6, zpf_bgra16, 1.0}, {6, zpf_bgra16, 0.21},
                          {7, zpf_bgra8, 1.0},  {7, zpf_bgra8, 0.75}, {7, zpf_bgra16, 1.0}, {7, zpf_bgra16, 0.1}};
    const int w = 37, h = 23;
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " format " << c.format << " strength " << c.strength);
        ZGeneralPixelMap old(w, h, c.format), original(w, h, c.format);
        random_image(&old, seed++);
        random_image(&original, seed++);
        ZGeneralPixelMap brush = random_brush(w, h, seed++);
        std::vector<unsigned char> in;
        for (int v : {c.tool, c.format == zpf_bgra16 ? 1 : 0, w, h})
            imagingtest::append_i32(&in, v);
        imagingtest::append_f64(&in, c.strength);
        for (const ZGeneralPixelMap* m : {&old, &original, &brush}) {
            const std::vector<unsigned char> bytes = imagingtest::bytes_of(*m);
            in.insert(in.end(), bytes.begin(), bytes.end());
        }
        std::string error;
        const std::vector<unsigned char> ref = imagingtest::run_reference(rules_script, in, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        ZGeneralPixelMap image(old);
        bool done = false;
        if (c.tool == 5)
            done = SkinRetextureRules::restore(&image, original, &brush, c.strength);
        else if (c.tool == 6)
            done = SkinRetextureRules::dodge(&image, brush, c.strength);
        else
            done = SkinRetextureRules::burn(&image, brush, c.strength);
        ASSERT_TRUE(done);
        std::vector<unsigned char> got = imagingtest::bytes_of(image);
        const std::vector<unsigned char> b = imagingtest::bytes_of(brush);
        got.insert(got.end(), b.begin(), b.end());
        EXPECT_EQ(got, ref);
    }
}

TEST(SkinRetextureRules, RestoreAtFullStrengthGivesTheOriginalAndKeepsUnbrushedPixels)
{
    ZGeneralPixelMap old(9, 7, zpf_bgra16), original(9, 7, zpf_bgra16), brush(9, 7, zpf_y8);
    random_image(&old, 40);
    random_image(&original, 41);
    brush.clear();
    brush.inq_row(3)[4] = 255;
    ZGeneralPixelMap image(old);
    ASSERT_TRUE(SkinRetextureRules::restore(&image, original, &brush, 1.0));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(image.inq_row_as<std::uint16_t>(3)[16 + s], original.inq_row_as<std::uint16_t>(3)[16 + s]);
    EXPECT_EQ(image.inq_row_as<std::uint16_t>(3)[19], old.inq_row_as<std::uint16_t>(3)[19]);  // alpha
    EXPECT_EQ(image.inq_row_as<std::uint16_t>(2)[0], old.inq_row_as<std::uint16_t>(2)[0]);
    EXPECT_EQ(brush.inq_row(3)[4], 255);
}

// Restoring skin that is the original's already gives it back unchanged at
// every strength and brush value; the plain blend of two equal samples,
// truncated, takes some of them a level down (at 8 bits, 3184 of the 65280
// pairs of weight 1 to 255 and value 0 to 255).
TEST(SkinRetextureRules, RestoreOverTheOriginalKeepsEverySample)
{
    for (zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        const int w = 256, h = 8;
        ZGeneralPixelMap original(w, h, format);
        random_image(&original, 90);
        if (format == zpf_bgra8)  // every value in every colour sample
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int s = 0; s < 3; ++s)
                        original.inq_row(y)[4 * x + s] = static_cast<unsigned char>(x);
        for (double strength : {1.0, 0.83, 0.5, 0.29, 0.07}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " strength " << strength);
            ZGeneralPixelMap brush(w, h, zpf_y8);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    brush.inq_row(y)[x] = static_cast<unsigned char>(1 + (x * 7 + y * 31) % 255);
            ZGeneralPixelMap image(original);
            ASSERT_TRUE(SkinRetextureRules::restore(&image, original, &brush, strength));
            EXPECT_EQ(imagingtest::bytes_of(image), imagingtest::bytes_of(original));
        }
    }
}

TEST(SkinRetextureRules, DodgeStaysWithinFullScaleAndBurnAboveZero)
{
    for (zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap image(16, 16, format), brush(16, 16, zpf_y8);
        const int full = format == zpf_bgra16 ? 65535 : 255;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = (x + y) % 3 == 0 ? full : (x % 5 == 0 ? 0 : full / 2);
                if (format == zpf_bgra16)
                    image.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(v);
                else
                    image.inq_row(y)[x] = static_cast<unsigned char>(v);
            }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                brush.inq_row(y)[x] = 255;
        ZGeneralPixelMap dodged(image), burnt(image);
        ASSERT_TRUE(SkinRetextureRules::dodge(&dodged, brush, 1.0));
        ASSERT_TRUE(SkinRetextureRules::burn(&burnt, brush, 1.0));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                const int before = format == zpf_bgra16 ? image.inq_row_as<std::uint16_t>(y)[x] : image.inq_row(y)[x];
                const int d = format == zpf_bgra16 ? dodged.inq_row_as<std::uint16_t>(y)[x] : dodged.inq_row(y)[x];
                const int b = format == zpf_bgra16 ? burnt.inq_row_as<std::uint16_t>(y)[x] : burnt.inq_row(y)[x];
                EXPECT_GE(d, before);
                EXPECT_LE(b, before);
                if (x % 4 != 3 && before == full) {
                    EXPECT_EQ(d, full);
                }
            }
    }
    // Other formats are left alone.
    ZGeneralPixelMap grey(4, 4, zpf_y8), brush(4, 4, zpf_y8);
    EXPECT_FALSE(SkinRetextureRules::dodge(&grey, brush, 1.0));
    ZGeneralPixelMap colour(4, 4, zpf_bgra8), small(3, 4, zpf_y8);
    EXPECT_FALSE(SkinRetextureRules::burn(&colour, small, 1.0));
}

// A smooth skin patch with dark dots, and a brush over the dots.
struct BlemishPatch
{
    ZGeneralPixelMap image{64, 64, zpf_bgra8};
    ZGeneralPixelMap brush{64, 64, zpf_y8};
    std::vector<std::pair<int, int>> dots{{16, 16}, {45, 20}, {30, 44}, {50, 50}};

    BlemishPatch()
    {
        std::mt19937 rng(12);
        brush.clear();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned char* p = image.inq_pixel(x, y);
                const int n = int(rng() % 3) - 1;
                p[0] = static_cast<unsigned char>(120 + x / 8 + n);
                p[1] = static_cast<unsigned char>(150 + y / 8 + n);
                p[2] = static_cast<unsigned char>(205 + n);
                p[3] = 255;
            }
        for (auto [cx, cy] : dots)
            for (int y = cy - 5; y <= cy + 5; ++y)
                for (int x = cx - 5; x <= cx + 5; ++x) {
                    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    if (d2 <= 9) {
                        unsigned char* p = image.inq_pixel(x, y);
                        p[0] = 40;
                        p[1] = 50;
                        p[2] = 70;
                    }
                    if (d2 <= 25)
                        brush.inq_row(y)[x] = 255;
                }
    }

    static int grey(const unsigned char* p) { return (p[0] + p[1] + p[2]) / 3; }

    // Mean grey of the dot's disc and of the ring around the brushed area.
    static void dot_and_surround(const cv::Mat& bgra, int cx, int cy, double* dot, double* surround)
    {
        double sd = 0, ss = 0;
        int nd = 0, ns = 0;
        for (int y = cy - 9; y <= cy + 9; ++y)
            for (int x = cx - 9; x <= cx + 9; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                const unsigned char* p = bgra.ptr<unsigned char>(y) + 4 * x;
                if (d2 <= 9) {
                    sd += grey(p);
                    ++nd;
                } else if (d2 >= 49 && d2 <= 81) {
                    ss += grey(p);
                    ++ns;
                }
            }
        *dot = sd / nd;
        *surround = ss / ns;
    }
};

TEST(SkinRetextureRules, BlemishRemovalAgreesWithOpenCvInpaintAndHalvesAtHalfStrength)
{
    BlemishPatch patch;
    ZGeneralPixelMap full(patch.image), half(patch.image);
    ASSERT_TRUE(SkinRetextureRules::remove_blemish(&full, patch.brush, 1.0, nullptr));
    ASSERT_TRUE(SkinRetextureRules::remove_blemish(&half, patch.brush, 0.5, nullptr));

    cv::Mat src(64, 64, CV_8UC4, patch.image.inq_data(), std::size_t(patch.image.inq_bytes_per_row()));
    cv::Mat bgr, mask(64, 64, CV_8UC1, patch.brush.inq_data(), std::size_t(patch.brush.inq_bytes_per_row()));
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
    cv::Mat painted, painted4;
    cv::inpaint(bgr, mask > 127, painted, 3, cv::INPAINT_TELEA);
    cv::cvtColor(painted, painted4, cv::COLOR_BGR2BGRA);
    cv::Mat ours(64, 64, CV_8UC4, full.inq_data(), std::size_t(full.inq_bytes_per_row()));
    for (auto [cx, cy] : patch.dots) {
        SCOPED_TRACE(testing::Message() << "dot " << cx << "," << cy);
        double dot = 0, surround = 0, ref_dot = 0, ref_surround = 0, was = 0, was_surround = 0;
        BlemishPatch::dot_and_surround(ours, cx, cy, &dot, &surround);
        BlemishPatch::dot_and_surround(painted4, cx, cy, &ref_dot, &ref_surround);
        BlemishPatch::dot_and_surround(src, cx, cy, &was, &was_surround);
        EXPECT_GT(was_surround - was, 50);  // the dot is there to begin with
        EXPECT_NEAR(dot, surround, 3.0);
        EXPECT_NEAR(ref_dot, ref_surround, 3.0);
        EXPECT_NEAR(dot, ref_dot, 3.0);
    }
    // Half strength: each colour sample half way between old and filled.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int s = 0; s < 3; ++s) {
                const double o = patch.image.inq_pixel(x, y)[s], f = full.inq_pixel(x, y)[s];
                ASSERT_EQ(half.inq_pixel(x, y)[s], static_cast<int>(0.5 * o + 0.5 * f)) << x << "," << y;
            }
}

}  // namespace
