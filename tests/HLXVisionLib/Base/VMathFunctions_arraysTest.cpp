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

std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

TEST(VMathFunctionsArraysTest, SoftMaxMatchesScipyAndStaysFiniteForLargeValues)
{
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
    EXPECT_NEAR(values_of(out)[0], 1.0 / (1.0 + std::exp(1.0)), 1e-15);
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 with numpy";
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c", "import scipy.special as s; print(' '.join(repr(v) for v in "
                       "s.softmax([1000.0, 1001.0, -5.0, 710.0, 0.0, 3.5])))"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream reference(r.out);
    for (double v : values_of(out)) {
        double w = 0;
        reference >> w;
        EXPECT_NEAR(v, w, 1e-15 + 1e-12 * w);
    }
}

TEST(VMathFunctionsArraysTest, RosenbrockAnglesAndTheirArrays)
{
    const double one[] = {1.0, 1.0};
    EXPECT_EQ(HLXVisionLib::VRosenbrock(VArray(one, 2, 1)), 0.0);
    const double p[] = {-1.2, 1.0};
    EXPECT_NEAR(HLXVisionLib::VRosenbrock(VArray(p, 1, 2)), 24.2, 1e-12);
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(0, 0)), (std::vector<double>{-2, 0}));
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(VArray(p, 1, 2))),
              values_of(HLXVisionLib::VRosenbrockDeriv(-1.2, 1.0)));
    EXPECT_NEAR(values_of(HLXVisionLib::VRosenbrockDeriv(-1.2, 1.0))[0], -215.6, 1e-9);
    Messages messages;
    EXPECT_EQ(HLXVisionLib::VRosenbrock(VArray(1, 1)), 0.0);
    EXPECT_EQ(values_of(HLXVisionLib::VRosenbrockDeriv(VArray())), (std::vector<double>{0, 0}));
    EXPECT_EQ(messages.count(), 2u);

    const double angles[] = {7.0, -4.0, 0.5, 3.2};
    const VArray wrapped = HLXVisionLib::VAngleWithinPi(VArray(angles, 2, 2), 1.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values_of(wrapped)[i], HLXVisionLib::VAngleWithinPi(angles[i], 1.0));
    EXPECT_DOUBLE_EQ(HLXVisionLib::VAngle(VPoint2D(1, 0), VPoint2D(0, 1)), M_PI / 2);
    EXPECT_DOUBLE_EQ(HLXVisionLib::VAngle(VPoint2D(0, 1), VPoint2D(1, 0)), 3 * M_PI / 2);
    EXPECT_EQ(HLXVisionLib::VAngle(VPoint2D(2, 2), VPoint2D(1, 1)), 0.0);
}

TEST(VMathFunctionsArraysTest, SamplesWithoutReplacement)
{
    VPseudoRandGen generator(11);
    EXPECT_EQ(values_of(generator.rand_sample_without_replacement(5, 5)), (std::vector<double>{0, 1, 2, 3, 4}));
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
            if (i > 0)
                ASSERT_LT(s[i - 1], s[i]);
            ++hits[static_cast<size_t>(s[i])];
        }
    }
    for (int h : hits)
        EXPECT_NEAR(h, 500, 100);
    // The same seed gives the same sample.
    VPseudoRandGen a(3), b(3);
    EXPECT_EQ(values_of(a.rand_sample_without_replacement(50, 7)), values_of(b.rand_sample_without_replacement(50, 7)));
}

TEST(VMathFunctionsArraysTest, StringsChosenByAMask)
{
    VStringVector strings(VString("a"), VString("b"), VString("c"));
    const double mask[] = {1, 0, NAN};
    const std::vector<VString> chosen = strings.inq(VArray(mask, 3, 1));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], VString("a"));
    EXPECT_EQ(chosen[1], VString("c"));
    Messages messages;
    EXPECT_TRUE(strings.inq(VArray(2, 1)).empty());
    EXPECT_TRUE(messages.has("VStringVector::inq -- mask array not the correct length\n"));
}

}  // namespace
