// The model builder's own rules on drawn input: the mouth-shut test of the
// shape model (inner-lip middles touching or crossing, or closer than
// 0.3 cm by the head's 25 cm), the example shapes' moves in iris-distance
// units, the faces' table read back exactly and refused when damaged, and
// input it must refuse.
#include "tools/face_model_data/FaceModelBuilder.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tools/face_model_data/FaceModelTemplate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using FaceModelData::FaceModelBuilder;
using FaceModelData::FaceModelTemplate;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

int at(int number) { return FaceModelTemplate::s_index("##00" + std::to_string(number)); }

// A frame shape (y up) with every point at the origin but the mouth and the
// chin-to-head-top line: the head 250 px long (1 cm = 10 px), the corners
// at y 100, the inner-lip middles at the given heights.
VPoint2DVec mouth(double upper_y, double lower_y)
{
    VPoint2DVec s;
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i)
        s.push_back(VPoint2D(0.0, 0.0));
    s[static_cast<unsigned int>(at(345))] = VPoint2D(0.0, 0.0);
    s[static_cast<unsigned int>(at(489))] = VPoint2D(0.0, 250.0);
    s[static_cast<unsigned int>(at(356))] = VPoint2D(-25.0, 100.0);
    s[static_cast<unsigned int>(at(359))] = VPoint2D(25.0, 100.0);
    s[static_cast<unsigned int>(at(387))] = VPoint2D(0.0, upper_y);
    s[static_cast<unsigned int>(at(360))] = VPoint2D(0.0, lower_y);
    return s;
}

}  // namespace

TEST(FaceModelBuilder, MouthShutTest)
{
    struct Case {
        double upper, lower;
        bool shut;
    };
    const Case cases[] = {
        {105.0, 95.0, false},  // 1 cm open
        {101.0, 98.0, false},  // 0.3 cm: open (the limit is strict)
        {101.0, 99.0, true},   // 0.2 cm
        {100.0, 100.0, true},  // touching
        {96.0, 104.0, true},   // crossed, far apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaceModelBuilder::s_mouth_shut(mouth(c.upper, c.lower)), c.shut) << c.upper << " " << c.lower;
}

TEST(FaceModelBuilder, ExampleShapesMoveByIrisUnits)
{
    VPoint2DVec mean;
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i)
        mean.push_back(VPoint2D(100.0 + i, 200.0 + 2 * i));
    // Iris distance 200: one unit is 2 px.
    const std::vector<VPoint2DVec> e = FaceModelBuilder::s_example_shapes(mean, 200.0);
    ASSERT_EQ(e.size(), 14u);
    auto move = [&](int shape, int number) {
        const VPoint2D a = e[static_cast<size_t>(shape)][static_cast<unsigned int>(at(number))];
        const VPoint2D b = mean[static_cast<unsigned int>(at(number))];
        return VPoint2D(a.x - b.x, a.y - b.y);
    };
    EXPECT_DOUBLE_EQ(move(0, 427).y, 10.0);   // upper lid 5 units up
    EXPECT_DOUBLE_EQ(move(0, 425).y, -4.0);   // lower lid 2 units down
    EXPECT_DOUBLE_EQ(move(0, 434).y, 0.0);    // the other eye stays
    EXPECT_DOUBLE_EQ(move(11, 394).y, 6.0);   // mouth up 3 units
    EXPECT_DOUBLE_EQ(move(11, 398).y, 0.0);   // the nose stays
    EXPECT_DOUBLE_EQ(move(6, 343).x, 8.0);    // jaw drawn in
    EXPECT_DOUBLE_EQ(move(6, 347).x, -8.0);
    EXPECT_DOUBLE_EQ(move(13, 356).x, -4.0);  // smile: corners out and up
    EXPECT_DOUBLE_EQ(move(13, 356).y, 8.0);
    EXPECT_DOUBLE_EQ(move(13, 359).x, 4.0);
    EXPECT_DOUBLE_EQ(move(12, 496).y, 12.0);  // forehead 6 units up
    EXPECT_DOUBLE_EQ(move(12, 450).y, 8.0);   // brows 4
    EXPECT_DOUBLE_EQ(move(9, 426).x, -6.0);   // eyes apart
    EXPECT_DOUBLE_EQ(move(9, 438).x, 6.0);
}

TEST(FaceModelBuilder, FacesTableRoundTripsAndRefusesDamage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/faces.txt";
    FaceModelBuilder::Face f;
    f.name = "one picture";
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i)
        f.points.push_back(i == FaceModelTemplate::s_head_top_index() ? VPoint2D() : VPoint2D(0.1 * i, 1.0 / (i + 3)));
    f.iris_right = VPoint2D(3.25, 4.5);
    f.iris_left = VPoint2D(9.125, 4.75);
    ASSERT_TRUE(FaceModelBuilder::s_write_faces(path, {f, f}));
    const auto back = FaceModelBuilder::s_read_faces(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].first, "one_picture");
    const VPoint2DVec expected = FaceModelBuilder::s_alignment_shape(f);
    ASSERT_EQ(back[0].second.inq_no_points(), expected.inq_no_points());
    for (unsigned int i = 0; i < expected.inq_no_points(); ++i) {
        EXPECT_EQ(back[0].second[i].x, expected[i].x) << i;
        EXPECT_EQ(back[0].second[i].y, expected[i].y) << i;
    }
    // A line cut short, or a number that is no number: no table.
    std::string text;
    {
        std::ifstream in(path);
        std::getline(in, text, '\0');
    }
    for (const std::string& damaged : {text.substr(0, text.size() - 40) + "\n", text + "x 1 2 nan nan\n"}) {
        std::ofstream(path, std::ios::trunc) << damaged;
        EXPECT_TRUE(FaceModelBuilder::s_read_faces(path).empty());
    }
    EXPECT_TRUE(FaceModelBuilder::s_read_faces(dir.path().toStdString() + "/missing.txt").empty());
}

TEST(FaceModelBuilder, RefusesTooFewOrWrongFaces)
{
    HLXVisionLib::VQuietWarnings quiet;
    FaceModelBuilder b;
    EXPECT_FALSE(b.build({}));
    FaceModelBuilder::Face f;
    f.points.push_back(VPoint2D(1.0, 2.0));
    EXPECT_FALSE(b.build({f, f, f}));
    EXPECT_EQ(b.inq_model(), nullptr);
    EXPECT_GE(quiet.inq_count(), 2u);
}
