#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezierCurve1D.h"
#include "ZLibrary/Core/ZRStream.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using namespace HLXVisionLib;
using curvetest::derivs;
using curvetest::row;

namespace {

// Values in [-10, 10]: second derivatives up to about 100, which the 1e-10
// regularisation moves by less than 1e-7.
std::vector<double> random_values(unsigned int n, unsigned int seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-10, 10);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

// Every segment's coefficients in order, to compare fits bit for bit.
std::vector<double> segments(const VCubicSplineCurve1D& c)
{
    std::vector<double> out;
    for (unsigned int k = 0; k < c.inq_no_segments(); ++k) {
        const VCubicSpline1D s = c.inq_spline(k);
        out.insert(out.end(), {s.a, s.b, s.c, s.d});
    }
    return out;
}

void expect_matches_scipy(const std::vector<double>& y, bool closed)
{
    const VCubicSplineCurve1D c(row(y), closed);
    const unsigned int m = closed ? static_cast<unsigned int>(y.size()) : static_cast<unsigned int>(y.size()) - 1;
    ASSERT_EQ(c.inq_no_segments(), m);
    const arraytest::NumpyResult ref = curvetest::scipy_spline(y, closed);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 3u);
    ASSERT_EQ(ref.rows[0].size(), 2 * m + 1);
    for (unsigned int i = 0; i <= 2 * m; ++i) {
        const curvetest::Derivs d = derivs(c, i / 2.0);
        EXPECT_NEAR(d.value, ref.rows[0][i], 1e-7) << "n " << y.size() << " u " << i / 2.0;
        EXPECT_NEAR(d.first, ref.rows[1][i], 1e-7) << "n " << y.size() << " u " << i / 2.0;
        EXPECT_NEAR(d.second, ref.rows[2][i], 1e-7) << "n " << y.size() << " u " << i / 2.0;
        EXPECT_EQ(c.inq_position(i / 2.0), d.value);
        EXPECT_EQ(c.inq_deriv(i / 2.0), d.first);
    }
}

// Value, slope and curvature agree across every joint (and the wrap of a
// closed curve) within tol.
void expect_c2(const VCubicSplineCurve1D& c, double tol)
{
    const unsigned int m = c.inq_no_segments();
    for (unsigned int k = 0; k + 1 < m || (c.inq_closed() && k < m); ++k) {
        const VCubicSpline1D a = c.inq_spline(k), b = c.inq_spline((k + 1) % m);
        EXPECT_NEAR(a.a + a.b + a.c + a.d, b.d, tol) << k;
        EXPECT_NEAR(3 * a.a + 2 * a.b + a.c, b.c, tol) << k;
        EXPECT_NEAR(6 * a.a + 2 * a.b, 2 * b.b, tol) << k;
    }
}

}  // namespace

TEST(VCubicSplineCurve1DFit, OpenFitsAreScipysNaturalSpline)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no python3 with numpy");
    unsigned int seed = 1;
    for (unsigned int n : {2u, 3u, 4u, 7u, 20u, 61u})
        expect_matches_scipy(random_values(n, seed++), false);
}

TEST(VCubicSplineCurve1DFit, ClosedFitsAreScipysPeriodicSpline)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no python3 with numpy");
    unsigned int seed = 100;
    for (unsigned int n : {2u, 3u, 5u, 8u, 33u})
        expect_matches_scipy(random_values(n, seed++), true);
}

