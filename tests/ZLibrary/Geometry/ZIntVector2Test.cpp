/*
 * Checks the integer point and its scalar helpers: rounding from reals, shifts, quarter turns,
 * length, integer square root and the key-value form. Conversions from reals stop at the ends of
 * the int range, while point arithmetic wraps. Rotation is checked against ZVector2, so the two
 * types must be changed together.
 */
#include "ZLibrary/Geometry/ZIntVector2.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZSize.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/ZVector3.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

TEST(ZIntVector2Test, FromSize)
{
    EXPECT_EQ(ZIntVector2(ZSize(640, -3)), ZIntVector2(640, -3));
    EXPECT_EQ(ZIntVector2(ZSize()), ZIntVector2(0, 0));
    EXPECT_EQ(ZIntVector2(ZSize(ZIntVector2(5, 6))), ZIntVector2(5, 6));
}

TEST(ZIntVector2Test, FromQPointFRoundsHalvesDown)
{
    // Ties go toward minus infinity, not away from zero, which matches ceil(v - 0.5): 2.5 gives 2
    // and -2.5 gives -3.
    EXPECT_EQ(ZIntVector2(QPointF(2.5, -2.5)), ZIntVector2(2, -3));
    EXPECT_EQ(ZIntVector2(QPointF(2.51, -2.49)), ZIntVector2(3, -2));
    EXPECT_EQ(ZIntVector2(QPointF(0.5, -0.5)), ZIntVector2(0, -1));
}

// down and up are the floor and ceiling of v; off is the nearest integer, with ties taken
// downward.
struct RoundCase
{
    double v;
    int down;
    int up;
    int off;
};

TEST(ZIntVector2Test, RoundingRulesTable)
{
    const RoundCase cases[] = {
        {2.5, 2, 3, 2},    {-2.5, -3, -2, -3}, {2.51, 2, 3, 3},  {2.49, 2, 3, 2},
        {-0.5, -1, 0, -1}, {0.5, 0, 1, 0},     {3.0, 3, 3, 3},   {-3.0, -3, -3, -3},
        {-0.1, -1, 0, 0},  {1e-300, 0, 1, 0},  {-7.75, -8, -7, -8},
    };
    for (const RoundCase& c : cases) {
        // y carries -v, so each row also tests the opposite sign. Its expected values are computed
        // because negation swaps floor and ceiling: 2.5 rounds down to 2, but -2.5 to -3.
        ZVector2 p(c.v, -c.v);
        ZIntVector2 a, b, o;
        EXPECT_EQ(a.rounddown(p), ZIntVector2(c.down, int(std::floor(-c.v)))) << c.v;
        EXPECT_EQ(b.roundup(p), ZIntVector2(c.up, int(std::ceil(-c.v)))) << c.v;
        ZIntVector2 r = o.roundoff(p);
        EXPECT_EQ(r.x, c.off) << c.v;
        EXPECT_EQ(o, r) << "setter assigns this point";
        EXPECT_EQ(zroundoff(c.v), c.off) << c.v;
        EXPECT_EQ(zrounddown(c.v), c.down) << c.v;
        EXPECT_EQ(zroundup(c.v), c.up) << c.v;
    }
}

TEST(ZIntVector2Test, RoundingSaturatesOutOfRangeAndNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(zroundoff(1e20), INT_MAX);
    EXPECT_EQ(zroundoff(-1e20), INT_MIN);
    EXPECT_EQ(zroundup(inf), INT_MAX);
    EXPECT_EQ(zrounddown(-inf), INT_MIN);
    // NaN compares false with both limits, so a range check alone would not catch it; the expected
    // result is 0.
    EXPECT_EQ(zroundoff(nan), 0);
    EXPECT_EQ(ZIntVector2(QPointF(nan, 3e10)), ZIntVector2(0, INT_MAX));
}

TEST(ZIntVector2Test, LengthIsExact)
{
    EXPECT_DOUBLE_EQ(ZIntVector2(3, -4).inq_length(), 5.0);
    EXPECT_DOUBLE_EQ(ZIntVector2(46340, 0).inq_length(), 46340.0);
    // Beyond 46340 the squares would not fit 32 bits; the length stays right.
    EXPECT_DOUBLE_EQ(ZIntVector2(60000, 80000).inq_length(), 100000.0);
    // The magnitude of INT_MIN does not fit an int, so the value has to be widened before it is
    // negated or squared.
    EXPECT_DOUBLE_EQ(ZIntVector2(INT_MIN, 0).inq_length(), 2147483648.0);
}

