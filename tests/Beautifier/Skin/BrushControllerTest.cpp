// The engine's mask brush: its dabs are the brush engine's dabs on the same
// mask, previews are taken back, strokes are committed and undone (and
// redone) byte for byte, the changed area is reported and reset, the smart
// brush follows the image, and a detached or unusable mask is left alone.
#include "Beautifier/Skin/BrushController.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ImagingCore/BrushMethodRenderer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<unsigned char> bytes_of(const ZGeneralPixelMap& map)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < map.inq_height(); ++y)
        out.insert(out.end(), map.inq_row(y), map.inq_row(y) + map.inq_row_bytes());
    return out;
}

int sample(const ZGeneralPixelMap& map, int x, int y)
{
    return map.inq_pixelformat() == zpf_y16 ? map.inq_row_as<std::uint16_t>(y)[x] : map.inq_row(y)[x];
}

// A grey mask with a ramp, so that lowering and raising both show.
ZGeneralPixelMap ramp_mask(zpixelformat_t format)
{
    ZGeneralPixelMap mask(48, 36, format);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            const int v = (x * 5 + y) % 200;
            if (format == zpf_y16)
                mask.inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(v * 257);
            else
                mask.inq_row(y)[x] = static_cast<unsigned char>(v);
        }
    return mask;
}

}  // namespace

TEST(BrushControllerTest, AirDabsAreTheBrushEnginesDabs)
{
    for (zpixelformat_t format : {zpf_y8, zpf_y16}) {
        SCOPED_TRACE(format);
        ZGeneralPixelMap mask = ramp_mask(format);
        ZGeneralPixelMap expected = mask;
        ZGeneralPixelMap expected_before = mask;

        BrushController brush;
        ZIntRect changed;
        brush.start_brushing(&mask, ZVector2(20.4, 15.6), 6.0, 0.5, 0.8, 1.0, changed, false, false, 1.0, true);
        brush.drag_mouse(ZVector2(27.0, 18.0), 0.8, changed, false, false, 1.0);
        brush.finish_brushing();

        // The same two dabs through the brush engine itself.
        BrushMethodRenderer engine(&expected, &expected_before, nullptr);
        ZIntRect rect;
        engine.set_params(6.0, 0.5, 0.8, false, false, rect);
        engine.set_value(255);
        engine.draw_brush_stroke(20, 16, rect, true, nullptr);
        engine.draw_brush_stroke(27, 18, rect, false, nullptr);
        EXPECT_EQ(bytes_of(expected), bytes_of(mask));
        EXPECT_EQ(rect, changed);
        EXPECT_GT(sample(mask, 20, 16), sample(expected_before, 20, 16));

        ZIntRect total;
        brush.inq_total_area_changed_and_reset(total);
        EXPECT_EQ(rect, total);
        brush.inq_total_area_changed_and_reset(total);
        EXPECT_TRUE(total.inq_is_null());
    }
}

TEST(BrushControllerTest, StrokesUndoAndRedo)
{
    for (zpixelformat_t format : {zpf_y8, zpf_y16}) {
        SCOPED_TRACE(format);
        ZGeneralPixelMap mask = ramp_mask(format);
        const std::vector<unsigned char> before = bytes_of(mask);
        BrushController brush;
        ZIntRect changed;
        // Lowering stroke (value 0).
        brush.start_brushing(&mask, ZVector2(10, 10), 5.0, 0.3, 1.0, 0.0, changed, false, false, 1.0, true);
        brush.drag_mouse(ZVector2(14, 12), 1.0, changed, false, false, 1.0);
        EXPECT_TRUE(brush.inq_brushing());
        brush.finish_brushing();
        EXPECT_FALSE(brush.inq_brushing());
        const std::vector<unsigned char> after = bytes_of(mask);
        ASSERT_NE(before, after);
        EXPECT_LT(sample(mask, 10, 10), 5 * (format == zpf_y16 ? 257 : 1) * 10);

        ZGeneralPixelMap* saved = nullptr;
        ZIntRect area;
        brush.get_undo_data(&saved, &area);
        std::unique_ptr<ZGeneralPixelMap> owned(saved);
        ASSERT_NE(nullptr, saved);
        EXPECT_EQ(changed, area);
        BrushController::perform_undo(saved, &mask, area);
        EXPECT_EQ(before, bytes_of(mask));
        BrushController::perform_undo(saved, &mask, area);
        EXPECT_EQ(after, bytes_of(mask));

        // Handed over once.
        ZGeneralPixelMap* again = nullptr;
        brush.get_undo_data(&again, &area);
        EXPECT_EQ(nullptr, again);
        EXPECT_TRUE(area.inq_is_null());

        // The whole mask as undo data.
        brush.save_whole_mask_for_undo(&mask);
        ZGeneralPixelMap* whole = nullptr;
        brush.get_undo_data(&whole, &area);
        std::unique_ptr<ZGeneralPixelMap> owned_whole(whole);
        ASSERT_NE(nullptr, whole);
        EXPECT_EQ(mask.inq_irect(), area);
        EXPECT_EQ(after, bytes_of(*whole));

        // A second stroke starts from the committed state: painting where
        // the first one lowered does not bring back the old values.
        brush.start_brushing(&mask, ZVector2(40, 30), 3.0, 0.3, 1.0, 1.0, changed, false, false, 1.0, true);
        brush.finish_brushing();
        EXPECT_EQ(sample(*whole, 10, 10), sample(mask, 10, 10));
    }
}