TEST(VCubicSplineCurve1DFit, SmallCurvesFromTheirOwnEquations)
{
    visiontest::Messages messages;
    // Through 0, 1, 0: value 1 in the middle, natural ends, symmetric.
    const VCubicSplineCurve1D hump(row({0, 1, 0}), false);
    ASSERT_EQ(hump.inq_no_segments(), 2u);
    EXPECT_NEAR(hump.inq_position(1.0), 1.0, 1e-12);
    EXPECT_NEAR(derivs(hump, 0.0).second, 0.0, 1e-9);
    EXPECT_NEAR(derivs(hump, 2.0).second, 0.0, 1e-9);
    for (double d : {0.1, 0.5, 0.9})
        EXPECT_NEAR(hump.inq_position(1 - d), hump.inq_position(1 + d), 1e-9);
    // Closed through 0, 1, 0, 1: the ends agree in value, slope, curvature.
    const VCubicSplineCurve1D wave(row({0, 1, 0, 1}), true);
    ASSERT_EQ(wave.inq_no_segments(), 4u);
    EXPECT_TRUE(wave.inq_closed());
    const curvetest::Derivs s = derivs(wave, 0.0), e = derivs(wave, 4.0);
    EXPECT_NEAR(s.value, e.value, 1e-9);
    EXPECT_NEAR(s.first, e.first, 1e-9);
    EXPECT_NEAR(s.second, e.second, 1e-9);
    // Two values: the straight segment; one closed value: the constant.
    const VCubicSpline1D line = VCubicSplineCurve1D(row({2, 5}), false).inq_spline(0);
    EXPECT_NEAR(line.a, 0.0, 1e-9);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_NEAR(line.c, 3.0, 1e-9);
    EXPECT_EQ(line.d, 2.0);
    const VCubicSplineCurve1D dot(row({4}), true);
    ASSERT_EQ(dot.inq_no_segments(), 1u);
    EXPECT_NEAR(dot.inq_position(0.5), 4.0, 1e-9);
    EXPECT_EQ(messages.count(), 0u);
}

// The open fit's factors are kept per thread and per segment count: a fit
// made after fits of other sizes, on another thread, or from strided values
// must give the same segments bit for bit as a fit on a fresh thread.
TEST(VCubicSplineCurve1DFit, OpenFitsRepeatExactlyWhateverWasFittedBefore)
{
    for (unsigned int n : {2u, 3u, 5u, 12u, 300u}) {
        const std::vector<double> y = random_values(n, 40 + n);
        std::vector<double> fresh;
        std::thread([&] { fresh = segments(VCubicSplineCurve1D(row(y), false)); }).join();
        ASSERT_EQ(fresh.size(), 4u * (n - 1)) << n;
        // Other sizes first, then this one twice on this thread.
        for (unsigned int other : {4u, 7u, n + 1})
            VCubicSplineCurve1D(row(random_values(other, other)), false);
        EXPECT_EQ(segments(VCubicSplineCurve1D(row(y), false)), fresh) << n;
        EXPECT_EQ(segments(VCubicSplineCurve1D(row(y), false)), fresh) << n;
        // Every other value of an interleaved list.
        std::vector<double> interleaved;
        for (double v : y)
            interleaved.insert(interleaved.end(), {v, -1e30});
        VCubicSplineCurve1D strided(row({1.0, 2.0, 3.0}), true);
        strided.set_open(interleaved.data(), static_cast<int>(n), 2);
        EXPECT_FALSE(strided.inq_closed());
        EXPECT_EQ(segments(strided), fresh) << n;
    }
    // A value that is not finite among the strided ones is refused.
    std::vector<double> bad = {0.0, 9.0, 1.0, 9.0, std::numeric_limits<double>::quiet_NaN(), 9.0};
    VCubicSplineCurve1D c;
    visiontest::Messages messages;
    c.set_open(bad.data(), 3, 2);
    EXPECT_EQ(c.inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::fit_data_open -- the data must be finite\n"));
}

// The offset fits' factors are kept per thread for the offsets met last:
// a fit repeated after more other offset tables than are kept, or after a
// table differing in one offset, gives the segments of a fresh thread.
TEST(VCubicSplineCurve1DFit, OffsetFitsRepeatExactlyWhateverWasFittedBefore)
{
    const auto offsets_of = [](unsigned int n, unsigned int seed) {
        std::vector<double> f = random_values(n, seed);
        for (double& v : f)
            v = (v + 10.0) / 20.0;
        f.back() = 0.0;
        return f;
    };
    const std::vector<double> y = random_values(9, 5);
    const std::vector<double> f = offsets_of(9, 6);
    std::vector<double> fresh;
    std::thread([&] { fresh = segments(VCubicSplineCurve1D(row(y), row(f), false)); }).join();
    ASSERT_EQ(fresh.size(), 32u);
    EXPECT_EQ(segments(VCubicSplineCurve1D(row(y), row(f), false)), fresh);
    for (unsigned int k = 0; k < 40; ++k)
        VCubicSplineCurve1D(row(random_values(9, 100 + k)), row(offsets_of(9, 200 + k)), false);
    EXPECT_EQ(segments(VCubicSplineCurve1D(row(y), row(f), false)), fresh);
    // One offset changed: another curve, which must not come from the kept
    // factors of the first table.
    std::vector<double> g = f;
    g[3] = std::nextafter(g[3], 1.0);
    const VCubicSplineCurve1D changed(row(y), row(g), false);
    std::vector<double> changed_fresh;
    std::thread([&] { changed_fresh = segments(VCubicSplineCurve1D(row(y), row(g), false)); }).join();
    EXPECT_EQ(segments(changed), changed_fresh);
    EXPECT_NE(segments(changed), fresh);
}

// The natural spline of unit spacing through y from its curvatures M
// (M_0 = M_m = 0, M_{i-1} + 4 M_i + M_{i+1} = 6 (y_{i+1} - 2 y_i + y_{i-1})),
// solved by Eigen's dense LU: a, b, c, d of every segment in order.
std::vector<double> eigen_natural_segments(const std::vector<double>& y)
{
    const int m = static_cast<int>(y.size()) - 1;
    Eigen::VectorXd curvature = Eigen::VectorXd::Zero(m + 1);
    if (m >= 2) {
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m - 1, m - 1);
        Eigen::VectorXd r(m - 1);
        for (int i = 1; i < m; ++i) {
            a(i - 1, i - 1) = 4.0;
            if (i > 1)
                a(i - 1, i - 2) = 1.0;
            if (i + 1 < m)
                a(i - 1, i) = 1.0;
            r(i - 1) = 6.0 * (y[i + 1] - 2.0 * y[i] + y[i - 1]);
        }
        curvature.segment(1, m - 1) = a.partialPivLu().solve(r);
    }
    std::vector<double> out;
    for (int k = 0; k < m; ++k) {
        const double m0 = curvature(k), m1 = curvature(k + 1);
        out.insert(out.end(), {(m1 - m0) / 6.0, m0 / 2.0, y[k + 1] - y[k] - (2.0 * m0 + m1) / 6.0, y[k]});
    }
    return out;
}

