/*
 * Checks the scalar maths helpers against hand-worked values, against the standard library and
 * Boost, and, for the equation solvers, against Eigen. Integer results and limits are compared
 * exactly, rounded results with tolerances that suit each function. The solver comparison builds
 * polynomials from chosen roots, solves them both ways and compares the sorted root sets, so the
 * order in which the solvers deliver roots is pinned down by the fixed examples alone.
 */
#include "HLXVisionLib/Base/VMathFunctions.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <Eigen/Core>
#include <unsupported/Eigen/Polynomials>

#include <boost/math/special_functions/gamma.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// The angle tests compare range ends with this very double, without a tolerance.
const double pi = 3.141592653589793;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The reference must not be 0. A result that is not a number gives a NaN here, and EXPECT_LT then
// fails, as it should.
double relative_error(double value, double reference)
{
    return std::fabs(value - reference) / std::fabs(reference);
}

// Points from 0.001 to 171 evenly spaced in the logarithm.
std::vector<double> log_grid(int n)
{
    std::vector<double> out;
    const double a = std::log(0.001);
    const double b = std::log(171.0);
    // Needs n of at least 2: with 1 the step would be 0 / 0.
    for (int i = 0; i < n; ++i)
        out.push_back(std::exp(a + (b - a) * i / (n - 1)));
    // Going through log and exp may miss the end by a rounding error, so it is set exactly. 171 is
    // the largest whole argument whose gamma value, 170!, fits a double.
    out.back() = 171.0;
    return out;
}

TEST(VMathFunctionsGamma, CheckValues)
{
    EXPECT_DOUBLE_EQ(VGamma(1), 1);
    EXPECT_DOUBLE_EQ(VGamma(2), 1);
    // Gamma of n is (n - 1)!, here 4! = 24.
    EXPECT_NEAR(VGamma(5), 24, 24 * 1e-15);
    EXPECT_LT(relative_error(VGamma(0.5), std::sqrt(pi)), 1e-15);
    // 171! is about 1.2e309, beyond the largest double of about 1.8e308.
    EXPECT_EQ(VGamma(172), inf);
    EXPECT_EQ(VGamma(inf), inf);
    double log_fact19 = 0;
    // Gamma of 20 is 19!, so its logarithm is the sum of the logarithms from 2 to 19.
    for (int i = 2; i <= 19; ++i)
        log_fact19 += std::log(double(i));
    EXPECT_NEAR(VGammaLn(20), log_fact19, 1e-15 * log_fact19);
    EXPECT_EQ(VGammaLn(inf), inf);
}

TEST(VMathFunctionsGamma, MatchesStandardLibraryAndBoostOnALogGrid)
{
    for (double x : log_grid(2000)) {
        SCOPED_TRACE(x);
        // Larger arguments get a wider tolerance, because rounding errors in the exponent grow
        // with the size of the result.
        const double tol = x < 12 ? 1e-14 : 1e-12;
        EXPECT_LT(relative_error(VGamma(x), std::tgamma(x)), tol);
        EXPECT_LT(relative_error(VGamma(x), boost::math::tgamma(x)), tol);
        // The logarithm passes through 0 near 1 and 2: the error is taken
        // relative to the larger of 1 and the value.
        const double lg = VGammaLn(x);
        EXPECT_LE(std::fabs(lg - std::lgamma(x)), tol * std::max(1.0, std::fabs(std::lgamma(x))));
        EXPECT_LE(std::fabs(lg - boost::math::lgamma(x)), tol * std::max(1.0, std::fabs(boost::math::lgamma(x))));
    }
}

TEST(VMathFunctionsGamma, ArgumentsThatAreNotPositiveWarnAndGiveZero)
{
    for (double x : {0.0, -1.0, -0.5, -inf, nan}) {
        SCOPED_TRACE(x);
        // A new object for each argument, so the count of two below means one warning from each
        // function.
        Messages messages;
        EXPECT_EQ(VGamma(x), 0);
        EXPECT_EQ(VGammaLn(x), 0);
        const std::vector<std::string> texts = messages.texts();
        ASSERT_EQ(texts.size(), 2u);
        // The two functions word their warnings differently, and the order follows the calls
        // above.
        EXPECT_EQ(texts[0], "VGamma - argument must be positive");
        EXPECT_EQ(texts[1], "VLogGamma:: argument must be positive");
    }
}

