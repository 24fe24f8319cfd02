#include "Beautifier/Background/KYBackground.h"

#include "Beautifier/Background/BGFlatColorLayer.h"
#include "Beautifier/Background/BGGradientColorLayer.h"
#include "Beautifier/Background/BGImageLayer.h"
#include "Beautifier/Background/BGOriginalImageLayer.h"
#include "Beautifier/FaceEditor/AutoColorBalance.h"

#include "tests/Beautifier/Background/BackgroundTestSupport.h"

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

typedef KYBackground::layer_section_t section_t;
const section_t k_bg = KYBackground::section_background;
const section_t k_fg = KYBackground::section_foreground;
const section_t k_over = KYBackground::section_overlays;

// An opaque 8-bit picture with a smooth pattern.
std::shared_ptr<ZGeneralPixelMap> photo(int w, int h)
{
    auto m = std::make_shared<ZGeneralPixelMap>(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = m->inq_pixel(x, y);
            p[0] = uint8_t(20 + 5 * x);
            p[1] = uint8_t(40 + 7 * y);
            p[2] = uint8_t((x * y) % 251);
            p[3] = 255;
        }
    return m;
}

// A grey mask: 255 inside the ellipse centred in the picture with the
// semi-axes given, 0 outside.
std::shared_ptr<ZGeneralPixelMap> ellipse_mask(int w, int h, double ax, double ay)
{
    auto m = std::make_shared<ZGeneralPixelMap>(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / ax, dy = (y + 0.5 - h / 2.0) / ay;
            *m->inq_pixel(x, y) = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    return m;
}

// A model over the picture with the mask and both unmixed images made
// from the picture.
void set_up(KYBackground* model, const std::shared_ptr<ZGeneralPixelMap>& picture,
            const std::shared_ptr<ZGeneralPixelMap>& mask)
{
    model->set_alpha_mask(mask);
    model->update_unmixed_images(false, picture, nullptr);
}

ZIntRect whole(const ZGeneralPixelMap& m) { return ZIntRect(ZIntVector2(0, 0), m.inq_width(), m.inq_height()); }

bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() || a.inq_pixelformat() != b.inq_pixelformat())
        return false;
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y), std::size_t(a.inq_row_bytes())) != 0)
            return false;
    return true;
}

std::shared_ptr<BGFlatColorLayer> flat(KYBackground* model, section_t s, const ZRGBColour& c, double opacity)
{
    auto layer = std::static_pointer_cast<BGFlatColorLayer>(model->add_new_layer(s, BGLayer::type_flat_color));
    layer->set_color(c);
    layer->set_opacity(opacity);
    return layer;
}

}  // namespace

TEST(KYBackground, FreshModel)
{
    KYBackground model;
    ASSERT_EQ(model.inq_layers(k_bg).size(), 1u);
    ASSERT_EQ(model.inq_layers(k_fg).size(), 1u);
    EXPECT_TRUE(model.inq_layers(k_over).empty());
    const auto* p0 = dynamic_cast<const BGOriginalImageLayer*>(model.inq_layers(k_bg)[0].get());
    const auto* p1 = dynamic_cast<const BGOriginalImageLayer*>(model.inq_layers(k_fg)[0].get());
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(p0->inq_part(), BGOriginalImageLayer::part_background);
    EXPECT_EQ(p1->inq_part(), BGOriginalImageLayer::part_foreground);
    EXPECT_EQ(p0->inq_owner(), &model);
    EXPECT_TRUE(model.inq_unmixed_images_partial());
    EXPECT_FALSE(model.inq_is_enabled());
    EXPECT_FALSE(model.inq_any_changes_set());
    EXPECT_FALSE(model.inq_mask_set());
    EXPECT_FALSE(model.inq_any_overlays());
    EXPECT_FALSE(model.inq_any_fg_images());
    EXPECT_TRUE(model.inq_layers(static_cast<section_t>(3)).empty());
}