// Short open fits (the bridges over joints, short outlines) and longer ones
// are solved by different routes; both must be the natural spline. The
// 1e-10 on the diagonal moves the coefficients by well under 1e-9 of the
// data's size.
TEST(VCubicSplineCurve1DFit, OpenFitsOfEverySizeAreTheNaturalSpline)
{
    unsigned int seed = 300;
    for (double scale : {1e-3, 1.0, 650.0, 1e6})
        for (unsigned int n = 2; n <= 14; ++n) {
            std::vector<double> y = random_values(n, seed++);
            double size = 0.0;
            for (double& v : y) {
                v *= scale / 10.0;
                size = std::max(size, std::fabs(v));
            }
            const std::vector<double> expected = eigen_natural_segments(y);
            const std::vector<double> got = segments(VCubicSplineCurve1D(row(y), false));
            ASSERT_EQ(got.size(), expected.size()) << n;
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], expected[i], 1e-9 * size) << "n " << n << " scale " << scale << " coefficient " << i;
        }
}

// Values whose differences overflow a double give no segments or finite
// ones, never a curve of infinities or NaNs.
TEST(VCubicSplineCurve1DFit, OpenFitsNearTheLargestDoubleStayFinite)
{
    visiontest::Messages messages;
    const double big = 1.7e308;
    for (const std::vector<double>& y : std::vector<std::vector<double>>{
             {big, -big, big}, {big, -big, big, -big, big}, {-big, big, -big, big, -big, big, -big, big, -big, big,
                                                             -big}}) {
        const VCubicSplineCurve1D c(row(y), false);
        for (double v : segments(c))
            EXPECT_TRUE(std::isfinite(v)) << y.size();
        if (c.inq_no_segments() == 0) {
            EXPECT_TRUE(messages.has("VCubicSplineCurve1D::fit_data_open -- the system could not be solved\n"));
        }
    }
}