TEST(VMathFunctionsLogs, LogisticLogitAndLogarithms)
{
    EXPECT_DOUBLE_EQ(VLogisticSigmoid(0), 0.5);
    EXPECT_DOUBLE_EQ(VLogisticSigmoid(2), 1 / (1 + std::exp(-2.0)));
    EXPECT_NEAR(VLogit(VLogisticSigmoid(1.5)), 1.5, 1e-14);
    // x / (1 - x) has a zero divisor at 1, and the logarithm of infinity is infinity.
    EXPECT_EQ(VLogit(1), inf);
    EXPECT_DOUBLE_EQ(VLog2(8), 3);
    EXPECT_DOUBLE_EQ(VLog(1000, 10), 3);
    EXPECT_DOUBLE_EQ(VRosenbrock(1, 1), 0);
    // (1 - x)^2 + 100 (y - x^2)^2 with x = 0, y = 1 gives 1 + 100; x = 2, y = 3 gives 1 + 100 (3 -
    // 4)^2, the same.
    EXPECT_DOUBLE_EQ(VRosenbrock(0, 1), 1 + 100);
    EXPECT_DOUBLE_EQ(VRosenbrock(2, 3), 1 + 100);
}

TEST(VMathFunctionsRounding, CheckValues)
{
    struct Case {
        double x;
        int round, floor, ceil;
    };
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3, unlike the rounding to even that
    // std::nearbyint does by default. Floor and ceil differ from truncation on opposite sides of
    // zero, hence both signs.
    const Case cases[] = {
        {2.5, 3, 2, 3},    {-2.5, -3, -3, -2}, {0.49, 0, 0, 1}, {2.1, 2, 2, 3},
        {-2.0, -2, -2, -2}, {0.0, 0, 0, 0},    {-0.2, 0, -1, 0}, {7.0, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(VRound(c.x), c.round);
        EXPECT_EQ(VFloor(c.x), c.floor);
        EXPECT_EQ(VCeil(c.x), c.ceil);
    }
    // VEven gives the nearest even number and VOdd the nearest odd one. A tie goes away from zero
    // here: 3.0 lies midway between 2 and 4 and gives 4, and 2.0 gives the odd number 3.
    EXPECT_EQ(VEven(2.9), 2);
    EXPECT_EQ(VEven(3.2), 4);
    EXPECT_EQ(VEven(-3.2), -4);
    EXPECT_EQ(VEven(3.0), 4);
    EXPECT_EQ(VEven(4.4), 4);
    EXPECT_EQ(VOdd(2.2), 3);
    EXPECT_EQ(VOdd(1.9), 1);
    EXPECT_EQ(VOdd(2.0), 3);
    EXPECT_EQ(VOdd(-2.2), -3);
    EXPECT_TRUE(VIsEven(-4));
    EXPECT_FALSE(VIsEven(-3));
    // The remainder takes the sign of the divisor, unlike std::fmod: -1 - 3 * floor(-1 / 3) = -1 +
    // 3 = 2, and for 1 and -3 it is 1 - 3 = -2.
    EXPECT_DOUBLE_EQ(VRem(-1, 3), 2);
    EXPECT_DOUBLE_EQ(VRem(1, -3), -2);
    EXPECT_DOUBLE_EQ(VRem(7.5, 2), 1.5);
}

// Arguments beyond the int range saturate and not-a-number gives 0; the
// conversions would otherwise be undefined (the sanitiser reports them).
TEST(VMathFunctionsRounding, OutOfRangeArgumentsSaturate)
{
    for (double big : {3e9, 1e300, inf}) {
        SCOPED_TRACE(big);
        EXPECT_EQ(VRound(big), INT_MAX);
        EXPECT_EQ(VFloor(big), INT_MAX);
        EXPECT_EQ(VCeil(big), INT_MAX);
        EXPECT_EQ(VRound(-big), INT_MIN);
        EXPECT_EQ(VFloor(-big), INT_MIN);
        EXPECT_EQ(VCeil(-big), INT_MIN);
        EXPECT_FALSE(VIsInteger(big));
        EXPECT_FALSE(VIsInteger(-big));
        // INT_MAX is odd and INT_MIN is even, so the nearest values of the right kind inside the
        // range lie one step in.
        EXPECT_EQ(VEven(big), INT_MAX - 1);
        EXPECT_EQ(VOdd(-big), INT_MIN + 1);
    }
    // Just beyond the ends: only the results outside the range saturate.
    EXPECT_EQ(VRound(2147483647.7), INT_MAX);
    // The floor is exactly 2147483647 and fits; the round and ceil around it would be 2147483648
    // and saturate.
    EXPECT_EQ(VFloor(2147483647.7), INT_MAX);
    EXPECT_EQ(VCeil(2147483647.7), INT_MAX);
    // The ceil of this value still fits and must come back as it is, one above INT_MIN.
    EXPECT_EQ(VCeil(-2147483647.7), -2147483647);
    EXPECT_EQ(VFloor(-2147483647.7), INT_MIN);
    EXPECT_EQ(VFloor(-2147483648.7), INT_MIN);
    // A NaN fails every ordered comparison, so range tests alone do not catch it and it needs a
    // case of its own.
    EXPECT_EQ(VRound(nan), 0);
    EXPECT_EQ(VFloor(nan), 0);
    EXPECT_EQ(VCeil(nan), 0);
    EXPECT_EQ(VEven(nan), 0);
    EXPECT_FALSE(VIsInteger(nan));
    EXPECT_EQ(VFloor(-2147483648.0), INT_MIN);
    EXPECT_EQ(VCeil(2147483647.0), INT_MAX);
    // Below INT_MIN before rounding, but it rounds to INT_MIN itself.
    EXPECT_EQ(VRound(-2147483648.4), INT_MIN);
    EXPECT_TRUE(VIsInteger(2147483647.0));
    EXPECT_TRUE(VIsInteger(-2147483648.0));
    // A whole number, but one past INT_MAX: the test asks for a whole value that also fits an int.
    EXPECT_FALSE(VIsInteger(2147483648.0));
    EXPECT_FALSE(VIsInteger(2.5));
    EXPECT_TRUE(VIsInteger(-3.0));
}

TEST(VMathFunctionsTests, FinitenessRangesAndSigns)
{
    EXPECT_TRUE(VIsInfinite(inf));
    EXPECT_TRUE(VIsInfinite(-inf));
    // A NaN counts as infinite here, so this differs from std::isinf and means "not finite".
    EXPECT_TRUE(VIsInfinite(nan));
    EXPECT_FALSE(VIsInfinite(1e308));
    EXPECT_TRUE(VIsFinite(0));
    EXPECT_FALSE(VIsFinite(nan));
    EXPECT_TRUE(VNearEnough(1, 1.05, 0.1));
    // The comparison is strict: a difference equal to the tolerance is not near enough.
    EXPECT_FALSE(VNearEnough(1, 1.5, 0.5));
    EXPECT_TRUE(VInRange(0.5, 0, 1));
    // The range is open at both ends.
    EXPECT_FALSE(VInRange(0, 0, 1));
    EXPECT_FALSE(VInRange(1, 0, 1));
    // Zero, also negative zero, has sign 1, so the result is never 0 in these cases; a NaN falls
    // on the negative side.
    EXPECT_EQ(VSign(0), 1);
    EXPECT_EQ(VSign(-0.0), 1);
    EXPECT_EQ(VSign(-2), -1);
    EXPECT_EQ(VSign(nan), -1);
    EXPECT_EQ(VHeaviside(0), 1);
    EXPECT_EQ(VHeaviside(-1e-300), 0);
    EXPECT_EQ(VHalfRectify(-3), 0);
    EXPECT_EQ(VHalfRectify(2.5), 2.5);
}

TEST(VMathFunctionsExtrema, ValuesAndTieBreaks)
{
    EXPECT_EQ(VMax(1, 5, 2, 3, 4, 0), 5);
    EXPECT_EQ(VMax(1, 5, 2, 3, 4, 0, 9), 9);
    EXPECT_EQ(VMax(1, 5, 2, 3, 4, 0, 9, -1), 9);
    EXPECT_EQ(VMin(2.0, 1.0), 1);
    EXPECT_EQ(VMin(2.0, 1.0, 0.5), 0.5);
    EXPECT_EQ(VMin(2.0, 1.0, 0.5, 3.0, -1.0, 4.0), -1);
    EXPECT_EQ(VMin(-3, 2), -3);
    // 4000000000 does not fit an int, so a detour through signed values would turn it negative and
    // make it the smaller one.
    EXPECT_EQ(VMin(7u, 4000000000u), 7u);
    // Two arguments: a tie gives the second.
    EXPECT_EQ(VArgMax(1.0, 1.0), 1);
    EXPECT_EQ(VArgMin(2, 2), 1);
    EXPECT_EQ(VArgMax(3u, 3u), 1);
    EXPECT_EQ(VArgMin(1.0, 2.0), 0);
    // Three or more: the first of the tied.
    EXPECT_EQ(VArgMax(1.0, 1.0, 0.5), 0);
    // The largest value stands at 1 and 3; the earlier position is given.
    EXPECT_EQ(VArgMax(0.0, 2.0, 1.0, 2.0), 1);
    EXPECT_EQ(VArgMin(3, 1, 1, 2, 5), 1);
    EXPECT_EQ(VArgMax(1, 2, 3, 4, 9), 4);
    EXPECT_EQ(VArgMax(1u, 9u, 3u, 9u, 2u), 1);
    EXPECT_EQ(VArgMax(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0), 7);
    // The extreme value in the last place shows that the last argument is looked at.
    EXPECT_EQ(VArgMin(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 0.0), 7);
    EXPECT_EQ(VArgMin(4.0, 2.0, 3.0, 2.0, 5.0, 6.0, 7.0), 1);
}

TEST(VMathFunctionsClipping, ClipsCountersAndBytes)
{
    EXPECT_EQ(VClipInt(5, 0, 3), 3);
    EXPECT_EQ(VClipInt(-5, 0, 3), 0);
    EXPECT_EQ(VClipInt(2, 0, 3), 2);
    EXPECT_EQ(VClipDouble(-1, 0, 1), 0);
    EXPECT_EQ(VClipFloat(1.5f, 0, 1), 1.0f);
    // With lo above hi the upper bound is tested first.
    EXPECT_EQ(VClipInt(10, 5, 3), 3);
    // 4 is above hi = 3 and below lo = 5. Testing the lower bound first would give 5.
    EXPECT_EQ(VClipDouble(4, 5, 3), 3);
    EXPECT_EQ(VClipUChar<unsigned char>(200), 200);
    // The counter runs from 0 to n - 1: after 4 of 5 comes 0, and before 0 comes 4.
    EXPECT_EQ(VCycleInc(4, 5), 0);
    EXPECT_EQ(VCycleInc(3, 5), 4);
    EXPECT_EQ(VCycleDec(0, 5), 4);
    EXPECT_EQ(VCycleDec(3, 5), 2);
    // The sum 300 would wrap to 44 in a byte. The next line reaches 255 exactly without clamping.
    EXPECT_EQ(VByteAddClamped(200, 100), 255);
    EXPECT_EQ(VByteAddClamped(200, 55), 255);
    EXPECT_EQ(VByteAddClamped(20, 30), 50);
    // 10 - 20 would wrap to 246 in a byte.
    EXPECT_EQ(VByteSubtractClamped(10, 20), 0);
    EXPECT_EQ(VByteSubtractClamped(30, 20), 10);
    EXPECT_EQ(VByteAbsDiff(10, 20), 10);
    EXPECT_EQ(VByteAbsDiff(255, 0), 255);
}

// Every ordering of small sets against a sort.
TEST(VMathFunctionsMedian, EqualsTheMiddleOfTheSortedValues)
{
    EXPECT_EQ(VMedian(3, 1, 2), 2);
    EXPECT_EQ(VMedian(5, 1, 4, 2, 3), 3);
    // Has to start sorted, or next_permutation would skip the orderings before it. The repeated 2
    // brings ties into 60 distinct orderings; the second set has no ties and 120 orderings.
    std::vector<int> v = {1, 2, 2, 4, 5};
    do {
        EXPECT_EQ(VMedian(v[0], v[1], v[2], v[3], v[4]), 2);
    } while (std::next_permutation(v.begin(), v.end()));
    std::vector<int> w = {1, 3, 5, 7, 9};
    do {
        EXPECT_EQ(VMedian(w[0], w[1], w[2], w[3], w[4]), 5);
        // The median of three without sorting: for 9, 1, 5 it is max(1, min(9, 5)) = 5. The
        // five-value loop thereby also covers triples in all orders.
        EXPECT_EQ(VMedian(w[0], w[1], w[2]), std::max(std::min(w[0], w[1]), std::min(std::max(w[0], w[1]), w[2])));
    } while (std::next_permutation(w.begin(), w.end()));
    EXPECT_EQ(VMedian(4, 4, 4), 4);
    int a = 5, b = 2;
    // Orders the pair in place, while swap_for_median below exchanges it whatever the order, so
    // the larger value is in front again.
    sort_for_median(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
    swap_for_median(a, b);
    EXPECT_EQ(a, 5);
}

TEST(VMathFunctionsAngles, CheckValues)
{
    // The range is half open, [-pi, pi), so pi itself moves to the lower end.
    EXPECT_DOUBLE_EQ(VAngleMinusPiPi(pi), -pi);
    EXPECT_DOUBLE_EQ(VAngleMinusPiPi(-pi), -pi);
    EXPECT_DOUBLE_EQ(VAngleZeroTwoPi(-0.1), 2 * pi - 0.1);
    EXPECT_DOUBLE_EQ(VAngleZeroTwoPi(2 * pi), 0);
    // Three whole turns, 6 pi, come off.
    EXPECT_DOUBLE_EQ(VAngleZeroTwoPi(7 * pi + 0.5), pi + 0.5);
    // The plain difference is 2 pi - 0.2; the short way round is 0.2.
    EXPECT_NEAR(VAngleAbsDiffZeroPi(0.1, 2 * pi - 0.1), 0.2, 1e-15);
    EXPECT_NEAR(VAngleAbsDiffZeroPi(0, pi), pi, 1e-15);
    EXPECT_DOUBLE_EQ(VAngleWithinPi(0.5 + 4 * pi, 10), 0.5 + 4 * pi);
    // The angle moves by whole turns into [10 - pi, 10 + pi), about 6.86 to 13.14; two turns bring
    // 0.5 to about 13.07.
    EXPECT_DOUBLE_EQ(VAngleWithinPi(0.5, 10), 0.5 + 4 * pi);
    EXPECT_DOUBLE_EQ(VAngleWithinPi(10 - pi, 10), 10 - pi);
    // The upper end is not part of the range, so a whole turn is taken off.
    EXPECT_DOUBLE_EQ(VAngleWithinPi(10 + pi, 10), 10 - pi);
}

// Non-finite angles come back unchanged; huge ones land in range at once
// where stepping by whole turns would not end.
TEST(VMathFunctionsAngles, NonFiniteAndHugeArgumentsEnd)
{
    for (double a : {inf, -inf}) {
        EXPECT_EQ(VAngleZeroTwoPi(a), a);
        EXPECT_EQ(VAngleMinusPiPi(a), a);
        EXPECT_EQ(VAngleWithinPi(a, 1.0), a);
    }
    EXPECT_TRUE(std::isnan(VAngleZeroTwoPi(nan)));
    EXPECT_TRUE(std::isnan(VAngleMinusPiPi(nan)));
    // When the reference is not finite there is no range to move into, and the angle stays as it
    // is.
    EXPECT_EQ(VAngleWithinPi(1.0, inf), 1.0);
    EXPECT_EQ(VAngleAbsDiffZeroPi(inf, 0), inf);
    EXPECT_TRUE(std::isnan(VAngleAbsDiffZeroPi(0, nan)));
    // Near 1e17 neighbouring doubles are 16 apart, so taking off one turn of about 6.28 changes
    // nothing and a loop of such steps would not end.
    for (double a : {1e300, -1e300, 1e17, -3e10, 123456.789}) {
        SCOPED_TRACE(a);
        const double z = VAngleZeroTwoPi(a);
        EXPECT_GE(z, 0);
        EXPECT_LT(z, 2 * pi);
        // fmod keeps the sign of its argument, so one turn is added and the result reduced again:
        // -1 becomes 2 pi - 1, and 1 becomes 1 + 2 pi and then 1.
        EXPECT_NEAR(z, std::fmod(std::fmod(a, 2 * pi) + 2 * pi, 2 * pi), 1e-6);
        const double m = VAngleMinusPiPi(a);
        EXPECT_GE(m, -pi);
        EXPECT_LT(m, pi);
        const double w = VAngleWithinPi(a, 2.0);
        EXPECT_GE(w, 2.0 - pi);
        EXPECT_LT(w, 2.0 + pi);
    }
}

TEST(VMathFunctionsSolvers, CheckValues)
{
    // Solves a x + b = 0, here 2 x - 4 = 0.
    EXPECT_DOUBLE_EQ(VSolveLinear(2, -4), 2);
    // A leading coefficient this small is treated as zero, and the answer is then 0 rather than
    // -5e10.
    EXPECT_EQ(VSolveLinear(1e-10, 5), 0);
    // The order is checked too, since callers may take the first entry: the larger root comes
    // first here.
    EXPECT_EQ(VSolveQuadratic(1, -3, 2), (std::vector<double>{2, 1}));
    // A double root is listed once.
    EXPECT_EQ(VSolveQuadratic(1, 2, 1), (std::vector<double>{-1}));
    EXPECT_TRUE(VSolveQuadratic(1, 0, 1).empty());
    // With a zero leading coefficient the linear equation 2 x - 4 = 0 is solved instead; the next
    // line ends in the linear solver's answer 0.
    EXPECT_EQ(VSolveQuadratic(0, 2, -4), (std::vector<double>{2}));
    EXPECT_EQ(VSolveQuadratic(0, 0, 3), (std::vector<double>{0}));

    // (x - 1)(x - 2)(x - 3). The roots come in the order 3, 1, 2, so a caller who needs them
    // sorted has to sort them.
    const std::vector<double> cubic = VSolveCubic(1, -6, 11, -6);
    ASSERT_EQ(cubic.size(), 3u);
    EXPECT_NEAR(cubic[0], 3, 1e-12);
    EXPECT_NEAR(cubic[1], 1, 1e-12);
    EXPECT_NEAR(cubic[2], 2, 1e-12);
    // x^3 = 8 also has a complex pair, which is left out.
    const std::vector<double> single = VSolveCubic(1, 0, 0, -8);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0], 2, 1e-12);
    // 2 (x - 1)^3: the triple root is given once.
    const std::vector<double> triple = VSolveCubic(2, -6, 6, -2);
    ASSERT_EQ(triple.size(), 1u);
    EXPECT_NEAR(triple[0], 1, 1e-12);
    const std::vector<double> double_root = VSolveCubic(1, -4, 5, -2);  // (x - 1)^2 (x - 2)
    ASSERT_EQ(double_root.size(), 2u);
    // Near a double root a tiny change of the coefficients moves the root by about its square
    // root, hence a much wider tolerance than for simple roots.
    EXPECT_NEAR(double_root[0], 2, 1e-7);
    EXPECT_NEAR(double_root[1], 1, 1e-7);

    // (x^2 - 1)(x^2 - 4); again the order is not sorted.
    const std::vector<double> quartic = VSolveQuartic(1, 0, -5, 0, 4);
    ASSERT_EQ(quartic.size(), 4u);
    EXPECT_NEAR(quartic[0], -1, 1e-12);
    EXPECT_NEAR(quartic[1], -2, 1e-12);
    EXPECT_NEAR(quartic[2], 2, 1e-12);
    EXPECT_NEAR(quartic[3], 1, 1e-12);
    // x (x^3 - 1): the constant term is 0, so 0 is a root and is expected exactly.
    const std::vector<double> with_zero = VSolveQuartic(1, 0, 0, -1, 0);
    ASSERT_EQ(with_zero.size(), 2u);
    EXPECT_NEAR(with_zero[0], 1, 1e-12);
    EXPECT_EQ(with_zero[1], 0);
    EXPECT_TRUE(VSolveQuartic(1, 0, 2, 0, 1).empty());  // (x^2 + 1)^2
}