TEST(KYBackground, Keys)
{
    const struct {
        int slider;
        const char* key;
    } table[] = {{0, "IB"}, {8, "IS"}, {10, "IN"}, {11, "BL"}, {13, "BY"}, {14, "FB"}, {24, "FN"}, {25, "AA"},
                 {26, "AB"}, {27, nullptr}, {-1, nullptr}};
    for (const auto& c : table) {
        const char* k = KYBackground::get_slider_key(static_cast<KYBackground::slider_t>(c.slider));
        if (c.key) {
            EXPECT_STREQ(k, c.key) << c.slider;
        } else {
            EXPECT_EQ(k, nullptr) << c.slider;
        }
    }
    EXPECT_STREQ(KYBackground::get_slider_key(KYBackground::global_slider_b), "GB");
    EXPECT_STREQ(KYBackground::get_slider_key(KYBackground::global_slider_s), "GS");
    EXPECT_EQ(KYBackground::get_slider_key(static_cast<KYBackground::background_global_slider_t>(3)), nullptr);
    EXPECT_STREQ(KYBackground::get_replace_factor_key(), "BG");
    EXPECT_STREQ(KYBackground::get_bg_enabled_key(), "EN");
    EXPECT_STREQ(KYBackground::get_bg_transparent_key(), "BT");
}

TEST(KYBackground, InsertRemoveMove)
{
    KYBackground model;
    const std::shared_ptr<BGLayer> a = model.new_layer(BGLayer::type_flat_color);
    const std::shared_ptr<BGLayer> b = model.new_layer(BGLayer::type_gradient_color);
    const std::shared_ptr<BGLayer> c = model.new_layer(BGLayer::type_image);
    EXPECT_FALSE(model.new_layer(BGLayer::type_original_image));
    model.insert_layer(a, k_bg, 10);  // section of 1: appended
    model.insert_layer(b, k_bg, 10);  // section of 2: appended
    model.insert_layer(c, k_bg, 0);
    const KYBackground::layer_list_t& s = model.inq_layers(k_bg);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], c);
    EXPECT_EQ(s[2], a);
    EXPECT_EQ(s[3], b);
    model.insert_layer(model.new_layer(BGLayer::type_flat_color), k_bg, -3);
    EXPECT_EQ(s.size(), 5u);
    // Removing a layer that is not in the section changes nothing.
    model.clear_any_changes();
    model.remove_layer(a, k_fg);
    model.remove_layer(model.new_layer(BGLayer::type_flat_color), k_bg);
    EXPECT_EQ(s.size(), 5u);
    model.clear_any_changes();
    model.remove_layer(a, k_fg);
    EXPECT_FALSE(model.inq_any_changes_set());
    model.remove_layer(a, k_bg);
    EXPECT_TRUE(model.inq_any_changes_set());
    EXPECT_EQ(s.size(), 4u);
    model.move_layer(b, k_bg, 0);
    EXPECT_EQ(s[0], b);
    EXPECT_EQ(s[1], c);
    // Unset picture layers.
    EXPECT_EQ(model.find_unset_image_layer_index(k_bg), 1);
    EXPECT_EQ(model.find_unset_image_layer_index(k_fg), -1);
    model.add_new_layer(k_fg, BGLayer::type_image);
    EXPECT_TRUE(model.inq_any_fg_images());
    EXPECT_TRUE(model.find_if_color_layer_added(k_bg));
    EXPECT_FALSE(model.find_if_color_layer_added(k_fg));
    model.delete_unset_image_layers();
    EXPECT_EQ(model.find_unset_image_layer_index(k_bg), -1);
    EXPECT_FALSE(model.inq_any_fg_images());
    EXPECT_EQ(s.size(), 3u);
}

// The change flag: the query answers what the flag holds; a newly created
// model counts as changed; every layer, slider or mask change sets it.
TEST(KYBackground, ChangeFlag)
{
    KYBackground model;
    EXPECT_FALSE(model.inq_any_changes_set());
    model.set_changed();
    EXPECT_TRUE(model.inq_any_changes_set());
    model.clear_any_changes();
    EXPECT_FALSE(model.inq_any_changes_set());
    model.set_newly_created(true);
    EXPECT_TRUE(model.inq_newly_created());
    EXPECT_TRUE(model.inq_any_changes_set());
    model.clear_any_changes();
    model.set_newly_created(false);
    EXPECT_FALSE(model.inq_any_changes_set());
    const std::vector<std::pair<const char*, std::function<void()>>> marking = {
        {"slider", [&] { model.set_slider_value(KYBackground::slider_blur_strength, 0.1); }},
        {"global slider", [&] { model.set_global_slider_value(KYBackground::global_slider_e, 3); }},
        {"transparent", [&] { model.set_make_background_transparent(true); }},
        {"mask", [&] { model.set_alpha_mask(ellipse_mask(8, 6, 3, 2)); }},
        {"reset unmixed", [&] { model.reset_unmixed_images(); }},
        {"new layer", [&] { model.add_new_layer(k_over, BGLayer::type_flat_color); }},
    };
    for (const auto& m : marking) {
        model.clear_any_changes();
        m.second();
        EXPECT_TRUE(model.inq_any_changes_set()) << m.first;
    }
    // Replacing the sliders wholesale does not mark.
    model.clear_any_changes();
    model.set_slider_values({{KYBackground::slider_bg_first, 1.0}});
    model.set_global_sliders({});
    EXPECT_FALSE(model.inq_any_changes_set());
}

