// The body curve's validity, visibility, shape queries and copies.
#include "BodySculpting/Curves/BodyCurve.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "tests/BodySculpting/Curves/BodyCurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using bodytest::chain_skeleton;
using bodytest::curve_params;
using bodytest::make_curve;

namespace {

// A curve of n segments on b0 of (0, 0)-(100, 0), left, u = 30, with a
// spline through V = 1 at every knot.
void straight_curve(BodyCurve* c, Skeleton& s, int n)
{
    // The order matters: the frame that places the knots below comes from the bone, the identity
    // table and the unit distance set here.
    make_curve(c, s, curve_params("b0", n, true), 30);
    std::vector<double> v(n + 1, 1.0), along;
    for (int i = 0; i <= n; ++i)
        along.push_back(i);
    // This helper replaces only the spline and leaves the offset table as it was, so the table is
    // re-derived from the new spline in the next step.
    bodytest::put_spline_through(c, v, along);
    c->update_offsets_from_spline();
}

VPoint2D at_angle(const VPoint2D& c, double degrees, double r)
{
    // Degrees count from the positive x axis, so 180 points back along a bone that runs from (0,
    // 0) to (100, 0).
    const double a = degrees * M_PI / 180.0;
    return VPoint2D(c.x + r * std::cos(a), c.y + r * std::sin(a));
}

}  // namespace

TEST(BodyCurve, InitialiseStoresBoneParametersAndIdentityTable)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    EXPECT_FALSE(c.curve_valid);
    EXPECT_FALSE(c.inq_visible(1.0));
    EXPECT_EQ(c.transform.inq_no_entries(), 0u);
    EXPECT_EQ(c.inq_curve_set(), nullptr);
    BodyCurveParams p = curve_params("b0", 12, false, end_only_perp, 0.2, 0.7);
    // curve_params leaves max_dist alone, so it is given a value here for the comparison of the
    // whole record after initialise.
    p.max_dist = 1.25;
    c.initialise(s.inq_edge("b0"), p);
    EXPECT_TRUE(c.params == p);
    EXPECT_EQ(c.inq_bone(), s.inq_edge("b0"));
    EXPECT_TRUE(c.inq_bone_used("b0"));
    EXPECT_FALSE(c.inq_bone_used("b1"));
    EXPECT_TRUE(c.inq_bone_used(s.inq_edge("b0")));
    // The cast picks the overload that takes an edge. A null edge must not count as used even
    // though the curve has a bone by now.
    EXPECT_FALSE(c.inq_bone_used(static_cast<const SkeletonEdge*>(nullptr)));
    // Twelve segments have thirteen knots, and the table holds one entry per knot.
    ASSERT_EQ(c.transform.inq_no_entries(), 13u);
    EXPECT_EQ(c.transform.inq_offsets().inq_sum_all(), 0.0);
    EXPECT_TRUE(c.curve_valid);

    // Segment counts no curve can have change nothing.
    visiontest::Messages m;
    // Zero, a negative count and one past the maximum. Each refusal reports one message, which
    // gives the three counted after the loop.
    for (int n : {0, -4, BodyCurveParams::max_no_splines + 1}) {
        BodyCurve d(nullptr);
        d.initialise(s.inq_edge("b0"), curve_params("b0", n, true));
        EXPECT_EQ(d.inq_bone(), nullptr) << n;
        EXPECT_EQ(d.transform.inq_no_entries(), 0u);
        EXPECT_FALSE(d.curve_valid);
    }
    EXPECT_EQ(m.count(), 3u);
}

