/*
 * Checks homogeneous 2D points, lines and segments: conversion to and from plain points, joins and
 * meets, distances and angles, and the vanishing point fitted to several segments. Small cases are
 * worked by hand and compared coordinate by coordinate, so the scale and sign of a triple count as
 * well as the point or line it stands for. The fitted vanishing point has a free sign, so those
 * tests first flip it to agree with their reference. The noisy case generates segments around a
 * known point and compares the fit with a numpy singular value decomposition. Where a warning
 * matters, a message recorder is opened in its own scope before the call.
 */
#include "HLXVisionLib/Geometry/VProjLineSegment2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjLine2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;

namespace {

// Expected in two tests, because building a segment with an end point at infinity raises it as
// well as asking for the middle point directly.
const char* const infinite_middle =
    "VProjPoint2D::inq_middle_point -- middle point only defined to points not at infinity\n";

// Exact comparison of the stored triple: (-1, 0, -1) and (1, 0, 1) are the same projective point
// but do not pass for each other here.
void expect_triple(const VProjPoint2D& p, double x, double y, double w)
{
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.w, w);
}

void expect_triple(const VProjLine2D& l, double a, double b, double c)
{
    EXPECT_EQ(l.a, a);
    EXPECT_EQ(l.b, b);
    EXPECT_EQ(l.c, c);
}

// Segments near lines through v: each end point lies on a line through v,
// moved across it by noise of the given size.
std::vector<VProjLineSegment2D> segments_towards(const VPoint2D& v, int n, double noise)
{
    std::vector<VProjLineSegment2D> out;
    for (int i = 0; i < n; ++i) {
        // Directions spread from -1.2 to 1.2 radians with a little jitter, so the lines are well
        // apart; for n = 12 the step is about 0.22. n must be at least 2, since n = 1 would divide
        // zero by zero.
        const double angle = -1.2 + 2.4 * i / (n - 1) + 0.05 * VRandNormal();
        const double dx = std::cos(angle), dy = std::sin(angle);
        // t2 exceeds t1 by at least 60, which puts both ends on the same side of v and keeps the
        // segment long compared with the noise.
        const double t1 = VRandUniform(150, 400), t2 = t1 + VRandUniform(60, 300);
        // (-dy, dx) is the unit normal of the line, and its components scale the noise, with a
        // separate draw for each coordinate.
        const VPoint2D a(v.x - t1 * dx - noise * dy * VRandNormal(), v.y - t1 * dy + noise * dx * VRandNormal());
        const VPoint2D b(v.x - t2 * dx - noise * dy * VRandNormal(), v.y - t2 * dy + noise * dx * VRandNormal());
        out.emplace_back(a, b);
    }
    return out;
}

}  // namespace

TEST(VProjPoint2D, ConstructionConversionAndMidpoints)
{
    expect_triple(VProjPoint2D(), 0, 0, 0);
    // The point is marked unset, yet w is still 1: the flag does not survive the conversion.
    expect_triple(VProjPoint2D(VPoint2D(3, 4, false)), 3, 4, 1);
    expect_triple(VProjPoint2D(3, 4), 3, 4, 1);

    // Conversion divides by w, so (2, 4, 2) becomes (1, 2); with w = 0 below there is nothing to
    // divide by and the result is an unset (0, 0).
    const VPoint2D p = VProjPoint2D(2, 4, 2).convert_to_vpoint2d();
    EXPECT_TRUE(p.inq_is_set());
    EXPECT_EQ(p, VPoint2D(1, 2));
    const VPoint2D inf = VProjPoint2D(2, 4, 0).convert_to_vpoint2d();
    EXPECT_FALSE(inf.inq_is_set());
    EXPECT_EQ(inf, VPoint2D(0, 0, false));

    {
        visiontest::Messages m;
        // Both points are divided by their w first: (1, 1) and (4, 0) average to (2.5, 0.5).
        // Averaging the raw triples would give another point.
        expect_triple(VProjPoint2D(2, 2, 2).inq_middle_point(VProjPoint2D(4, 0, 1)), 2.5, 0.5, 1);
        EXPECT_EQ(m.count(), 0u);
    }
    {
        // A point at infinity is warned about and computed all the same.
        visiontest::Messages m;
        const VProjPoint2D mid = VProjPoint2D(1, 0, 0).inq_middle_point(VProjPoint2D(4, 0, 1));
        EXPECT_TRUE(m.has(infinite_middle));
        // 1 / 0 makes x infinite, while w is still set to 1, so w alone does not reveal that the
        // middle point is unusable.
        EXPECT_FALSE(std::isfinite(mid.x));
        EXPECT_EQ(mid.w, 1.0);
    }

    // Dividing by w = -3 flips the signs as well: (3, -6, -3) becomes (-1, 2, 1). A direction with
    // w = 0 is left as it is.
    VProjPoint2D q(3, -6, -3);
    q.normalise();
    expect_triple(q, -1, 2, 1);
    VProjPoint2D dir(3, -6, 0);
    dir.normalise();
    expect_triple(dir, 3, -6, 0);

    EXPECT_EQ(VProjPoint2D(1, 2, 3).inq_dot_product(VProjPoint2D(4, 5, 6)), 32);
    EXPECT_EQ(VProjPoint2D(1, 2, 3).to_v_array(), VArray(std::vector<double>{1, 2, 3}));
}