TEST(KYBackground, SliderQueries)
{
    KYBackground model;
    EXPECT_EQ(model.inq_slider_value(KYBackground::slider_blur_strength), 0.0);
    EXPECT_FALSE(model.inq_any_sliders_to_apply());
    const struct {
        int slider;
        bool any, bg, fg;
    } table[] = {{0, true, true, false}, {13, true, true, false}, {14, true, false, true}, {24, true, false, true},
                 {25, true, false, false}, {26, true, false, false}};
    for (const auto& c : table) {
        KYBackground m;
        m.set_slider_value(static_cast<KYBackground::slider_t>(c.slider), 0.5);
        EXPECT_EQ(m.inq_any_sliders_to_apply(), c.any) << c.slider;
        EXPECT_EQ(m.inq_any_bg_sliders_to_apply(), c.bg) << c.slider;
        EXPECT_EQ(m.inq_any_fg_sliders_to_apply(), c.fg) << c.slider;
        m.set_fg_sliders_disabled(true);
        EXPECT_FALSE(m.inq_any_fg_sliders_to_apply()) << c.slider;
        EXPECT_FALSE(m.inq_is_fg_sliders_enabled());
    }
    // A slider outside the enumeration is not stored.
    model.set_slider_value(static_cast<KYBackground::slider_t>(27), 1.0);
    EXPECT_TRUE(model.inq_sliders().empty());
    // Zero values do not count.
    model.set_slider_value(KYBackground::slider_fg_first, 0.0);
    EXPECT_FALSE(model.inq_any_sliders_to_apply());
    // The mask without global sliders is kept while one of them is set.
    model.set_alpha_mask_without_global_sliders(ellipse_mask(4, 4, 1, 1));
    model.set_global_slider_value(KYBackground::global_slider_s, 2);
    model.delete_alpha_mask_without_global_sliders_if_not_needed();
    EXPECT_TRUE(model.inq_alpha_mask_without_global_sliders());
    model.set_global_slider_value(KYBackground::global_slider_s, 0);
    model.delete_alpha_mask_without_global_sliders_if_not_needed();
    EXPECT_FALSE(model.inq_alpha_mask_without_global_sliders());
}

TEST(KYBackground, AutomaticColourRatios)
{
    KYBackground model;
    double r = 0, g = 0, b = 0;
    model.get_auto_color_ratios(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);
    EXPECT_FALSE(model.inq_is_auto_color_enabled());
    EXPECT_FALSE(model.inq_is_auto_color_active());
    // With a balance: a = 4, b = -4 give G = 2, F = 1/2 and the ratios
    // 1 / (F G), F, G / F.
    model.set_auto_color_balance(std::make_unique<AutoColorBalance>());
    model.set_slider_value(KYBackground::slider_auto_a, 4.0);
    model.set_slider_value(KYBackground::slider_auto_b, -4.0);
    model.get_auto_color_ratios(r, g, b);
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_NEAR(g, 0.5, 1e-12);
    EXPECT_NEAR(b, 4.0, 1e-12);
}

