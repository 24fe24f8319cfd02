/*
 * Checks how the slider values of a background model become pixel changes, first as numbers, then
 * on small maps, and finally through the model's own source image. Colour sliders are tested
 * through the channel gains they produce, and blur sliders by comparison with a direct
 * BlurImageWithDOF call whose strength, focus and range are worked out by hand. The helpers build
 * four-sample maps at 8 or 16 bits, so that one set of cases can run at both depths. The last test
 * depends on the slider functions being installed in the model, which an earlier one checks by
 * address.
 */
#include "Beautifier/Background/BGFlatColorLayer.h"
#include "Beautifier/Background/BlurImageWithDOF.h"
#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/Background/KYBackgroundSliders.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

typedef KYBackground::slider_t slider_t;

using imagingtest::bytes_of;

// Reads one sample of a four-sample pixel in the map's own units, s running 0 to 3 for blue,
// green, red and alpha. The fixed stride of 4 makes it unfit for grey maps.
unsigned sample(const ZGeneralPixelMap& m, int x, int y, int s)
{
    // The row has to be typed as 16-bit here so that the index counts samples and not bytes.
    if (m.inq_bytes_per_sample() == 2)
        return m.inq_row_as<std::uint16_t>(y)[4 * x + s];
    return m.inq_row(y)[4 * x + s];
}

// Every pixel (blue, green, red, alpha) = (v, v, v, a).
ZGeneralPixelMap grey(zpixelformat_t f, int w, int h, unsigned v, unsigned a)
{
    // v and a are levels of the map's own depth, up to 255 or 65535; nothing rescales them, and
    // the casts below would cut off a larger value.
    ZGeneralPixelMap m(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 4; ++s) {
                const unsigned value = s == 3 ? a : v;
                if (f == zpf_bgra16)
                    m.inq_row_as<std::uint16_t>(y)[4 * x + s] = static_cast<std::uint16_t>(value);
                else
                    m.inq_row(y)[4 * x + s] = static_cast<unsigned char>(value);
            }
    return m;
}

// Stripes with noise, giving levels of 50 to 89 and 190 to 229, so that a blur has edges to
// change. Alpha gets the same treatment as the colours. One random draw is made per sample in a
// fixed order, so a seed gives the same picture at both depths, the 16-bit one being the 8-bit
// level times 257.
ZGeneralPixelMap noisy(zpixelformat_t f, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 4; ++s) {
                const unsigned v = ((x / 2 + y / 3 + s) % 2 ? 190u : 50u) + rng() % 40;
                if (f == zpf_bgra16)
                    m.inq_row_as<std::uint16_t>(y)[4 * x + s] = static_cast<std::uint16_t>(v * 257);
                else
                    m.inq_row(y)[4 * x + s] = static_cast<unsigned char>(v);
            }
    return m;
}

