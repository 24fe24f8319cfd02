// The numeric helpers over arrays and points, the sample without
// replacement of the Mersenne Twister generator, and string selection by a
// mask array.
#include "HLXVisionLib/Base/VMathFunctions.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VPseudoRandGen.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPseudoRandGen;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;
using visiontest::Messages;

namespace {

// Copies the elements out in storage order. Tests can then compare arrays with ==, and the copy
// stays valid after a temporary array is gone.
std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

TEST(VMathFunctionsArraysTest, SoftMaxMatchesScipyAndStaysFiniteForLargeValues)
{
    // exp(1000), exp(1001) and exp(710) all overflow a double, whose limit is near exp(709.78). A
    // plain exp(x) / sum would give inf / inf, which is NaN.
    const double x[] = {1000.0, 1001.0, -5.0, 710.0, 0.0, 3.5};
    const VArray in(x, 2, 3);
    const VArray out = HLXVisionLib::VSoftMax(in);
    EXPECT_EQ(out.inq_no_rows(), 2u);
    EXPECT_EQ(out.inq_no_cols(), 3u);
    double sum = 0;
    for (double v : values_of(out)) {
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // Next to 1000 and 1001 the other terms vanish: 710 adds only about exp(-291) relative to the
    // largest. The first share is therefore 1 / (1 + e), about 0.2689.
    EXPECT_NEAR(values_of(out)[0], 1.0 / (1.0 + std::exp(1.0)), 1e-15);
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c", "import scipy.special as s; print(' '.join(repr(v) for v in "
                       "s.softmax([1000.0, 1001.0, -5.0, 710.0, 0.0, 3.5])))"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream reference(r.out);
    for (double v : values_of(out)) {
        double w = 0;
        reference >> w;
        // The relative part scales with the reference value. The absolute part keeps the check
        // usable for entries that underflow to zero, such as the one for -5.
        EXPECT_NEAR(v, w, 1e-15 + 1e-12 * w);
    }
}

TEST(VMathFunctionsArraysTest, RosenbrockAnglesAndTheirArrays)
{
    const double one[] = {1.0, 1.0};
    // The function is (1 - x)^2 + 100 (y - x^2)^2, with its minimum of 0 at (1, 1). A column is
    // passed here and a row below, so both shapes have to be accepted.
    EXPECT_EQ(HLXVisionLib::VRosenbrock(VArray(one, 2, 1)), 0.0);
    const double p[] = {-1.2, 1.0};
    // By hand: 2.2^2 = 4.84, and 100 * (1 - 1.44)^2 = 19.36, together 24.2.
    EXPECT_NEAR(HLXVisionLib::VRosenbrock(VArray(p, 1, 2)), 24.2, 1e-12);
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(0, 0)), (std::vector<double>{-2, 0}));
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(VArray(p, 1, 2))),
              values_of(HLXVisionLib::VRosenbrockDeriv(-1.2, 1.0)));
    // The x derivative is -2 (1 - x) - 400 x (y - x^2), which here is -4.4 - 211.2 = -215.6.
    EXPECT_NEAR(values_of(HLXVisionLib::VRosenbrockDeriv(-1.2, 1.0))[0], -215.6, 1e-9);
    Messages messages;
    // One element is too few for a point, and so is an empty array. Each call reports one message
    // and falls back to zeros, hence the count of 2.
    EXPECT_EQ(HLXVisionLib::VRosenbrock(VArray(1, 1)), 0.0);
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(VArray())), (std::vector<double>{0, 0}));
    EXPECT_EQ(messages.count(), 2u);

    const double angles[] = {7.0, -4.0, 0.5, 3.2};
    // The scalar overload serves as the reference, so this shows that the array form applies it
    // element by element and not that the wrapping itself is right.
    const VArray wrapped = HLXVisionLib::VAngleWithinPi(VArray(angles, 2, 2), 1.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values_of(wrapped)[i], HLXVisionLib::VAngleWithinPi(angles[i], 1.0));
    EXPECT_DOUBLE_EQ(HLXVisionLib::VAngle(VPoint2D(1, 0), VPoint2D(0, 1)), M_PI / 2);
    // The angle runs from the first point to the second and is not signed: swapping the arguments
    // turns pi/2 into 3 pi/2, not -pi/2.
    EXPECT_DOUBLE_EQ(HLXVisionLib::VAngle(VPoint2D(0, 1), VPoint2D(1, 0)), 3 * M_PI / 2);
    EXPECT_EQ(HLXVisionLib::VAngle(VPoint2D(2, 2), VPoint2D(1, 1)), 0.0);
}