TEST(VProjGeometry, JoinsAndMeets)
{
    // The line y = 0 through (0, 0) and (1, 0), and where it meets x = 1.
    const VProjLine2D x_axis = VProjPoint2D(0, 0, 1).inq_line(VProjPoint2D(1, 0, 1));
    expect_triple(x_axis, 0, 1, 0);
    expect_triple(VProjLine2D(VProjPoint2D(0, 0, 1), VProjPoint2D(1, 0, 1)), 0, 1, 0);
    const VProjLine2D x_one(1, 0, -1);
    // The meet is a cross product too: (0, 1, 0) x (1, 0, -1) = (-1, 0, -1), which is the point
    // (1, 0) after division by w.
    const VProjPoint2D meet = x_axis.inq_intersection(x_one);
    expect_triple(meet, -1, 0, -1);
    expect_triple(VProjPoint2D(x_axis, x_one), -1, 0, -1);
    EXPECT_EQ(meet.convert_to_vpoint2d(), VPoint2D(1, 0));

    EXPECT_DOUBLE_EQ(x_axis.inq_angle(x_one), M_PI / 2);
    // Negated coefficients describe the same line, so the angle must ignore the direction of the
    // normal and come out as 0, not pi.
    EXPECT_DOUBLE_EQ(VProjLine2D(1, 2, 3).inq_angle(VProjLine2D(-1, -2, -3)), 0.0);
    EXPECT_NEAR(VProjLine2D(1, 0, 0).inq_angle(VProjLine2D(1, 1, 5)), M_PI / 4, 1e-15);

    VProjLine2D l;
    // Slope 3 through (1, 2) is y = 3x - 1, stored as 3x - y - 1 = 0; the slope is read back as -a
    // / b.
    l.set(VPoint2D(1, 2), 3);
    expect_triple(l, 3, -1, -1);
    EXPECT_EQ(l.inq_slope(), 3);
    l.set(4, 5, 6);
    expect_triple(l, 4, 5, 6);
    EXPECT_EQ(l.inq_coordinates(), VArray(std::vector<double>{4, 5, 6}));

    // The distance is Euclidean for w = 1 and scales with w otherwise.
    const VProjLine2D diag(3, 4, -10);
    // |3 * 0 + 4 * 0 - 10| / 5 = 2, where 5 is the length of the normal (3, 4). With w = 2 the
    // constant term doubles and gives 4.
    EXPECT_DOUBLE_EQ(diag.inq_distance(VProjPoint2D(0, 0, 1)), 2.0);
    EXPECT_DOUBLE_EQ(diag.inq_distance(VProjPoint2D(0, 0, 2)), 4.0);
}