TEST(BrushControllerTest, PreviewIsTakenBack)
{
    ZGeneralPixelMap mask = ramp_mask(zpf_y8);
    const std::vector<unsigned char> before = bytes_of(mask);
    BrushController brush;
    ZIntRect changed;
    brush.hover_mouse(&mask, ZVector2(24, 18), 5.0, 0.5, 1.0, 1.0, changed, false, false, 1.0);
    EXPECT_NE(before, bytes_of(mask));
    EXPECT_FALSE(changed.inq_is_null());
    // A second preview replaces the first.
    brush.hover_mouse(&mask, ZVector2(5, 5), 5.0, 0.5, 1.0, 1.0, changed, false, false, 1.0);
    EXPECT_EQ(before[std::size_t(18 * 48 + 24)], mask.inq_row(18)[24]);
    ZIntRect removed;
    brush.remove_last_brush_stroke(&mask, removed);
    EXPECT_EQ(before, bytes_of(mask));
    EXPECT_FALSE(removed.inq_is_null());
    // Nothing left to take back.
    ZIntRect none;
    brush.remove_last_brush_stroke(&mask, none);
    EXPECT_TRUE(none.inq_is_null());
}

TEST(BrushControllerTest, SmartBrushFollowsTheImage)
{
    // Left half dark red, right half light blue.
    ZGeneralPixelMap image(48, 36, zpf_bgra8);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            unsigned char* p = image.inq_pixel(x, y);
            const bool left = x < 24;
            p[0] = left ? 20 : 230;
            p[1] = left ? 30 : 200;
            p[2] = left ? 160 : 40;
            p[3] = 255;
        }
    ZGeneralPixelMap mask(48, 36, zpf_y8);
    std::memset(mask.inq_data(), 0, std::size_t(mask.inq_bytes_per_row()) * 36);
    BrushController brush;
    ZIntRect changed;
    // No image yet: a smart dab paints nothing.
    brush.start_brushing(&mask, ZVector2(20, 18), 8.0, 0.5, 1.0, 1.0, changed, true, false, 1.0, true);
    brush.finish_brushing();
    EXPECT_EQ(0, mask.inq_row(18)[20]);
    brush.set_wrt(&image);
    brush.reset_original_mask();
    brush.start_brushing(&mask, ZVector2(20, 18), 8.0, 0.5, 1.0, 1.0, changed, true, false, 1.0, true);
    brush.finish_brushing();
    long red = 0, blue = 0;
    for (int y = 12; y < 25; ++y)
        for (int x = 0; x < 4; ++x) {
            red += mask.inq_row(y)[20 + x];
            blue += mask.inq_row(y)[24 + x];
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(red, 4 * blue);
}

TEST(BrushControllerTest, DetachedOrUnusableMask)
{
    ZGeneralPixelMap mask = ramp_mask(zpf_y8);
    const std::vector<unsigned char> before = bytes_of(mask);
    BrushController brush;
    brush.init_brush(&mask, 25.0);
    EXPECT_EQ(&mask, brush.inq_mask());
    EXPECT_EQ(25.0, brush.inq_one_cm_in_pixels());
    brush.set_mask(nullptr);
    EXPECT_EQ(nullptr, brush.inq_mask());
    ZIntRect changed;
    brush.drag_mouse(ZVector2(10, 10), 1.0, changed, false, false, 1.0);  // no stroke
    brush.finish_brushing();
    EXPECT_TRUE(changed.inq_is_null());
    ZGeneralPixelMap colour(10, 10, zpf_bgra8);
    brush.start_brushing(&colour, ZVector2(5, 5), 3.0, 0.5, 1.0, 1.0, changed, false, false, 1.0, true);
    brush.start_brushing(nullptr, ZVector2(5, 5), 3.0, 0.5, 1.0, 1.0, changed, false, false, 1.0, true);
    EXPECT_TRUE(changed.inq_is_null());
    // Dabs outside the mask, absurd settings.
    brush.start_brushing(&mask, ZVector2(-500, 1e300), std::nan(""), -1, 7, 1.0, changed, false, false, -3, true);
    brush.drag_mouse(ZVector2(1e9, -1e9), std::nan(""), changed, false, false, 0);
    brush.finish_brushing();
    EXPECT_EQ(before, bytes_of(mask));
    // Undo data that does not fit is refused.
    HLXVisionLib::VQuietWarnings quiet;
    ZGeneralPixelMap small(4, 4, zpf_y8);
    ZIntRect big(ZIntVector2(0, 0), 10, 10);
    BrushController::perform_undo(&small, &mask, big);
    ZGeneralPixelMap wide(10, 10, zpf_y16);
    BrushController::perform_undo(&wide, &mask, big);
    BrushController::perform_undo(nullptr, &mask, big);
    EXPECT_EQ(before, bytes_of(mask));
    EXPECT_EQ(3u, quiet.inq_count());
}
