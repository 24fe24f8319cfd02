/*
 * Exercises ZVector from construction and ownership through resizing, arithmetic, statistics and
 * blurring to storage in key-value objects. Most tests copy the result out with elems and compare
 * it exactly, using inputs whose results are known. Where bad input should be reported and not
 * thrown, a SinkCapture is created first and its count is compared with the number of faulty
 * calls. It counts from its construction on, so its place within a test matters.
 */
#include "ZLibrary/Geometry/ZVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/ZVector3.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copying to a std::vector makes a comparison cover the count as well as the values. ZVector's own
// == looks just at the left operand's count and would miss surplus elements on the right.
std::vector<double> elems(ZVector const& v)
{
    return std::vector<double>(v.inq_data(), v.inq_data() + v.inq_size());
}

using D = std::vector<double>;

TEST(ZVectorTest, Construction)
{
    ZVector e;
    EXPECT_EQ(e.inq_size(), 0);
    EXPECT_EQ(e.inq_data(), nullptr);

    ZVector z(4);
    EXPECT_EQ(elems(z), D({0, 0, 0, 0}));

    ZVector l{1.5, -2, 3};
    EXPECT_EQ(elems(l), D({1.5, -2, 3}));
    EXPECT_EQ(double(l), 1.5);

    ZVector p(ZVector3(7, 8, 9));
    EXPECT_EQ(elems(p), D({7, 8, 9}));

    // A negative count surfaces as an allocation failure, not as an empty vector.
    EXPECT_THROW(ZVector(-1), std::bad_alloc);
}

TEST(ZVectorTest, CopyIsDeepAndMoveEmptiesSource)
{
    ZVector a{1, 2, 3};
    ZVector b(a);
    b[0] = 99;
    EXPECT_EQ(a[0], 1.0);
    EXPECT_NE(a.inq_data(), b.inq_data());

    // The address is kept to prove that both moves hand over the same array and do not copy it.
    double* data = a.inq_data();
    ZVector c(std::move(a));
    EXPECT_EQ(c.inq_data(), data);
    EXPECT_EQ(a.inq_size(), 0);
    EXPECT_EQ(a.inq_data(), nullptr);

    ZVector d{5};
    d = std::move(c);
    EXPECT_EQ(d.inq_data(), data);
    EXPECT_EQ(c.inq_size(), 0);
    // Moving a vector onto itself must keep its elements; releasing the old array first would lose
    // them.
    ZVector& self = d;
    d = std::move(self);
    EXPECT_EQ(elems(d), D({1, 2, 3}));
}

// One row of the sub-vector table: first index, requested count and expected elements. A count of
// -1 takes all up to the end, and a count that is too large is cut: from five elements, start 2
// with count 10 gives the last three. A start at or past the end gives an empty vector.
struct SubCase
{
    int start;
    int n;
    D expected;
};

TEST(ZVectorTest, SubVectorConstructor)
{
    ZVector v{10, 11, 12, 13, 14};
    const SubCase cases[] = {
        {2, -1, {12, 13, 14}}, {2, 10, {12, 13, 14}}, {2, 3, {12, 13, 14}}, {1, 2, {11, 12}},
        {0, 0, {}},            {7, 1, {}},            {5, -1, {}},          {4, 1, {14}},
    };
    for (const SubCase& c : cases)
        EXPECT_EQ(elems(ZVector(v, c.start, c.n)), c.expected) << c.start << "," << c.n;

    // Created after the table loop, so the single report counted belongs to the negative start.
    geomtest::SinkCapture sink;
    EXPECT_EQ(ZVector(v, -2, 1).inq_size(), 0);
    EXPECT_EQ(sink.count(), 1);
}

