// The hair-comb editor's least form: its flags, and renders that copy its
// work image (full size and at mip level 1, in bands), whatever the hair
// switch.
#include "Beautifier/HairComb/B3HairTexture.h"
#include "Beautifier/B3Config.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Colour map whose every 2 x 2 block (from the origin) holds one colour, so
// that its half-size level is the blocks' colours whatever the averaging.
ZGeneralPixelMap block_picture(int w, int h)
{
    ZGeneralPixelMap map(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = map.inq_pixel(x, y);
            p[0] = static_cast<unsigned char>(17 * (x / 2) + 3 * (y / 2));
            p[1] = static_cast<unsigned char>(40 + 5 * (y / 2));
            p[2] = static_cast<unsigned char>(200 - 7 * (x / 2));
            p[3] = 255;
        }
    return map;
}

// Every byte of the map set to v.
void fill_bytes(ZGeneralPixelMap* map, unsigned char v)
{
    for (int y = 0; y < map->inq_height(); ++y)
        std::memset(map->inq_row(y), v, std::size_t(map->inq_row_bytes()));
}

struct HairSwitch
{
    explicit HairSwitch(bool on) : was(B3Config::inq_hair_processing_enabled())
    {
        B3Config::set_hair_processing_enabled(on);
    }
    ~HairSwitch() { B3Config::set_hair_processing_enabled(was); }
    bool was;
};

void render(B3HairTexture* editor, ZGeneralPixelMap* dst, const ZIntRect& rect, int level, int no_bands)
{
    bool flag = true;
    editor->prepare_for_render(rect, dst, rect, level, RENDER_FULL, 1.0, flag, no_bands);
    EXPECT_FALSE(flag);
    const int h = rect.inq_height();
    for (int i = 0; i < no_bands; ++i) {
        const ZIntRect band(ZIntVector2(rect.x0, rect.y0 + i * h / no_bands), ZIntVector2(rect.x1, rect.y0 + (i + 1) * h / no_bands));
        editor->render_reentrant(band, dst, rect, level, RENDER_FULL, 1.0, flag, i, no_bands);
    }
    editor->rendering_finished(dst, rect, rect, level, RENDER_FULL);
}

}  // namespace

TEST(B3HairTextureTest, Flags)
{
    const struct { bool hair, section, effect; } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hair " << c.hair << " section " << c.section);
        HairSwitch hair(c.hair);
        B3HairTexture editor;
        EXPECT_FALSE(editor.inq_is_initialised());
        EXPECT_FALSE(editor.inq_has_changes());
        std::vector<double> params(360, 0.0);
        params[200] = 0.75;
        editor.set_params(params.data(), c.section);
        EXPECT_EQ(0.75, editor.inq_param(200));
        EXPECT_EQ(0.0, editor.inq_param(-1));
        EXPECT_EQ(0.0, editor.inq_param(360));
        EXPECT_EQ(c.effect, editor.inq_params_have_effect());
        editor.force_update();
        EXPECT_EQ(c.effect, editor.inq_has_changes());
        editor.set_has_changes(true);
        EXPECT_TRUE(editor.inq_has_changes());
        editor.set_has_changes(false);
        EXPECT_FALSE(editor.inq_has_changes());
        editor.set_params(nullptr, c.section);
        EXPECT_EQ(0.0, editor.inq_param(200));
        ZGeneralPixelMap image = block_picture(8, 6);
        editor.intialise(&image, nullptr, 12.5);
        EXPECT_TRUE(editor.inq_is_initialised());
        EXPECT_EQ(12.5, editor.inq_one_cm_in_pixels());
        editor.set_original_image(nullptr, nullptr);
        EXPECT_FALSE(editor.inq_is_initialised());
    }
}

TEST(B3HairTextureTest, RendersItsImage)
{
    for (bool hair : {true, false}) {
        SCOPED_TRACE(hair);
        HairSwitch on(hair);
        ZGeneralPixelMap image = block_picture(40, 30);
        B3HairTexture editor;
        editor.intialise(&image, nullptr, 10);
        // The work image is a copy: later edits of the original do not show.
        const ZGeneralPixelMap original = image;
        fill_bytes(&image, 0);

        // Full size, three bands over the rectangle (6, 4)-(34, 25).
        const ZIntRect rect(ZIntVector2(6, 4), ZIntVector2(34, 25));
        ZGeneralPixelMap full(rect.inq_width(), rect.inq_height(), zpf_bgra8);
        fill_bytes(&full, 9);
        render(&editor, &full, rect, 0, 3);
        int wrong = 0;
        for (int y = 0; y < full.inq_height(); ++y)
            for (int x = 0; x < full.inq_width(); ++x)
                for (int c = 0; c < 4; ++c)
                    wrong += full.inq_pixel(x, y)[c] != original.inq_pixel(x + 6, y + 4)[c];
        EXPECT_EQ(0, wrong);

        // Level 1 of the rectangle (10, 8)-(40, 30): 15 x 11 block colours.
        const ZIntRect half_rect(ZIntVector2(10, 8), ZIntVector2(40, 30));
        ZGeneralPixelMap half(15, 11, zpf_bgra8);
        fill_bytes(&half, 9);
        render(&editor, &half, half_rect, 1, 2);
        wrong = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 15; ++x)
                for (int c = 0; c < 4; ++c)
                    wrong += half.inq_pixel(x, y)[c] != original.inq_pixel(2 * x + 10, 2 * y + 8)[c];
        EXPECT_EQ(0, wrong);

        // A map of another format is left alone.
        ZGeneralPixelMap grey(10, 10, zpf_y8);
        fill_bytes(&grey, 9);
        render(&editor, &grey, ZIntRect(ZIntVector2(0, 0), 10, 10), 0, 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(9, grey.inq_pixel(x, y)[0]);
    }
}

TEST(B3HairTextureTest, RenderOutsideTheImageOrWithoutOne)
{
    ZGeneralPixelMap image = block_picture(20, 20);
    B3HairTexture editor;
    ZGeneralPixelMap dst(10, 10, zpf_bgra8);
    fill_bytes(&dst, 9);
    render(&editor, &dst, ZIntRect(ZIntVector2(0, 0), 10, 10), 0, 1);  // no image yet
    editor.intialise(&image, nullptr, 10);
    // Reaching past the image's right and top edges: only the overlap is copied.
    render(&editor, &dst, ZIntRect(ZIntVector2(15, 15), 10, 10), 0, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x < 5 && y < 5;
            ASSERT_EQ(inside ? image.inq_pixel(x + 15, y + 15)[1] : 9, dst.inq_pixel(x, y)[1]) << x << "," << y;
        }
    editor.clear_caches();
    render(&editor, &dst, ZIntRect(ZIntVector2(0, 0), 10, 10), 0, 1);
    EXPECT_EQ(image.inq_pixel(3, 3)[2], dst.inq_pixel(3, 3)[2]);
}