TEST(KYBackground, UnmixedImagesFullAndPartial)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(12, 9);
    // Unmixed images that are the photograph itself are dropped.
    {
        KYBackground model;
        model.set_unmixed_foreground_image(picture);
        model.set_unmixed_background_image(picture);
        model.set_unmixed_images_partial(false);
        model.update_unmixed_images(true, picture, nullptr);
        EXPECT_TRUE(model.inq_unmixed_images_partial());
        EXPECT_FALSE(model.inq_unmixed_foreground_image());
        EXPECT_FALSE(model.inq_unmixed_background_image());
    }
    KYBackground model;
    // Partial to full without unmixed images: opaque copies of the photograph.
    model.update_unmixed_images(false, picture, nullptr);
    EXPECT_FALSE(model.inq_unmixed_images_partial());
    ASSERT_TRUE(model.inq_unmixed_foreground_image() && model.inq_unmixed_background_image());
    EXPECT_NE(model.inq_unmixed_foreground_image(), picture);
    EXPECT_TRUE(same_pixels(*model.inq_unmixed_foreground_image(), *picture));
    // One pixel of the background differs: to the partial form every other
    // pixel becomes zero, that one stays; the foreground equal throughout is
    // dropped.
    uint8_t* p = model.inq_unmixed_background_image()->inq_pixel(3, 4);
    p[0] = uint8_t(p[0] + 1);
    model.update_unmixed_images(true, picture, nullptr);
    EXPECT_FALSE(model.inq_unmixed_foreground_image());
    const std::shared_ptr<ZGeneralPixelMap> bg = model.inq_unmixed_background_image();
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->inq_pixel(3, 4)[0], uint8_t(picture->inq_pixel(3, 4)[0] + 1));
    EXPECT_EQ(bg->inq_pixel(3, 4)[3], 255);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(bg->inq_pixel(0, 0)[c], 0);
    // Nothing when the form does not change.
    model.update_unmixed_images(true, picture, nullptr);
    EXPECT_EQ(model.inq_unmixed_background_image(), bg);
    // Back to full: the zeroed pixels take the photograph's colour, opaque.
    model.update_unmixed_images(false, picture, nullptr);
    EXPECT_EQ(bg->inq_pixel(0, 0)[0], picture->inq_pixel(0, 0)[0]);
    EXPECT_EQ(bg->inq_pixel(0, 0)[3], 255);
    EXPECT_EQ(bg->inq_pixel(3, 4)[0], uint8_t(picture->inq_pixel(3, 4)[0] + 1));
}

// Only the default layers and no slider: the whole photograph is the
// source image itself.
TEST(KYBackground, DefaultLayersGiveThePhotographItself)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(40, 30);
    KYBackground model;
    EXPECT_EQ(model.get_beautifier_source_image(picture, nullptr, whole(*picture), false), picture);
    set_up(&model, picture, ellipse_mask(40, 30, 12, 9));
    EXPECT_EQ(model.get_beautifier_source_image(picture, nullptr, whole(*picture), false), picture);
    // A crop is composed: the photograph's pixels, not the photograph.
    const ZIntRect crop(ZIntVector2(10, 5), 20, 20);
    const std::shared_ptr<const ZGeneralPixelMap> part = model.get_beautifier_source_image(picture, nullptr, crop, false);
    ASSERT_TRUE(part);
    EXPECT_NE(part, picture);
    ZGeneralPixelMap want(*picture, crop);
    EXPECT_TRUE(part->is_same_as(&want, 1));
    // A slider makes it composed too.
    model.set_slider_value(KYBackground::slider_blur_strength, 0.25);
    EXPECT_NE(model.get_beautifier_source_image(picture, nullptr, whole(*picture), false), picture);
}

// The cache is reused only for the same rectangle, profile and foreground
// choice: another crop of the same size is made again.
TEST(KYBackground, SourceImageCacheKeyedByRectangleAndProfile)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(40, 30);
    const std::shared_ptr<ZGeneralPixelMap> mask = ellipse_mask(40, 30, 12, 9);
    KYBackground model;
    set_up(&model, picture, mask);
    flat(&model, k_bg, ZRGBColour(0.0, 0.0, 1.0, 1.0), 0.5);
    const ZIntRect a(ZIntVector2(0, 0), 16, 12), b(ZIntVector2(20, 14), 16, 12);
    const auto first = model.get_beautifier_source_image(picture, nullptr, a, false);
    EXPECT_EQ(model.get_beautifier_source_image(picture, nullptr, a, false), first);
    const auto second = model.get_beautifier_source_image(picture, nullptr, b, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(second, first);
    KYBackground fresh;
    set_up(&fresh, picture, mask);
    flat(&fresh, k_bg, ZRGBColour(0.0, 0.0, 1.0, 1.0), 0.5);
    const auto want = fresh.get_beautifier_source_image(picture, nullptr, b, false);
    EXPECT_TRUE(same_pixels(*second, *want));
    EXPECT_FALSE(same_pixels(*second, *first));
    // A profile where there was none, and back: made again each time; an
    // equal profile in another object is the same profile.
    const std::shared_ptr<const ZICC> srgb = ZICC::get_srgb();
    const auto with_icc = model.get_beautifier_source_image(picture, srgb, b, false);
    EXPECT_NE(with_icc, second);
    EXPECT_EQ(model.get_beautifier_source_image(picture, ZICC::get_srgb(), b, false), with_icc);
    EXPECT_NE(model.get_beautifier_source_image(picture, nullptr, b, false), with_icc);
    // Without the foreground and with it.
    const auto no_fg = model.get_beautifier_source_image(picture, nullptr, b, true);
    const auto with_fg = model.get_beautifier_source_image(picture, nullptr, b, false);
    EXPECT_FALSE(same_pixels(*no_fg, *with_fg));
    EXPECT_TRUE(same_pixels(*with_fg, *want));
    // A change drops the cache.
    model.set_changed();
    EXPECT_NE(model.get_beautifier_source_image(picture, nullptr, b, false), with_fg);
}