TEST(ZVectorTest, CopyAssignmentReusesALargeEnoughArray)
{
    ZVector big(10);
    // An array made for ten elements can hold three, so the address must not change although the
    // count does.
    double* data = big.inq_data();
    ZVector small{1, 2, 3};
    big = small;
    EXPECT_EQ(big.inq_data(), data);
    EXPECT_EQ(elems(big), D({1, 2, 3}));

    // Growing again beyond the count allocates.
    ZVector five{1, 2, 3, 4, 5};
    big = five;
    EXPECT_EQ(elems(big), D({1, 2, 3, 4, 5}));

    // Self-assignment must not free or overwrite the elements it is about to read.
    ZVector& self = big;
    big = self;
    EXPECT_EQ(elems(big), D({1, 2, 3, 4, 5}));
}

TEST(ZVectorTest, SetSizeAndShrink)
{
    ZVector v{1, 2, 3};
    // With false as the second argument the old elements survive and the added ones are zero.
    v.set_size(8, false);
    EXPECT_EQ(elems(v), D({1, 2, 3, 0, 0, 0, 0, 0}));

    ZVector w{1, 2, 3};
    w.set_size(2, false);
    EXPECT_EQ(w.inq_size(), 2);
    // Growing back must give a zero, not the 3 that was cut off the step before.
    w.set_size(3, false);
    EXPECT_EQ(elems(w), D({1, 2, 0}));

    ZVector d{4, 5};
    d.set_size(6, true);
    // With true just the count is checked; the test relies on no particular contents.
    EXPECT_EQ(d.inq_size(), 6);

    ZVector s{1, 2, 3, 4};
    s.shrink(2);
    EXPECT_EQ(elems(s), D({1, 2}));

    geomtest::SinkCapture sink;
    s.shrink(3);  // cannot grow through shrink
    EXPECT_EQ(s.inq_size(), 2);
    // A negative size empties the vector and reports, which makes two reports with the refused
    // shrink.
    s.set_size(-1, false);
    EXPECT_EQ(s.inq_size(), 0);
    EXPECT_EQ(sink.count(), 2);
}

TEST(ZVectorTest, AppendInsertRemove)
{
    ZVector v{1, 2};
    v.append(ZVector{3, 4});
    EXPECT_EQ(elems(v), D({1, 2, 3, 4}));
    v.append(ZVector());
    EXPECT_EQ(v.inq_size(), 4);
    // Appending a vector to itself must read the four original elements even though the count and
    // possibly the array change on the way.
    v.append(v);
    EXPECT_EQ(elems(v), D({1, 2, 3, 4, 1, 2, 3, 4}));

    ZVector a{1, 2, 3};
    a.insert_element(1, 9);
    EXPECT_EQ(elems(a), D({1, 9, 2, 3}));
    a.insert_element(0, 8);
    a.insert_element_at_end(7);
    EXPECT_EQ(elems(a), D({8, 1, 9, 2, 3, 7}));
    a.remove_element(2);
    EXPECT_EQ(elems(a), D({8, 1, 2, 3, 7}));
    // The arguments are a start and a count: three elements from index 1 go, which leaves 8 and 7.
    a.remove_elements(1, 3);
    EXPECT_EQ(elems(a), D({8, 7}));
    a.remove_element(1);
    EXPECT_EQ(elems(a), D({8}));

    ZVector e;
    e.insert_element_at_end(5);
    EXPECT_EQ(elems(e), D({5}));
}

TEST(ZVectorTest, OutOfRangeLayoutChangesWarnAndLeaveVector)
{
    geomtest::SinkCapture sink;
    ZVector a{1, 2, 3};
    a.insert_element(5, 9);
    a.insert_element(-1, 9);
    a.remove_element(3);
    // Start 2 is valid, but 2 + 2 passes the end at 3, so nothing is removed, not even the last
    // element.
    a.remove_elements(2, 2);
    a.remove_elements(-1, 1);
    EXPECT_EQ(elems(a), D({1, 2, 3}));
    EXPECT_EQ(sink.count(), 5);
    for (const geomtest::Report& r : sink.reports)
        EXPECT_EQ(r.file, "ZVector");
}

