/*
 * Checks the conversion of named markup points into a 51-entry vector indexed by feature id, with
 * y flipped against an image height, and the face rectangle returned beside it. Each test builds a
 * markup from a name-to-position map, converts it and compares entries and rectangle with values
 * worked out by hand. Entries 0 and 6, the outer eye corners, matter most because the rectangle
 * takes its angle from the line between them.
 */
#include "Beautifier/Shape/VPointsFromMarkupData.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/MarkupData.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// Even an empty map yields a markup holding one point, so the empty case below covers a markup
// whose only point has an unknown name.
MarkupData markup_of(const std::map<std::string, ZVector2>& points)
{
    MarkupData m;
    for (const auto& p : points)
        m.add_point(ZString(p.first.c_str()), p.second, 1);
    // A point no feature id names.
    m.add_point(ZString("##00999"), ZVector2(7, 7), 1);
    return m;
}

TEST(VPointsFromMarkupData, LevelFaceFlipsAndScales)
{
    // Expected values follow x * scale and height - y * scale; the height itself is not scaled.
    // With height 200 and scale 0.5, (100, 300) becomes (50, 200 - 150) = (50, 50). With height
    // 300 and scale 2 the result is y = -300, so points outside the image are kept, not clamped.
    struct Case {
        int height;
        double scale;
        double x0, y0, x6, y6;
    };
    // Eye corners (100, 300) and (200, 300).
    const Case cases[] = {{400, 1.0, 100, 100, 200, 100}, {200, 0.5, 50, 50, 100, 50}, {300, 2.0, 200, -300, 400, -300}};
    const MarkupData m = markup_of({{"##00426", ZVector2(100, 300)}, {"##00438", ZVector2(200, 300)},
                                    {"##00345", ZVector2(150, 100)}});
    for (const Case& c : cases) {
        HLXVisionLib::VRect r;
        const HLXVisionLib::VPoint2DVec v = VPointsFromMarkupData::get_vpoints(m, c.height, c.scale, ZVector2(), &r);
        ASSERT_EQ(v.inq_no_points(), 51u);
        EXPECT_TRUE(v[0].inq_is_set());
        EXPECT_EQ(v[0].x, c.x0);
        EXPECT_EQ(v[0].y, c.y0);
        EXPECT_EQ(v[6].x, c.x6);
        EXPECT_EQ(v[6].y, c.y6);
        EXPECT_TRUE(v[37].inq_is_set());
        int set = 0;
        for (unsigned i = 0; i < 51; ++i)
            set += v[i].inq_is_set() ? 1 : 0;
        // Three, not four: the extra ##00999 point must not fill an entry.
        EXPECT_EQ(set, 3);
        // Level: axis-aligned box of the three points.
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_DOUBLE_EQ(r.width, 100 * c.scale);
        EXPECT_DOUBLE_EQ(r.height, 200 * c.scale);
        EXPECT_DOUBLE_EQ(r.center.x, 150 * c.scale);
        EXPECT_DOUBLE_EQ(r.center.y, c.height - 200 * c.scale);
    }
}

TEST(VPointsFromMarkupData, TiltedFaceGivesARectangleAlongTheEyeLine)
{
    const double a = M_PI / 6;
    // u runs along the eye line and w across it, so the corners at 40 u and 20 w either side of c
    // span 80 by 40. An axis-aligned box would be about 89.3 by 74.6 instead.
    const ZVector2 u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a)), c(300, 200);
    const MarkupData m = markup_of({{"##00426", c - 40 * u - 20 * w},
                                    {"##00438", c + 40 * u - 20 * w},
                                    {"##00398", c + 40 * u + 20 * w},
                                    {"##00345", c - 40 * u + 20 * w}});
    HLXVisionLib::VRect r;
    VPointsFromMarkupData::get_vpoints(m, 500, 1.0, ZVector2(), &r);
    // The angle keeps its sign from the markup, before y is flipped, while the centre is flipped:
    // 500 - 200 = 300.
    EXPECT_NEAR(r.angle, a, 1e-12);
    EXPECT_NEAR(r.width, 80.0, 1e-9);
    EXPECT_NEAR(r.height, 40.0, 1e-9);
    EXPECT_NEAR(r.center.x, 300.0, 1e-9);
    EXPECT_NEAR(r.center.y, 300.0, 1e-9);
}

TEST(VPointsFromMarkupData, MissingEyeCornersAndEmptyMarkups)
{
    // Without the second outer corner: angle 0 even for a tilted face.
    const MarkupData one = markup_of({{"##00426", ZVector2(10, 20)}, {"##00398", ZVector2(40, 60)}});
    HLXVisionLib::VRect r;
    const HLXVisionLib::VPoint2DVec v = VPointsFromMarkupData::get_vpoints(one, 100, 1.0, ZVector2(), &r);
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_DOUBLE_EQ(r.width, 30.0);
    EXPECT_DOUBLE_EQ(r.height, 40.0);
    EXPECT_FALSE(v[6].inq_is_set());
    // Coinciding outer corners: angle 0.
    const MarkupData same = markup_of({{"##00426", ZVector2(10, 20)}, {"##00438", ZVector2(10, 20)}});
    VPointsFromMarkupData::get_vpoints(same, 100, 1.0, ZVector2(), &r);
    EXPECT_EQ(r.angle, 0.0);
    // No feature point at all: every entry unset, the rectangle at
    // (0, height) with no size.
    const MarkupData none = markup_of({});
    const HLXVisionLib::VPoint2DVec e = VPointsFromMarkupData::get_vpoints(none, 321, 1.0, ZVector2(), &r);
    ASSERT_EQ(e.inq_no_points(), 51u);
    for (unsigned i = 0; i < 51; ++i)
        EXPECT_FALSE(e[i].inq_is_set()) << i;
    // r still holds the previous result, so these checks also show that an empty face overwrites
    // it.
    EXPECT_EQ(r.width, 0.0);
    EXPECT_EQ(r.height, 0.0);
    EXPECT_EQ(r.center.x, 0.0);
    EXPECT_EQ(r.center.y, 321.0);
    // No rectangle asked for.
    EXPECT_EQ(VPointsFromMarkupData::get_vpoints(one, 100, 1.0, ZVector2(), nullptr)[0].y, 80.0);
    // Every feature id's name is read (all sets).
    std::map<std::string, ZVector2> all;
    // The names must be distinct: a shared one would keep only the later position, and the y check
    // of the earlier id would fail.
    for (int i = 0; i < 51; ++i)
        all[find_point_name(i, FEATURE_SET_ALL)] = ZVector2(i, 2 * i);
    const HLXVisionLib::VPoint2DVec f = VPointsFromMarkupData::get_vpoints(markup_of(all), 200, 1.0, ZVector2(), nullptr);
    for (unsigned i = 0; i < 51; ++i) {
        EXPECT_TRUE(f[i].inq_is_set()) << i;
        EXPECT_EQ(f[i].y, 200.0 - 2 * i);
    }
}

}  // namespace