// A source image nobody holds any more lends its buffer to the next one:
// what is made in it is what a fresh model makes.
TEST(KYBackground, RebuiltSourceImageIsMadeAfresh)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(32, 24);
    const std::shared_ptr<ZGeneralPixelMap> mask = ellipse_mask(32, 24, 9, 7);
    const ZIntRect crop(ZIntVector2(4, 4), 20, 16);
    KYBackground model;
    set_up(&model, picture, mask);
    const std::shared_ptr<BGFlatColorLayer> layer = flat(&model, k_bg, ZRGBColour(1.0, 0.0, 0.0, 1.0), 1.0);
    model.get_beautifier_source_image(picture, nullptr, crop, false);
    // A layer that lets the black fill show where the red one covered all.
    layer->set_opacity(0.5);
    const auto again = model.get_beautifier_source_image(picture, nullptr, crop, false);
    KYBackground fresh;
    set_up(&fresh, picture, mask);
    flat(&fresh, k_bg, ZRGBColour(1.0, 0.0, 0.0, 1.0), 0.5);
    const auto want = fresh.get_beautifier_source_image(picture, nullptr, crop, false);
    ASSERT_TRUE(again && want);
    EXPECT_TRUE(same_pixels(*again, *want));
    // The other way round: from half red to opaque red.
    layer->set_opacity(1.0);
    const auto opaque = model.get_beautifier_source_image(picture, nullptr, crop, true);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->inq_pixel(0, 0)[2], 255);
    EXPECT_EQ(opaque->inq_pixel(0, 0)[0], 0);
    EXPECT_EQ(opaque->inq_pixel(0, 0)[3], 255);
}

// A gradient hiding everything below it, drawn into the buffer of an opaque
// red source image, gives what it gives over a cleared map: left uncleared
// only where it writes every sample (0.999 is the full level at 8 bits but
// not at 16, where the red would show through).
TEST(KYBackground, SourceImageOverAnOpaqueGradientIsThatOverAClearedMap)
{
    const ZIntRect crop(ZIntVector2(3, 2), 24, 18);
    for (int bytes : {1, 2})
        for (double opacity : {1.0, 0.999}) {
            SCOPED_TRACE(std::to_string(bytes) + " byte(s), opacity " + std::to_string(opacity));
            std::shared_ptr<ZGeneralPixelMap> picture = photo(32, 24);
            if (bytes == 2)
                picture->convert_to_16bps();
            KYBackground model;
            set_up(&model, picture, ellipse_mask(32, 24, 9, 7));
            const std::shared_ptr<BGFlatColorLayer> red = flat(&model, k_bg, ZRGBColour(1.0, 0.0, 0.0, 1.0), 1.0);
            {
                const auto first = model.get_beautifier_source_image(picture, nullptr, crop, true);
                ASSERT_TRUE(first);
                ASSERT_EQ(first->inq_bytes_per_sample(), bytes);
            }
            model.remove_layer(red, k_bg);
            auto g = std::static_pointer_cast<BGGradientColorLayer>(
                model.add_new_layer(k_bg, BGLayer::type_gradient_color));
            g->set_color(0, ZRGBColour(0.2, 0.3, 0.8));
            g->set_color(1, ZRGBColour(0.9, 0.8, 0.3));
            g->set_position(0, ZVector2(0.1, 0.9));
            g->set_position(1, ZVector2(0.8, 0.1));
            g->set_opacity(opacity);
            ASSERT_TRUE(model.find_if_layer_section_opaque(k_bg, ZRect(crop)));
            const auto out = model.get_beautifier_source_image(picture, nullptr, crop, true);
            ASSERT_TRUE(out);
            ZGeneralPixelMap want(crop.inq_width(), crop.inq_height(), out->inq_pixelformat());
            want.clear();
            g->composite(&want, nullptr, ZRect(crop));
            EXPECT_TRUE(same_pixels(*out, want));
        }
}