TEST(KYBackgroundSliders, GroupsAndBrightenParameters)
{
    // Position in a group, not slider number, decides the role: temperature comes first, tint
    // second, then the nine others in order. The foreground numbers are the background ones plus
    // 14.
    const int bg[11] = {9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const int fg[11] = {23, 24, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(KYBackgroundSliders::k_background_group[i], bg[i]);
        EXPECT_EQ(KYBackgroundSliders::k_foreground_group[i], fg[i]);
    }
    struct Case
    {
        double x[11];
        double p[24];
    };
    // Inputs x[2] to x[6] land in p[0], p[2], p[4], p[6] and p[8], and x[7] to x[10] in p[19] to
    // p[22]. The gains G / F, F and 1 / (F G) fill p[13] to p[15], with G and F being 2 to the
    // power of a quarter of the slider. In the last case G = 0.5 and F = 4, hence 0.125, 4 and
    // 0.5.
    const Case cases[] = {
        // Temperature 4: G = 2; blue gain 2, green 1, red 1 / 2.
        {{4, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9},
         {0.1, 0, 0.2, 0, 0.3, 0, 0.4, 0, 0.5, 0, 0, 0, 0, 2, 1, 0.5, 1, 0.5, 0.5, 0.6, 0.7, 0.8, 0.9, 0}},
        // Tint 4: F = 2; blue 1 / 2, green 2, red 1 / 2.
        {{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 2, 0.5, 1, 0.5, 0.5, 0, 0, 0, 0, 0}},
        // Temperature -4 and tint 8: G = 1 / 2, F = 4.
        {{-4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.125, 4, 0.5, 1, 0.5, 0.5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check: the call has to write all 24 entries, the
        // zero ones included, for the comparison to hold.
        double p[24];
        KYBackgroundSliders::s_brighten_parameters(c.x, p);
        for (int i = 0; i < 24; ++i)
            EXPECT_DOUBLE_EQ(p[i], c.p[i]) << "parameter " << i << " for x1 " << c.x[0] << ", x2 " << c.x[1];
    }
}

TEST(KYBackgroundSliders, InstalledAsTheModelsAdjustments)
{
    // The test installs nothing itself, so the two function pointers must already be in place when
    // the model is asked for them.
    const KYBackground::SliderAdjustments a = KYBackground::inq_slider_adjustments();
    EXPECT_EQ(a.apply_background, &KYBackgroundSliders::apply_bg_sliders);
    EXPECT_EQ(a.apply_foreground, &KYBackgroundSliders::apply_fg_sliders);
}

// Without a non-zero slider of the group the map is left as it is; so are
// maps that are not BGRA; sliders of the other group change nothing.
TEST(KYBackgroundSliders, NothingWithoutSliders)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        KYBackground model;
        ZGeneralPixelMap map = noisy(f, 12, 10, 3);
        const std::vector<unsigned char> before = bytes_of(map);
        KYBackgroundSliders::apply_bg_sliders(model, &map, ZRect(ZVector2(0.0, 0.0), 12.0, 10.0), false);
        KYBackgroundSliders::apply_fg_sliders(model, &map);
        EXPECT_EQ(bytes_of(map), before);
        // Number 20 lies in the foreground group only, so a call given the background group must
        // find nothing to apply.
        model.set_slider_value(slider_t(20), 0.5);  // a foreground slider
        KYBackgroundSliders::apply_brightness_sliders_to_image(model, &map, KYBackgroundSliders::k_background_group,
                                                               true);
        EXPECT_EQ(bytes_of(map), before);
        KYBackground other;
        other.set_slider_value(slider_t(3), 0.5);  // a background slider
        other.set_slider_value(slider_t(13), 0.5);  // the focus position
        KYBackgroundSliders::apply_fg_sliders(other, &map);
        EXPECT_EQ(bytes_of(map), before);
    }
    KYBackground model;
    // A temperature of 2 gives G = 1.414, which would lift a blue sample of 90 to 127. The slider
    // is therefore strong enough to show, and unchanged bytes mean that the format was refused.
    model.set_slider_value(slider_t(9), 2.0);
    ZGeneralPixelMap grey_map(8, 8, zpf_y8);
    grey_map.fill(static_cast<unsigned char>(90));
    KYBackgroundSliders::apply_bg_sliders(model, &grey_map, ZRect(ZVector2(0.0, 0.0), 8.0, 8.0), false);
    EXPECT_EQ(bytes_of(grey_map), std::vector<unsigned char>(64, 90));
}

// Temperature and tint as channel gains on a dark grey (below the gains'
// roll-off): each sample becomes round(v gain), blue gain G / F, green F,
// red 1 / (F G); alpha is kept.
TEST(KYBackgroundSliders, TemperatureAndTintGains)
{
    struct Case
    {
        int temperature_slider, tint_slider;  // of the group
        double temperature, tint;
        bool background;
    };
    // Third case at 8 bits: temperature -1.5 and tint 0.5 give gains of about 0.707, 1.091 and
    // 1.189, so 60 becomes 42 in blue, 65 in green and 71 in red.
    const Case cases[] = {
        {9, 10, 1.0, 0.0, true}, {9, 10, 0.0, 1.0, true}, {9, 10, -1.5, 0.5, true},
        {23, 24, 1.0, 0.0, false}, {23, 24, 0.5, -1.0, false},
    };
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        const unsigned maxval = f == zpf_bgra16 ? 65535u : 255u;
        // Multiplying by 257 gives the same relative level at 16 bits, since 255 * 257 = 65535, so
        // both depths stay equally far below the roll-off.
        const unsigned v = f == zpf_bgra16 ? 60u * 257u : 60u;
        for (const Case& c : cases) {
            KYBackground model;
            model.set_slider_value(slider_t(c.temperature_slider), c.temperature);
            model.set_slider_value(slider_t(c.tint_slider), c.tint);
            // Alpha is a third of full scale, 85 or 21845, which differs from the colour level; a
            // gain applied to it by mistake would show.
            ZGeneralPixelMap map = grey(f, 6, 5, v, maxval / 3);
            if (c.background)
                KYBackgroundSliders::apply_bg_sliders(model, &map, ZRect(ZVector2(0.0, 0.0), 6.0, 5.0), false);
            else
                KYBackgroundSliders::apply_fg_sliders(model, &map);
            const double G = std::pow(2.0, c.temperature / 4.0), F = std::pow(2.0, c.tint / 4.0);
            const double gains[3] = {G / F, F, 1.0 / (F * G)};  // blue, green, red
            for (int s = 0; s < 3; ++s) {
                const unsigned expected = static_cast<unsigned>(std::floor(v * gains[s] + 0.5));
                // The map is uniform and the gains do not depend on position, so one pixel stands
                // for the rest.
                EXPECT_EQ(sample(map, 3, 2, s), expected)
                    << "sample " << s << " temperature " << c.temperature << " tint " << c.tint << " bytes "
                    << map.inq_bytes_per_sample();
            }
            EXPECT_EQ(sample(map, 3, 2, 3), maxval / 3);
        }
    }
}