TEST(VCubicSplineCurve1DFit, UnusableDataLeavesNoSegments)
{
    // Too few values, non-finite values, data that is not a row: a warning,
    // no segments; a format error also keeps the closed flag.
    struct Case {
        VArray data;
        bool closed;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {row({3}), false, "VCubicSplineCurve1D::fit_data_open -- at least two values are needed\n"},
        {VArray(), true, "VCubicSplineCurve1D::set -- the data must be a 1D row vector\n"},
        {row({1, nan, 2}), false, "VCubicSplineCurve1D::fit_data_open -- the data must be finite\n"},
        {row({1, std::numeric_limits<double>::infinity()}), true,
         "VCubicSplineCurve1D::fit_data_closed -- the data must be finite\n"},
        {arraytest::make(2, 2, {1, 2, 3, 4}), false, "VCubicSplineCurve1D::set -- the data must be a 1D row vector\n"},
    };
    for (const Case& c : cases) {
        visiontest::Messages messages;
        VCubicSplineCurve1D curve(row({0, 1, 2, 3}), true);
        curve.set(c.data, c.closed);
        EXPECT_EQ(curve.inq_no_segments(), 0u) << c.message;
        EXPECT_TRUE(messages.has(c.message)) << c.message;
        EXPECT_EQ(curve.inq_position(0.5), 0.0);
        EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_position -- curve has no segments"));
        EXPECT_EQ(curve.inq_position(2u), 0.0);
        EXPECT_EQ(curve.inq_deriv(0.5), 0.0);
        EXPECT_EQ(curve.inq_min(), 0.0);
        EXPECT_TRUE(curve.inq_positions().inq_is_empty());
    }
    VCubicSplineCurve1D keeps(row({0, 1, 2}), true);
    keeps.set(arraytest::make(2, 2, {1, 2, 3, 4}), false);
    EXPECT_TRUE(keeps.inq_closed());
}

TEST(VCubicSplineCurve1DFit, OffsetFitsInterpolateAtTheirOffsetsAndAreC2)
{
    std::mt19937 rng(42);
    // Offsets keep the values at least 0.2 apart: closer values give large
    // coefficients, which the regularisation of the diagonal moves further.
    std::uniform_real_distribution<double> f01(0.2, 0.8);
    for (bool closed : {false, true})
        for (unsigned int n : {2u, 3u, 6u, 25u}) {
            if (closed && n < 2)
                continue;
            // Values in [-1, 1]: the regularisation moves these fits by about
            // 1e-10 of their size.
            std::vector<double> y = random_values(n, n + (closed ? 50 : 0));
            for (double& v : y)
                v /= 10;
            std::vector<double> f(n);
            for (double& x : f)
                x = f01(rng);
            if (!closed)
                f.back() = 0.0;
            if (!closed)
                f.front() = 0.0;
            const VCubicSplineCurve1D c(row(y), row(f), closed);
            const unsigned int m = closed ? n : n - 1;
            ASSERT_EQ(c.inq_no_segments(), m) << n << closed;
            // The 1e-10 on the diagonal adds 1e-10 times an unknown to its
            // equation: the equations hold to 1e-9 of the largest coefficient.
            double size = 1.0;
            for (unsigned int k = 0; k < m; ++k) {
                const VCubicSpline1D s = c.inq_spline(k);
                size = std::max({size, std::fabs(s.a), std::fabs(s.b), std::fabs(s.c), std::fabs(s.d)});
            }
            const double tol = 1e-9 * size;
            EXPECT_LT(size, 1e3);
            for (unsigned int k = 0; k < m; ++k)
                EXPECT_NEAR(c.inq_position(k + f[k]), y[k], tol) << k;
            if (!closed) {
                EXPECT_NEAR(c.inq_position(static_cast<double>(m)), y.back(), tol);
                EXPECT_NEAR(derivs(c, 0.0).second, 0.0, tol);
                EXPECT_NEAR(derivs(c, m).second, 0.0, tol);
            }
            expect_c2(c, tol);
        }
}

TEST(VCubicSplineCurve1DFit, ZeroOffsetsGiveThePlainFitAndBadOffsetsAreRefused)
{
    const std::vector<double> y = random_values(9, 3);
    const VCubicSplineCurve1D plain(row(y), false);
    const VCubicSplineCurve1D zero(row(y), row(std::vector<double>(9, 0.0)), false);
    for (double u = 0; u <= 8; u += 0.25)
        EXPECT_NEAR(plain.inq_position(u), zero.inq_position(u), 1e-7) << u;

    std::vector<double> half(9, 0.2);
    half.back() = 0.5;
    for (const VArray& offsets : {row(half), row(std::vector<double>(8, 0.0)), row({0, 0, 0, 0, -0.1, 0, 0, 0, 0}),
                                  row({0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0})}) {
        visiontest::Messages messages;
        VCubicSplineCurve1D c(row(y), false);
        c.set(row(y), offsets, false);
        EXPECT_EQ(c.inq_no_segments(), 0u);
        EXPECT_TRUE(messages.has("VCubicSplineCurve1D::set -- offsets are not valid \n"));
    }
    // A closed curve may end anywhere in its last segment.
    EXPECT_EQ(VCubicSplineCurve1D(row(y), row(half), true).inq_no_segments(), 9u);
}

