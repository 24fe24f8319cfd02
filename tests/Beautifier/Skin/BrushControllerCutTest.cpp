// The engine's mask brush with the smart brush's graph cut: a smart dab
// through the controller reaches the cut (the disc of a constructed
// two-colour picture without the island of the same colour beyond a gap,
// byte for byte the brush engine's own cut dab), a dragged dab of the
// stroke keeps the cut (grows only along the brush colour), and a cut
// preview is taken back exactly.
#include "Beautifier/Skin/BrushController.h"
#include "ImagingCore/BrushMethodRenderer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/ImagingCore/TwoColourPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Picture = imagingtest::TwoColourPicture;
constexpr int k_w = 160, k_h = 140;

std::vector<unsigned char> bytes_of(const ZGeneralPixelMap& map)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < map.inq_height(); ++y)
        out.insert(out.end(), map.inq_row(y), map.inq_row(y) + map.inq_row_bytes());
    return out;
}

struct CutScene
{
    ZGeneralPixelMap picture{k_w, k_h, zpf_bgra8};
    ZGeneralPixelMap mask{k_w, k_h, zpf_y8};
    BrushController brush;

    CutScene()
    {
        Picture::draw(&picture);
        mask.clear();
        brush.set_wrt(&picture);
    }
    // The first dab of a stroke at the disc's centre.
    void start(double radius, double softness, bool cut, ZIntRect* changed)
    {
        brush.start_brushing(&mask, ZVector2(Picture::disc_x, Picture::disc_y), radius, softness, 1.0, 1.0, *changed,
                             true, cut, 32.0, true);
    }
};

int count_selected_island(const ZGeneralPixelMap& mask)
{
    int n = 0;
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x)
            n += Picture::in_island(x, y) && mask.inq_row(y)[x] > 0;
    return n;
}

}  // namespace

TEST(BrushControllerCutTest, SmartDabReachesTheCut)
{
    CutScene s;
    ZIntRect changed;
    s.start(47.0, 0.3, true, &changed);
    s.brush.finish_brushing();
    ASSERT_FALSE(changed.inq_is_null());

    // Within 0.8 R of the dab (R = int(1.2 * 47 - 0.1) = 56) the selection is
    // the disc: its IoU with the drawn disc, and nothing of B or the island.
    const int reach = 8 * 56 / 10;
    int both = 0, either = 0, island = 0, b_selected = 0;
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            const int dx = x - Picture::disc_x, dy = y - Picture::disc_y;
            if (dx * dx + dy * dy >= reach * reach)
                continue;
            const bool selected = s.mask.inq_row(y)[x] > 127;
            const bool disc = Picture::in_disc(x, y);
            both += selected && disc;
            either += selected || disc;
            if (Picture::in_island(x, y))
                ++island;
            else if (!disc)
                b_selected += selected;
        }
    ASSERT_GT(either, 0);
    const double iou = double(both) / either;
    ::testing::Test::RecordProperty("disc_iou", std::to_string(iou));
    EXPECT_GE(iou, 0.9) << "IoU " << iou;
    EXPECT_GT(island, 100);
    EXPECT_EQ(count_selected_island(s.mask), 0);
    EXPECT_EQ(b_selected, 0);

    // The brush engine's own cut dab on the same picture gives the same bytes.
    ZGeneralPixelMap colour(s.picture, zpf_bgra8);
    ZMipMap mip(&colour, true, false);
    ZGeneralPixelMap expected(k_w, k_h, zpf_y8), expected_before(k_w, k_h, zpf_y8);
    expected.clear();
    expected_before.clear();
    auto engine = std::make_unique<BrushMethodRenderer>(&expected, &expected_before, &mip);
    ZIntRect unused, square;
    engine->set_params(47.0, 0.3, 1.0, true, true, unused);
    engine->set_value(255);
    engine->set_smartness(32.0);
    engine->draw_brush_stroke(Picture::disc_x, Picture::disc_y, square, true, nullptr);
    ASSERT_NE(nullptr, engine->inq_cut_map());
    EXPECT_EQ(bytes_of(expected), bytes_of(s.mask));
    EXPECT_EQ(square, changed);

    // Without the cut the controller's dab takes the island too (it has the
    // brush's colour), so the cut is what kept it out.
    CutScene plain;
    ZIntRect plain_changed;
    plain.start(47.0, 0.3, false, &plain_changed);
    plain.brush.finish_brushing();
    EXPECT_GT(count_selected_island(plain.mask), 0);
}

TEST(BrushControllerCutTest, DraggedCutDabGrowsOnlyAlongTheBrushColour)
{
    CutScene s;
    ZIntRect changed;
    s.start(20.0, 0.5, true, &changed);
    const std::vector<unsigned char> first = bytes_of(s.mask);
    s.brush.drag_mouse(ZVector2(Picture::disc_x + Picture::disc_r - 4, Picture::disc_y + 6), 1.0, changed, true,
                       true, 32.0);
    s.brush.finish_brushing();
    int grown_a = 0, grown_b = 0;
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            const int old = first[static_cast<size_t>(y * k_w + x)], now = s.mask.inq_row(y)[x];
            if (now > 127 && old <= 127) {
                if (Picture::in_disc(x, y) || Picture::in_island(x, y))
                    ++grown_a;
                else
                    ++grown_b;
            }
        }
    EXPECT_GT(grown_a, 0);
    EXPECT_EQ(grown_b, 0);
}

TEST(BrushControllerCutTest, CutPreviewIsTakenBack)
{
    CutScene s;
    const std::vector<unsigned char> before = bytes_of(s.mask);
    ZIntRect changed;
    s.brush.hover_mouse(&s.mask, ZVector2(Picture::disc_x, Picture::disc_y), 30.0, 0.3, 1.0, 1.0, changed, true,
                        true, 32.0);
    const std::vector<unsigned char> previewed = bytes_of(s.mask);
    EXPECT_NE(before, previewed);
    EXPECT_EQ(count_selected_island(s.mask), 0);
    ZIntRect taken_back;
    s.brush.remove_last_brush_stroke(&s.mask, taken_back);
    EXPECT_EQ(before, bytes_of(s.mask));
    EXPECT_FALSE(taken_back.inq_is_null());
}