// The real roots of the polynomial with the given coefficients (highest
// power first) by Eigen's companion-matrix solver.
std::vector<double> eigen_real_roots(const std::vector<double>& coeffs)
{
    // Eigen wants the constant term first, so the coefficients are copied in reverse.
    Eigen::VectorXd poly(coeffs.size());
    for (size_t i = 0; i < coeffs.size(); ++i)
        poly[i] = coeffs[coeffs.size() - 1 - i];
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(poly);
    std::vector<double> out;
    // Numerical roots carry small imaginary parts; those below 1e-6 count as real.
    solver.realRoots(out, 1e-6);
    std::sort(out.begin(), out.end());
    return out;
}

// The coefficients, highest power first, of lead times the product of
// (x - root) and of the quadratic factors given.
std::vector<double> poly_from_factors(double lead, const std::vector<double>& roots,
                                      const std::vector<std::pair<double, double>>& quadratics)
{
    std::vector<double> c = {lead};
    auto multiply = [&c](const std::vector<double>& f) {
        // The product of two polynomials has one coefficient fewer than both together, and the
        // product of terms i and j adds to place i + j: {1, -1} times {1, -2} gives {1, -3, 2}. It
        // is built apart from c because c is still being read.
        std::vector<double> out(c.size() + f.size() - 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = 0; j < f.size(); ++j)
                out[i + j] += c[i] * f[j];
        c = out;
    };
    for (double r : roots)
        multiply({1, -r});
    // A pair (p, q) stands for the factor x^2 + p x + q.
    for (const auto& q : quadratics)
        multiply({1, q.first, q.second});
    return c;
}

