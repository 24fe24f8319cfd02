// The curve-set positioner on the standing person's right arm: clicks turned
// into constraints (snapping, clipping, the end of the bone), freezing of
// curves the user already fixed, local edits, resets, and the fitted knots
// against the prior's conditional mean computed by numpy.
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VEdgeMap.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// The image point of bone coordinates (u, v) of a curve.
VPoint2D at(BodyCurve* c, double u, double v)
{
    return c->inq_image_coords(VPoint2D(u, v));
}

// The fitted values at the integer positions of the positioner's current
// spline Gaussian.
std::vector<double> knot_values(const BodyCurveSetPositioner* p)
{
    // The vector holds the curves one after the other. In the arm scene curve i fills entries 16 *
    // i to 16 * i + 15, so knot 5 of curve 3 is entry 53.
    VCubicSplineMultCurve1DGauss g = p->inq_mult_curve_gauss();
    const VArray v = g.inq_curve_values_regular(false);
    return std::vector<double>(v.inq_data_ptr(), v.inq_data_ptr() + v.inq_no_elements());
}

std::vector<double> curve_part(const std::vector<double>& all, int start, int count)
{
    // start counts over the joined vector, not within one curve, and start + count must not pass
    // its end, since the iterators are not checked.
    return std::vector<double>(all.begin() + start, all.begin() + start + count);
}

// V of every knot of the curve's plane spline.
std::vector<double> spline_knot_distances(BodyCurve* c)
{
    // A curve of n segments has n + 1 knots, hence the inclusive bound below: 15 segments give 16
    // distances. They are read from the drawn plane spline, so they also check the step from the
    // Gaussian fit to the image.
    std::vector<double> v;
    for (int k = 0; k <= c->params.no_splines; ++k)
        v.push_back(c->inq_bone_coords(c->spline.inq_position(static_cast<unsigned int>(k))).y);
    return v;
}

// A grey picture with one soft straight edge through a along (b - a):
// 100 + 100 tanh(d / 2) at signed distance d from the line, so the edge is
// strongest on the line and weakens away from it.
VImage line_edge_image(VPoint2D a, VPoint2D b)
{
    // The picture starts at (0, 0) and reaches 60 pixels past the larger coordinate of the two
    // points, so they need to lie in the positive quadrant, where the conversion to unsigned is
    // defined.
    const unsigned int cols = static_cast<unsigned int>(std::max(a.x, b.x) + 60.0);
    const unsigned int rows = static_cast<unsigned int>(std::max(a.y, b.y) + 60.0);
    // a and b must differ, because len divides the distance below.
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    VImage im(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            // The cross product over len gives a signed distance in pixels. For a line running to
            // the right, dy is 0 and d is a.y - r, so rows above the line are positive and become
            // the bright side.
            const double d = ((c - a.x) * dy - (r - a.y) * dx) / len;
            // tanh stays within -1 and 1, so the grey value stays between 0 and 200 and fits a
            // byte. At d = 2 it is 176. The slope is 50 grey levels per pixel on the line and
            // about 21 two pixels away.
            im.inq_data_ptr()[r * cols + c] = static_cast<unsigned char>(std::lround(100.0 + 100.0 * std::tanh(d / 2)));
        }
    return im;
}

}  // namespace