// The blur sliders, in units of the mask's height (32) on a map of half
// the photograph's height (scale 0.5): strength b 32 0.5, focus range
// r 32 0.5, focus row 0.5 (y 32 - image_rect.y0), mirrored when flipped.
TEST(KYBackgroundSliders, BlurSliders)
{
    struct Case
    {
        const char* what;
        double b, r, y;
        double rect_y0;
        bool flipped;
        bool blurred;
        double strength, focus, range;  // of the blur expected
    };
    // For the focus band, strength is 0.5 * 32 * 0.5 = 8, while focus and range are 0.25 * 32 *
    // 0.5 = 4. Flipping mirrors the focus in the map's 16 rows, 16 - 4 = 12, and a rectangle
    // starting at 8 moves it to 0.5 * (8 - 8) = 0. The first case comes to a strength of exactly
    // 0.5, so the limit itself must still leave the map alone.
    const Case cases[] = {
        {"half a pixel leaves the map", 1.0 / 32, 0.25, 0.25, 0, false, false, 0, 0, 0},
        {"less than half a pixel", 1.0 / 64, 0.25, 0.25, 0, false, false, 0, 0, 0},
        {"focus band", 0.5, 0.25, 0.25, 0, false, true, 8, 4, 4},
        {"flipped", 0.5, 0.25, 0.25, 0, true, true, 8, 12, 4},
        {"range below 1 blurs every row", 0.5, 0.05, 0.25, 0, false, true, 8, 4, 0.8},
        {"rectangle from y = 8", 0.5, 0.25, 0.25, 8, false, true, 8, 0, 4},
    };
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        for (const Case& c : cases) {
            KYBackground model;
            // The expected values use only the mask's height, as the unit of the sliders; its
            // samples are not filled in.
            model.set_alpha_mask(std::make_shared<ZGeneralPixelMap>(40, 32, zpf_y8));
            model.set_slider_value(KYBackground::slider_blur_strength, c.b);
            model.set_slider_value(KYBackground::slider_blur_focus_range, c.r);
            model.set_slider_value(KYBackground::slider_blur_focus_position, c.y);
            const ZGeneralPixelMap start = noisy(f, 20, 16, 7);
            // The blur works in place on this copy, since start is needed afterwards as the
            // unblurred source.
            ZGeneralPixelMap map(start);
            const ZRect image_rect(ZVector2(0.0, c.rect_y0), ZVector2(40.0, c.rect_y0 + 32.0));
            KYBackgroundSliders::apply_blur_sliders_to_image(model, &map, image_rect, c.flipped);
            if (!c.blurred) {
                EXPECT_EQ(bytes_of(map), bytes_of(start)) << c.what;
                continue;
            }
            ZGeneralPixelMap expected(start);
            // The empty rectangle means that strength, focus and range are taken directly in rows
            // of the map, without further scaling. The target starts as a copy of the source
            // because the blur keeps the target's alpha.
            BlurImageWithDOF(c.strength, c.focus, c.range).apply(expected, start, ZRect());
            EXPECT_EQ(bytes_of(map), bytes_of(expected)) << c.what;
            EXPECT_NE(bytes_of(map), bytes_of(start)) << c.what;
            // A range of 0.8 must give the same pixels as a range of 0: below 1 not even the focus
            // row stays sharp.
            if (c.range < 1.0) {
                ZGeneralPixelMap full(start);
                BlurImageWithDOF(c.strength, c.focus, 0.0).apply(full, start, ZRect());
                EXPECT_EQ(bytes_of(map), bytes_of(full)) << c.what;
            }
        }
        // No mask, or an empty photograph rectangle: nothing.
        KYBackground model;
        // The strength is set from the start and the mask only after the first call, so each of
        // the two calls has a single reason to do nothing: first the lacking mask, then the empty
        // rectangle.
        model.set_slider_value(KYBackground::slider_blur_strength, 0.5);
        ZGeneralPixelMap map = noisy(f, 20, 16, 9);
        const std::vector<unsigned char> before = bytes_of(map);
        KYBackgroundSliders::apply_blur_sliders_to_image(model, &map, ZRect(ZVector2(0.0, 0.0), 40.0, 32.0), false);
        EXPECT_EQ(bytes_of(map), before);
        model.set_alpha_mask(std::make_shared<ZGeneralPixelMap>(40, 32, zpf_y8));
        KYBackgroundSliders::apply_blur_sliders_to_image(model, &map, ZRect(), false);
        EXPECT_EQ(bytes_of(map), before);
    }
}