TEST(VProjLineSegment2D, MembersAndQueries)
{
    const VProjLineSegment2D s(VPoint2D(0, 0), VPoint2D(6, 8));
    expect_triple(s.inq_point_1(), 0, 0, 1);
    expect_triple(s.inq_middle_point(), 3, 4, 1);
    expect_triple(s.inq_line(), 0 * 1 - 1 * 8, 1 * 6 - 0 * 1, 0);
    EXPECT_DOUBLE_EQ(s.inq_length(), 10.0);
    EXPECT_DOUBLE_EQ(s.inq_squared_length(), 100.0);
    const VLineSegment2D plain = s.convert_to_vlinesegment2d();
    EXPECT_EQ(plain.point_1, VPoint2D(0, 0));
    EXPECT_EQ(plain.point_2, VPoint2D(6, 8));

    const VProjLineSegment2D from_plain{VLineSegment2D(VPoint2D(1, 1), VPoint2D(2, 3))};
    expect_triple(from_plain.inq_point_2(), 2, 3, 1);

    // A segment on a line through v points at it; moved off that line it
    // no longer does.
    EXPECT_NEAR(s.inq_consistency(VProjPoint2D(9, 12, 1)), 0.0, 1e-12);
    EXPECT_NEAR(s.inq_consistency(VProjPoint2D(3, 4, 0)), 0.0, 1e-12);
    EXPECT_GT(s.inq_consistency(VProjPoint2D(9, 0, 1)), 1.0);

    // Two segments meet at their lines' crossing.
    const VProjLineSegment2D t(VPoint2D(10, 0), VPoint2D(10, 5));
    // The line of s is y = 4x / 3, which reaches 40 / 3 at x = 10. That is beyond the ends of both
    // segments, so the lines are intersected, not the segments.
    EXPECT_EQ(VProjLineSegment2D::inq_vanishing_point(s, t).convert_to_vpoint2d(), VPoint2D(10, 40.0 / 3.0));
    {
        visiontest::Messages m;
        // Construction alone must raise the warning; nothing is asked of the segment afterwards.
        const VProjLineSegment2D at_inf(VProjPoint2D(1, 0, 0), VProjPoint2D(0, 0, 1));
        EXPECT_TRUE(m.has(infinite_middle));
    }

    // The normalised line is the join of the end points in camera
    // coordinates.
    const VIntrinsic k(100, 200, 10, 20, 0);
    // In camera coordinates x = (110 - 10) / 100 = 1 for both ends, and y = (20 - 20) / 200 = 0
    // and (420 - 20) / 200 = 2, hence the points (1, 0) and (1, 2) below.
    const VProjLine2D nl = VProjLineSegment2D(VPoint2D(110, 20), VPoint2D(110, 420)).inq_normalised_line(k);
    EXPECT_NEAR(nl.inq_distance(VProjPoint2D(1, 0, 1)), 0.0, 1e-12);
    EXPECT_NEAR(nl.inq_distance(VProjPoint2D(1, 2, 1)), 0.0, 1e-12);
}

TEST(VProjLineSegment2D, VanishingPointOfConcurrentSegments)
{
    // Three segments on different lines through (10, 0).
    const std::vector<VProjLineSegment2D> segs{VProjLineSegment2D(VPoint2D(0, 0), VPoint2D(5, 0)),
                                               VProjLineSegment2D(VPoint2D(0, 10), VPoint2D(5, 5)),
                                               VProjLineSegment2D(VPoint2D(0, -5), VPoint2D(4, -3))};
    // With this matrix the camera and image coordinates are the same, so (10, 0, 1) scaled to unit
    // length is the expected answer.
    const VIntrinsic unit(1, 1, 0, 0, 0);
    const VProjPoint2D v = VProjLineSegment2D::inq_vanishing_point(segs, unit, true);
    const double n = std::sqrt(101.0);
    // The fit may return v or -v. Here x is close to 10 / sqrt(101) in size, far enough from zero
    // to settle the sign.
    const double sign = v.x < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(sign * v.x, 10 / n, 1e-6);
    EXPECT_NEAR(sign * v.y, 0.0, 1e-6);
    EXPECT_NEAR(sign * v.w, 1 / n, 1e-6);
}

