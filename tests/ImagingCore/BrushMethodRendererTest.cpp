#include "ImagingCore/BrushMethodRenderer.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const reference_script = "tests/ImagingCore/brush_method_reference.py";

// Mask pair and colour picture of one size, with the renderer over them.
struct BrushFixture
{
    ZGeneralPixelMap mask, original, colours;
    std::unique_ptr<ZMipMap> mip;
    std::unique_ptr<BrushMethodRenderer> renderer;

    BrushFixture(int w, int h, zpixelformat_t format)
        : mask(w, h, format), original(w, h, format), colours(w, h, zpf_bgra8)
    {
        mask.clear();
        original.clear();
        colours.clear();
        mip = std::make_unique<ZMipMap>(&colours, true, false);
        renderer = std::make_unique<BrushMethodRenderer>(&mask, &original, mip.get());
    }

    void fill_masks_randomly(unsigned seed)
    {
        std::mt19937 rng(seed);
        const bool wide = mask.inq_pixelformat() == zpf_y16;
        for (int y = 0; y < mask.inq_height(); ++y)
            for (int x = 0; x < mask.inq_width(); ++x) {
                const unsigned o = rng() % (wide ? 65536u : 256u);
                const unsigned m = rng() % (wide ? 65536u : 256u);
                if (wide) {
                    original.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(o);
                    mask.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(m);
                } else {
                    original.inq_row(y)[x] = static_cast<unsigned char>(o);
                    mask.inq_row(y)[x] = static_cast<unsigned char>(m);
                }
            }
    }

    int at(int x, int y) const
    {
        return mask.inq_pixelformat() == zpf_y16 ? mask.inq_row_as<std::uint16_t>(y)[x] : mask.inq_row(y)[x];
    }
};

std::vector<unsigned char> profile_reference(double size, double softness, bool smart, std::string* error)
{
    std::vector<unsigned char> in;
    imagingtest::append_i32(&in, 0);
    imagingtest::append_f64(&in, size);
    imagingtest::append_f64(&in, softness);
    imagingtest::append_i32(&in, smart ? 1 : 0);
    return imagingtest::run_reference(reference_script, in, error);
}

TEST(BrushMethodRenderer, ProfileMatchesNumpyForRadiiAndHardness)
{
    BrushFixture f(8, 8, zpf_y8);
    ZIntRect unused;
    struct Case { double size, softness; bool smart; };
    const Case cases[] = {{3, 0.0, false}, {3, 1.0, true},   {7, 0.5, true},    {20, 0.25, false},
                          {20, 0.8, true}, {55, 0.1, false}, {100, 0.6, true}, {200, 0.0, true},
                          {200, 1.0, false}, {150, 0.35, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " softness " << c.softness << " smart " << c.smart);
        std::string error;
        const std::vector<unsigned char> ref = profile_reference(c.size, c.softness, c.smart, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        std::int32_t side = 0;
        std::memcpy(&side, ref.data(), 4);
        f.renderer->set_params(c.size, c.softness, 1.0, c.smart, false, unused);
        const ZGeneralPixelMap* profile = f.renderer->inq_brush_profile();
        ASSERT_NE(profile, nullptr);
        ASSERT_EQ(profile->inq_width(), side);
        ASSERT_EQ(profile->inq_height(), side);
        ASSERT_EQ(ref.size(), 4u + std::size_t(side) * side);
        const std::vector<unsigned char> got = imagingtest::bytes_of(*profile);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin() + 4));
        EXPECT_EQ(f.renderer->inq_sample_radius(), std::max(1, int(std::max(1.0, c.size * c.softness))));
    }
}

