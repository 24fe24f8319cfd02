/*
 * Checks ZVector3 against values small enough to work out by hand, such as 2, 3, 6 with length 7.
 * No state passes between the tests: each builds its own vectors, calls one group of operations
 * and compares the result. Failure on a zero vector is seen through ZException, and storage is
 * checked by a round trip through a ZKVFloat.
 */
#include "ZLibrary/Geometry/ZVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

TEST(ZVector3Test, LengthAndDistances)
{
    ZVector3 p(2, 3, 6);
    EXPECT_DOUBLE_EQ(p.inq_length(), 7.0);
    EXPECT_DOUBLE_EQ(p.inq_distance2(ZVector3(1, 1, 1)), 1.0 + 4.0 + 25.0);
    EXPECT_DOUBLE_EQ(p.inq_distance(ZVector3(2, 3, 0)), 6.0);
}

TEST(ZVector3Test, CloseToNeedsStrictlySmallerDistance)
{
    // The limit is compared with the squared distance, here 1 + 4 + 4 = 9, so 9.0 itself is
    // refused and 9.0001 accepted.
    ZVector3 p(0, 0, 0);
    ZVector3 q(1, 2, 2);
    EXPECT_FALSE(p.inq_close_to(q, 9.0));
    EXPECT_TRUE(p.inq_close_to(q, 9.0001));
    EXPECT_FALSE(p.inq_close_to(q, 8.0));
}

TEST(ZVector3Test, NormaliseAndZeroVector)
{
    ZVector3 p(0, 3, 4);
    p.normalise();
    EXPECT_DOUBLE_EQ(p.y, 0.6);
    EXPECT_DOUBLE_EQ(p.z, 0.8);
    EXPECT_DOUBLE_EQ(ZVector3(0, 0, -2).inq_normalised().z, -1.0);

    ZVector3 z;
    // EXPECT_THROW would not give access to the exception's contents, so the flag records that the
    // catch block really ran.
    bool thrown = false;
    try {
        z.normalise();
    } catch (ZException& e) {
        thrown = true;
        EXPECT_TRUE(geomtest::is_exception(e, "ZMATH", 1));
    }
    EXPECT_TRUE(thrown);
    // A failed normalise must leave the vector as it was; a stored 0/0 would be NaN and compare
    // unequal.
    EXPECT_EQ(z, ZVector3(0, 0, 0));
    EXPECT_THROW(z.inq_normalised(), ZException);
}

TEST(ZVector3Test, SegmentQueries)
{
    ZVector3 a(0, 0, 0), b(0, 0, 4);
    ZVector3 p(3, 0, 6);
    // The interpolant is not clamped: 6 / 4 = 1.5 lies beyond b. The closest point is clamped to
    // the segment, so the squared distance is measured to b: 3 * 3 + 2 * 2 = 13.
    EXPECT_DOUBLE_EQ(p.inq_closest_interpolant(a, b), 1.5);
    EXPECT_EQ(p.inq_closest_point_on_line(a, b), b);
    EXPECT_DOUBLE_EQ(p.inq_distance2_to_line(a, b), 9.0 + 4.0);
    ZVector3 m(0, 4, 1);
    EXPECT_EQ(m.inq_closest_point_on_line(a, b), ZVector3(0, 0, 1));
    EXPECT_DOUBLE_EQ(m.inq_distance_to_line(a, b), 4.0);
    ZVector3 before(1, 0, -2);
    EXPECT_DOUBLE_EQ(before.inq_closest_interpolant(a, b), -0.5);
    EXPECT_EQ(before.inq_closest_point_on_line(a, b), a);
    // Coincident ends.
    EXPECT_EQ(p.inq_closest_interpolant(b, b), 0.0);
    EXPECT_EQ(p.inq_closest_point_on_line(b, b), b);
}

TEST(ZVector3Test, ReciprocalLeavesVectorUnchanged)
{
    ZVector3 p(2, -4, 0.5);
    ZVector3 r = p.inq_reciprical();
    EXPECT_EQ(r, ZVector3(0.5, -0.25, 2));
    EXPECT_EQ(p, ZVector3(2, -4, 0.5));
}

TEST(ZVector3Test, SmallOperators)
{
    ZVector3 a(1, 0, 0), b(0, 1, 0);
    EXPECT_EQ(a.inq_cross_product(b), ZVector3(0, 0, 1));
    EXPECT_EQ(a + b, ZVector3(1, 1, 0));
    EXPECT_EQ(a - b, ZVector3(1, -1, 0));
    EXPECT_EQ(-a, ZVector3(-1, 0, 0));
    EXPECT_EQ(3.0 * b, ZVector3(0, 3, 0));
    EXPECT_EQ(b * 3.0 / 2.0, ZVector3(0, 1.5, 0));
    EXPECT_DOUBLE_EQ(ZVector3(1, 2, 3).inq_dot_product(ZVector3(4, 5, 6)), 32.0);
}

TEST(ZVector3Test, SpacePointStoresThreeFloats)
{
    // The caller owns the object that store returns, so the unique_ptr deletes it.
    std::unique_ptr<ZKVFloat> kv(ZVector3(1, 2, 3).store(ZString("rgb")));
    ASSERT_EQ(kv->inq_no_elems(), 3);
    EXPECT_EQ(kv->inq_format(), FLOATF_AUTO);
    EXPECT_EQ(kv->inq_precision(), 6);
    EXPECT_EQ(ZVector3(kv.get()), ZVector3(1, 2, 3));
}

}  // namespace