TEST(BodyCurveSetPositioner, PositionsFollowTheCurves)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    EXPECT_EQ(p->inq_no_curves(), 4);
    // Segments and knots count differently: four curves of 15 segments make 60 segments, but each
    // curve has 16 knots, which gives the Gaussian its 64 dimensions.
    EXPECT_EQ(p->inq_no_splines(), 60);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->inq_no_splines(i), 15);
        EXPECT_EQ(p->inq_no_spline_positions(i), 16);
        EXPECT_EQ(p->inq_no_spline_positions_before(i), 16 * i);
    }
    EXPECT_EQ(p->inq_gaussian().inq_no_dims(), 64u);
    EXPECT_EQ(p->inq_gaussian_mean(2).inq_no_elements(), 16u);
    // The scene's prior mean is 1 + 0.1 sin(0.3 i) over the joined index i. Entry 3 of curve 2 is
    // i = 2 * 16 + 3 = 35, so this catches a slice taken at the wrong start.
    EXPECT_DOUBLE_EQ(p->inq_gaussian_mean(2).inq_data_ptr()[3], 1.0 + 0.1 * std::sin(0.3 * 35));

    visiontest::Messages m;
    // Curve indices run from 0 to 3. Outside them the counts answer 0, while inq_params still
    // answers with lower-arm parameters, and each call leaves its message.
    EXPECT_EQ(p->inq_no_splines(4), 0);
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::inq_no_splines -- index out of range\n"));
    EXPECT_EQ(p->inq_no_spline_positions(-1), 0);
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::inq_no_spline_positions -- index out of range\n"));
    EXPECT_EQ(p->inq_params(7).bone_name, VString("right_lower_arm"));
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::inq_params -- out of range\n"));
    p->set_params(9, BodyCurveParams());
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::set_params -- out of range\n"));
    EXPECT_EQ(p->inq_params(2).bone_name, VString("right_upper_arm"));
}

TEST(BodyCurveSetPositioner, WithoutConstraintsEveryKnotLiesAtThePriorMean)
{
    // The two scenes differ in the number of curves and in knots per curve, so the start of each
    // curve is asked from the positioner rather than computed as 16 * i.
    for (int which = 0; which < 2; ++which) {
        const auto s = which == 0 ? bodytest::right_arm_scene() : bodytest::spine_scene();
        const BodyCurveSetPositioner* p = s->positioner();
        const VArray mean = p->inq_gaussian().inq_mean();
        for (unsigned int i = 0; i < s->set->inq_no_curves(); ++i) {
            BodyCurve* c = s->curve(i);
            const int start = p->inq_no_spline_positions_before(static_cast<int>(i));
            ASSERT_EQ(c->spline.inq_no_segments(), static_cast<unsigned int>(c->params.no_splines));
            for (int k = 0; k <= c->params.no_splines; ++k) {
                const VPoint2D uv = c->inq_bone_coords(c->spline.inq_position(static_cast<unsigned int>(k)));
                // The bone coordinate u counts knots along the bone, so knot k lies at u = k, and
                // v at that knot is the fitted distance.
                EXPECT_NEAR(uv.x, k, 1e-7);
                EXPECT_NEAR(uv.y, mean.inq_data_ptr()[start + k], 1e-9) << "curve " << i << " knot " << k;
            }
            EXPECT_EQ(c->constrained_points.inq_no_points(), 0u);
        }
    }
}

TEST(BodyCurveSetPositioner, ClicksSnapUpWithinOneHundredthOfAnInteger)
{
    struct Case {
        double u;
        int position;  // curve-local position the constraint is stored on
    };
    // A constraint belongs to the segment its u falls in: 6.98 goes to 6 and 4.5 to 4. 6.995 is
    // within a hundredth of 7 and goes to 7. The snap also keeps a click meant for 4.0 on 4 when
    // the trip through image coordinates returns it slightly below.
    for (const Case& k : {Case{6.995, 7}, Case{6.98, 6}, Case{4.0, 4}, Case{4.5, 4}}) {
        auto s = bodytest::right_arm_scene();
        BodyCurveSetPositioner* p = s->positioner();
        ASSERT_TRUE(p->set_image_point(at(s->curve(1), k.u, 1.2), 1, 1, 2, nullptr));
        const VPoint2DVec c = p->inq_constraints_bone_coords();
        ASSERT_EQ(c.inq_no_points(), 1u) << k.u;
        // The stored x counts over all curves. Curve 1 starts at 16, so the click at 6.995 is
        // expected at 23 and the one at 6.98 at 22.
        EXPECT_EQ(static_cast<int>(std::floor(c[0].x)), 16 + k.position) << k.u;
        EXPECT_NEAR(c[0].y, 1.2, 1e-9);
        // The curve passes through the click.
        EXPECT_EQ(s->curve(1)->constrained_points.inq_no_points(), 1u);
    }
}