TEST(BrushMethodRenderer, AirDabMatchesNumpyAtBothDepthsThroughEdges)
{
    struct Case { zpixelformat_t format; int x, y, value; double size, softness, opacity; };
    const Case cases[] = {
        {zpf_y8, 30, 20, 1, 8, 0.5, 1.0},   {zpf_y8, 0, 0, 1, 10, 0.2, 0.7},   {zpf_y8, 59, 39, 0, 9, 0.9, 1.0},
        {zpf_y8, -5, 20, 1, 12, 0.0, 0.5},  {zpf_y16, 30, 20, 1, 8, 0.5, 1.0}, {zpf_y16, 61, 42, 0, 7, 0.3, 0.8},
        {zpf_y16, 10, 35, 1, 15, 1.0, 0.3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        BrushFixture f(60, 40, c.format);
        f.fill_masks_randomly(100 + n++);
        const bool wide = c.format == zpf_y16;
        std::vector<unsigned char> in;
        for (int v : {1, wide ? 1 : 0, 60, 40, c.x, c.y, c.value, 0})  // mode, then smart 0 last
            imagingtest::append_i32(&in, v);
        imagingtest::append_f64(&in, c.size);
        imagingtest::append_f64(&in, c.softness);
        imagingtest::append_f64(&in, c.opacity);
        const std::vector<unsigned char> o = imagingtest::bytes_of(f.original), m = imagingtest::bytes_of(f.mask);
        in.insert(in.end(), o.begin(), o.end());
        in.insert(in.end(), m.begin(), m.end());
        std::string error;
        const std::vector<unsigned char> ref = imagingtest::run_reference(reference_script, in, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        ZIntRect unused, dirty;
        f.renderer->set_params(c.size, c.softness, c.opacity, false, false, unused);
        f.renderer->set_value(c.value);
        f.renderer->draw_brush_stroke(c.x, c.y, dirty, true, nullptr);
        EXPECT_EQ(imagingtest::bytes_of(f.mask), ref);
    }
}

TEST(BrushMethodRenderer, AirStrokeDoesNotAddUpAndPreviewComesBack)
{
    BrushFixture f(50, 50, zpf_y8);
    ZIntRect unused, dirty;
    f.renderer->set_params(10, 0.5, 1.0, false, false, unused);
    f.renderer->set_value(1);
    f.renderer->draw_brush_stroke(25, 25, dirty, true, nullptr);
    const std::vector<unsigned char> once = imagingtest::bytes_of(f.mask);
    EXPECT_EQ(f.at(25, 25), 254);  // 255 x 255 >> 8
    f.renderer->draw_brush_stroke(25, 25, dirty, false, nullptr);
    EXPECT_EQ(imagingtest::bytes_of(f.mask), once);
    EXPECT_FALSE(dirty.inq_is_null());
    EXPECT_EQ(dirty.x0, 25 - f.renderer->inq_profile_radius());
    EXPECT_EQ(dirty.x1, 26 + f.renderer->inq_profile_radius());

    // The hover preview is taken away over its square, the original left.
    ZIntRect preview;
    f.renderer->remove_last_brush_stroke(preview, 25, 25);
    EXPECT_EQ(f.at(25, 25), 0);
    EXPECT_EQ(preview, dirty);

    // Committed strokes build on each other.
    f.renderer->draw_brush_stroke(25, 25, dirty, true, nullptr);
    f.renderer->set_total_dirty_area(dirty);
    f.renderer->copy_brush_stroke_to_original_mask();
    f.renderer->set_params(10, 0.5, 0.2, false, false, unused);
    f.renderer->draw_brush_stroke(25, 25, dirty, true, nullptr);
    EXPECT_EQ(f.at(25, 25), 255);
    EXPECT_EQ(f.original.inq_row(25)[25], 254);

    // Erasing lowers from the original only.
    f.renderer->set_value(0);
    f.renderer->set_params(10, 0.5, 0.5, false, false, unused);
    f.renderer->draw_brush_stroke(25, 25, dirty, true, nullptr);
    EXPECT_EQ(f.at(25, 25), 254 - ((255 * 127) >> 8));
}

TEST(BrushMethodRenderer, OtherMaskFormatsAreNeverTouched)
{
    for (zpixelformat_t format : {zpf_bgra8, zpf_y16}) {
        const int w = 40, h = 30;
        ZGeneralPixelMap mask(w, h, format == zpf_y16 ? zpf_y8 : format), original(w, h, format);
        ZGeneralPixelMap colours(w, h, zpf_bgra8);
        mask.clear();
        original.clear();
        colours.clear();
        ZMipMap mip(&colours, true, false);
        BrushMethodRenderer r(&mask, &original, &mip);
        ZIntRect unused, dirty;
        r.set_value(1);
        for (bool smart : {false, true}) {
            r.set_params(8, 0.5, 1.0, smart, false, unused);
            r.draw_brush_stroke(20, 15, dirty, true, nullptr);
        }
        std::vector<unsigned char> zero(std::size_t(w) * mask.inq_bytes_per_pixel() * h, 0);
        EXPECT_EQ(imagingtest::bytes_of(mask), zero) << "format " << format;
        EXPECT_TRUE(dirty.inq_is_null());
    }
}

void paint_two_colours(ZGeneralPixelMap* colours, int border)
{
    std::mt19937 rng(7);
    for (int y = 0; y < colours->inq_height(); ++y)
        for (int x = 0; x < colours->inq_width(); ++x) {
            unsigned char* p = colours->inq_pixel(x, y);
            const int n = int(rng() % 7) - 3;
            if (x < border) {  // skin tone, stored b, g, r
                p[0] = static_cast<unsigned char>(140 + n);
                p[1] = static_cast<unsigned char>(170 + n);
                p[2] = static_cast<unsigned char>(225 + n);
            } else {
                p[0] = static_cast<unsigned char>(200 + n);
                p[1] = static_cast<unsigned char>(90 + n);
                p[2] = static_cast<unsigned char>(40 + n);
            }
            p[3] = 255;
        }
}

TEST(BrushMethodRenderer, SmartDabOnABorderRaisesTheSkinSideOnly)
{
    for (zpixelformat_t format : {zpf_y8, zpf_y16}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const int w = 160, h = 120, border = 80;
        BrushFixture f(w, h, format);
        paint_two_colours(&f.colours, border);
        f.mip->invalidate();
        ZIntRect unused, dirty;
        f.renderer->set_params(20, 0.2, 1.0, true, false, unused);
        f.renderer->set_smartness(1.0 * std::exp(5.0));
        f.renderer->set_value(1);
        // A short stroke down the border, a little inside the skin.
        BrushMethodRenderer::Zone zones[2];
        for (int y = 30; y <= 90; y += 6)
            f.renderer->draw_brush_stroke(border - 4, y, dirty, true, zones);
        // The colour rule leaves a faint trace on the far side (a colour
        // probability near 0 is never exactly 0); raised means a quarter of
        // full scale or more.
        const int quarter = format == zpf_y16 ? 65535 / 4 : 255 / 4;
        long skin = 0, other = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (f.at(x, y) >= quarter)
                    ++(x < border ? skin : other);
        EXPECT_GT(skin, 500);
        EXPECT_GE(double(skin) / double(skin + other), 0.9) << skin << " skin, " << other << " other";
        EXPECT_FALSE(zones[0].is_zero() && zones[1].is_zero());
    }
}

TEST(BrushMethodRenderer, SixteenBitSmartDabFollowsTheEightBitOne)
{
    const int w = 120, h = 90;
    BrushFixture a(w, h, zpf_y8), b(w, h, zpf_y16);
    paint_two_colours(&a.colours, 60);
    paint_two_colours(&b.colours, 60);
    ZIntRect unused, da, db;
    for (BrushFixture* f : {&a, &b}) {
        f->mip->invalidate();
        f->renderer->set_params(15, 0.3, 0.8, true, false, unused);
        f->renderer->set_value(1);
    }
    for (int y = 20; y < 70; y += 5) {
        a.renderer->draw_brush_stroke(55, y, da, y == 20, nullptr);
        b.renderer->draw_brush_stroke(55, y, db, y == 20, nullptr);
    }
    EXPECT_EQ(da, db);
    // The two depths truncate at different places, and the zone sampling's
    // mask test sees 16-bit values below one 8-bit level as painted, so the
    // results agree closely but not exactly.
    long raised = 0;
    double total = 0, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::abs(b.at(x, y) / 257.0 - a.at(x, y));
            total += d;
            worst = std::max(worst, d);
            raised += a.at(x, y) > 0;
        }
    EXPECT_GT(raised, 100);
    EXPECT_LT(total / (w * h), 0.5);
    EXPECT_LT(worst, 6.0) << "mean " << total / (w * h);
}

TEST(BrushMethodRenderer, SmartValueLimitCapsPaintAndEraseStaysAtOrBelowOriginal)
{
    BrushFixture f(100, 80, zpf_y8);
    paint_two_colours(&f.colours, 50);
    f.mip->invalidate();
    ZIntRect unused, dirty;
    f.renderer->set_params(12, 0.4, 1.0, true, false, unused);
    f.renderer->value_limit = 100;
    f.renderer->set_value(1);
    for (int y = 20; y < 60; y += 4)
        f.renderer->draw_brush_stroke(30, y, dirty, true, nullptr);
    int highest = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            highest = std::max(highest, f.at(x, y));
    EXPECT_EQ(highest, 100);

    f.renderer->set_total_dirty_area(dirty);
    f.renderer->copy_brush_stroke_to_original_mask();
    const std::vector<unsigned char> before = imagingtest::bytes_of(f.original);
    f.renderer->value_limit = 255;
    f.renderer->set_value(0);
    for (int y = 20; y < 60; y += 4)
        f.renderer->draw_brush_stroke(30, y, dirty, true, nullptr);
    const std::vector<unsigned char> after = imagingtest::bytes_of(f.mask);
    long lowered = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_LE(after[i], before[i]);
        lowered += after[i] < before[i];
    }
    EXPECT_GT(lowered, 100);
}