TEST(VMathFunctionsArraysTest, SamplesWithoutReplacement)
{
    VPseudoRandGen generator(11);
    // Drawing 5 of 5 leaves only one possible ascending sample, so the result does not depend on
    // the seed.
    EXPECT_EQ(values_of(generator.rand_sample_without_replacement(5, 5)), (std::vector<double>{0, 1, 2, 3, 4}));
    // Asking for more than there are, or for a negative number, gives an empty array. Asking for
    // none is valid and gives a row with no columns.
    EXPECT_TRUE(generator.rand_sample_without_replacement(3, 4).inq_is_empty());
    EXPECT_TRUE(generator.rand_sample_without_replacement(3, -1).inq_is_empty());
    const VArray none = generator.rand_sample_without_replacement(7, 0);
    EXPECT_EQ(none.inq_no_rows(), 1u);
    EXPECT_EQ(none.inq_no_cols(), 0u);
    // Distinct, ascending, inside [0, n); every value about equally often.
    std::vector<int> hits(20, 0);
    for (int round = 0; round < 2000; ++round) {
        const std::vector<double> s = values_of(generator.rand_sample_without_replacement(20, 5));
        ASSERT_EQ(s.size(), 5u);
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_GE(s[i], 0);
            ASSERT_LT(s[i], 20);
            if (i > 0) {
                ASSERT_LT(s[i - 1], s[i]);
            }
            ++hits[static_cast<size_t>(s[i])];
        }
    }
    // Each value is expected 2000 * 5 / 20 = 500 times. The standard deviation is sqrt(2000 * 0.25
    // * 0.75), about 19, so a margin of 100 is more than five deviations, and the fixed seed makes
    // the counts repeatable.
    for (int h : hits)
        EXPECT_NEAR(h, 500, 100);
    // The same seed gives the same sample.
    VPseudoRandGen a(3), b(3);
    EXPECT_EQ(values_of(a.rand_sample_without_replacement(50, 7)), values_of(b.rand_sample_without_replacement(50, 7)));
}

TEST(VMathFunctionsArraysTest, StringsChosenByAMask)
{
    VStringVector strings(VString("a"), VString("b"), VString("c"));
    // NaN is not equal to zero, so it selects its string just as 1 does.
    const double mask[] = {1, 0, NAN};
    const std::vector<VString> chosen = strings.inq(VArray(mask, 3, 1));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], VString("a"));
    EXPECT_EQ(chosen[1], VString("c"));
    Messages messages;
    // The mask must have one element per string. Two elements for three strings choose nothing and
    // report a message.
    EXPECT_TRUE(strings.inq(VArray(2, 1)).empty());
    EXPECT_TRUE(messages.has("VStringVector::inq -- mask array not the correct length\n"));
}

TEST(VMathFunctionsArraysTest, TrimmedWeightedMeanTakesWeightMassFromBothEnds)
{
    // The values are out of order on purpose, since trimming works on the sorted order 1, 2, 3,
    // 100. With a total weight of 8, a fraction of 0.25 removes 2 from each end, which drops 1 and
    // 100 and leaves (2 + 3) / 2 = 2.5.
    const double v[] = {3, 100, 1, 2};
    const double equal[] = {2, 2, 2, 2};
    EXPECT_DOUBLE_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(equal, 4, 1), 0.25), 2.5);
    EXPECT_DOUBLE_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(equal, 4, 1), 0.0), 26.5);
    // The boundary value keeps the rest of its weight: 0.1 of the lowest
    // and 0.15 of the next are taken below, 0.25 of the 0.4 above.
    const double w[] = {0.3, 0.4, 0.1, 0.2};
    // Sorted by value, the weights are 0.1, 0.2, 0.3, 0.4 and become 0, 0.05, 0.3, 0.15. The kept
    // weight is 1 - 2 * 0.25 = 0.5, and the mean is 16 / 0.5 = 32.
    EXPECT_NEAR(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(w, 4, 1), 0.25),
                (0.05 * 2 + 0.3 * 3 + 0.15 * 100) / 0.5, 1e-12);

    // One walk at a time, over the order 0, 1, 2, 3.
    const double order[] = {0, 1, 2, 3};
    const double tenths[] = {0.1, 0.2, 0.3, 0.4};
    VArray t(tenths, 4, 1);
    // The weights are changed in place, and the return value is the position in the order where
    // the walk would go on. Going up, 0.25 uses up the 0.1 and takes 0.15 of the 0.2, so the next
    // position is 2.
    EXPECT_EQ(HLXVisionLib::trim_weights(VArray(order, 4, 1), &t, 0.25, true), 2);
    EXPECT_EQ(values_of(t)[0], 0.0);
    EXPECT_NEAR(values_of(t)[1], 0.05, 1e-15);
    // This walk comes down from the last position on the weights already trimmed above. It takes
    // 0.25 of the 0.4 and stops with 2 as the next position, leaving the 0.3 there untouched.
    EXPECT_EQ(HLXVisionLib::trim_weights(VArray(order, 4, 1), &t, 0.25, false), 2);
    EXPECT_NEAR(values_of(t)[3], 0.15, 1e-15);
    EXPECT_EQ(values_of(t)[2], 0.3);
    // An amount of zero or less takes nothing, so the result is the starting position: 0 going up,
    // 3 going down.
    EXPECT_EQ(HLXVisionLib::trim_weights(VArray(order, 4, 1), &t, 0.0, true), 0);
    EXPECT_EQ(HLXVisionLib::trim_weights(VArray(order, 4, 1), &t, -1.0, false), 3);
    EXPECT_NEAR(values_of(t)[3], 0.15, 1e-15);
}

