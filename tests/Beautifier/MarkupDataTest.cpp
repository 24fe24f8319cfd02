#include "Beautifier/Beautifier3.h"
#include "Beautifier/MarkupData.h"
#include "tests/Beautifier/ObjectRoundTrip.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZObjectWriter.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZStringArray.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <vector>

namespace {

TEST(MarkupData, AllPointsWithTheirUnsetFlags)
{
    MarkupData markup;
    std::list<MarkupPoint> points{MarkupPoint{}};
    markup.get_all_points(&points);
    EXPECT_TRUE(points.empty());

    markup.set_point(3, ZVector2(1.5, -2));
    markup.set_point(0, ZVector2(7, 8));
    markup.set_point(-1, ZVector2(9, 9));
    markup.get_all_points(&points);
    ASSERT_EQ(points.size(), 4u);
    const std::vector<MarkupPoint> v(points.begin(), points.end());
    EXPECT_FALSE(v[0].unset);
    EXPECT_EQ(v[0].position.x, 7.0);
    EXPECT_TRUE(v[1].unset);
    EXPECT_TRUE(v[2].unset);
    EXPECT_FALSE(v[3].unset);
    EXPECT_EQ(v[3].position.y, -2.0);
    markup.get_all_points(nullptr);
    markup.clear();
    EXPECT_EQ(markup.inq_no_points(), 0);
}

TEST(Beautifier3, HoldsTheImageToProcessAndItsProfile)
{
    Beautifier3 engine;
    EXPECT_EQ(engine.inq_image_to_process(), nullptr);
    auto image = std::make_shared<const ZGeneralPixelMap>(4, 3, zpf_bgra8);
    std::shared_ptr<const ZICC> profile;
    engine.set_image_to_process(image, profile);
    EXPECT_EQ(engine.inq_image_to_process().get(), image.get());
    EXPECT_EQ(engine.inq_profile(), nullptr);
    engine.set_image_to_process(nullptr, profile);
    EXPECT_EQ(engine.inq_image_to_process(), nullptr);
}

}  // namespace