TEST(BrushMethodRenderer, SetSmartnessAndColourLevel)
{
    BrushFixture f(10, 10, zpf_y8);
    f.renderer->set_smartness(std::exp(4.0));  // ln(s^2) = 8
    EXPECT_EQ(f.renderer->inq_smartness_shift(), 8);
    EXPECT_EQ(f.renderer->inq_smartness_unit(), 256);
    EXPECT_EQ(f.renderer->inq_smartness_cap(), 950 * 256 / 1024);
    f.renderer->set_smartness(0.0);  // no finite logarithm: the shift stays in range
    EXPECT_GE(f.renderer->inq_smartness_shift(), 0);
    EXPECT_EQ(f.renderer->inq_colour_level(), 0);

    ZGeneralPixelMap big(64, 1500, zpf_bgra8);
    big.clear();
    ZMipMap mip(&big, true, false);
    f.renderer->set_yrgb_image(&mip);
    EXPECT_EQ(f.renderer->inq_colour_level(), 2);  // 1500, 750, 375
    f.renderer->set_yrgb_image(nullptr);
    EXPECT_EQ(f.renderer->inq_colour_level(), 0);
}

TEST(BrushMethodRenderer, SeededRandomStrokesThroughEdgesStayInTheMap)
{
    for (zpixelformat_t format : {zpf_y8, zpf_y16}) {
        BrushFixture f(70, 50, format);
        imagingtest::draw_picture(&f.colours, 3);
        f.mip->invalidate();
        std::mt19937 rng(11);
        ZIntRect unused, dirty;
        for (int stroke = 0; stroke < 30; ++stroke) {
            const bool smart = rng() % 2 == 0;
            f.renderer->set_params(1 + rng() % 60, (rng() % 11) / 10.0, (rng() % 11) / 10.0, smart, false, unused);
            f.renderer->set_value(int(rng() % 2));
            f.renderer->value_limit = int(rng() % 256);
            for (int dab = 0; dab < 8; ++dab) {
                const int x = int(rng() % 140) - 35, y = int(rng() % 100) - 25;
                f.renderer->draw_brush_stroke(x, y, dirty, dab == 0 || rng() % 3 == 0, nullptr);
                f.renderer->add_to_total_dirty(dirty);
                ZIntRect preview;
                if (rng() % 4 == 0)
                    f.renderer->remove_last_brush_stroke(preview, x, y);
            }
            f.renderer->copy_brush_stroke_to_original_mask();
            if (stroke % 10 == 9)
                f.renderer->invert_selection();
        }
        if (!dirty.inq_is_null()) {
            EXPECT_GE(dirty.x0, 0);
            EXPECT_GE(dirty.y0, 0);
            EXPECT_LE(dirty.x1, 70);
            EXPECT_LE(dirty.y1, 50);
        }
        f.renderer->remove_last_fill();
        EXPECT_EQ(imagingtest::bytes_of(f.mask), imagingtest::bytes_of(f.original));
    }
}

}  // namespace