TEST(ZVectorTest, SetSubVector)
{
    ZVector v(5);
    // A count of -1 copies the whole source.
    v.set_sub_vector(ZVector{1, 2}, 1, -1);
    EXPECT_EQ(elems(v), D({0, 1, 2, 0, 0}));
    v.set_sub_vector(ZVector{7, 8, 9}, 3, 1);
    EXPECT_EQ(elems(v), D({0, 1, 2, 7, 0}));
    // Neither a zero count nor -2 copies anything; -1 alone stands for the whole source here.
    v.set_sub_vector(ZVector{5, 5}, 0, 0);
    v.set_sub_vector(ZVector{5, 5}, 0, -2);
    EXPECT_EQ(elems(v), D({0, 1, 2, 7, 0}));

    geomtest::SinkCapture sink;
    v.set_sub_vector(ZVector{4, 4, 4}, 3, -1);  // only two fit
    EXPECT_EQ(elems(v), D({0, 1, 2, 4, 4}));
    v.set_sub_vector(ZVector{6}, 0, 3);  // source has one
    EXPECT_EQ(elems(v), D({6, 1, 2, 4, 4}));
    // A negative start copies nothing, whereas the two calls before it copied the part that fits.
    // Each of the three reports once.
    v.set_sub_vector(ZVector{6}, -1, 1);
    EXPECT_EQ(elems(v), D({6, 1, 2, 4, 4}));
    EXPECT_EQ(sink.count(), 3);
}

TEST(ZVectorTest, ElementwiseInPlace)
{
    ZVector v{-2, 3, 0.25};
    v.set_to_square();
    EXPECT_EQ(elems(v), D({4, 9, 0.0625}));
    // The root of the square drops the sign, so -2 comes back as 2.
    v.set_to_sqrt();
    EXPECT_EQ(elems(v), D({2, 3, 0.25}));
    ZVector n{-1.5, 2, -0.0};
    n.set_to_abs();
    EXPECT_EQ(elems(n), D({1.5, 2, 0}));
    // Equality treats -0.0 and 0.0 as the same, so the cleared sign needs its own check.
    EXPECT_FALSE(std::signbit(n[2]));
    ZVector s{-4};
    s.set_to_sqrt();
    EXPECT_TRUE(std::isnan(s[0]));

    ZVector f{1, 2, 3};
    f.fill(7);
    EXPECT_EQ(elems(f), D({7, 7, 7}));
    f.set_zero();
    EXPECT_EQ(elems(f), D({0, 0, 0}));
    f.add(1.5);
    EXPECT_EQ(elems(f), D({1.5, 1.5, 1.5}));
}

TEST(ZVectorTest, OperandsMayAliasThisVector)
{
    ZVector v{1, 2, 3};
    v += v;
    EXPECT_EQ(elems(v), D({2, 4, 6}));
    v.multiply_elements_by(v);
    EXPECT_EQ(elems(v), D({4, 16, 36}));
    // The operand is also the target: 4 - 0.5 * 4 = 2, and likewise 16 gives 8 and 36 gives 18.
    v.add_scaled(-0.5, v);
    EXPECT_EQ(elems(v), D({2, 8, 18}));
    // Source and target overlap by one element. A plain forward copy would read the 2 just written
    // at index 1 and end with {2, 2, 2}; the expected result keeps the 8.
    v.set_sub_vector(v, 1, 2);
    EXPECT_EQ(elems(v), D({2, 2, 8}));
    ZVector& same = v;
    v = same;
    EXPECT_EQ(elems(v), D({2, 2, 8}));
    v -= same;
    EXPECT_EQ(elems(v), D({0, 0, 0}));
}