TEST(ZIntVector2Test, PowerOfTwoScaling)
{
    ZIntVector2 p(3, -5);
    EXPECT_EQ(p.inq_scaled_up_by_power_of_two(2), ZIntVector2(12, -20));
    EXPECT_EQ(p, ZIntVector2(3, -5));
    p.scale_up_by_power_of_two(1);
    EXPECT_EQ(p, ZIntVector2(6, -10));

    ZIntVector2 q(-3, 7);
    EXPECT_EQ(q.inq_scaled_down_by_power_of_two(1), ZIntVector2(-2, 3));
    // Despite its name this form changes q itself, while the inq_ forms return a new point. The
    // shift floors: -3/4 gives -1 and 7/4 gives 1.
    q.scaled_down_by_power_of_two(2);
    EXPECT_EQ(q, ZIntVector2(-1, 1));
    // Shift counts are taken modulo 32.
    EXPECT_EQ(ZIntVector2(5, -6).inq_scaled_up_by_power_of_two(33), ZIntVector2(10, -12));
    // Shifting a 32-bit int by 32 is undefined in C++, hence the reduction: 32 acts as 0 and 33 as
    // 1.
    EXPECT_EQ(ZIntVector2(5, -6).inq_scaled_down_by_power_of_two(32), ZIntVector2(5, -6));
}

TEST(ZIntVector2Test, QuarterTurnsMatchRealPoints)
{
    // The range goes past 1..3 on both sides so that both types must also agree on -1, 0 and 4.
    // Each pass tries the turn within a 100 by 50 area and the turn without one.
    for (zrotate_t r = -1; r <= 4; ++r) {
        ZIntVector2 a(10, 20);
        ZVector2 b(10, 20);
        a.rotate(r, 100, 50);
        b.rotate(r, 100, 50);
        EXPECT_EQ(ZVector2(a), b) << r;
        ZIntVector2 c(-7, 3);
        ZVector2 d(-7, 3);
        c.rotate(r);
        d.rotate(r);
        EXPECT_EQ(ZVector2(c), d) << r;
    }
}

TEST(ZIntVector2Test, SmallOperators)
{
    ZIntVector2 a(1, 2), b(-4, 9);
    EXPECT_EQ(a + b, ZIntVector2(-3, 11));
    EXPECT_EQ(a - b, ZIntVector2(5, -7));
    EXPECT_EQ(-b, ZIntVector2(4, -9));
    EXPECT_EQ(b * 3, ZIntVector2(-12, 27));
    EXPECT_NE(a, b);
    // Wrapping arithmetic.
    EXPECT_EQ((ZIntVector2(INT_MAX, 0) + ZIntVector2(1, 0)).x, INT_MIN);
    EXPECT_EQ(a.toZVector2(), ZVector2(1, 2));
}

TEST(ZIntVector2Test, IntegerSquareRoot)
{
    struct Case
    {
        long x;
        int root;
    };
    // Roots are rounded down, so 15 gives 3. The last value is 2147483647 squared: it is odd and
    // above 2^53, so a double cannot hold it exactly, and the root must still come out right.
    const Case cases[] = {{0, 0}, {1, 1}, {15, 3}, {16, 4}, {99, 9}, {100, 10},
                          {2147395600L, 46340}, {4611686014132420609L, 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(zisqrt(c.x), c.root) << c.x;
}

TEST(ZIntVector2Test, IntegerSquareRootOfNegativeWarnsAndGivesZero)
{
    geomtest::SinkCapture sink;
    EXPECT_EQ(zisqrt(-4), 0);
    // Ends the test if nothing was reported, since the next line reads the first report.
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.reports[0].file, "ZIntVector2");
    // Too large for an int: saturates instead of overflowing.
    EXPECT_EQ(zisqrt(std::numeric_limits<long>::max()), INT_MAX);
}

TEST(ZIntVector2Test, IntegerPointStoresTwoDecimalInts)
{
    // The unique_ptr owns the object that store returns; the constructor further down only reads
    // from it.
    std::unique_ptr<ZKVInteger> kv(ZIntVector2(-4, 9).store(ZString("pos")));
    EXPECT_EQ(kv->inq_type(), ZKV_INTEGER);
    ASSERT_EQ(kv->inq_no_elems(), 2);
    EXPECT_EQ(kv->inq_format(), INTF_DECIMAL);
    EXPECT_EQ(kv->inq_digits(), 0);
    EXPECT_FALSE(kv->inq_is_unsigned());
    EXPECT_EQ(ZIntVector2(kv.get()), ZIntVector2(-4, 9));
}

}  // namespace