namespace {

TEST(BrushMethodRenderer, LargeSmartDabIsComputedAtQuarterDensityAndInterpolated)
{
    // A dab square of more than 4,000,000 pixels covering the whole mask.
    const int side = 2050;
    BrushFixture f(side, side, zpf_y8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* p = f.colours.inq_pixel(x, y);
            p[0] = static_cast<unsigned char>(120 + (x * 7 + y * 3) % 50);
            p[1] = static_cast<unsigned char>(150 + (x + 2 * y) % 40);
            p[2] = 200;
            p[3] = 255;
        }
    f.mip->invalidate();
    ZIntRect unused, dirty;
    f.renderer->set_params(860, 0.2, 1.0, true, false, unused);  // half size 1031
    f.renderer->set_value(1);
    f.renderer->draw_brush_stroke(side / 2, side / 2, dirty, true, nullptr);
    ASSERT_EQ(f.renderer->inq_stroke_area(), ZIntRect(ZIntVector2(0, 0), side, side));
    long raised = 0;
    for (int y = 0; y + 2 < side; y += 2) {
        const unsigned char* row = f.mask.inq_row(y);
        for (int x = 1; x + 1 < side; x += 2)
            ASSERT_EQ(row[x], (row[x - 1] * 127 + row[x + 1] * 128) >> 8) << x << "," << y;
        const unsigned char* above = row;
        const unsigned char* mid = f.mask.inq_row(y + 1);
        const unsigned char* below = f.mask.inq_row(y + 2);
        for (int x = 0; x < side; ++x)
            ASSERT_EQ(mid[x], (above[x] * 127 + below[x] * 128) >> 8) << x << "," << y + 1;
        raised += row[side / 2] > 0;
    }
    EXPECT_GT(raised, 100);
    // The last row repeats the one above it.
    EXPECT_EQ(std::memcmp(f.mask.inq_row(side - 1), f.mask.inq_row(side - 2), side), 0);
}

}  // namespace