TEST(BodyCurveSetPositioner, AClickBeyondTheBoneEndIsStoredOnTheLastSegmentWithOffsetOne)
{
    auto s = bodytest::right_arm_scene();
    BodyCurve* c = s->curve(0);
    BodyCurveSetPositioner* p = s->positioner();
    // Past the wrist, along the bone.
    const VPoint2D end = at(c, 15, 1.1);
    // One segment's step along the bone, in pixels. Adding it twice to the point at u = 15 puts
    // the click near u = 17.
    const VPoint2D dir = at(c, 15, 0) - at(c, 14, 0);
    const VPoint2D click(end.x + 2 * dir.x, end.y + 2 * dir.y);
    EXPECT_GT(c->inq_bone_coords(click).x, 15.5);
    ASSERT_TRUE(p->set_image_point(click, 0, 1, 2, nullptr));
    const VPoint2DVec k = p->inq_constraints_bone_coords();
    ASSERT_EQ(k.inq_no_points(), 1u);
    EXPECT_DOUBLE_EQ(k[0].x, 15.0);  // position 14, offset 1
    // Segments start at positions 0 to 14, so the end of the bone can be expressed as position 14
    // with offset 1. The sum 15.0 alone does not tell this from position 15 with offset 0, so
    // position and offset are asked separately.
    VCubicSplineMultCurve1DGauss g = p->inq_mult_curve_gauss();
    EXPECT_TRUE(g.inq_constraint_set(14));
    EXPECT_DOUBLE_EQ(g.inq_constraint_offset(14), 1.0);
    ASSERT_EQ(c->constrained_points.inq_no_points(), 1u);
    // The curve records its own end point as the constrained point, not the raw click about two
    // segments farther out. What survives of the click is its distance v, compared below.
    const VPoint2D last = c->spline.inq_position(15u);
    EXPECT_NEAR(c->constrained_points[0].x, last.x, 1e-6);
    EXPECT_NEAR(c->constrained_points[0].y, last.y, 1e-6);
    EXPECT_NEAR(c->inq_bone_coords(last).y, c->inq_bone_coords(click).y, 1e-6);

    // Clicking there again removes it.
    EXPECT_TRUE(p->remove_image_point(click, c));
    EXPECT_EQ(p->inq_no_constraints(), 0);
    EXPECT_EQ(c->constrained_points.inq_no_points(), 0u);
}

TEST(BodyCurveSetPositioner, ClicksAreClippedToTheMaxDistanceAndToTheBone)
{
    struct Case {
        double v;
        double stored;
    };
    // 3.5 is cut to the upper limit 2.0, -0.8 lies across the bone and is raised to 0, and 1.7 is
    // within the range and stays.
    for (const Case& k : {Case{3.5, 2.0}, Case{-0.8, 0.0}, Case{1.7, 1.7}}) {
        auto s = bodytest::right_arm_scene();
        ASSERT_TRUE(s->positioner()->set_image_point(at(s->curve(2), 8.5, k.v), 2, 1, 2, nullptr));
        const VPoint2DVec c = s->positioner()->inq_constraints_bone_coords();
        ASSERT_EQ(c.inq_no_points(), 1u);
        EXPECT_NEAR(c[0].y, k.stored, 1e-9) << k.v;
        // The point recorded on the curve carries the clipped distance too, so the image and the
        // constraint agree.
        EXPECT_NEAR(s->curve(2)->inq_bone_coords(s->curve(2)->constrained_points[0]).y, k.stored, 1e-9);
    }
}

