#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "Beautifier/PixelOps/BlurInternalTyped.h"
#include "tests/Beautifier/PixelOps/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using blurtest::bytes_of;
using blurtest::constant_map;
using blurtest::sample;

TEST(B3PixelMapBlur, StaticsAndLookupTables)
{
    EXPECT_EQ(B3PixelMapBlur::s_B3_u_factor, 7);
    EXPECT_EQ(double(B3PixelMapBlur::s_B3_sample_factor), 2.049999952316284);

    ZGeneralPixelMap m(4, 4, zpf_y8);
    B3PixelMapBlur b(&m);
    EXPECT_EQ(b.inq_map(), &m);
    EXPECT_EQ(b.inq_phase_count(), 0);
    EXPECT_TRUE(b.inq_lookup().empty());

    // Phase tables: d = 6 for 5 taps, 8 for 7 taps, 1 for 3 taps.
    struct P
    {
        int half, n;
        double width, scale, d;
    };
    for (const P& p : {P{1, 2, 1.3, 1000.0, 1.0}, P{2, 3, 2.0, 50000.0, 6.0}, P{3, 4, 2.5, 3000000.0, 8.0}}) {
        b.calc_lookup(p.half, p.width, p.n, p.scale);
        ASSERT_EQ(b.inq_phase_count(), p.n);
        ASSERT_EQ(b.inq_taps(), 2 * p.half + 1);
        for (int ph = 0; ph < p.n; ++ph)
            for (int j = 0; j < b.inq_taps(); ++j) {
                const double x = j - 0.5 + 0.5 / p.n + double(ph) / p.n;
                const double e = std::exp(-(p.d / 2) * (x - p.half) * (x - p.half) / (p.width * p.width)) * p.scale;
                EXPECT_NEAR(b.inq_phase_tables()[std::size_t(ph)][std::size_t(j)], std::floor(e), 1.0);
            }
    }
    // The smart-blur lookup: 2 ceil(width) + 1 entries.
    for (double w : {0.4, 1.0, 3.5, 10.0}) {
        b.calc_lookup(w, 12345.0);
        const int c = int(std::ceil(w));
        ASSERT_EQ(b.inq_lookup().size(), std::size_t(2 * c + 1)) << w;
        for (int i = 0; i <= 2 * c; ++i)
            EXPECT_NEAR(b.inq_lookup()[std::size_t(i)], std::floor(12345.0 * std::exp(-1.5 * (i - c) * (i - c) / (w * w))),
                        1.0);
        EXPECT_EQ(b.inq_lookup()[std::size_t(c)], 12345);
    }
    for (double w : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        b.calc_lookup(w, 100.0);
        EXPECT_TRUE(b.inq_lookup().empty()) << w;
    }
}

TEST(B3PixelMapBlur, ExtendBoxedBorderRect)
{
    struct E
    {
        ZIntRect in;
        int margin, cell;
        ZIntRect out;
        int returned;
    };
    const E cases[] = {
        // (12 - 9) = 3 -> 0; (20 + 9) = 29 -> 29 + 4 - 1 - 1 = 31.
        {ZIntRect(ZIntVector2(12, 10), ZIntVector2(20, 30)), 9, 4,
         ZIntRect(ZIntVector2(0, 0), ZIntVector2(31, 39)), 7},
        // Negative left edges keep the remainder's sign: -5 - (-1) = -4.
        {ZIntRect(ZIntVector2(1, 2), ZIntVector2(5, 6)), 6, 4, ZIntRect(ZIntVector2(-4, -4), ZIntVector2(11, 15)), 2},
        // A cell of one only widens.
        {ZIntRect(ZIntVector2(3, 4), ZIntVector2(8, 9)), 2, 1, ZIntRect(ZIntVector2(1, 2), ZIntVector2(10, 11)), 10},
    };
    for (const E& e : cases) {
        ZIntRect r = e.in;
        r.empty_flag = true;
        EXPECT_EQ(B3PixelMapBlur::extend_boxed_border_rect(&r, e.margin, e.cell), e.returned);
        EXPECT_FALSE(r.empty_flag);
        EXPECT_EQ(r.x0, e.out.x0);
        EXPECT_EQ(r.y0, e.out.y0);
        EXPECT_EQ(r.x1, e.out.x1);
        EXPECT_EQ(r.y1, e.out.y1);
    }
    ZIntRect r(ZIntVector2(1, 1), 3, 3);
    EXPECT_EQ(B3PixelMapBlur::extend_boxed_border_rect(&r, 2, 0), 0);
    EXPECT_EQ(r.x1, 4);
    EXPECT_EQ(B3PixelMapBlur::extend_boxed_border_rect(nullptr, 2, 3), 0);
}