TEST(BodyCurve, AFoldBelowFiftyDegreesInvalidatesTheInnerCurves)
{
    // 49 and 51 bracket the limit closely, while 30 and 70 lie well to either side of it.
    for (double fold : {30.0, 49.0, 51.0, 70.0}) {
        for (double turn : {1.0, -1.0}) {
            // Shoulder, elbow, wrist: the lower bone folds back by fold
            // degrees towards one side or the other.
            const VPoint2D elbow(100, 0);
            // With fold 30 and turn 1 the direction is 150 degrees, which puts the wrist at about
            // (22.1, 45). Turn -1 mirrors it to (22.1, -45) and so swaps the inner side.
            const VPoint2D wrist = at_angle(elbow, 180.0 - turn * fold, 90);
            Skeleton s = chain_skeleton({{0, 0}, elbow, wrist});
            for (const char* bone : {"b0", "b1"}) {
                for (bool left : {true, false}) {
                    BodyCurve c(nullptr);
                    // The validity is read straight after this call, without
                    // update_curve_validity(), so setting up the curve must already settle it.
                    make_curve(&c, s, curve_params(bone, 10, left), 20);
                    const SkeletonEdge* e = s.inq_edge(bone);
                    // The inner side faces the far joint of the other bone.
                    const VPoint2D far = std::string(bone) == "b0" ? wrist : VPoint2D(0, 0);
                    const VPoint2D mid = e->inq_posn_along_edge(0.5);
                    // A positive product means this side's normal points towards the far joint.
                    // For b0 with the wrist at (22.1, 45), far - mid is (-27.9, 45), so the two
                    // opposite normals give 45 and -45 and just one side is inner.
                    const bool inner = e->inq_unit_normal(left).inq_dot_product(far - mid) > 0;
                    const bool want = !(inner && fold < 50.0);
                    EXPECT_EQ(c.curve_valid, want) << fold << " " << turn << " " << bone << " " << left;
                }
            }
        }
    }
}

TEST(BodyCurve, AnInvalidBoneHidesTheCurve)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    straight_curve(&c, s, 10);
    c.reset_visibility_partition();
    EXPECT_EQ(c.inq_contour().inq_no_points(), 11u);
    EXPECT_DOUBLE_EQ(c.inq_visibility_percentage(0, 10), 1.0);
    EXPECT_EQ(c.inq_visibility_vector().inq_sum_all(), 11.0);

    // The flag sits on the skeleton's edge, which the curve refers to by pointer, so curve_valid
    // follows only once update_curve_validity() has run.
    s.inq_edge("b0")->valid = false;
    c.update_curve_validity();
    EXPECT_FALSE(c.curve_valid);
    EXPECT_EQ(c.inq_contour().inq_no_points(), 0u);
    // Before the partition is reset the bone's flag alone empties the vector.
    EXPECT_EQ(c.inq_visibility_vector().inq_sum_all(), 0.0);
    c.reset_visibility_partition();
    // The samples cover both ends, points just inside them and parameters outside 0 to 10, since
    // queries near or past an end are treated specially.
    for (double t : {-1.0, 0.0, 0.001, 5.0, 9.999, 10.0, 12.0})
        EXPECT_FALSE(c.inq_visible(t)) << t;
    EXPECT_FALSE(c.inq_start_visible());
    EXPECT_FALSE(c.inq_end_visible());
    EXPECT_EQ(c.inq_visibility_percentage(0, 10), 0.0);
    EXPECT_EQ(c.inq_visible_contours().inq_size(), 0u);
}