TEST(BodyCurveSetPositioner, ConstrainingCurveBLeavesConstrainedCurveAAsItWas)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    const std::vector<double> before = knot_values(p);
    ASSERT_TRUE(p->set_image_point(at(s->curve(0), 7.3, 1.6), 0, 1, 2, nullptr));
    const std::vector<double> a = curve_part(knot_values(p), 0, 16);
    const std::vector<double> a_spline = spline_knot_distances(s->curve(0));
    // The prior couples the curves: the first click moved curve 1 too.
    const std::vector<double> b_moved = curve_part(knot_values(p), 16, 16);
    // Entry 16 + 7 is knot 7 of curve 1. Without this visible coupling the check that curve 0
    // stays put would prove nothing.
    EXPECT_GT(std::fabs(b_moved[7] - before[16 + 7]), 1e-3);

    ASSERT_TRUE(p->set_image_point(at(s->curve(1), 7.3, 0.4), 1, 1, 2, nullptr));
    const std::vector<double> after = knot_values(p);
    // Curve 0 is compared both in the Gaussian fit and in its drawn spline, since either could
    // move without the other showing it.
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(after[k], a[k], 1e-9) << k;
        EXPECT_NEAR(spline_knot_distances(s->curve(0))[k], a_spline[k], 1e-9) << k;
    }
    // Row 3 is knot 3 of curve 0 and column 20 is knot 4 of curve 1. The tolerance is zero because
    // the covariance between the two is expected to be exactly zero; with no covariance a
    // constraint on curve 1 cannot pull curve 0 along.
    EXPECT_NEAR(p->inq_mult_curve_gauss().inq_gaussian().inq_full_covariance().inq_data_ptr()[3 * 64 + 20], 0.0,
                0.0);
    EXPECT_EQ(p->inq_no_constraints(), 2);
    EXPECT_EQ(s->curve(0)->constrained_points.inq_no_points(), 1u);
    EXPECT_EQ(s->curve(1)->constrained_points.inq_no_points(), 1u);
}

TEST(BodyCurveSetPositioner, SigmaZeroConstrainsAndPositiveSigmaEditsTheMean)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    BodyCurve* c = s->curve(3);
    ASSERT_TRUE(p->set_image_point(at(c, 5.0, 1.5), c, 1, 2, nullptr, 0.0));
    EXPECT_EQ(p->inq_no_constraints(), 1);
    const VArray mean_before = p->inq_gaussian().inq_mean();

    auto t = bodytest::right_arm_scene();
    BodyCurve* d = t->curve(3);
    const std::vector<double> prior = knot_values(t->positioner());
    // With sigma 20 the same click moves the prior mean around the knot instead of adding a
    // constraint, so the constraint count stays 0 although the curve passes through the click.
    ASSERT_TRUE(t->positioner()->set_image_point(at(d, 5.0, 1.5), d, 1, 2, nullptr, 20.0));
    EXPECT_EQ(t->positioner()->inq_no_constraints(), 0);
    const std::vector<double> edited = knot_values(t->positioner());
    // The edit reaches the click and fades along the curve; other curves
    // keep their values.
    EXPECT_NEAR(edited[48 + 5], 1.5, 1e-9);
    EXPECT_NEAR(d->inq_bone_coords(d->spline.inq_position(5u)).y, 1.5, 1e-9);
    EXPECT_GT(std::fabs(edited[48 + 6] - prior[48 + 6]), std::fabs(edited[48 + 12] - prior[48 + 12]));
    // Entries 0 to 47 are curves 0 to 2. A local edit does not spread through the covariance as a
    // constraint does, so they keep their prior values.
    for (int k = 0; k < 48; ++k)
        EXPECT_NEAR(edited[k], prior[k], 1e-9);
    EXPECT_NEAR(t->positioner()->inq_gaussian().inq_mean().inq_data_ptr()[53], 1.5, 1e-9);
    EXPECT_NEAR(mean_before.inq_data_ptr()[53], 1.0 + 0.1 * std::sin(0.3 * 53), 1e-12);
}

