/*
 * Checks a single cubic segment on [0, 1] in its power form, a t^3 + b t^2 + c t + d, and in its
 * Bezier form with four control values. Evaluation, extremes and conversion are compared with
 * hand-computed numbers, dense samples or the Bernstein formula written out here. Parameters
 * outside [0, 1] are clipped with a warning, while bad arrays and ranges give an all-zero segment.
 * The storage tests separate the XML and file forms, which keep doubles, from the stream form,
 * which keeps floats.
 */
#include "HLXVisionLib/Curves/VCubicSpline1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezier1D.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace HLXVisionLib;

namespace {

// The smallest and largest of 10^4 + 1 evenly spaced samples.
std::pair<double, double> sampled_range(const VCubicSpline1D& s)
{
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (int i = 0; i <= 10000; ++i) {
        const double v = s.inq_position(i / 10000.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

// The Bernstein form evaluated directly.
double bernstein(const VBezier1D& b, double t)
{
    // Written out separately so that both classes are tested against a formula that shares no code
    // with them.
    const double u = 1 - t;
    return u * u * u * b.x0 + 3 * u * u * t * b.x1 + 3 * u * t * t * b.x2 + t * t * t * b.x3;
}

}  // namespace

TEST(VCubicSpline1D, EvaluatesAndClipsItsParameter)
{
    visiontest::Messages messages;
    const VCubicSpline1D s(1, 2, 3, 4);
    // 1 * 0.125 + 2 * 0.25 + 3 * 0.5 + 4 = 6.125.
    EXPECT_DOUBLE_EQ(s.inq_position(0.5), 6.125);
    EXPECT_DOUBLE_EQ(s.inq_deriv(0.5), 3 * 0.25 + 2 * 2 * 0.5 + 3);
    EXPECT_EQ(messages.count(), 0u);
    // Clipped to 1, where the value is the sum of the coefficients, 10. The derivative at -1 is
    // likewise taken at 0, where only c = 3 remains.
    EXPECT_DOUBLE_EQ(s.inq_position(1.5), 10.0);
    EXPECT_TRUE(messages.has("VCubicSpline1D::inq_position -- parameter must be in region [0,1] -- clipping\n"));
    EXPECT_DOUBLE_EQ(s.inq_deriv(-1.0), 3.0);
    EXPECT_TRUE(messages.has("VCubicSpline1D::inq_deriv -- parameter must be in region [0,1] -- clipping\n"));
}

TEST(VCubicSpline1D, ArrayConstructorNeedsFourByOne)
{
    visiontest::Messages messages;
    const VCubicSpline1D s(arraytest::make(4, 1, {1, 2, 3, 4}));
    EXPECT_EQ(s.c, 3.0);
    EXPECT_EQ(messages.count(), 0u);
    // The same four numbers as a row instead of a column are refused, and the coefficients stay
    // zero.
    const VCubicSpline1D bad(arraytest::make(1, 4, {1, 2, 3, 4}));
    EXPECT_TRUE(messages.has("VCubicSpline1D::VCubicSPline1D(VArray) -- array must be 4 x 1"));
    EXPECT_EQ(bad.a, 0.0);
    EXPECT_EQ(bad.d, 0.0);
}

TEST(VCubicSpline1D, ExtremesHoldEverySampleAndReachTheSampledOnes)
{
    // Cubic with two turning points, a quadratic whose vertex lies inside
    // (the extreme an a = 0 segment must keep), a nearly quadratic one whose
    // tiny a must not swamp the vertex, a monotone cubic, a straight ramp,
    // a constant.
    const std::vector<VCubicSpline1D> cases = {
        {8, -12, 4.5, 0.2}, {0, 4, -4, 1}, {1e-17, -3, 2, 5}, {1e-300, 6, -3, 0},
        {1, 0, 1, 0},       {0, 0, 3, 0},  {0, 0, 0, 2.5},    {-2e6, 3e6, -1e6, 7}};
    for (const VCubicSpline1D& s : cases) {
        const auto range = sampled_range(s);
        const double tol = 1e-9 * (1 + std::fabs(range.first) + std::fabs(range.second));
        // The reported range must enclose the samples, as samples can miss a turning point but
        // never pass it. The two checks after these keep the range from being too wide.
        EXPECT_LE(s.inq_min(), range.first + 1e-15) << s.a << " " << s.b;
        EXPECT_GE(s.inq_max(), range.second - 1e-15) << s.a << " " << s.b;
        // The limit grows with the data: the last case spans about 192,000, so 1e-7 of its range
        // allows about 0.02.
        EXPECT_NEAR(s.inq_min(), range.first, std::max(tol, 1e-7 * (range.second - range.first))) << s.a;
        EXPECT_NEAR(s.inq_max(), range.second, std::max(tol, 1e-7 * (range.second - range.first))) << s.a;
    }
    // The vertex of (2t - 1)^2 is the exact minimum, below both ends.
    EXPECT_EQ(VCubicSpline1D(0, 4, -4, 1).inq_min(), 0.0);
    EXPECT_EQ(VCubicSpline1D(0, 4, -4, 1).inq_max(), 1.0);
    // The mirrored case, 4t - 4t^2, is 0 at both ends and 1 at t = 0.5, so the maximum search must
    // find an inner vertex too.
    EXPECT_EQ(VCubicSpline1D(0, -4, 4, 0).inq_max(), 1.0);
}

TEST(VCubicSpline1D, SubCurveReparameterisesThePiece)
{
    visiontest::Messages messages;
    const VCubicSpline1D s(1.5, -2, 0.25, 3);
    const VCubicSpline1D part = s.inq_sub_curve(0.25, 0.75);
    for (double f : {0.0, 0.3, 0.5, 1.0})
        EXPECT_NEAR(part.inq_position(f), s.inq_position(0.25 + 0.5 * f), 1e-14) << f;
    // Half the parameter range is stretched to a full unit, so by the chain rule the slope shrinks
    // by the factor 0.5. The middle of the piece is also the middle of s.
    EXPECT_NEAR(part.inq_deriv(0.5), 0.5 * s.inq_deriv(0.5), 1e-14);
    const VCubicSpline1D whole = s.inq_sub_curve(0.0, 1.0);
    EXPECT_EQ(whole.a, s.a);
    EXPECT_EQ(whole.d, s.d);
    // Equal ends are allowed and give a constant segment, without a message.
    const VCubicSpline1D point = s.inq_sub_curve(0.4, 0.4);
    EXPECT_EQ(point.inq_position(0.0), point.inq_position(1.0));
    EXPECT_EQ(messages.count(), 0u);
    // One range starts below 0, one ends above 1 and one runs backwards. Each must raise exactly
    // one message, which the count of 3 confirms.
    for (auto ab : {std::make_pair(-0.1, 0.5), std::make_pair(0.5, 1.2), std::make_pair(0.7, 0.6)}) {
        const VCubicSpline1D bad = s.inq_sub_curve(ab.first, ab.second);
        EXPECT_EQ(bad.a + bad.b + bad.c + bad.d, 0.0);
    }
    EXPECT_EQ(messages.count(), 3u);
    EXPECT_TRUE(messages.has("VCubicSpline1D::inq_sub_curve -- curve parameters not valid\n"));
}

TEST(VCubicSpline1D, BezierAndPowerFormsConvertBothWays)
{
    // Evenly spaced control values describe a straight line, so the cubic and quadratic terms
    // vanish and c = 3 * (1 - 0) = 3.
    const VBezier1D ramp(0, 1, 2, 3);
    const VCubicSpline1D s(ramp);
    EXPECT_EQ(s.a, 0.0);
    EXPECT_EQ(s.b, 0.0);
    EXPECT_EQ(s.c, 3.0);
    EXPECT_EQ(s.d, 0.0);
    const VBezier1D back(s);
    EXPECT_EQ(back.x0, 0.0);
    EXPECT_EQ(back.x1, 1.0);
    EXPECT_EQ(back.x2, 2.0);
    EXPECT_EQ(back.x3, 3.0);
    EXPECT_EQ(ramp.inq_position(0.5), 1.5);
    EXPECT_EQ(ramp.inq_min(), 0.0);
    EXPECT_EQ(ramp.inq_max(), 3.0);

    // Random control values: both forms give the Bernstein polynomial, and
    // the round trip keeps the control values to rounding.
    std::mt19937 rng(7);
    // The generator's seed is fixed, so a failing trial can be repeated.
    std::uniform_real_distribution<double> u(-50, 50);
    for (int trial = 0; trial < 200; ++trial) {
        const VBezier1D b(u(rng), u(rng), u(rng), u(rng));
        const VCubicSpline1D p(b);
        const VBezier1D r(p);
        EXPECT_NEAR(r.x0, b.x0, 1e-12);
        EXPECT_NEAR(r.x1, b.x1, 1e-12);
        EXPECT_NEAR(r.x2, b.x2, 1e-12);
        EXPECT_NEAR(r.x3, b.x3, 1e-12);
        for (double t : {0.0, 0.17, 0.5, 0.93, 1.0}) {
            // Control values up to 50 in size can give power coefficients up to 600, so evaluation
            // gets a wider tolerance than the round trip.
            EXPECT_NEAR(p.inq_position(t), bernstein(b, t), 1e-11);
            EXPECT_NEAR(b.inq_position(t), bernstein(b, t), 1e-11);
        }
    }
}

TEST(VBezier1D, ChecksItsArrayAndClipsItsParameter)
{
    visiontest::Messages messages;
    const VBezier1D b(arraytest::make(4, 1, {0, 3, 9, 0}));
    EXPECT_EQ(b.x2, 9.0);
    // Clipped to 1, where the curve has its last control value, 0.
    EXPECT_EQ(b.inq_position(1.5), 0.0);
    EXPECT_TRUE(messages.has("VBezier1D::inq_position -- parameter must be in region [0,1] -- clipping\n"));
    // Four numbers are not enough; the shape must be 4 x 1.
    const VBezier1D bad(arraytest::make(2, 2, {1, 2, 3, 4}));
    EXPECT_TRUE(messages.has("VBezier1D::VBezier1D(VArray) -- array must be 4 x 1"));
    EXPECT_EQ(bad.x0 + bad.x1 + bad.x2 + bad.x3, 0.0);
}

TEST(VCubicSpline1D, StoredFormsRoundTrip)
{
    kytest::ScratchDir dir;
    const VCubicSpline1D s(0.1, -2.5e-7, 1e6 / 3, -4);
    VCubicSpline1D x, f;
    ASSERT_TRUE(curvetest::xml_round_trip(s, &x, dir));
    EXPECT_EQ(x.a, s.a);
    EXPECT_EQ(x.b, s.b);
    EXPECT_EQ(x.c, s.c);
    EXPECT_EQ(x.d, s.d);
    ASSERT_TRUE(curvetest::file_round_trip(s, &f, dir));
    EXPECT_EQ(f.c, s.c);
    EXPECT_EQ(f.b, s.b);

    const std::string bytes = arraytest::stream_bytes([&](ZWStream& w) { s.write_to_stream(w); });
    // The stream form is four 4-byte floats, so values such as 0.1 come back rounded to float and
    // are compared with the rounded value.
    ASSERT_EQ(bytes.size(), 16u);
    VCubicSpline1D back;
    arraytest::ByteStream in(bytes);
    ASSERT_TRUE(back.read_from_stream(*in));
    EXPECT_EQ(back.a, static_cast<double>(0.1f));
    EXPECT_EQ(back.c, static_cast<double>(static_cast<float>(1e6 / 3)));

    // Cut short: false and the segment unchanged.
    VCubicSpline1D kept(1, 2, 3, 4);
    // Twelve bytes hold three of the four coefficients. Even a, whose bytes are present, must keep
    // its old value, so nothing may be assigned until the whole segment has been read.
    arraytest::ByteStream cut(bytes.substr(0, 12));
    EXPECT_FALSE(kept.read_from_stream(*cut));
    EXPECT_EQ(kept.a, 1.0);
    EXPECT_EQ(kept.d, 4.0);
}