// The sigma of the blur's own kernel: the interpolation Gaussian, of width
// 3 s / sqrt(8) in pixels (s the Gaussian width), over the box of one cell
// (variance (o^2 - 1) / 12).
double kernel_sigma(int radius)
{
    const double s = radius / 2.05;
    const double o = std::ceil(s);
    return std::sqrt(9.0 * s * s / 8.0 + (o * o - 1.0) / 12.0);
}

// blur beside cv::GaussianBlur at the kernel's own sigma, on astronaut.png
// and messi5.jpg: away from the border the mean error is at most one level
// and 99 % of the samples are within 4.
TEST(B3PixelMapBlur, BlurMatchesOpenCvGaussianAwayFromTheBorder)
{
    struct Pic
    {
        std::string folder;
        const char* name;
    };
    int tested = 0;
    for (const Pic& p : {Pic{KY_SKIMAGE_SAMPLES, "astronaut.png"}, Pic{KY_OPENCV_SAMPLES, "messi5.jpg"}}) {
        ZGeneralPixelMap picture;
        if (!blurtest::load_bgra8(p.folder, p.name, &picture))
            continue;
        ++tested;
        for (int radius : {3, 10, 40}) {
            ZGeneralPixelMap ours(picture);
            B3PixelMapBlur(&ours).blur(radius, false);
            cv::Mat bgr(picture.inq_height(), picture.inq_width(), CV_8UC3);
            for (int y = 0; y < bgr.rows; ++y)
                for (int x = 0; x < bgr.cols; ++x)
                    for (int s = 0; s < 3; ++s)
                        bgr.at<cv::Vec3b>(y, x)[s] = static_cast<unsigned char>(sample(picture, x, y, s));
            cv::Mat theirs;
            const double sigma = kernel_sigma(radius);
            cv::GaussianBlur(bgr, theirs, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
            const int margin = 3 * radius + 8;
            long long n = 0, within = 0;
            double total = 0;
            for (int y = margin; y < bgr.rows - margin; ++y)
                for (int x = margin; x < bgr.cols - margin; ++x)
                    for (int s = 0; s < 3; ++s) {
                        const int d = std::abs(sample(ours, x, y, s) - int(theirs.at<cv::Vec3b>(y, x)[s]));
                        total += d;
                        within += d <= 4;
                        ++n;
                    }
            ASSERT_GT(n, 0);
            const double mean = total / double(n), share = double(within) / double(n);
            EXPECT_LE(mean, 1.0) << p.name << " radius " << radius;
            EXPECT_GE(share, 0.99) << p.name << " radius " << radius;
            RecordProperty(std::string(p.name) + "_r" + std::to_string(radius) + "_mean_error", std::to_string(mean));
            RecordProperty(std::string(p.name) + "_r" + std::to_string(radius) + "_within_4", std::to_string(share));
            // Alpha is carried.
            for (int y = 0; y < picture.inq_height(); y += 7)
                for (int x = 0; x < picture.inq_width(); x += 5)
                    ASSERT_EQ(sample(ours, x, y, 3), sample(picture, x, y, 3));
        }
    }
    if (tested == 0)
        KYTEST_REQUIRE(false, "no sample pictures");
}

// A flat map stays flat exactly, in every format, at every radius.
TEST(B3PixelMapBlur, ConstantMapStaysConstant)
{
    struct F
    {
        zpixelformat_t format;
        int value;
    };
    for (const F& f : {F{zpf_y8, 0}, F{zpf_y8, 255}, F{zpf_y8, 77}, F{zpf_bgra8, 200}, F{zpf_y16, 65535},
                       F{zpf_y16, 12345}, F{zpf_bgra16, 40000}})
        for (int radius : {1, 2, 7, 25, 300}) {
            ZGeneralPixelMap m = constant_map(61, 37, f.format, f.value);
            B3PixelMapBlur(&m).blur(radius, radius % 2 == 0);
            EXPECT_EQ(bytes_of(m), bytes_of(constant_map(61, 37, f.format, f.value)))
                << "format " << f.format << " value " << f.value << " radius " << radius;
        }
}

// Radius 0 and below does nothing; formats outside the four are left
// alone; fast mode changes nothing; radius 1 is the operation's blur of
// width 1 / 2.05 with a cell of one pixel.
TEST(B3PixelMapBlur, BlurRadiusAndFormats)
{
    ZGeneralPixelMap pic(70, 50, zpf_bgra8);
    imagingtest::draw_picture(&pic, 4);
    for (int radius : {0, -1, -1000}) {
        ZGeneralPixelMap m(pic);
        B3PixelMapBlur(&m).blur(radius, false);
        EXPECT_EQ(bytes_of(m), bytes_of(pic)) << radius;
    }
    for (zpixelformat_t f : {zpf_rgb16, zpf_bgrx8, zpf_yf}) {
        ZGeneralPixelMap m(pic, zpf_bgra8);
        ZGeneralPixelMap other(m.inq_width(), m.inq_height(), f);
        other.clear();
        B3PixelMapBlur(&other).blur(5, false);
        EXPECT_TRUE(other.inq_is_black()) << f;
    }
    ZGeneralPixelMap a(pic), b(pic), c(pic);
    B3PixelMapBlur(&a).blur(6, false);
    B3PixelMapBlur(&b).blur(6, true);
    EXPECT_EQ(bytes_of(a), bytes_of(b));

    ZGeneralPixelMap one(pic);
    B3PixelMapBlur(&one).blur(1, false);
    BlurInternalTyped<unsigned char> op(3);
    op.typed_apply(&pic, pic.inq_irect(), nullptr, ZIntRect(), &c, 1 / 2.05, ZIntVector2(0, 0), nullptr, 0);
    EXPECT_EQ(bytes_of(one), bytes_of(c));
    EXPECT_EQ(op.inq_cache(0).phase_count, 1);
    EXPECT_NE(bytes_of(one), bytes_of(pic));

    // An empty map and a null map.
    ZGeneralPixelMap empty;
    B3PixelMapBlur(&empty).blur(5, false);
    B3PixelMapBlur(static_cast<ZGeneralPixelMap*>(nullptr)).blur(5, false);
    B3PixelMapBlur(static_cast<ZGeneralPixelMap*>(nullptr)).blur_mask(5, -1, false);
}

// blur_mask: zpf_y8 by the 8-bit operation, other two-byte maps as
// zpf_y16; a worker's thread index blurs serially with the same result;
// radii that are not numbers or infinite do nothing, huge ones stay
// inside the map.
TEST(B3PixelMapBlur, BlurMask)
{
    ZGeneralPixelMap pic(300, 120, zpf_bgra8);
    imagingtest::draw_picture(&pic, 9);
    const ZGeneralPixelMap grey(pic, zpf_y8);
    for (double radius : {1.5, 8.0, 33.3}) {
        ZGeneralPixelMap forked(grey), serial(grey), expected(grey);
        B3PixelMapBlur(&forked).blur_mask(radius, -1, false);
        B3PixelMapBlur(&serial).blur_mask(radius, 0, true);
        BlurInternalTyped<unsigned char> op(1);
        op.set_radius(radius);
        op.typed_apply(&grey, grey.inq_irect(), nullptr, ZIntRect(), &expected, radius / 2.05, ZIntVector2(0, 0),
                       nullptr, 5);
        EXPECT_EQ(bytes_of(forked), bytes_of(expected)) << radius;
        EXPECT_EQ(bytes_of(serial), bytes_of(expected)) << radius;
    }
    const ZGeneralPixelMap wide(grey, zpf_y16);
    ZGeneralPixelMap w16(wide), expected16(wide);
    B3PixelMapBlur(&w16).blur_mask(12.0, 3, false);
    BlurInternalTyped<unsigned short> op16(1);
    op16.typed_apply(&wide, wide.inq_irect(), nullptr, ZIntRect(), &expected16, 12.0 / 2.05, ZIntVector2(0, 0),
                     nullptr, 0);
    EXPECT_EQ(bytes_of(w16), bytes_of(expected16));
    // A zpf_rgb16 map is blurred as 16-bit values.
    ZGeneralPixelMap packed(wide.inq_width(), wide.inq_height(), zpf_rgb16);
    for (int y = 0; y < wide.inq_height(); ++y)
        std::memcpy(packed.inq_row(y), wide.inq_row(y), std::size_t(wide.inq_width()) * 2);
    B3PixelMapBlur(&packed).blur_mask(12.0, 0, false);
    for (int y = 0; y < wide.inq_height(); ++y)
        ASSERT_EQ(std::memcmp(packed.inq_row(y), expected16.inq_row(y), std::size_t(wide.inq_width()) * 2), 0) << y;
    // A colour map given to blur_mask16 is left alone.
    ZGeneralPixelMap colour(pic);
    B3PixelMapBlur(&colour).blur_mask(5.0, 0, false);
    EXPECT_EQ(bytes_of(colour), bytes_of(pic));

    for (double radius : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ZGeneralPixelMap m(grey);
        B3PixelMapBlur(&m).blur_mask(radius, -1, false);
        EXPECT_EQ(bytes_of(m), bytes_of(grey)) << radius;
    }
    // 0 and negative radii are kept at 0.001: a cell of one pixel whose
    // 7-tap kernel is all centre, so the map is unchanged.
    for (double radius : {0.0, -5.0}) {
        ZGeneralPixelMap m(grey);
        B3PixelMapBlur(&m).blur_mask(radius, 0, false);
        EXPECT_EQ(bytes_of(m), bytes_of(grey)) << radius;
    }
    ZGeneralPixelMap flat = constant_map(40, 30, zpf_y8, 90);
    B3PixelMapBlur(&flat).blur_mask(1e300, 0, false);
    EXPECT_EQ(bytes_of(flat), bytes_of(constant_map(40, 30, zpf_y8, 90)));
}

}  // namespace