TEST(BodyCurveSetPositioner, ResetReturnsToTheOriginalGaussian)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    ASSERT_TRUE(p->set_image_point(at(s->curve(0), 3.4, 1.9), 0, 1, 2, nullptr));
    ASSERT_TRUE(p->set_image_point(at(s->curve(2), 9.4, 0.5), 2, 1, 2, nullptr));
    ASSERT_TRUE(p->set_image_point_local(at(s->curve(1), 6.0, 1.4), 1, nullptr, 15.0));
    const VArray original = p->inq_original_gaussian().inq_mean();
    // Entry 22 is knot 6 of curve 1, where the local edit was made. It confirms that the mean
    // really moved and that the reset has something to undo.
    EXPECT_GT(std::fabs(p->inq_gaussian().inq_mean().inq_data_ptr()[22] - original.inq_data_ptr()[22]), 1e-3);
    p->reset_curves();
    EXPECT_EQ(p->inq_no_constraints(), 0);
    const VArray now = p->inq_gaussian().inq_mean();
    const VArray cov = p->inq_gaussian().inq_full_covariance();
    const VArray cov0 = p->inq_original_gaussian().inq_full_covariance();
    for (unsigned int i = 0; i < 64; ++i)
        EXPECT_DOUBLE_EQ(now.inq_data_ptr()[i], original.inq_data_ptr()[i]);
    // The loop covers 4096 entries, so it stops at the first mismatch instead of reporting each
    // one.
    for (unsigned int i = 0; i < 64 * 64; ++i)
        ASSERT_DOUBLE_EQ(cov.inq_data_ptr()[i], cov0.inq_data_ptr()[i]);
    // The drawn curves are checked without a separate update call, so reset_curves has to refit
    // them itself.
    for (unsigned int i = 0; i < 4; ++i) {
        const std::vector<double> v = spline_knot_distances(s->curve(i));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(v[k], original.inq_data_ptr()[16 * i + k], 1e-9);
        EXPECT_EQ(s->curve(i)->constrained_points.inq_no_points(), 0u);
    }
}

TEST(BodyCurveSetPositioner, ResetCurveRestoresOneCurvesMean)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    ASSERT_TRUE(p->set_image_point_local(at(s->curve(1), 6.0, 1.6), 1, nullptr, 15.0));
    ASSERT_TRUE(p->set_image_point_local(at(s->curve(2), 6.0, 1.6), 2, nullptr, 15.0));
    const VArray edited = p->inq_gaussian().inq_mean();
    p->reset_curve(s->curve(1));
    const VArray now = p->inq_gaussian().inq_mean();
    const VArray original = p->inq_original_gaussian().inq_mean();
    for (int i = 0; i < 64; ++i) {
        // Entries 16 to 31 belong to curve 1 and return to the original mean. The others keep the
        // edited one, including the edit of curve 2 around entry 38.
        const double expected = (i >= 16 && i < 32 ? original : edited).inq_data_ptr()[i];
        EXPECT_DOUBLE_EQ(now.inq_data_ptr()[i], expected) << i;
    }
}

TEST(BodyCurveSetPositioner, RefusedClicksWarnAndChangeNothing)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    const std::vector<double> before = knot_values(p);
    visiontest::Messages m;
    EXPECT_FALSE(p->set_image_point(at(s->curve(0), 5, 1), 4, 1, 2, nullptr));
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::set_image_point -- edited curve 4 is NULL\n"));
    EXPECT_FALSE(p->set_image_point(at(s->curve(0), 5, 1), -2, 1, 2, nullptr));
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::set_image_point -- edited curve -2 is NULL\n"));
    EXPECT_FALSE(p->set_image_point(VPoint2D(), 0, 1, 2, nullptr));
    // This curve is valid but belongs to another set, so it passes the null check and fails when
    // its index is looked up.
    auto other = bodytest::right_arm_scene();
    EXPECT_FALSE(p->set_image_point(at(s->curve(0), 5, 1), other->curve(0), 1, 2, nullptr, 0.0));
    EXPECT_TRUE(m.has("BodyCurveSetPositioner::set_image_point -- cannot find curve index\n"));
    EXPECT_FALSE(p->set_image_point_local(at(s->curve(0), 5, 1), 9, nullptr, 5.0));
    EXPECT_EQ(p->inq_no_constraints(), 0);
    // The vectors are compared exactly, without a tolerance, because a refused click is not meant
    // to touch the fit at all.
    EXPECT_EQ(knot_values(p), before);
}