// An opaque flat layer placed last in section 0 hides the photograph below
// it and is drawn without the black fill; a layer just below the opaque
// threshold is drawn over the fill.
TEST(KYBackground, OpaqueLayerHidesWhatLiesBelow)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(20, 16);
    const ZIntRect all = whole(*picture);
    const struct {
        double opacity;
        bool opaque;
    } table[] = {{0.999, true}, {0.99, false}};
    for (const auto& c : table) {
        KYBackground model;
        set_up(&model, picture, ellipse_mask(20, 16, 5, 4));
        // Green at half alpha: weight alpha x opacity, about one half.
        flat(&model, k_bg, ZRGBColour(0.0, 1.0, 0.0, 0.5), c.opacity);
        EXPECT_EQ(model.find_if_layer_section_opaque(k_bg, ZRect(all)), c.opaque);
        const auto out = model.get_beautifier_source_image(picture, nullptr, all, true);
        ASSERT_TRUE(out);
        const uint8_t* p = out->inq_pixel(2, 2);
        if (c.opaque) {
            // Over the cleared map: neither black nor the photograph below.
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[2], 0);
            EXPECT_LT(p[3], 200);
            EXPECT_GT(p[3], 100);
        } else {
            EXPECT_EQ(p[3], 255);
            // The photograph shows through half of the green.
            EXPECT_NEAR(p[0], picture->inq_pixel(2, 2)[0] / 2.0, 2.0);
        }
    }
}

// messi5.jpg with an ellipse as the person's mask: an opaque black flat
// layer in section 0 leaves black outside the mask and the photograph
// inside, at 8 and at 16 bits.
TEST(KYBackground, BlackBackgroundBehindThePerson)
{
    const std::string file = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!file.empty() && QFileInfo::exists(QString::fromStdString(file)), "opencv-doc's messi5.jpg");
    for (int bytes : {1, 2}) {
        ZImageReader reader(ZFileLocation(file.c_str(), false));
        std::shared_ptr<ZGeneralPixelMap> picture(reader.read_image_general(0, 0));
        ASSERT_TRUE(picture);
        picture->convert_y_to_rgba();
        ASSERT_EQ(picture->inq_pixelformat(), zpf_bgra8);
        if (bytes == 2)
            picture->convert_to_16bps();
        const int w = picture->inq_width(), h = picture->inq_height();
        const std::shared_ptr<ZGeneralPixelMap> mask = ellipse_mask(w, h, w / 5.0, h / 3.0);
        KYBackground model;
        set_up(&model, picture, mask);
        flat(&model, k_bg, ZRGBColour(0.0, 0.0, 0.0, 1.0), 1.0);
        const auto out = model.get_beautifier_source_image(picture, nullptr, whole(*picture), false);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->inq_width(), w);
        ASSERT_EQ(out->inq_height(), h);
        ASSERT_EQ(out->inq_pixelformat(), picture->inq_pixelformat());
        // In 8-bit levels.
        auto sample = [bytes](const ZGeneralPixelMap& m, int x, int y, int c) {
            return bytes == 2 ? m.inq_row_as<uint16_t>(y)[4 * x + c] / 257.0 : double(m.inq_row_as<uint8_t>(y)[4 * x + c]);
        };
        double worst_inside = 0, worst_outside = 0;
        int inside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool in = *mask->inq_pixel(x, y) != 0;
                inside += in ? 1 : 0;
                for (int c = 0; c < 3; ++c) {
                    if (in)
                        worst_inside = std::max(worst_inside, std::fabs(sample(*out, x, y, c) - sample(*picture, x, y, c)));
                    else
                        worst_outside = std::max(worst_outside, sample(*out, x, y, c));
                }
            }
        EXPECT_GT(inside, w * h / 10);
        EXPECT_LE(worst_inside, 1.0) << bytes << " byte(s)";
        EXPECT_LE(worst_outside, 1.0) << bytes << " byte(s)";
    }
}