namespace {

// Three named points: the mouth corners and the chin, the chin unset.
MarkupData three_points()
{
    MarkupData m;
    EXPECT_TRUE(m.add_point(ZString("##00356"), ZVector2(10.25, 40), 1));
    EXPECT_TRUE(m.add_point(ZString("##00359"), ZVector2(30.5, 41), 2));
    EXPECT_TRUE(m.add_point(ZString("##00345"), ZVector2(20, 5.125), 0));
    return m;
}

TEST(MarkupData, NamedPointsAndLookups)
{
    MarkupData m = three_points();
    EXPECT_FALSE(m.add_point(ZString("##00359"), ZVector2(0, 0), 1));
    EXPECT_FALSE(m.add_point(ZString(""), ZVector2(0, 0), 1));
    ASSERT_EQ(m.inq_no_points(), 3);
    EXPECT_EQ(m.get_point_index(ZString("##00345")), 2);
    EXPECT_EQ(m.get_point_index(ZString("##00346")), -1);
    EXPECT_EQ(m.find_point(ZString("##00000")), nullptr);
    MarkupPoint* p = m.find_point(ZString("##00359"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->position.x, 30.5);
    p->set_position(ZVector2(31, 42));
    p->set_is_set(2);
    const MarkupData& cm = m;
    EXPECT_EQ(cm.find_point(ZString("##00359"))->position.y, 42.0);

    ZIntVector set;
    m.get_are_set(&set);
    ASSERT_EQ(set.inq_size(), 3);
    EXPECT_EQ(set[0], 1);
    EXPECT_EQ(set[1], 2);
    EXPECT_EQ(set[2], 0);
    EXPECT_TRUE(m.inq_point(2).unset);

    ZStringArray names;
    m.get_point_names(names);
    ASSERT_EQ(names.inq_no_elems(), 3);
    EXPECT_STREQ(static_cast<const char*>(names[1]), "##00359");

    ZVector xy;
    m.get_points(&xy);
    ASSERT_EQ(xy.inq_size(), 6);
    EXPECT_EQ(xy[0], 10.25);
    EXPECT_EQ(xy[5], 5.125);
    xy[4] = -3;
    EXPECT_TRUE(m.set_points(xy));
    EXPECT_EQ(m.inq_point(2).position.x, -3.0);
    EXPECT_FALSE(m.set_points(ZVector(5)));
    EXPECT_EQ(m.inq_point(2).position.x, -3.0);

    m.set_all_points_set(2);
    m.get_are_set(&set);
    EXPECT_EQ(set[2], 2);
    EXPECT_FALSE(m.inq_point(2).unset);
    m.set_all_points_set(0);
    EXPECT_TRUE(m.inq_point(0).unset);
    EXPECT_EQ(m.inq_point(0).inq_is_set(), 0);

    // A point set by number is set by hand.
    m.set_point(1, ZVector2(1, 1));
    EXPECT_EQ(m.inq_point(1).inq_is_set(), 1);
    const MarkupData copy(m);
    EXPECT_EQ(copy.get_point_index(ZString("##00359")), 1);
}

TEST(MarkupData, BoundsOfTheVisiblePoints)
{
    MarkupData m = three_points();
    ZRect all = m.inq_bounds_visible_pts();
    EXPECT_EQ(all.x0, 10.25);
    EXPECT_EQ(all.x1, 30.5);
    EXPECT_EQ(all.y0, 5.125);
    EXPECT_EQ(all.y1, 41.0);

    ZShortVectorN visible(3);
    visible[0] = 1;
    visible[1] = 0;
    visible[2] = 7;
    EXPECT_TRUE(m.set_points_visible(visible));
    ZRect some = m.inq_bounds_visible_pts();
    EXPECT_EQ(some.x0, 10.25);
    EXPECT_EQ(some.x1, 20.0);
    EXPECT_EQ(some.y1, 40.0);
    EXPECT_FALSE(m.set_points_visible(ZShortVectorN(2)));
    EXPECT_FALSE(m.inq_point(1).visible);

    visible.set_zero();
    EXPECT_TRUE(m.set_points_visible(visible));
    EXPECT_TRUE(m.inq_bounds_visible_pts().inq_is_null());
    EXPECT_TRUE(MarkupData().inq_bounds_visible_pts().inq_is_null());
}

TEST(MarkupData, RoundTripsInBothForms)
{
    for (bool binary : {false, true}) {
        MarkupData m = three_points();
        ZShortVectorN visible(3);
        visible[0] = 1;
        visible[1] = 0;
        visible[2] = 1;
        m.set_points_visible(visible);
        int left = -1;
        const MarkupData back = beautifiertest::round_trip(m, binary, &left);
        EXPECT_EQ(left, binary ? 0 : 1) << "binary " << binary;
        ASSERT_EQ(back.inq_no_points(), 3) << "binary " << binary;
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(static_cast<const char*>(back.inq_point(i).name),
                         static_cast<const char*>(m.inq_point(i).name));
            EXPECT_EQ(back.inq_point(i).position.x, m.inq_point(i).position.x);
            EXPECT_EQ(back.inq_point(i).position.y, m.inq_point(i).position.y);
            EXPECT_EQ(back.inq_point(i).inq_is_set(), m.inq_point(i).inq_is_set());
            EXPECT_EQ(back.inq_point(i).unset, m.inq_point(i).unset);
            EXPECT_EQ(back.inq_point(i).visible, m.inq_point(i).visible);
        }
    }
}

TEST(MarkupData, EmptyMarkupRoundTrips)
{
    MarkupData m;
    for (bool binary : {false, true}) {
        int left = -1;
        EXPECT_EQ(beautifiertest::round_trip(m, binary, &left).inq_no_points(), 0);
    }
}

ZKVD markup_document(const std::function<void(ZKVD&)>& f)
{
    MarkupData m = three_points();
    std::unique_ptr<ZKVD> kvd(m.store_in_kvd(nullptr));
    f(*kvd);
    return *kvd;
}

TEST(MarkupData, BadDocumentsThrow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::function<void(ZKVD&)>> damages = {
        [](ZKVD& d) { d.delete_kv(ZString("names")); },
        [](ZKVD& d) { d.delete_kv(ZString("visible")); },
        [](ZKVD& d) {
            d.delete_kv(ZString("set"));
            d.add_kv(new ZKVInteger(ZString("set"), std::vector<int>{1, 1}));
        },
        [](ZKVD& d) {
            d.delete_kv(ZString("points"));
            d.add_kv(new ZKVFloat(ZString("points"), std::vector<double>{1, 2, 3, 4, 5}));
        },
        [nan](ZKVD& d) {
            d.delete_kv(ZString("points"));
            d.add_kv(new ZKVFloat(ZString("points"), std::vector<double>{1, 2, 3, nan, 5, 6}));
        },
        // Finite, but beyond what the binary form's 32-bit floats hold.
        [](ZKVD& d) {
            d.delete_kv(ZString("points"));
            d.add_kv(new ZKVFloat(ZString("points"), std::vector<double>{1, 2, 3, -3.5e38, 5, 6}));
        },
        [](ZKVD& d) {
            d.delete_kv(ZString("names"));
            d.add_kv(new ZKVString(ZString("names"), {ZString("##00001"), ZString("##00002"), ZString("##00001")}));
        },
        [](ZKVD& d) {
            d.delete_kv(ZString("names"));
            d.add_kv(new ZKVString(ZString("names"), {ZString("##00001"), ZString(""), ZString("##00003")}));
        },
        [](ZKVD& d) {
            d.delete_kv(ZString("set"));
            d.add_kv(new ZKVFloat(ZString("set"), std::vector<double>{1, 1, 1}));
        },
    };
    int k = 0;
    for (const auto& damage : damages) {
        const ZKVD kvd = markup_document(damage);
        EXPECT_THROW(MarkupData(kvd, nullptr, 0), ZKVDException) << "damage " << k;
        ++k;
    }
    EXPECT_NO_THROW(MarkupData(markup_document([](ZKVD&) {}), nullptr, 0));
}

}  // namespace