TEST(ZVectorTest, FloorAndCeilingKeepNaN)
{
    ZVector a{-1, 2, kNaN};
    // Despite its name this sets a lower bound: -1 rises to 0 and 2 stays. NaN must survive, so
    // the outcome of a comparison with NaN may not select the bound.
    a.set_to_max(0);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 2.0);
    EXPECT_TRUE(std::isnan(a[2]));

    ZVector b{-1, 2, kNaN};
    // The counterpart is an upper bound: 2 drops to 0 and -1 stays.
    b.set_to_min(0);
    EXPECT_EQ(b[0], -1.0);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_TRUE(std::isnan(b[2]));
}

TEST(ZVectorTest, ScalarAndVectorArithmetic)
{
    ZVector a{1, 2, 3};
    ZVector b{4, 5, 6};
    EXPECT_EQ(elems(a + b), D({5, 7, 9}));
    EXPECT_EQ(elems(b - a), D({3, 3, 3}));
    EXPECT_EQ(elems(a * 2.0), D({2, 4, 6}));
    EXPECT_EQ(elems(2.0 * a), D({2, 4, 6}));
    EXPECT_EQ(elems(b / 2.0), D({2, 2.5, 3}));
    EXPECT_EQ(elems(a), D({1, 2, 3}));

    // Division is a true division, not a product with the reciprocal.
    ZVector t{1, 10, 0.7};
    ZVector q = t / 3.0;
    EXPECT_EQ(q[0], 1.0 / 3.0);
    EXPECT_EQ(q[1], 10.0 / 3.0);
    EXPECT_EQ(q[2], 0.7 / 3.0);
    t /= 49.0;
    EXPECT_EQ(t[2], 0.7 / 49.0);

    ZVector c{1, 2, 3};
    // The steps give {5, 7, 9}, then {4, 6, 8}, then {2, 3, 4}.
    c += b;
    c -= ZVector{1, 1, 1};
    c *= 0.5;
    EXPECT_EQ(elems(c), D({2, 3, 4}));
    c.multiply_elements_by(ZVector{2, 3, 4});
    EXPECT_EQ(elems(c), D({4, 9, 16}));
    c.divide_elements_by(ZVector{4, 3, 8});
    EXPECT_EQ(elems(c), D({1, 3, 2}));
    c.add_scaled(-2, ZVector{1, 1, 1});
    EXPECT_EQ(elems(c), D({-1, 1, 0}));
}

TEST(ZVectorTest, NegationFlipsEverySign)
{
    ZVector a{1, 0.0, kNaN};
    ZVector n = -a;
    EXPECT_EQ(n[0], -1.0);
    // Computing 0 - x would turn 0.0 into +0.0, so the sign bit is tested directly. NaN needs the
    // same test because it equals nothing.
    EXPECT_TRUE(std::signbit(n[1]));
    EXPECT_TRUE(std::isnan(n[2]));
    EXPECT_TRUE(std::signbit(n[2]));
}

TEST(ZVectorTest, ShortOperandWarnsAndTouchesOnlyCommonElements)
{
    geomtest::SinkCapture sink;
    // Element 0 runs through 11, 1, 10, 5 and 15 while the other two keep their values. The two
    // binary operators then leave the vector itself unchanged, and each of the seven operations
    // reports once.
    ZVector a{1, 2, 3};
    ZVector s{10};
    a += s;
    EXPECT_EQ(elems(a), D({11, 2, 3}));
    a -= s;
    a.multiply_elements_by(s);
    a.divide_elements_by(ZVector{2});
    a.add_scaled(1, s);
    EXPECT_EQ(elems(a), D({15, 2, 3}));
    EXPECT_EQ(elems(a + s), D({25, 2, 3}));
    EXPECT_EQ(elems(a - s), D({5, 2, 3}));
    EXPECT_EQ(sink.count(), 7);
}