TEST(BodyCurveSetPositioner, AClickBesideAStrongerEdgeOnTheCurveIsRefused)
{
    auto s = bodytest::right_arm_scene();
    BodyCurve* c = s->curve(0);
    // The edge runs through the curve's knot 7 along the curve.
    const VPoint2D knot = c->spline.inq_position(7u);
    VEdgeMap edges;
    // The second point lies one tangent vector from the knot, so the edge follows the curve there
    // and is strongest at the knot.
    edges.set_image(line_edge_image(knot, knot + c->spline.inq_vector_along(7.0)), 1.0);
    const VPoint2D on = c->inq_bone_coords(c->spline.inq_position(7u));
    const double px = c->inq_mean_distance_param_in_pixels();
    // A click a little off the curve (less than 5 percent of the mean
    // distance) on a weaker edge: the curve stays.
    const VPoint2D near = at(c, 7.0, on.y + 0.02);
    // The refusal applies close to the curve, so the test first makes sure that its click is
    // within that 5 percent limit.
    ASSERT_LT(std::hypot(near.x - c->spline.inq_position(7u).x, near.y - c->spline.inq_position(7u).y), 0.05 * px);
    EXPECT_FALSE(s->positioner()->set_image_point(near, 0, 1, 2, &edges));
    EXPECT_EQ(s->positioner()->inq_no_constraints(), 0);
    // Far from the curve the click is taken.
    EXPECT_TRUE(s->positioner()->set_image_point(at(c, 7.0, on.y + 0.5), 0, 1, 2, &edges));
    EXPECT_EQ(s->positioner()->inq_no_constraints(), 1);
}

TEST(BodyCurveSetPositioner, ConstraintListsReplaceAndRemove)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    // The list has one entry per curve, in curve order. The empty entries 1 and 3 stand for curves
    // without constraints.
    std::vector<VPoint2DVec> points(4);
    points[0].push_back(at(s->curve(0), 3.5, 1.3));
    points[0].push_back(at(s->curve(0), 11.5, 0.8));
    points[2].push_back(at(s->curve(2), 7.5, 1.1));
    p->set_constraints(points);
    p->update_curve_set();
    EXPECT_EQ(p->inq_no_constraints(), 3);
    EXPECT_EQ(s->curve(0)->constrained_points.inq_no_points(), 2u);
    EXPECT_EQ(s->curve(1)->constrained_points.inq_no_points(), 0u);
    EXPECT_EQ(s->curve(2)->constrained_points.inq_no_points(), 1u);
    // Curve 0 is constrained at 3.5 and 11.5. The range 10 to 12 contains the second, and 4 to 10
    // falls between the two.
    EXPECT_TRUE(p->inq_constraint_exists(0, 10, 12));
    EXPECT_FALSE(p->inq_constraint_exists(0, 4, 10));
    // Positions are local to the curve. The search from 5 skips 3.5 and finds 11.5. Curve 1 has no
    // constraint, so the next call returns the start of its range, 5.0.
    EXPECT_NEAR(p->inq_first_constraint(0, 5, 15), 11.5, 1e-9);
    EXPECT_DOUBLE_EQ(p->inq_first_constraint(1, 5, 15), 5.0);

    EXPECT_TRUE(p->remove_image_point(at(s->curve(0), 11.5, 0.8), s->curve(0)));
    EXPECT_EQ(p->inq_no_constraints(), 2);
    EXPECT_EQ(s->curve(0)->constrained_points.inq_no_points(), 1u);
    p->clear_constraints(2, 0, 15);
    EXPECT_EQ(p->inq_no_constraints(), 1);
    EXPECT_EQ(s->curve(2)->constrained_points.inq_no_points(), 0u);

    // Rebuilding from the curves' constrained points gives the same constraint.
    const VPoint2DVec kept = p->inq_constraints_bone_coords();
    // Clearing everything must leave the curves' constrained points in place, because initialise
    // reads them to build the constraint again.
    p->clear_constraints();
    EXPECT_EQ(p->inq_no_constraints(), 0);
    p->initialise(1, false);
    const VPoint2DVec rebuilt = p->inq_constraints_bone_coords();
    ASSERT_EQ(rebuilt.inq_no_points(), 1u);
    EXPECT_NEAR(rebuilt[0].x, kept[0].x, 1e-9);
    EXPECT_NEAR(rebuilt[0].y, kept[0].y, 1e-9);
}

