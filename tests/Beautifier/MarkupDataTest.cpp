#include "Beautifier/Beautifier3.h"
#include "Beautifier/MarkupData.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"

#include <gtest/gtest.h>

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