TEST(ZVectorTest, EqualityOverLeftCount)
{
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_TRUE((ZVector{1, 2} == ZVector{1, 2, 99}));
    EXPECT_FALSE((ZVector{1, 2} != ZVector{1, 2, 99}));
    EXPECT_FALSE((ZVector{1, kNaN} == ZVector{1, kNaN}));
    EXPECT_TRUE((ZVector{1, kNaN} != ZVector{1, kNaN}));
    // An empty left operand has nothing to compare, so it equals any vector; equality is therefore
    // not symmetric.
    EXPECT_TRUE((ZVector() == ZVector{4, 5}));
    EXPECT_FALSE((ZVector{1, 3} == ZVector{1, 2}));
    EXPECT_TRUE((ZVector{0.0} == ZVector{-0.0}));
    // A shorter right operand has nothing to match the extra elements.
    EXPECT_FALSE((ZVector{1, 2, 99} == ZVector{1, 2}));
    EXPECT_FALSE((ZVector{1} == ZVector()));
}

TEST(ZVectorTest, Reductions)
{
    ZVector v{1, -2, 3};
    EXPECT_EQ(v.length_sqd(), 14.0);
    EXPECT_DOUBLE_EQ(v.length(), std::sqrt(14.0));
    EXPECT_EQ(v.calc_sum(), 2.0);
    EXPECT_EQ(v.inq_dot_product(ZVector{4, 5, 6}), 4.0 - 10.0 + 18.0);
    ZVector e;
    EXPECT_EQ(e.length_sqd(), 0.0);
    EXPECT_EQ(e.length(), 0.0);
    EXPECT_EQ(e.calc_sum(), 0.0);
}

TEST(ZVectorTest, DotProductOfDifferentCountsReportsFatal)
{
    geomtest::SinkCapture sink;
    ZVector a{1, 2};
    // The two common elements give 3 + 8 = 11. Although the report is marked fatal, the call still
    // returns under the capture.
    EXPECT_EQ(a.inq_dot_product(ZVector{3, 4, 100}), 11.0);
    // Stops the test here if there is no report, since the next lines read the first entry.
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.reports[0].fatal);
    EXPECT_EQ(sink.reports[0].file, "ZVector");
    EXPECT_EQ(sink.reports[0].line, 494);
    // A shorter operand is never read past its end.
    EXPECT_EQ((ZVector{1, 2, 3}).inq_dot_product(ZVector{5}), 5.0);
    EXPECT_EQ(sink.count(), 2);
}

TEST(ZVectorTest, MeanAndPopulationDeviation)
{
    double mean = 0, sd = 0;
    // The deviation divides by the count, not by the count less one: the mean square 5 less the
    // squared mean 4 gives 1.
    ZVector{1, 3}.calc_mean_and_sd(mean, sd);
    EXPECT_EQ(mean, 2.0);
    EXPECT_EQ(sd, 1.0);

    // The squared deviations add up to 32, and 32 / 8 = 4 has the root 2.
    ZVector{2, 4, 4, 4, 5, 5, 7, 9}.calc_mean_and_sd(mean, sd);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_DOUBLE_EQ(sd, 2.0);

    ZVector v{0.1, 0.1, 0.1};
    v.calc_mean_and_sd(mean, sd);
    EXPECT_EQ(elems(v), D({0.1, 0.1, 0.1}));

    // An empty vector has no mean, and both outputs must be set to NaN, not left at their earlier
    // values.
    ZVector().calc_mean_and_sd(mean, sd);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_TRUE(std::isnan(sd));
}

TEST(ZVectorTest, DeviationOfEqualElementsIsZeroNotNaN)
{
    // Elements whose mean square rounds below the squared mean.
    const double values[] = {0.1, 0.7, 1.1, 3.3, 1e-3, 123.456, 0.3};
    for (double x : values) {
        for (int n = 1; n <= 9; ++n) {
            ZVector v(n);
            v.fill(x);
            // Starting at -1 makes an output that is never written fail the check for a
            // non-negative value.
            double mean = 0, sd = -1;
            v.calc_mean_and_sd(mean, sd);
            EXPECT_FALSE(std::isnan(sd)) << x << " x" << n;
            EXPECT_GE(sd, 0.0);
            // A rounding error in the variance grows when its root is taken, so the bound is far
            // wider than double precision and scales with x.
            EXPECT_LT(sd, 1e-6 * (1 + x));
        }
    }
}