// Distinct roots at least min_gap apart in [-range, range].
std::vector<double> separated_roots(std::mt19937& rng, int n, double range, double min_gap)
{
    std::uniform_real_distribution<double> pick(-range, range);
    // Draws whole sets again until the gaps are wide enough, so n - 1 gaps have to fit easily into
    // 2 * range or this would not end. The tightest call needs 1.5 out of 8.
    for (;;) {
        std::vector<double> r;
        for (int i = 0; i < n; ++i)
            r.push_back(pick(rng));
        std::sort(r.begin(), r.end());
        bool ok = true;
        for (int i = 1; i < n; ++i)
            ok = ok && r[i] - r[i - 1] >= min_gap;
        if (ok)
            return r;
    }
}

// Sorts its own copy of our roots; the reference has to arrive sorted, as eigen_real_roots leaves
// it. The size check returns early and so keeps the loop from reading past the shorter list.
void expect_same_root_set(std::vector<double> ours, const std::vector<double>& reference)
{
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], reference[i], 1e-7 * std::max(1.0, std::fabs(reference[i])));
}

TEST(VMathFunctionsSolvers, MatchEigensPolynomialSolverOnSeededPolynomials)
{
    // A fixed seed repeats the same polynomials from run to run, so the traced k is enough to find
    // a failing one again.
    std::mt19937 rng(20261231);
    std::uniform_real_distribution<double> lead(0.5, 3.0);
    std::uniform_real_distribution<double> coord(-3.0, 3.0);
    std::uniform_real_distribution<double> spread(0.5, 2.0);
    for (int k = 0; k < 300; ++k) {
        SCOPED_TRACE(k);
        // Both signs are tried in turn, and the size of at least 0.5 keeps the leading coefficient
        // well away from the one treated as zero.
        const double a = (k % 2 ? -1 : 1) * lead(rng);
        {
            const std::vector<double> c = poly_from_factors(a, separated_roots(rng, 2, 5, 0.5), {});
            expect_same_root_set(VSolveQuadratic(c[0], c[1], c[2]), eigen_real_roots(c));
        }
        {
            const std::vector<double> c = poly_from_factors(a, separated_roots(rng, 3, 5, 0.5), {});
            expect_same_root_set(VSolveCubic(c[0], c[1], c[2], c[3]), eigen_real_roots(c));
        }
        {
            // One real root and a complex pair with real part re, imaginary part im.
            const double re = coord(rng), im = spread(rng);
            // (x - re)^2 + im^2 written out: re = 1, im = 2 gives x^2 - 2 x + 5. Since im is at
            // least 0.5, Eigen's threshold of 1e-6 cannot mistake the pair for real roots.
            const std::vector<double> c = poly_from_factors(a, {coord(rng)}, {{-2 * re, re * re + im * im}});
            expect_same_root_set(VSolveCubic(c[0], c[1], c[2], c[3]), eigen_real_roots(c));
        }
        {
            const std::vector<double> c = poly_from_factors(a, separated_roots(rng, 4, 4, 0.5), {});
            expect_same_root_set(VSolveQuartic(c[0], c[1], c[2], c[3], c[4]), eigen_real_roots(c));
        }
        {
            const double re = coord(rng), im = spread(rng);
            const std::vector<double> c =
                poly_from_factors(a, separated_roots(rng, 2, 4, 0.5), {{-2 * re, re * re + im * im}});
            // Two real roots are expected here, the complex pair being dropped by both solvers.
            expect_same_root_set(VSolveQuartic(c[0], c[1], c[2], c[3], c[4]), eigen_real_roots(c));
        }
    }
}

}  // namespace