TEST(BodyCurveSetPositioner, IncorporatedConstraintsBecomeThePriorMean)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    ASSERT_TRUE(p->set_image_point(at(s->curve(1), 6.5, 1.8), 1, 1, 2, nullptr));
    // The shape with the constraint active is the reference. Incorporating copies it into the
    // mean, and as knots without constraints lie at the mean, the curves keep this shape after the
    // constraint has gone.
    const std::vector<double> shaped = knot_values(p);
    s->set->incorporate_curve_constraints();
    EXPECT_EQ(p->inq_no_constraints(), 0);
    EXPECT_EQ(s->set->inq_no_constrained_positions(), 0);
    const VArray mean = p->inq_gaussian().inq_mean();
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(mean.inq_data_ptr()[i], shaped[i], 1e-12);
    const std::vector<double> now = knot_values(p);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(now[i], shaped[i], 1e-9);
}

TEST(BodyCurveSetPositioner, MakingCurvesIndependentKeepsShapesAndDropsCrossTerms)
{
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    // The edit moves the mean away from the original, so keeping the shape can be told apart from
    // falling back to the original prior.
    ASSERT_TRUE(p->set_image_point_local(at(s->curve(1), 6.0, 1.6), 1, nullptr, 15.0));
    const std::vector<double> shaped = knot_values(p);
    p->make_curves_independent();
    const VArray cov = p->inq_gaussian().inq_full_covariance();
    const VArray cov0 = p->inq_original_gaussian().inq_full_covariance();
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            // Integer division gives the curve of each index: 16 and 31 are both in curve 1, while
            // 15 and 16 are in different curves and must have covariance 0.
            const double expected = a / 16 == b / 16 ? cov0.inq_data_ptr()[a * 64 + b] : 0.0;
            ASSERT_DOUBLE_EQ(cov.inq_data_ptr()[a * 64 + b], expected) << a << " " << b;
        }
    const std::vector<double> now = knot_values(p);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(now[i], shaped[i], 1e-9);
}

TEST(BodyCurveSetPositioner, CopiesBelongToTheirSet)
{
    auto s = bodytest::right_arm_scene();
    ASSERT_TRUE(s->positioner()->set_image_point(at(s->curve(0), 4.5, 1.4), 0, 1, 2, nullptr));
    // Declared before the positioners that point to it, so it is destroyed after them.
    BodyCurveSet other;
    const BodyCurveSetPositioner copy(&other, s->positioner());
    EXPECT_EQ(copy.inq_curve_set(), &other);
    EXPECT_EQ(copy.inq_no_curves(), 4);
    EXPECT_EQ(copy.inq_no_constraints(), 1);

    visiontest::Messages m;
    // Copying without naming a set gives an empty positioner and a message. Assignment below also
    // only reports: target keeps its four curves and its set although plain is empty.
    const BodyCurveSetPositioner plain(*s->positioner());
    EXPECT_TRUE(m.has("Copy constructor should never be called\n"));
    EXPECT_EQ(plain.inq_curve_set(), nullptr);
    EXPECT_EQ(plain.inq_no_curves(), 0);
    BodyCurveSetPositioner target(&other, s->positioner());
    target = plain;
    EXPECT_TRUE(m.has("Equality operator should never be triggered\n"));
    EXPECT_EQ(target.inq_no_curves(), 4);
    EXPECT_EQ(target.inq_curve_set(), &other);

    target.clear();
    EXPECT_EQ(target.inq_no_curves(), 0);
    EXPECT_EQ(target.inq_gaussian().inq_no_dims(), 0u);
    // clear empties the working Gaussian but keeps the original one.
    EXPECT_EQ(target.inq_original_gaussian().inq_no_dims(), 64u);
}

