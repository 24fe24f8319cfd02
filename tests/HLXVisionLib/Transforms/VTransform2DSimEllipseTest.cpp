// The similarity transform on an ellipse: the mapped ellipse's quadratic
// form and centre against the original form mapped by numpy (A^-T M A^-1,
// A c + t), for random ellipses and transforms, negative scales among
// them; the identity, a transform and its inverse.
#include "HLXVisionLib/Transforms/VTransform2DSimEllipse.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

using namespace HLXVisionLib;

namespace {

// (M00, M01, M11) of the points p with (p - c)^T M (p - c) = 1.
std::vector<double> quadratic_form(const VEllipse& e)
{
    const double c = std::cos(e.angle), s = std::sin(e.angle);
    // The axes are full lengths, so the semi-axis is a / 2 and its inverse square 4 / a². Axes 4
    // and 2 at angle 0 give (0.25, 0, 1), and the end point (2, 0) satisfies 0.25 * 2 * 2 = 1.
    const double ia = 4 / (e.axis_a * e.axis_a), ib = 4 / (e.axis_b * e.axis_b);
    return {c * c * ia + s * s * ib, c * s * (ia - ib), s * s * ia + c * c * ib};
}

}  // namespace

// Comparing quadratic forms avoids the ambiguity of axes and angle: a half turn describes the same
// ellipse and leaves the form unchanged.
TEST(VTransform2DSimEllipse, QuadraticFormAgainstNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<VEllipse> ellipses;
    std::vector<VTransform2DSim> transforms;
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged, so both sides work on
    // the same numbers.
    input.precision(17);
    for (int k = 0; k < 40; ++k) {
        // Axes of at least 1 keep 4 / a² finite. The order in which the arguments draw from rng is
        // up to the compiler, which does no harm because the resulting values are what the script
        // receives.
        const VEllipse e(VPoint2D(100 * u(rng), 100 * u(rng)), 1 + 30 * std::fabs(u(rng)), 1 + 20 * std::fabs(u(rng)),
                         4 * u(rng));
        // The size is at least 0.2, so the script can invert A. Every fifth scale is negative, 8
        // of the 40; the sign cancels in the form and shows in the centre.
        const double scale = (k % 5 == 0 ? -1 : 1) * (0.2 + 3 * std::fabs(u(rng)));
        const VTransform2DSim t(4 * u(rng), scale, 50 * u(rng), 50 * u(rng));
        ellipses.push_back(e);
        transforms.push_back(t);
        input << e.centre.x << " " << e.centre.y << " " << e.axis_a << " " << e.axis_b << " " << e.angle << " "
              << t.angle << " " << t.scale << " " << t.x_offset << " " << t.y_offset << "\n";
    }
    // Prints one line per input line in the same order, which lets the loop below pair results
    // with ellipses by position.
    const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    cx, cy, a, b, th, phi, s, tx, ty = map(float, line.split())
    R = lambda t: np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])
    M = R(th) @ np.diag([4 / a ** 2, 4 / b ** 2]) @ R(th).T
    A = s * R(phi)
    Ai = np.linalg.inv(A)
    Mp = Ai.T @ M @ Ai
    c = A @ np.array([cx, cy]) + np.array([tx, ty])
    print('%.17g %.17g %.17g %.17g %.17g' % (Mp[0, 0], Mp[0, 1], Mp[1, 1], c[0], c[1]))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (std::size_t k = 0; k < ellipses.size(); ++k) {
        double m00, m01, m11, cx, cy;
        ASSERT_TRUE(out >> m00 >> m01 >> m11 >> cx >> cy) << k;
        const VEllipse mapped = transforms[k] * ellipses[k];
        const std::vector<double> q = quadratic_form(mapped);
        // The form's entries shrink with the square of the axes and scale, so the tolerance
        // follows their size.
        const double size = std::fabs(m00) + std::fabs(m11);
        EXPECT_NEAR(q[0], m00, 1e-9 * size) << k;
        EXPECT_NEAR(q[1], m01, 1e-9 * size) << k;
        EXPECT_NEAR(q[2], m11, 1e-9 * size) << k;
        EXPECT_NEAR(mapped.centre.x, cx, 1e-9 * (1 + std::fabs(cx))) << k;
        EXPECT_NEAR(mapped.centre.y, cy, 1e-9 * (1 + std::fabs(cy))) << k;
        EXPECT_TRUE(mapped.centre.inq_is_set());
    }
}

TEST(VTransform2DSimEllipse, IdentityAndInverse)
{
    const VEllipse e(VPoint2D(12.5, -3), 8, 5, 0.7);
    // Compared exactly: the identity may not introduce even a rounding error.
    const VEllipse same = VTransform2DSim() * e;
    EXPECT_EQ(same.centre.x, 12.5);
    EXPECT_EQ(same.centre.y, -3);
    EXPECT_EQ(same.axis_a, 8);
    EXPECT_EQ(same.axis_b, 5);
    EXPECT_EQ(same.angle, 0.7);
    const VTransform2DSim t(1.1, 2.5, 4, -7);
    // t is applied first and its inverse second. The angle must return as 0.7 itself, not as an
    // equivalent half turn away.
    const VEllipse back = t.inq_inverse() * (t * e);
    EXPECT_NEAR(back.centre.x, 12.5, 1e-12);
    EXPECT_NEAR(back.centre.y, -3, 1e-12);
    EXPECT_NEAR(back.axis_a, 8, 1e-12);
    EXPECT_NEAR(back.axis_b, 5, 1e-12);
    EXPECT_NEAR(back.angle, 0.7, 1e-12);
    // A quarter turn and a doubling: centre turned, axes doubled.
    const VEllipse turned = VTransform2DSim(M_PI / 2, 2, 0, 0) * VEllipse(VPoint2D(1, 0), 4, 2, 0);
    // The centre (1, 0) turns to (0, 1) and doubles to (0, 2); the tolerance is there because
    // cos(M_PI / 2) is not exactly 0 in floating point.
    EXPECT_NEAR(turned.centre.x, 0, 1e-12);
    EXPECT_NEAR(turned.centre.y, 2, 1e-12);
    EXPECT_EQ(turned.axis_a, 8);
    EXPECT_EQ(turned.axis_b, 4);
    EXPECT_NEAR(turned.angle, M_PI / 2, 1e-15);
}