TEST(BodyCurve, VisibilityQueriesLookJustInsideTheEnds)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    straight_curve(&c, s, 10);
    // Visible on [0, 10), hidden from 10 on: the end still counts as visible.
    c.visibility.init(false);
    c.visibility.set_positive_region(0.0, 10.0);
    EXPECT_TRUE(c.inq_end_visible());
    EXPECT_TRUE(c.inq_visible(10.0));
    // A parameter far past the last knot gets the same answer as the end.
    EXPECT_TRUE(c.inq_visible(25.0));
    EXPECT_TRUE(c.inq_start_visible());
    // Hidden on [0, 0.0005): the start looks at 0.001.
    c.visibility.set_negative_region(0.0, 0.0005);
    EXPECT_TRUE(c.inq_start_visible());
    // The hidden stretch now reaches past 0.001, the point the start query looks at, so the answer
    // flips.
    c.visibility.set_negative_region(0.0, 0.002);
    EXPECT_FALSE(c.inq_start_visible());

    // Two visible pieces: [1, 3.5) and [6, 10).
    c.visibility.init(false);
    c.visibility.set_positive_region(1.0, 3.5);
    c.visibility.set_positive_region(6.0, 10.0);
    // The pieces are 2.5 and 4 long, so 6.5 of 10 is visible. Between 2 and 4 it is the stretch up
    // to 3.5, or 1.5 of 2. An empty range gives 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(c.inq_visibility_percentage(0, 10), 0.65);
    EXPECT_DOUBLE_EQ(c.inq_visibility_percentage(2, 4), 0.75);
    EXPECT_EQ(c.inq_visibility_percentage(4, 4), 0.0);
    const VArray vis = c.inq_visibility_vector();
    // Knots 1 and 6 count because a region includes its start. Knot 10 counts although the region
    // stops there, because the end is judged from just inside.
    const std::vector<double> want = {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    ASSERT_EQ(vis.inq_no_elements(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(vis.inq_data_ptr()[i], want[i]) << i;
    const VContourVec pieces = c.inq_visible_contours();
    ASSERT_EQ(pieces.inq_size(), 2u);
    // The first piece: the point at 1, knots 2 and 3, the point at 3.5.
    ASSERT_EQ(pieces[0].inq_no_points(), 4u);
    EXPECT_TRUE(pieces[0].inq_points()[0].inq_is_close(c.spline.inq_position(1.0), 1e-9));
    EXPECT_TRUE(pieces[0].inq_points()[3].inq_is_close(c.spline.inq_position(3.5), 1e-9));
    // The second piece consists of knots 6 to 10.
    EXPECT_EQ(pieces[1].inq_no_points(), 5u);
    // Pieces of at most 2.5 disappear.
    c.set_smallest_visible_curve_size(2.5);
    // The first piece is exactly 2.5 long and goes, as the limit itself is included; the second
    // leaves 4 of 10.
    EXPECT_DOUBLE_EQ(c.inq_visibility_percentage(0, 10), 0.4);
    EXPECT_FALSE(c.inq_visible(2.0));
    EXPECT_TRUE(c.inq_visible(7.0));
}

TEST(BodyCurve, BezierPointsRoundTripAndWrongCountsAreRefused)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b0", 15, true), 30);
    std::vector<double> v, along;
    for (int i = 0; i <= 15; ++i) {
        // The varying distance gives the segments different shapes, so control points put back in
        // the wrong order would show.
        v.push_back(1.0 + 0.2 * std::cos(i));
        along.push_back(i);
    }
    bodytest::put_spline_through(&c, v, along);
    const VPoint2DVec points = c.inq_bezier_curve_points();
    // Each of the 15 segments adds three points to the first one: 3 * 15 + 1 = 46.
    ASSERT_EQ(points.inq_no_points(), 46u);
    const VCubicSplineCurve2D before = c.spline;
    ASSERT_TRUE(c.set_bezier_curve_points(points));
    for (double t = 0; t <= 15; t += 0.25) {
        EXPECT_NEAR(c.spline.inq_position(t).x, before.inq_position(t).x, 1e-9);
        EXPECT_NEAR(c.spline.inq_position(t).y, before.inq_position(t).y, 1e-9);
    }
    // Moving one inner control point moves the curve near it only.
    VPoint2DVec moved = points;
    // Point 22 is 3 * 7 + 1, the first inner control point of the segment from 7 to 8. At 7.3 its
    // Bezier weight is 3 * 0.7 * 0.7 * 0.3 = 0.441, so y drops by about 4, well beyond the 1 asked
    // for below.
    moved[22] = moved[22] + VPoint2D(0, -9);
    ASSERT_TRUE(c.set_bezier_curve_points(moved));
    EXPECT_LT(c.spline.inq_position(7.3).y, before.inq_position(7.3).y - 1.0);
    EXPECT_NEAR(c.spline.inq_position(2.0).y, before.inq_position(2.0).y, 1e-9);
    EXPECT_TRUE(c.inq_bezier_curve_points()[22].inq_is_close(moved[22], 1e-9));

    visiontest::Messages m;
    std::vector<VPoint2D> cut;
    // Leaving out the last point gives 45, which is not of the form 3n + 1.
    for (unsigned int i = 0; i + 1 < points.inq_no_points(); ++i)
        cut.push_back(points[i]);
    const VPoint2DVec short_list(cut);
    EXPECT_FALSE(c.set_bezier_curve_points(short_list));
    EXPECT_FALSE(c.set_bezier_curve_points(VPoint2DVec()));
    EXPECT_EQ(m.count(), 2u);
    // The refused calls must leave the curve with the control point moved earlier.
    EXPECT_TRUE(c.inq_bezier_curve_points()[22].inq_is_close(moved[22], 1e-9));

    // A curve without a spline yet takes any 3n + 1 points.
    BodyCurve empty(nullptr);
    make_curve(&empty, s, curve_params("b0", 15, true), 30);
    EXPECT_EQ(empty.inq_bezier_curve_points().inq_no_points(), 0u);
    ASSERT_TRUE(empty.set_bezier_curve_points(points));
    EXPECT_EQ(empty.spline.inq_no_segments(), 15u);
    EXPECT_NEAR(empty.spline.inq_position(4.5).y, before.inq_position(4.5).y, 1e-9);
}

TEST(BodyCurve, CopiesTakeEveryFieldAndTheirNewSet)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}, {150, 80}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b0", 10, false, start_only_perp, 0.1, 0.95), 22);
    std::vector<double> v(11, 0.8), along;
    // Steps of 0.9 and a distance of 0.8 move the table away from the identity, so a copy that
    // merely started afresh would differ.
    for (int i = 0; i <= 10; ++i)
        along.push_back(i * 0.9);
    bodytest::put_spline_through(&c, v, along);
    c.update_offsets_from_spline();
    c.constrained_points.push_back(VPoint2D(40, 20));
    c.reset_visibility_partition();
    // The region is set after the reset so that it survives into the copy: 2.5 is hidden and 3.5
    // visible.
    c.visibility.set_negative_region(2.0, 3.0);
    // Only the address matters: the test compares it with what the copy returns and does not use
    // it as a set.
    auto* fake_set = reinterpret_cast<BodyCurveSet*>(&s);
    BodyCurve copy(c, fake_set);
    EXPECT_EQ(copy.inq_curve_set(), fake_set);
    EXPECT_EQ(copy.inq_bone(), c.inq_bone());
    EXPECT_TRUE(copy.params == c.params);
    EXPECT_EQ(copy.curve_valid, c.curve_valid);
    EXPECT_EQ(copy.inq_unit_distance_from_bone(), 22.0);
    EXPECT_EQ(copy.constrained_points.inq_no_points(), 1u);
    EXPECT_EQ(copy.visibility.inq(2.5), false);
    EXPECT_EQ(copy.visibility.inq(3.5), true);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(copy.transform.inq_positions().inq_data_ptr()[i], c.transform.inq_positions().inq_data_ptr()[i]);
    // The copied cache answers at once, without recomputing.
    const VPoint2D p(60, 15);
    EXPECT_EQ(copy.inq_bone_coords_const_skel(p), c.inq_bone_coords_const_skel(p));
    // Knot 6 was laid at 6 * 0.9 = 5.4 in the identity frame. With the re-derived table its
    // coordinate along the bone reads 6, the knot's own index.
    EXPECT_NEAR(copy.inq_bone_coords(copy.spline.inq_position(6u)).x, 6.0, 1e-9);
}