TEST(KYBackground, UnmixedForegroundAlone)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = photo(24, 18);
    KYBackground model;
    set_up(&model, picture, ellipse_mask(24, 18, 6, 5));
    model.set_use_unmixed_foreground(true);
    const ZIntRect crop(ZIntVector2(4, 2), 12, 10);
    const auto out = model.get_beautifier_source_image(picture, nullptr, crop, false);
    ASSERT_TRUE(out);
    ZGeneralPixelMap want(*picture, crop);
    EXPECT_TRUE(out->is_same_as(&want, 1));
}

// Adopted clones belong to the model that copied them.
TEST(KYBackground, CopiedLayersTakeThisModelAsOwner)
{
    KYBackground source, target;
    flat(&source, k_bg, ZRGBColour(1.0), 0.5);
    source.add_new_layer(k_over, BGLayer::type_gradient_color);
    target.add_new_layer(k_fg, BGLayer::type_image);
    target.copy_background_edit_settings_from(source);
    for (section_t s : {k_bg, k_fg, k_over}) {
        ASSERT_EQ(target.inq_layers(s).size(), source.inq_layers(s).size()) << s;
        for (std::size_t i = 0; i < target.inq_layers(s).size(); ++i) {
            EXPECT_NE(target.inq_layers(s)[i], source.inq_layers(s)[i]);
            EXPECT_EQ(target.inq_layers(s)[i]->inq_type(), source.inq_layers(s)[i]->inq_type());
            EXPECT_EQ(target.inq_layers(s)[i]->inq_owner(), &target);
        }
    }
    EXPECT_EQ(target.inq_layers(k_bg)[1]->inq_opacity(), 0.5);
    source.clear_any_changes();
    target.clear_any_changes();
    target.inq_layers(k_bg)[1]->set_opacity(0.25);
    EXPECT_TRUE(target.inq_any_changes_set());
    EXPECT_FALSE(source.inq_any_changes_set());
    EXPECT_EQ(source.inq_layers(k_bg)[1]->inq_opacity(), 0.5);
}

TEST(KYBackground, OverlaysOnlyWhenEnabled)
{
    KYBackground model;
    model.set_original_image_size(ZSize(6, 4));
    flat(&model, k_over, ZRGBColour(1.0, 0.0, 0.0, 1.0), 1.0);
    EXPECT_TRUE(model.inq_any_overlays());
    ZGeneralPixelMap m(6, 4, zpf_bgra8);
    m.clear();
    model.composite_overlays(&m, ZIntRect(ZIntVector2(0, 0), 6, 4), 0, nullptr);
    EXPECT_EQ(m.inq_pixel(1, 1)[2], 0);
    model.set_is_enabled(true);
    model.composite_overlays(&m, ZIntRect(ZIntVector2(0, 0), 6, 4), 0, nullptr);
    EXPECT_EQ(m.inq_pixel(1, 1)[2], 255);
    EXPECT_EQ(m.inq_pixel(1, 1)[0], 0);
}

TEST(KYBackground, CropAndPictureBounds)
{
    KYBackground model;
    EXPECT_EQ(model.get_maximum_crop_bounds(101, 60), ZIntRect(ZIntVector2(-50, -30), 202, 120));
    EXPECT_TRUE(model.get_background_image_bounds().inq_is_null());
    auto im = std::static_pointer_cast<BGImageLayer>(model.add_new_layer(k_bg, BGLayer::type_image));
    // Not loaded: as wide as high.
    im->set_image_center(ZVector2(300.0, 10.0));
    im->set_image_height(40.0);
    EXPECT_EQ(model.get_background_image_bounds(), ZIntRect(ZIntVector2(280, -10), 40, 40));
    EXPECT_EQ(model.get_maximum_crop_bounds(100, 60), ZIntRect(ZIntVector2(-50, -30), ZIntVector2(320, 90)));
    // A picture layer of the overlays widens the crop bounds, not the
    // background's.
    auto over = std::static_pointer_cast<BGImageLayer>(model.add_new_layer(k_over, BGLayer::type_image));
    over->set_image_center(ZVector2(-200.0, 0.0));
    over->set_image_height(10.0);
    EXPECT_EQ(model.get_maximum_crop_bounds(100, 60).x0, -205);
    EXPECT_EQ(model.get_background_image_bounds(), ZIntRect(ZIntVector2(280, -10), 40, 40));
}