// The fitted knots without constraints take the prior's conditional mean
// given the fitted values at the constrained knots, as numpy computes it
// from the positioner's current Gaussian: mu_u + S_uc S_cc^-1 (v_c - mu_c).
TEST(BodyCurveSetPositioner, UnconstrainedKnotsTakeTheConditionalMeanAsNumpyComputesIt)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    auto s = bodytest::right_arm_scene();
    BodyCurveSetPositioner* p = s->positioner();
    // These clicks constrain knots 3 and 10 of curve 0, 32 + 12 = 44 and 48 + 14 = 62; the last
    // lies past the bone end and so goes to position 14. Curve 1 has no constraint of its own.
    ASSERT_TRUE(p->set_image_point(at(s->curve(0), 3.3, 1.5), 0, 1, 2, nullptr));
    ASSERT_TRUE(p->set_image_point(at(s->curve(0), 10.6, 0.7), 0, 1, 2, nullptr));
    ASSERT_TRUE(p->set_image_point(at(s->curve(2), 12.0, 1.3), 2, 1, 2, nullptr));
    ASSERT_TRUE(p->set_image_point(at(s->curve(3), 15.4, 1.2), 3, 1, 2, nullptr));
    ASSERT_EQ(p->inq_no_constraints(), 4);

    VCubicSplineMultCurve1DGauss g = p->inq_mult_curve_gauss();
    const VArray values = g.inq_curve_values_regular(false);
    const VArray mean = g.inq_gaussian().inq_mean();
    // Mean and covariance come from the fit after the clicks, not from the original prior, because
    // constraining a second curve can remove covariance between curves.
    const VArray cov = g.inq_gaussian().inq_full_covariance();
    std::ostringstream in;
    // Seventeen significant digits carry a double through text without loss.
    in.precision(17);
    // The script reads the input by line: flags, fitted values, mean, then the covariance row by
    // row. The order and the line breaks must match its indexing.
    for (unsigned int i = 0; i < 64; ++i)
        in << (g.inq_constraint_set(i) ? 1 : 0) << " ";
    in << "\n";
    for (unsigned int i = 0; i < 64; ++i)
        in << values.inq_data_ptr()[i] << " ";
    in << "\n";
    for (unsigned int i = 0; i < 64; ++i)
        in << mean.inq_data_ptr()[i] << " ";
    in << "\n";
    for (unsigned int i = 0; i < 64 * 64; ++i)
        in << cov.inq_data_ptr()[i] << " ";
    in << "\n";
    const char* script = R"(
import sys, numpy as np
lines = sys.stdin.read().split("\n")
c = np.array([int(x) for x in lines[0].split()], dtype=bool)
v = np.array([float(x) for x in lines[1].split()])
mu = np.array([float(x) for x in lines[2].split()])
S = np.array([float(x) for x in lines[3].split()]).reshape(64, 64)
u = ~c
m = mu[u] + S[np.ix_(u, c)] @ np.linalg.solve(S[np.ix_(c, c)], v[c] - mu[c])
print(" ".join(repr(x) for x in m))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(in.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    int checked = 0;
    // The script prints the unconstrained knots alone, in ascending order. Constrained knots are
    // skipped before reading, otherwise every later value would be compared with the wrong knot.
    for (unsigned int i = 0; i < 64; ++i) {
        if (g.inq_constraint_set(i))
            continue;
        double expected = 0.0;
        ASSERT_TRUE(out >> expected);
        EXPECT_NEAR(values.inq_data_ptr()[i], expected, 1e-8 * std::fabs(expected)) << i;
        ++checked;
    }
    // 64 knots less the 4 constrained ones, which confirms that the comparison covered all the
    // rest.
    EXPECT_EQ(checked, 60);
}