TEST(ZVectorTest, BlurWithUniformWeights)
{
    ZVector v{0, 0, 6, 0, 0};
    ZVector w{1, 1, 1, 1, 1};
    const double s = 1.0;
    ZVector expected(5);
    // r = ceil(4 - 0.5) = 4: every element sees all others.
    for (int i = 0; i < 5; ++i) {
        // The reference is a weighted mean with factor exp(-d * d / s) at distance d. Dividing by
        // the sum of the factors corrects for neighbours that are absent near the ends. It is
        // finished before blur overwrites v.
        double num = 0, den = 0;
        for (int k = 0; k < 5; ++k) {
            double g = std::exp(-double((k - i) * (k - i)) / s);
            num += v[k] * g;
            den += g;
        }
        expected[i] = num / den;
    }
    v.blur(s, w);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(v[1], v[3]);
    EXPECT_GT(v[2], v[1]);
}

TEST(ZVectorTest, BlurUsesUnsmoothedInputAndRadius)
{
    // s = 0.25: r = ceil(1 - 0.5) = 1, so only direct neighbours count.
    ZVector v{1, 0, 0, 0};
    ZVector w{1, 1, 1, 1};
    v.blur(0.25, w);
    double g = std::exp(-1.0 / 0.25);
    // Element 0 has one neighbour and element 1 has two, hence g once and twice in the divisors.
    EXPECT_DOUBLE_EQ(v[0], 1.0 / (1.0 + g));
    EXPECT_DOUBLE_EQ(v[1], g / (1.0 + 2.0 * g));
    // Zero proves two things: the 1 at distance 2 lies outside the radius, and the already
    // smoothed value at index 1 is not used as input.
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 0.0);
}

TEST(ZVectorTest, BlurWeightsSteerTheAverage)
{
    ZVector v{10, 20};
    ZVector w{0, 1};
    // A zero weight removes the 10 from both averages, even from its own position, which leaves
    // 20.
    v.blur(1.0, w);
    EXPECT_DOUBLE_EQ(v[0], 20.0);
    EXPECT_DOUBLE_EQ(v[1], 20.0);
}

TEST(ZVectorTest, BlurDegenerateInputsWarnWithoutNaN)
{
    geomtest::SinkCapture sink;
    ZVector v{1, 2, 3};
    // Each of the three calls would end in a division by zero or lack a weight: zero width, two
    // weights for three elements, and weights that add up to zero. Each must report and leave the
    // vector as it was.
    v.blur(0.0, ZVector{1, 1, 1});
    EXPECT_EQ(elems(v), D({1, 2, 3}));
    v.blur(1.0, ZVector{1, 1});
    EXPECT_EQ(elems(v), D({1, 2, 3}));
    v.blur(1.0, ZVector{0, 0, 0});
    EXPECT_EQ(elems(v), D({1, 2, 3}));
    EXPECT_EQ(sink.count(), 3);
    // A huge width does not overflow the radius.
    ZVector u{1, 3};
    // The radius formula gives about 4e12, more than an int holds. The factors are practically 1,
    // so both elements become the plain mean 2.
    u.blur(1e12, ZVector{1, 1});
    EXPECT_NEAR(u[0], 2.0, 1e-9);
    EXPECT_NEAR(u[1], 2.0, 1e-9);
}