TEST(VCubicSplineCurve1D, PositionsClipAndKnotsSaturate)
{
    visiontest::Messages messages;
    const VCubicSplineCurve1D c(row({1, 4, 2, 8}), false);
    const double end = c.inq_position(3u);
    EXPECT_NEAR(end, 8.0, 1e-9);
    EXPECT_EQ(c.inq_position(7u), end);
    EXPECT_EQ(c.inq_position(3.0), end);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_EQ(c.inq_position(5.0), end);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_position -- the curve parameter is out of range -- clipping\n"));
    EXPECT_EQ(c.inq_deriv(-2.0), c.inq_deriv(0.0));
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_deriv -- the curve parameter is out of range -- clipping\n"));
    EXPECT_EQ(c.inq_position(std::numeric_limits<double>::quiet_NaN()), c.inq_position(0.0));
    const VArray knots = c.inq_positions();
    ASSERT_EQ(knots.inq_no_rows(), 4u);
    EXPECT_EQ(knots.inq_no_cols(), 1u);
    EXPECT_EQ(knots.inq_data_ptr()[1], c.inq_position(1u));
    EXPECT_EQ(c.inq_spline(3).a, 0.0);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_spline -- index is out of range\n"));
}

TEST(VCubicSplineCurve1D, ExtremesCoverTheCurveBetweenItsKnots)
{
    const VCubicSplineCurve1D c(row({0, 10, -10, 0, 3}), false);
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i <= 40000; ++i) {
        const double v = c.inq_position(i / 10000.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LE(c.inq_min(), lo);
    EXPECT_GE(c.inq_max(), hi);
    EXPECT_NEAR(c.inq_min(), lo, 1e-6);
    EXPECT_NEAR(c.inq_max(), hi, 1e-6);
    EXPECT_GT(hi, 10.0);  // the bulge beyond the knots
}

TEST(VCubicSplineCurve1D, SubCurvesOfOpenCurves)
{
    visiontest::Messages messages;
    const VCubicSplineCurve1D c(row({0, 2, 1, 5}), false);
    const VCubicSplineCurve1D part = c.inq_sub_curve(0.5, 2.0);
    ASSERT_EQ(part.inq_no_segments(), 2u);
    EXPECT_NEAR(part.inq_position(0.0), c.inq_position(0.5), 1e-12);
    EXPECT_NEAR(part.inq_position(1.0), c.inq_position(1.0), 1e-12);
    EXPECT_NEAR(part.inq_position(1.5), c.inq_position(1.5), 1e-12);
    // The piece ends on segment 1's end, the knot of segment 2 to the
    // regularisation's 1e-10.
    EXPECT_NEAR(part.inq_position(2.0), c.inq_position(2.0), 1e-9);
    const VCubicSplineCurve1D tail = c.inq_sub_curve(1.25, 2.75);
    ASSERT_EQ(tail.inq_no_segments(), 2u);
    EXPECT_NEAR(tail.inq_position(2.0), c.inq_position(2.75), 1e-12);
    EXPECT_EQ(c.inq_sub_curve(0.0, 3.0).inq_spline(2).a, c.inq_spline(2).a);
    EXPECT_EQ(messages.count(), 0u);

    EXPECT_EQ(c.inq_sub_curve(1.0, 1.0).inq_no_segments(), 0u);
    EXPECT_EQ(c.inq_sub_curve(-1.0, 1.0).inq_no_segments(), 0u);
    EXPECT_EQ(c.inq_sub_curve(1.0, 3.5).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_sub_curve -- start and end values not valid\n"));
    EXPECT_EQ(VCubicSplineCurve1D(row({0, 2, 1}), true).inq_sub_curve(0.5, 1).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_sub_curve -- only works for open curves\n"));
}

TEST(VCubicSplineCurve1DStore, StreamBytesAreTheProjectFormat)
{
    // Golden bytes: python3 -c "import struct; print((struct.pack('>i', 2) +
    //   struct.pack('>4f', 1, -2, 0.1, 3.5) + struct.pack('>4f', 0, 0.25, -1e-3, 7)).hex())"
    const std::string golden = curvetest::hex_bytes(
        "000000023f800000c00000003dcccccd40600000000000003e800000ba83126f40e00000");
    VCubicSplineCurve1D c(row({5, 6}), true);
    arraytest::ByteStream in(golden);
    ASSERT_TRUE(c.read_from_stream(*in));
    ASSERT_EQ(c.inq_no_segments(), 2u);
    EXPECT_EQ(c.inq_spline(0).c, static_cast<double>(0.1f));
    EXPECT_EQ(c.inq_spline(1).b, 0.25);
    EXPECT_EQ(c.inq_spline(1).c, static_cast<double>(-1e-3f));
    EXPECT_TRUE(c.inq_closed());  // the flag is not stored; the read keeps it
    EXPECT_EQ(arraytest::stream_bytes([&](ZWStream& w) { c.write_to_stream(w); }), golden);

    // A closed fit written and read into a fresh curve: the same floats, open.
    const VCubicSplineCurve1D fitted(row({0, 3, 1, 4}), true);
    const std::string bytes = arraytest::stream_bytes([&](ZWStream& w) { fitted.write_to_stream(w); });
    EXPECT_EQ(bytes.size(), 4u + 4 * 16);
    VCubicSplineCurve1D fresh;
    arraytest::ByteStream again(bytes);
    ASSERT_TRUE(fresh.read_from_stream(*again));
    EXPECT_FALSE(fresh.inq_closed());
    for (unsigned int k = 0; k < 4; ++k) {
        EXPECT_EQ(fresh.inq_spline(k).a, static_cast<double>(static_cast<float>(fitted.inq_spline(k).a)));
        EXPECT_EQ(fresh.inq_spline(k).d, static_cast<double>(static_cast<float>(fitted.inq_spline(k).d)));
    }
}

TEST(VCubicSplineCurve1DStore, StreamReaderRefusesBadCountsAndShortSegments)
{
    // Negative count, a count above the bytes left, a segment cut short, no
    // count: false, no segments, and a failed stream.
    for (const std::string& hex : {std::string("ffffffff"), std::string("7fffffff3f800000"),
                                   std::string("00000002") + std::string(32, '0') + "3f80", std::string("00")}) {
        visiontest::Messages messages;
        VCubicSplineCurve1D c(row({0, 1, 2}), false);
        arraytest::ByteStream in(curvetest::hex_bytes(hex));
        EXPECT_FALSE(c.read_from_stream(*in)) << hex;
        EXPECT_EQ(c.inq_no_segments(), 0u) << hex;
        EXPECT_FALSE((*in).is_good()) << hex;
    }
}

TEST(VCubicSplineCurve1DStore, FileAndXmlFormsKeepDoubles)
{
    kytest::ScratchDir dir;
    const VCubicSplineCurve1D c(row({0.1, 3.7, -2.2, 9.4, 1.0 / 3}), true);
    VCubicSplineCurve1D x, f(row({1, 2}), true);
    ASSERT_TRUE(curvetest::xml_round_trip(c, &x, dir));
    ASSERT_TRUE(curvetest::file_round_trip(c, &f, dir));
    ASSERT_EQ(x.inq_no_segments(), 5u);
    ASSERT_EQ(f.inq_no_segments(), 5u);
    EXPECT_TRUE(x.inq_closed());
    EXPECT_TRUE(f.inq_closed());
    for (unsigned int k = 0; k < 5; ++k) {
        EXPECT_EQ(x.inq_spline(k).a, c.inq_spline(k).a);
        EXPECT_EQ(x.inq_spline(k).c, c.inq_spline(k).c);
        EXPECT_EQ(f.inq_spline(k).b, c.inq_spline(k).b);
        EXPECT_EQ(f.inq_spline(k).d, c.inq_spline(k).d);
    }
}

TEST(VCubicSplineCurve1DStore, FileReaderRefusesCountsTheFileCannotHold)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("bad.bin");
    for (int count : {-1, 3, 1 << 30}) {
        {
            VFile out(path.c_str(), VFile::WRITE);
            out.write(count);
            for (int i = 0; i < 4 * 2; ++i)  // two segments' worth
                out.write(1.0);
        }
        visiontest::Messages messages;
        VFile in(path.c_str(), VFile::READ);
        VCubicSplineCurve1D c(row({0, 1, 2}), false);
        EXPECT_FALSE(c.read(&in)) << count;
        EXPECT_EQ(c.inq_no_segments(), 0u) << count;
        EXPECT_GE(messages.count(), 1u) << count;
    }
}