TEST(VProjLineSegment2D, VanishingPointMatchesNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // A fixed seed keeps the generated segments the same on each run, which the tolerance on the
    // distance to vp relies on.
    VSRand(35);
    const VIntrinsic k(900, 880, 320, 240, 1.5);
    // One point far to the right, one far below, and one only 10 pixels from the principal point
    // (320, 240) in x and y.
    for (const VPoint2D& vp : {VPoint2D(1500, 300), VPoint2D(-200, 5000), VPoint2D(330, 250)}) {
        const std::vector<VProjLineSegment2D> segs = segments_towards(vp, 12, 2.0);
        // One column per segment, in the order x1, y1, x2, y2 that the script slices as E[0:2] and
        // E[2:4].
        VArray ends(4, static_cast<unsigned int>(segs.size()));
        for (unsigned int i = 0; i < segs.size(); ++i) {
            *ends.inq_data_ptr(0, i) = segs[i].inq_point_1().x;
            *ends.inq_data_ptr(1, i) = segs[i].inq_point_1().y;
            *ends.inq_data_ptr(2, i) = segs[i].inq_point_2().x;
            *ends.inq_data_ptr(3, i) = segs[i].inq_point_2().y;
        }
        // The reference maps the ends through the inverse of K, joins them, scales each line to
        // unit length so that segments weigh the same, and takes the last right singular vector,
        // the unit v with the smallest |L v|. It outputs v, then K v.
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
E, K = A[0], A[1]
Ki = np.linalg.inv(K)
n = E.shape[1]
p = Ki @ np.vstack([E[0:2], np.ones(n)])
q = Ki @ np.vstack([E[2:4], np.ones(n)])
L = np.cross(p.T, q.T)
L = L / np.linalg.norm(L, axis=1)[:, None]
v = np.linalg.svd(L)[2][-1]
out(v, K @ v)
)",
                                                              {ends, VArray(k)});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 2u);
        const VProjPoint2D v = VProjLineSegment2D::inq_vanishing_point(segs, k, true);
        // The sign comes from the dot product with the reference, since one coordinate alone can
        // be near zero, as x and y are for (330, 250).
        const double sign = v.x * r.rows[0][0] + v.y * r.rows[0][1] + v.w * r.rows[0][2] < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.w * v.w), 1.0, 1e-6);
        EXPECT_NEAR(sign * v.x, r.rows[0][0], 1e-6);
        EXPECT_NEAR(sign * v.y, r.rows[0][1], 1e-6);
        EXPECT_NEAR(sign * v.w, r.rows[0][2], 1e-6);
        // In image coordinates the same direction through K, not divided.
        const VProjPoint2D img = VProjLineSegment2D::inq_vanishing_point(segs, k, false);
        // K v is in pixel units and can be large, so the tolerance is relative to its length.
        const double scale = std::sqrt(r.rows[1][0] * r.rows[1][0] + r.rows[1][1] * r.rows[1][1] +
                                       r.rows[1][2] * r.rows[1][2]);
        EXPECT_NEAR(sign * img.x, r.rows[1][0], 1e-6 * scale);
        EXPECT_NEAR(sign * img.y, r.rows[1][1], 1e-6 * scale);
        EXPECT_NEAR(sign * img.w, r.rows[1][2], 1e-6 * scale);
        // Close to the point the segments were drawn towards.
        const VPoint2D found = img.convert_to_vpoint2d();
        // The allowance grows with distance from the principal point: about 64 pixels for (1500,
        // 300), but under 6 for (330, 250).
        EXPECT_LT(std::hypot(found.x - vp.x, found.y - vp.y), 0.05 * std::hypot(vp.x - 320, vp.y - 240) + 5);
    }
}

TEST(VProjLineSegment2D, VanishingPointWithoutUsableSegments)
{
    const VIntrinsic k;
    {
        visiontest::Messages m;
        expect_triple(VProjLineSegment2D::inq_vanishing_point({}, k, true), 0, 0, 0);
        EXPECT_TRUE(m.has("VProjLineSegment2D::inq_vanishing_point -- no segment with a line to estimate from\n"));
    }
    {
        // A segment whose end points coincide has no line and is left out.
        visiontest::Messages m;
        const std::vector<VProjLineSegment2D> segs{VProjLineSegment2D(VPoint2D(5, 5), VPoint2D(5, 5)),
                                                   VProjLineSegment2D(VPoint2D(0, 0), VPoint2D(5, 0)),
                                                   VProjLineSegment2D(VPoint2D(0, 10), VPoint2D(5, 5))};
        const VProjPoint2D v = VProjLineSegment2D::inq_vanishing_point(segs, VIntrinsic(1, 1, 0, 0, 0), true);
        // Coinciding ends join to (0, 0, 0), and scaling that to unit length would spread NaN into
        // the fit if it were kept.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.w));
        // The two remaining lines, y = 0 and x + y = 10, meet at (10, 0).
        EXPECT_NEAR(v.convert_to_vpoint2d().x, 10.0, 1e-4);
        EXPECT_EQ(m.count(), 0u);
    }
}