TEST(VMathFunctionsArraysTest, TrimmedWeightedMeanOfWholeWeightsMatchesScipyOnRepeatedValues)
{
    // Whole-number weights are repeated values: trimming k/W of the weight
    // from each end is scipy's trim_mean of the repeated values cutting k.
    const std::vector<double> values = {4.5, -2, 17, 3.25, 8, 8, 0.5, 11, -7.5, 6, 2, 13.5};
    const std::vector<double> weights = {3, 1, 2, 5, 1, 4, 2, 3, 1, 2, 4, 2};
    const double total = 30;
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    auto list = [](const std::vector<double>& x) {
        std::ostringstream s;
        // Seventeen significant digits carry a double through text unchanged. The comma left after
        // the last number is valid in a Python list.
        s.precision(17);
        for (double v : x)
            s << v << ",";
        return s.str();
    };
    // 14 is the largest cut that leaves anything of 30 repeated values with weight to spare: 15
    // would be a fraction of 0.5, which is refused.
    const std::vector<int> cuts = {0, 1, 2, 4, 7, 9, 12, 14};
    std::ostringstream script;
    // trim_mean truncates fraction * length to an integer, so k / 30 could round down to k - 1.
    // The extra half keeps it at k: 7.5 / 30 * 30 truncates to 7.
    script << "import numpy as np, scipy.stats as st\n"
           << "v = np.repeat(np.array([" << list(values) << "]), np.array([" << list(weights) << "]).astype(int))\n"
           << "for k in [" << list(std::vector<double>(cuts.begin(), cuts.end())) << "]:\n"
           << "    print(repr(st.trim_mean(v, (k + 0.5) / len(v))))\n";
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", QString::fromStdString(script.str())});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream reference(r.out);
    const VArray v(values.data(), 12, 1), w(weights.data(), 12, 1);
    for (int k : cuts) {
        double expected = 0;
        // Output that ends early must fail here instead of being compared as zero.
        ASSERT_TRUE(static_cast<bool>(reference >> expected));
        EXPECT_NEAR(HLXVisionLib::trimmed_weighted_mean(v, w, k / total), expected, 1e-12) << "cut " << k;
    }
}

TEST(VMathFunctionsArraysTest, TrimmedWeightedMeanRefusals)
{
    const double v[] = {1, 2, 3, 10};
    const double w[] = {1, 1, 1, 1};
    const double zero[] = {0, 0, 0, 0};
    Messages messages;
    // Cutting half the weight from both ends would leave nothing, so the plain mean 16 / 4 = 4 is
    // returned.
    EXPECT_DOUBLE_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(w, 4, 1), 0.5), 4.0);
    EXPECT_TRUE(messages.has(
        "VMathFunction::trimmed_weighted_mean - incorrect trim_alpha value - outputting unweighted mean\n"));
    // A real trim of 0.1 with equal weights would give 11.6 / 3.2 = 3.625, so 4.0 shows the
    // fallback. Weights of the wrong length and weights summing to zero both take it, and empty
    // input gives 0.
    EXPECT_DOUBLE_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(w, 3, 1), 0.1), 4.0);
    EXPECT_DOUBLE_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(v, 4, 1), VArray(zero, 4, 1), 0.1), 4.0);
    EXPECT_EQ(HLXVisionLib::trimmed_weighted_mean(VArray(), VArray(), 0.1), 0.0);
    EXPECT_EQ(messages.count(), 4u);

    const double bad_order[] = {0, 7, 1};
    const double tenths[] = {0.1, 0.1, 0.1, 0.1};
    VArray t(tenths, 4, 1);
    // The walk empties weight 0, then meets index 7, which is outside the four weights. It stops
    // there with a message and returns position 1; the trimming already done stays.
    EXPECT_EQ(HLXVisionLib::trim_weights(VArray(bad_order, 3, 1), &t, 0.5, true), 1);
    EXPECT_EQ(values_of(t), (std::vector<double>{0, 0.1, 0.1, 0.1}));
    EXPECT_EQ(messages.count(), 5u);
}

}  // namespace