TEST(ZVectorTest, AddOffsetToPointVector)
{
    ZVector v{0, 0, 5};
    // Elements are taken as x, y pairs; the unpaired last element, 5, is not moved.
    v.add_offset(ZVector2(1, 2));
    EXPECT_EQ(elems(v), D({1, 2, 5}));
    ZVector p{1, 1, 2, 2};
    p.add_offset(ZVector2(-1, 0.5));
    EXPECT_EQ(elems(p), D({0, 1.5, 1, 2.5}));
    ZVector one{4};
    one.add_offset(ZVector2(1, 1));
    EXPECT_EQ(elems(one), D({4}));
    EXPECT_EQ(p.no_points(), 2);
    EXPECT_EQ(p.inq_point(1), ZVector2(1, 2.5));
    p.set_point(0, ZVector2(9, 8));
    EXPECT_EQ(elems(p), D({9, 8, 1, 2.5}));
}

TEST(ZVectorTest, CrossProduct)
{
    ZVector a{1, 0, 0}, b{0, 1, 0};
    EXPECT_EQ(elems(cross_product(a, b)), D({0, 0, 1}));
    // The fourth element of c takes no part. The vector e below is too short for a cross product
    // and yields three zeros with one report.
    ZVector c{2, 3, 4, 99}, d{5, 6, 7};
    EXPECT_EQ(elems(cross_product(c, d)), D({3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5}));
    geomtest::SinkCapture sink;
    ZVector e{1, 2};
    EXPECT_EQ(elems(cross_product(e, d)), D({0, 0, 0}));
    EXPECT_EQ(sink.count(), 1);
}

TEST(ZVectorTest, FromFixedPoint)
{
    // The second argument is a number of fraction bits: 3 / 4 = 0.75 for two bits. A negative
    // number multiplies instead, so -1 doubles the values.
    EXPECT_EQ(elems(ZVector(ZIntVector{3, -8}, 2)), D({0.75, -2.0}));
    EXPECT_EQ(elems(ZVector(ZIntVector{3, -8}, -1)), D({6, -16}));
    EXPECT_EQ(elems(ZVector(ZIntVector{3, -8}, 0)), D({3, -8}));
    EXPECT_EQ(elems(ZVector(ZIntVector{1 << 20}, 20)), D({1}));
    EXPECT_EQ(ZVector(ZIntVector(), 3).inq_size(), 0);
}

TEST(ZVectorTest, ElementZeroConversionOfEmptyVector)
{
    // The conversion reads element 0, and an empty vector must give 0 without reading its null
    // array.
    EXPECT_EQ(double(ZVector()), 0.0);
    EXPECT_EQ(double(ZVector{-3}), -3.0);
}

TEST(ZVectorTest, DenseVectorRoundTrip)
{
    ZVector v{0.5, -1e-7, 12345.678, 0};
    std::unique_ptr<ZKVFloat> kv(v.store(ZString("weights")));
    ASSERT_EQ(kv->inq_no_elems(), 4);
    EXPECT_EQ(kv->inq_format(), FLOATF_AUTO);
    EXPECT_EQ(kv->inq_precision(), 6);
    ZVector back(kv.get());
    EXPECT_EQ(back.inq_size(), 4);
    // The count is checked separately above because == would accept a longer right operand.
    // Equality is exact, so the precision of 6 must not round the values held.
    EXPECT_TRUE(back == v);

    ZVector other{9, 9, 9, 9, 9, 9, 9};
    // The seven old elements must be replaced, and the count must drop to four.
    other.init(kv.get());
    EXPECT_EQ(other.inq_size(), 4);
    EXPECT_TRUE(other == v);

    std::unique_ptr<ZKVFloat> empty(ZVector().store(ZString("none")));
    EXPECT_EQ(empty->inq_no_elems(), 0);
    EXPECT_EQ(ZVector(empty.get()).inq_size(), 0);
}

TEST(ZVectorTest, DenseVectorRefusesIntegers)
{
    std::unique_ptr<ZKVInteger> ints(ZIntVector{1, 2, 3}.store(ZString("i")));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZVector v(ints.get()); }));
    ZVector w{1, 2};
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { w.init(ints.get()); }));
    // A refused init does not restore the old contents: the vector ends up empty.
    EXPECT_EQ(w.inq_size(), 0);
}

}  // namespace