namespace {

// On a picture of one colour the brush and surrounding colours coincide, so
// every pixel is undecided (127) and only the profile weight H counts:
// q = H 127 255 / (H 127 + (255 - H) 128), then q opacity / 256.
TEST(BrushMethodRenderer, UndecidedColoursLeaveTheProfileAloneAndCapItWithoutRenew)
{
    BrushFixture f(80, 80, zpf_y8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            unsigned char* p = f.colours.inq_pixel(x, y);
            p[0] = 90;
            p[1] = 140;
            p[2] = 200;
            p[3] = 255;
        }
    f.mip->invalidate();
    ZIntRect unused, dirty;
    for (bool renew : {true, false}) {
        SCOPED_TRACE(renew ? "renew" : "no renew");
        f.mask.clear();
        f.renderer->set_params(15, 0.5, 1.0, true, false, unused);
        f.renderer->set_value(1);
        if (!renew)  // learn the brush colours first
            f.renderer->draw_brush_stroke(40, 40, dirty, true, nullptr);
        f.mask.clear();
        f.renderer->draw_brush_stroke(40, 40, dirty, renew, nullptr);
        const unsigned char colour[3] = {90, 140, 200};
        EXPECT_EQ(f.renderer->colour_probability(colour), 127);
        const ZGeneralPixelMap* profile = f.renderer->inq_brush_profile();
        const int r = f.renderer->inq_profile_radius();
        for (int y = 40 - r; y <= 40 + r; ++y)
            for (int x = 40 - r; x <= 40 + r; ++x) {
                if (x < 0 || y < 0 || x >= 80 || y >= 80)
                    continue;
                const long e = profile->inq_row(y - 40 + r)[x - 40 + r];
                const long h = (renew || e <= 128) ? e : 128;
                long q = e == 0 ? 0 : h * 127 * 255 / (h * 127 + (255 - h) * 128);
                q = q * 255 / 256;
                ASSERT_EQ(f.at(x, y), q) << x << "," << y;
            }
        EXPECT_EQ(f.at(40, 40), renew ? 254 : 126);
    }
}

}  // namespace
