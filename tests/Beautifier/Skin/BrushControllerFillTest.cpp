// The engine's mask brush reaches the brush engine's region fills: the
// large unselected regions of a mask are found, a previewed fill is taken
// back exactly (also by the next stroke), a committed one changes the mask's
// state and leaves the whole mask before it as undo data, and a fill with a
// low value clears a selected region.
#include "Beautifier/Skin/BrushController.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int k_w = 200, k_h = 160;

struct Disc { int x, y, r; };
// Two large discs and four small ones; the small ones are too small to be
// offered as regions.
const std::vector<Disc> k_discs = {{50, 50, 18}, {140, 100, 22}, {100, 30, 2}, {20, 130, 3}, {170, 20, 2}, {110, 140, 3}};

bool in(const Disc& d, int x, int y) { return (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r; }

// The discs at 255 - background on a mask of background.
ZGeneralPixelMap disc_mask(int background)
{
    ZGeneralPixelMap m(k_w, k_h, zpf_y8);
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            int v = background;
            for (const Disc& d : k_discs)
                if (in(d, x, y))
                    v = 255 - background;
            m.inq_row(y)[x] = static_cast<unsigned char>(v);
        }
    return m;
}

std::vector<unsigned char> bytes_of(const ZGeneralPixelMap& map)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < map.inq_height(); ++y)
        out.insert(out.end(), map.inq_row(y), map.inq_row(y) + map.inq_width());
    return out;
}

// Counts of the disc's pixels at value, and of its pixels.
std::pair<int, int> disc_count(const ZGeneralPixelMap& m, const Disc& d, int value)
{
    int hit = 0, all = 0;
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x)
            if (in(d, x, y)) {
                ++all;
                hit += m.inq_row(y)[x] == value;
            }
    return {hit, all};
}

// The large disc holding the region's fill point.
int disc_of(const BrushController& brush, int index)
{
    ZVector2 p;
    if (!brush.inq_fill_point(index, &p))
        return -1;
    for (int k = 0; k < 2; ++k)
        if (in(k_discs[static_cast<size_t>(k)], static_cast<int>(p.x), static_cast<int>(p.y)))
            return k;
    return -1;
}

TEST(BrushControllerFill, PreviewTakenBackCommitKeptWithUndo)
{
    ZGeneralPixelMap mask = disc_mask(255);  // the large discs are the unselected holes
    const std::vector<unsigned char> before = bytes_of(mask);
    BrushController brush;
    brush.init_brush(&mask, 20.0);
    ASSERT_EQ(brush.find_fill_regions(&mask, 1.0), 2);
    const int hole = disc_of(brush, 0), other = 1 - hole;
    ASSERT_GE(hole, 0) << "the fill point lies in neither large hole";
    ASSERT_EQ(disc_of(brush, 1), other);
    ZVector2 unused;
    EXPECT_FALSE(brush.inq_fill_point(2, &unused));

    ZIntRect changed;
    brush.fill_region(&mask, 0, false, changed);
    const auto filled = disc_count(mask, k_discs[static_cast<size_t>(hole)], 255);
    EXPECT_EQ(filled.first, filled.second);
    const auto kept = disc_count(mask, k_discs[static_cast<size_t>(other)], 0);
    EXPECT_EQ(kept.first, kept.second);
    EXPECT_FALSE(changed.inq_is_null());
    ZIntRect back;
    brush.remove_last_fill(back);
    EXPECT_EQ(bytes_of(mask), before);
    EXPECT_FALSE(back.inq_is_null());

    // A stroke after a previewed fill starts from the mask without it.
    brush.fill_region(&mask, 0, false, changed);
    ZIntRect stroke;
    brush.start_brushing(&mask, ZVector2(5, 5), 3, 0.5, 1.0, 0.0, stroke, false, false, 1.0, false);
    brush.finish_brushing();
    const auto after_stroke = disc_count(mask, k_discs[static_cast<size_t>(hole)], 0);
    EXPECT_EQ(after_stroke.first, after_stroke.second);
    EXPECT_LT(mask.inq_row(5)[5], 128);  // the stroke itself lowered the mask there

    // A committed fill stays through the next stroke and can be undone.
    ZGeneralPixelMap fresh = disc_mask(255);
    BrushController b2;
    b2.init_brush(&fresh, 20.0);
    ASSERT_EQ(b2.find_fill_regions(&fresh, 1.0), 2);
    const int h2 = disc_of(b2, 1);
    ASSERT_GE(h2, 0);
    b2.fill_region(&fresh, 1, true, changed);
    const auto committed = disc_count(fresh, k_discs[static_cast<size_t>(h2)], 255);
    EXPECT_EQ(committed.first, committed.second);
    const std::vector<unsigned char> after_fill = bytes_of(fresh);
    ZGeneralPixelMap* saved = nullptr;
    ZIntRect area;
    b2.get_undo_data(&saved, &area);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(bytes_of(*saved), before);
    BrushController::perform_undo(saved, &fresh, area);
    EXPECT_EQ(bytes_of(fresh), before);
    BrushController::perform_undo(saved, &fresh, area);
    EXPECT_EQ(bytes_of(fresh), after_fill);
    delete saved;
}

TEST(BrushControllerFill, LowValueClearsAndUnknownRegionsDoNothing)
{
    ZGeneralPixelMap mask = disc_mask(0);  // the discs selected on an empty mask
    const std::vector<unsigned char> before = bytes_of(mask);
    BrushController brush;
    brush.init_brush(&mask, 20.0);
    ASSERT_EQ(brush.find_fill_regions(&mask, 0.0), 2);
    const int selected = disc_of(brush, 0);
    ASSERT_GE(selected, 0);
    ZIntRect changed;
    brush.fill_region(&mask, 0, true, changed);
    const auto cleared = disc_count(mask, k_discs[static_cast<size_t>(selected)], 0);
    EXPECT_EQ(cleared.first, cleared.second);
    const auto kept = disc_count(mask, k_discs[static_cast<size_t>(1 - selected)], 255);
    EXPECT_EQ(kept.first, kept.second);

    // Indices naming no region, and a mask the regions were not found on.
    const std::vector<unsigned char> now = bytes_of(mask);
    ZIntRect none;
    for (int index : {-1, 2, 4, 1000})
        brush.fill_region(&mask, index, true, none);
    ZGeneralPixelMap other = disc_mask(255);
    const std::vector<unsigned char> other_before = bytes_of(other);
    brush.fill_region(&other, 0, true, none);
    EXPECT_EQ(bytes_of(mask), now);
    EXPECT_EQ(bytes_of(other), other_before);
    EXPECT_TRUE(none.inq_is_null());
    EXPECT_NE(now, before);
}

}  // namespace