// Through the model: an opaque dark grey background layer under the
// temperature slider comes out with the gains of the slider; under the blur
// sliders it stays the same grey.
TEST(KYBackgroundSliders, SourceImageOfTheModel)
{
    const int w = 24, h = 20;
    // The photograph is 120 and the layer 60, so a result of 60 can only come from the layer.
    auto picture = std::make_shared<ZGeneralPixelMap>(grey(zpf_bgra8, w, h, 120, 255));
    KYBackground model;
    model.set_alpha_mask(std::make_shared<ZGeneralPixelMap>(w, h, zpf_y8));
    // A mask of zero marks the whole picture as background, which keeps the foreground photograph
    // out of the result.
    model.inq_alpha_mask()->fill(static_cast<unsigned char>(0));
    model.update_unmixed_images(false, picture, nullptr);
    auto layer = std::static_pointer_cast<BGFlatColorLayer>(
        model.add_new_layer(KYBackground::section_background, BGLayer::type_flat_color));
    layer->set_color(ZRGBColour(60.0 / 255.0, 60.0 / 255.0, 60.0 / 255.0, 1.0));
    const ZIntRect all(ZIntVector2(0, 0), w, h);
    auto plain = model.get_beautifier_source_image(picture, nullptr, all, false);
    ASSERT_TRUE(plain);
    // With only the default layers and no sliders the model would hand back the photograph itself;
    // a different pointer shows that the image was composed.
    ASSERT_NE(plain.get(), picture.get());
    for (int s = 0; s < 3; ++s)
        ASSERT_EQ(sample(*plain, 5, 5, s), 60u);

    // Setting a slider marks the model as changed, so the cached image is not returned again.
    // Holding on to plain also keeps its buffer from being reused, which the final comparison
    // needs.
    model.set_slider_value(slider_t(9), 1.0);
    auto warmer = model.get_beautifier_source_image(picture, nullptr, all, false);
    ASSERT_TRUE(warmer);
    // G = 1.189, so blue becomes 71 and red 50, while green stays at 60 because the tint is zero.
    const double G = std::pow(2.0, 0.25);
    EXPECT_EQ(sample(*warmer, 5, 5, 0), static_cast<unsigned>(std::floor(60 * G + 0.5)));
    EXPECT_EQ(sample(*warmer, 5, 5, 1), 60u);
    EXPECT_EQ(sample(*warmer, 5, 5, 2), static_cast<unsigned>(std::floor(60 / G + 0.5)));

    // A flat colour stays flat under the blur.
    model.set_slider_value(slider_t(9), 0.0);
    // Half of the height of 20 is a strength of 10 rows, well above the half pixel under which no
    // blur would run. The temperature has to be back at zero first, or its gains would spoil the
    // comparison with plain.
    model.set_slider_value(KYBackground::slider_blur_strength, 0.5);
    model.set_slider_value(KYBackground::slider_blur_focus_range, 0.1);
    model.set_slider_value(KYBackground::slider_blur_focus_position, 0.5);
    auto blurred = model.get_beautifier_source_image(picture, nullptr, all, false);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(bytes_of(*blurred), bytes_of(*plain));
}

}  // namespace
