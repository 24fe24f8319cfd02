#include "HLXVisionLib/Geometry/VPoint3D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;

namespace {

VArray column(std::initializer_list<double> v)
{
    return VArray(std::vector<double>(v));
}

}  // namespace

TEST(VPoint3D, ArithmeticAndFlags)
{
    const VPoint3D a(1, 2, 3), b(4, -1, 0.5);
    EXPECT_EQ(a + b, VPoint3D(5, 1, 3.5));
    EXPECT_EQ(a - b, VPoint3D(-3, 3, 2.5));
    EXPECT_EQ(a + 1.0, VPoint3D(2, 3, 4));
    EXPECT_EQ(a - 1.0, VPoint3D(0, 1, 2));
    EXPECT_EQ(a * 2.0, VPoint3D(2, 4, 6));
    EXPECT_EQ(a / 2.0, VPoint3D(0.5, 1, 1.5));
    EXPECT_DOUBLE_EQ(a.inq_dot_product(b), 4 - 2 + 1.5);
    EXPECT_DOUBLE_EQ(a.inq_length(), std::sqrt(14.0));

    // Results of the binary operators are set; the in-place forms keep the
    // flag the point had.
    VPoint3D unset;
    EXPECT_FALSE(unset.inq_is_set());
    EXPECT_TRUE((unset + a).inq_is_set());
    EXPECT_TRUE((unset * 3.0).inq_is_set());
    unset += a;
    unset *= 2.0;
    unset -= VPoint3D(1, 1, 1);
    unset /= 2.0;
    EXPECT_FALSE(unset.inq_is_set());
    EXPECT_EQ(unset, VPoint3D(0.5, 1.5, 2.5));

    // Comparison ignores the flags.
    VPoint3D same = a;
    same.set_flag = false;
    EXPECT_EQ(same, a);
    EXPECT_NE(a, b);
}

TEST(VPoint3D, Normalise)
{
    VPoint3D p(3, 0, 4);
    p.normalise();
    EXPECT_DOUBLE_EQ(p.x, 0.6);
    EXPECT_DOUBLE_EQ(p.z, 0.8);
    EXPECT_DOUBLE_EQ(p.inq_length(), 1.0);
    // The origin has no direction and stays where it is.
    VPoint3D o(0, 0, 0);
    o.normalise();
    EXPECT_EQ(o, VPoint3D(0, 0, 0));
    EXPECT_FALSE(std::isnan(o.x));
}

TEST(VPoint3D, ArrayConstructorAcceptsOnlyThreeByOne)
{
    EXPECT_EQ(VPoint3D(column({7, 8, 9})), VPoint3D(7, 8, 9));
    EXPECT_TRUE(VPoint3D(column({7, 8, 9})).inq_is_set());
    for (const VArray& bad : {column({7, 8, 9}).inq_transpose(), VArray(3, 2), column({1, 2, 3, 4}), VArray()}) {
        visiontest::Messages m;
        const VPoint3D p(bad);
        EXPECT_FALSE(p.inq_is_set());
        EXPECT_EQ(p, VPoint3D(0, 0, 0));
        EXPECT_TRUE(m.has("VPoint3D::VPoint3D(array) -- array mustbe 3 x 1 vector"));
    }
}

TEST(VPoint3D, PointListsAndArrays)
{
    const std::vector<VPoint3D> list{{1, 2, 3}, {4, 5, 6}, {-7, 8.5, 0}};
    const VArray a = VPoint3D::point_vector_to_array(list);
    ASSERT_EQ(a.inq_no_rows(), 3u);
    ASSERT_EQ(a.inq_no_cols(), 3u);
    EXPECT_EQ(a.inq_new(0, 2), -7);
    EXPECT_EQ(a.inq_new(1, 2), 8.5);
    EXPECT_EQ(a.inq_new(2, 1), 6);
    EXPECT_EQ(VArray(list), a);

    std::vector<VPoint3D> back = VPoint3D::array_to_point_vector(a);
    EXPECT_EQ(back, list);
    for (const VPoint3D& p : back)
        EXPECT_TRUE(p.inq_is_set());

    EXPECT_TRUE(VPoint3D::point_vector_to_array({}).inq_is_empty());
    EXPECT_TRUE(VArray(std::vector<VPoint3D>()).inq_is_empty());

    // Wrong shapes warn and give no points.
    for (const VArray& bad : {VArray(2, 4), VArray(3, 2, 2), VArray()}) {
        visiontest::Messages m;
        EXPECT_TRUE(VPoint3D::array_to_point_vector(bad).empty());
        EXPECT_TRUE(m.has("VPoint3D::array_to_point_vector -- the array must be 3 x N\n"));
    }

    // A point is a 3 x 1 column; lists of lists stand side by side.
    EXPECT_EQ(VArray(VPoint3D(1, 2, 3)), column({1, 2, 3}));
    const std::vector<std::vector<VPoint3D>> lists{{{1, 2, 3}}, {}, {{4, 5, 6}, {-7, 8.5, 0}}};
    EXPECT_EQ(VArray(lists), a);
}

TEST(VPoint3D, InterleavedVectors)
{
    const std::vector<VPoint3D> list{{1, 2, 3}, {4, 5, 6}};
    const VArray v = VPoint3D::point_vector_to_xyz_vector(list);
    EXPECT_EQ(v, column({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(VPoint3D::array_to_xyz_vector(VPoint3D::point_vector_to_array(list)), v);
    EXPECT_EQ(VPoint3D::xyz_vector_to_array(v), VPoint3D::point_vector_to_array(list));
    EXPECT_EQ(VPoint3D::xyz_vector_to_point_vector(v), list);

    // Seven values still give two points: the rest of a triple is dropped.
    const std::vector<VPoint3D> seven = VPoint3D::xyz_vector_to_point_vector(column({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(seven, list);
    visiontest::Messages m;
    EXPECT_TRUE(VPoint3D::xyz_vector_to_array(column({1, 2, 3, 4, 5, 6, 7})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::reshape - new dimensions are not compatible\n"));
    // A vector shorter than its row count promises is read only as far as
    // it holds values.
    EXPECT_TRUE(VPoint3D::xyz_vector_to_point_vector(VArray()).empty());
}
