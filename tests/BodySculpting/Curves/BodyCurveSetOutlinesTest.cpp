// Outlines and polygons of curve sets: the bridge spline, the warp outline
// of each side, the bone polygons of straight and folded limbs, the
// middle-joint polygon, the occlusion, display and extended variants.
#include "BodySculpting/Curves/BodyCurveSet.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

void expect_point(const VPoint2D& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

void expect_same_points(const VContour& a, const VContour& b)
{
    ASSERT_EQ(a.inq_no_points(), b.inq_no_points());
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        expect_point(a.inq_point(i), b.inq_point(i).x, b.inq_point(i).y, 1e-12);
}

// The points of c from first to first + count - 1.
VContour slice(const VContour& c, unsigned int first, unsigned int count)
{
    VContour out(false);
    for (unsigned int i = first; i < first + count; ++i)
        out.add_point(c.inq_point(i));
    return out;
}

void show_all(BodyCurveSet& s)
{
    for (BodyCurve* c : s.inq_curves())
        c->reset_visibility_partition();
}

// The standing person with the right wrist swung round the elbow so that
// the lower arm makes the given angle (degrees) with the upper arm.
bodytest::Skeleton right_arm_folded(double degrees)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    const VPoint2D shoulder = p[6], elbow = p[7];
    const VPoint2D u = (shoulder - elbow).inq_normalise();
    const double a = degrees * M_PI / 180.0;
    const VPoint2D d(u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a));
    p[8] = elbow + d * 80.0;
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

std::unique_ptr<bodytest::CurveScene> folded_arm_scene(double degrees)
{
    const bodytest::Skeleton s = right_arm_folded(degrees);
    auto scene = bodytest::make_scene(s, bodytest::right_arm_rows(s));
    show_all(*scene->set);
    return scene;
}

std::unique_ptr<bodytest::CurveScene> straight_arm()
{
    auto scene = bodytest::right_arm_scene();
    show_all(*scene->set);
    return scene;
}

double cross(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Every curve's validity flag and every bone's, in a fixed order.
std::vector<bool> validity_state(const BodyCurveSet& s)
{
    std::vector<bool> out;
    for (const BodyCurve* c : s.inq_curves())
        out.push_back(c->curve_valid);
    for (const SkeletonEdge* b : s.inq_bones())
        out.push_back(b->valid);
    return out;
}

}  // namespace

TEST(BodyCurveSetOutlines, BridgeFollowsTheNaturalSplineThroughTheGap)
{
    const BodyCurveSet set;
    const VContour a(VPoint2D(0, 0), VPoint2D(10, 2), false);
    const VContour b(VPoint2D(18, 12), VPoint2D(20, 25), false);
    // scipy.interpolate.CubicSpline(range(5), [(0,0), (10,2), (20,-1.25),
    // (18,12), (20,25)], bc_type='natural') at t = 1.1, 1.3, ..., 2.9; the
    // middle point (20, -1.25) is m1 + 1.5 (m1 - m2) with m1 = (14, 7) and
    // m2 = (10, 12.5).
    const double scipy[10][2] = {
        {11.208928571429, 1.612160714286},  {13.682500000000, 0.555125000000},
        {16.044642857143, -0.569196428571}, {18.072500000000, -1.391375000000},
        {19.543214285714, -1.541982142857}, {20.244214285714, -0.665732142857},
        {20.199500000000, 1.267375000000},  {19.669642857143, 3.962053571429},
        {18.925500000000, 7.108875000000},  {18.237928571429, 10.398410714286},
    };
    const VContour bridge = set.inq_intervening_points(a, b, VPoint2D(), 10);
    ASSERT_EQ(bridge.inq_no_points(), 10u);
    EXPECT_FALSE(bridge.inq_closed());
    for (unsigned int i = 0; i < 10; ++i)
        expect_point(bridge.inq_point(i), scipy[i][0], scipy[i][1], 1e-9);

    // One point sits at parameter 2, the middle point itself; twenty at
    // 1.05, 1.15, ..., 2.95.
    const VContour one = set.inq_intervening_points(a, b, VPoint2D(), 1);
    ASSERT_EQ(one.inq_no_points(), 1u);
    expect_point(one.inq_point(0), 20.0, -1.25);
    const VContour given = set.inq_intervening_points(a, b, VPoint2D(-7, 3), 1);
    expect_point(given.inq_point(0), -7.0, 3.0);
    EXPECT_EQ(set.inq_intervening_points(a, b, VPoint2D(), 20).inq_no_points(), 20u);
    EXPECT_EQ(set.inq_intervening_points(a, b, VPoint2D(), 7).inq_no_points(), 7u);
}

TEST(BodyCurveSetOutlines, BridgeAlongALineStaysOnIt)
{
    const BodyCurveSet set;
    const VContour a(VPoint2D(0, 0), VPoint2D(10, 0), false);
    const VContour b(VPoint2D(20, 0), VPoint2D(30, 0), false);
    expect_point(set.inq_intervening_points(a, b, VPoint2D(), 1).inq_point(0), 15.0, 0.0);
    const VContour bridge = set.inq_intervening_points(a, b, VPoint2D(), 10);
    ASSERT_EQ(bridge.inq_no_points(), 10u);
    double last = 10.0;
    for (const VPoint2D& p : *bridge.inq_point_vec().inq_p_points()) {
        EXPECT_EQ(p.y, 0.0);
        EXPECT_GT(p.x, last);
        last = p.x;
    }
    EXPECT_LT(last, 20.0);
}

TEST(BodyCurveSetOutlines, BridgeRefusesShortContours)
{
    const BodyCurveSet set;
    const VContour two(VPoint2D(0, 0), VPoint2D(10, 0), false);
    VContour one(false);
    one.add_point(VPoint2D(20, 0));
    const char* text = "BodyCurveSet::inq_intervening_points -- needs two points at each end and a positive count\n";
    for (int k = 0; k < 3; ++k) {
        visiontest::Messages m;
        const VContour out = k == 0   ? set.inq_intervening_points(two, one, VPoint2D(), 10)
                             : k == 1 ? set.inq_intervening_points(VContour(), two, VPoint2D(), 10)
                                      : set.inq_intervening_points(two, two, VPoint2D(), 0);
        EXPECT_EQ(out.inq_no_points(), 0u);
        EXPECT_TRUE(m.has(text));
    }
}

TEST(BodyCurveSetOutlines, WarpOutlineRunsFromTheBodyOutward)
{
    auto arm = straight_arm();
    BodyCurveSet& s = *arm->set;
    const VContourVec left = s.inq_body_contours_for_warp(true);
    ASSERT_EQ(left.size(), 3u);
    expect_same_points(left[0], arm->curve(2)->inq_contour());
    EXPECT_EQ(left[1].inq_no_points(), 10u);
    expect_same_points(left[1], s.inq_intervening_points(left[0], left[2], VPoint2D(), 10));
    expect_same_points(left[2], arm->curve(0)->inq_contour());
    const VContourVec right = s.inq_body_contours_for_warp(false);
    ASSERT_EQ(right.size(), 3u);
    expect_same_points(right[0], arm->curve(3)->inq_contour());
    expect_same_points(right[2], arm->curve(1)->inq_contour());
    const VContourVec both = s.inq_body_contours_for_warp();
    ASSERT_EQ(both.size(), 6u);
    expect_same_points(both[3], right[0]);

    // Hiding the end of curve 2 removes the bridge; the visible piece ends
    // where the hidden stretch begins.
    arm->curve(2)->visibility.set_negative_region(12.0, 15.0);
    const VContourVec hidden = s.inq_body_contours_for_warp(true);
    ASSERT_EQ(hidden.size(), 2u);
    expect_point(hidden[0].inq_last_point(), arm->curve(2)->spline.inq_position(12.0).x,
                 arm->curve(2)->spline.inq_position(12.0).y, 1e-6);
    expect_same_points(hidden[1], arm->curve(0)->inq_contour());
    // A hidden start of the lower curve does the same on the other side.
    arm->curve(1)->visibility.set_negative_region(0.0, 2.0);
    EXPECT_EQ(s.inq_body_contours_for_warp(false).size(), 2u);

    // The spine reads its left curve, then its right one; hidden curves give
    // nothing.
    auto spine = bodytest::spine_scene();
    show_all(*spine->set);
    const VContourVec sp = spine->set->inq_body_contours_for_warp();
    ASSERT_EQ(sp.size(), 2u);
    expect_same_points(sp[0], spine->curve(0)->inq_contour());
    expect_same_points(sp[1], spine->curve(1)->inq_contour());
    spine->curve(0)->visibility.init(false);
    EXPECT_EQ(spine->set->inq_body_contours_for_warp(true).size(), 0u);
    EXPECT_EQ(BodyCurveSet().inq_body_contours_for_warp().size(), 0u);
}

TEST(BodyCurveSetOutlines, BridgesOfACompleteLimb)
{
    auto arm = straight_arm();
    BodyCurveSet& s = *arm->set;
    const VContourVec c = s.inq_body_contours_intervening();
    ASSERT_EQ(c.size(), 6u);
    expect_same_points(c[4], s.inq_intervening_points(c[3], c[1], VPoint2D(), 10));
    expect_same_points(c[5], s.inq_intervening_points(c[2], c[0], VPoint2D(), 10));
    EXPECT_EQ(c[4].inq_no_points(), 10u);
    const VRect box = s.inq_bounding_box();
    const VPoint2DVec knots = s.inq_body_contours().inq_all_points();
    double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
    for (const VPoint2D& p : *knots.inq_p_points()) {
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    }
    EXPECT_NEAR(box.inq_min_x(), lo_x, 1e-6);
    EXPECT_NEAR(box.inq_max_x(), hi_x, 1e-6);
    EXPECT_NEAR(box.inq_min_y(), lo_y, 1e-6);
    EXPECT_NEAR(box.inq_max_y(), hi_y, 1e-6);

    arm->curve(1)->curve_valid = false;
    const VContourVec part = s.inq_body_contours_intervening();
    ASSERT_EQ(part.size(), 4u);
    EXPECT_EQ(part[1].inq_no_points(), 0u);
    EXPECT_EQ(s.inq_intervening_polygon().inq_no_points(), 0u);
    EXPECT_FALSE(s.inq_intervening_polygon().inq_closed());
}

TEST(BodyCurveSetOutlines, StraightArmPolygons)
{
    auto arm = straight_arm();
    BodyCurveSet& s = *arm->set;
    SkeletonEdge* lower = arm->skeleton.inq_edge("right_lower_arm");
    SkeletonEdge* upper = arm->skeleton.inq_edge("right_upper_arm");
    const VContour up = s.inq_bone_polygon(upper);
    EXPECT_TRUE(up.inq_closed());
    ASSERT_EQ(up.inq_no_points(), 32u);
    expect_same_points(slice(up, 0, 16), arm->curve(2)->inq_contour());
    expect_same_points(slice(up, 16, 16), arm->curve(3)->inq_contour().inq_reverse());
    const VContour low = s.inq_bone_polygon(lower);
    ASSERT_EQ(low.inq_no_points(), 32u);
    expect_same_points(slice(low, 0, 16), arm->curve(0)->inq_contour());
    // A simple ring around its bone: the bone's midpoint lies inside.
    EXPECT_TRUE(low.inq_contains_point(lower->inq_line_segment().inq_midpoint()));
    EXPECT_FALSE(low.inq_self_intersects());

    const VContourVec all = s.inq_bone_polygons();
    ASSERT_EQ(all.size(), 2u);
    expect_same_points(all[0], low);
    expect_same_points(all[1], up);

    const VContour middle = s.inq_intervening_polygon();
    EXPECT_TRUE(middle.inq_closed());
    ASSERT_EQ(middle.inq_no_points(), 24u);
    const VContourVec c = s.inq_body_contours();
    expect_same_points(slice(middle, 0, 2), VContour(c[0].inq_point(0), c[1].inq_point(0), false));
    expect_same_points(slice(middle, 2, 10), s.inq_intervening_points(c[3], c[1], VPoint2D(), 10).inq_reverse());
    expect_same_points(slice(middle, 12, 2), VContour(c[3].inq_last_point(), c[2].inq_last_point(), false));
    expect_same_points(slice(middle, 14, 10), s.inq_intervening_points(c[2], c[0], VPoint2D(), 10));
    EXPECT_TRUE(middle.inq_contains_point(arm->skeleton.inq_vertex_position("right_elbow")));
    EXPECT_EQ(s.inq_bone_and_intervening_polygons().size(), 3u);

    auto spine = bodytest::spine_scene();
    EXPECT_EQ(spine->set->inq_intervening_polygon().inq_no_points(), 0u);
    EXPECT_EQ(spine->set->inq_bone_and_intervening_polygons().size(), 1u);

    // One curve on a bone that is not folded: an empty closed polygon; no
    // valid bone at all: an empty open one.
    arm->curve(1)->curve_valid = false;
    EXPECT_EQ(s.inq_bone_polygon(lower).inq_no_points(), 0u);
    EXPECT_TRUE(s.inq_bone_polygon(lower).inq_closed());
    lower->valid = false;
    upper->valid = false;
    EXPECT_EQ(s.inq_bone_polygon(upper).inq_no_points(), 0u);
    EXPECT_EQ(s.inq_bone_polygon(nullptr).inq_no_points(), 0u);
}

TEST(BodyCurveSetOutlines, FoldedArmIsCarriedByTheUpperBone)
{
    auto arm = folded_arm_scene(30.0);
    BodyCurveSet& s = *arm->set;
    SkeletonEdge* lower = arm->skeleton.inq_edge("right_lower_arm");
    SkeletonEdge* upper = arm->skeleton.inq_edge("right_upper_arm");
    ASSERT_TRUE(upper->inq_acute_parent());
    ASSERT_TRUE(lower->inq_acute_child());
    // The inner side's curves are invalid; the outer side's carry the limb.
    const BodyCurve* outer_lower = arm->curve(0)->curve_valid ? arm->curve(0) : arm->curve(1);
    const BodyCurve* outer_upper = arm->curve(2)->curve_valid ? arm->curve(2) : arm->curve(3);
    EXPECT_NE(arm->curve(0)->curve_valid, arm->curve(1)->curve_valid);
    EXPECT_NE(arm->curve(2)->curve_valid, arm->curve(3)->curve_valid);
    EXPECT_EQ(outer_lower->params.left_of_bone, outer_upper->params.left_of_bone);

    EXPECT_TRUE(s.inq_curves_associated(lower).empty());
    const std::vector<BodyCurve*> assoc = s.inq_curves_associated(upper);
    ASSERT_EQ(assoc.size(), 2u);
    EXPECT_EQ(assoc[0], outer_lower);
    EXPECT_EQ(assoc[1], outer_upper);

    const VContour low = s.inq_bone_polygon(lower);
    EXPECT_EQ(low.inq_no_points(), 0u);
    EXPECT_FALSE(low.inq_closed());
    const VContour up = s.inq_bone_polygon(upper);
    EXPECT_TRUE(up.inq_closed());
    ASSERT_EQ(up.inq_no_points(), 42u);
    const VContour c1 = outer_lower->inq_contour(), c2 = outer_upper->inq_contour();
    expect_same_points(slice(up, 0, 16), c1);
    expect_same_points(slice(up, 16, 10), s.inq_intervening_points(c1, c2, VPoint2D(), 10));
    expect_same_points(slice(up, 26, 16), c2);
    // The display polygon of a folded upper bone is its plain polygon.
    expect_same_points(s.inq_bone_polygon_for_display(upper), up);
    EXPECT_EQ(s.inq_bone_polygon_for_display(lower).inq_no_points(), 0u);
    // The lower bone has nothing to extend: the list is one empty contour.
    const VContourVec ext = s.inq_bone_polygons_extended(0.1, 0.1);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].inq_no_points(), 0u);

    // One curve left on the folded upper bone: it closes through the joints.
    const_cast<BodyCurve*>(outer_lower)->curve_valid = false;
    const VContour one = s.inq_bone_polygon(upper);
    ASSERT_EQ(one.inq_no_points(), 18u);
    expect_same_points(slice(one, 0, 16), c2);
    expect_point(one.inq_point(16), upper->inq_vertex2_position().x, upper->inq_vertex2_position().y);
    expect_point(one.inq_point(17), upper->inq_vertex1_position().x, upper->inq_vertex1_position().y);
}

TEST(BodyCurveSetOutlines, OcclusionPolygonLeavesTheBoneAsItWas)
{
    // A consistent straight arm: every polygon is the plain one and nothing
    // changes, whichever bone is asked.
    auto arm = straight_arm();
    BodyCurveSet& s = *arm->set;
    const std::vector<bool> before = validity_state(s);
    for (SkeletonEdge* bone : s.inq_bones()) {
        expect_same_points(s.inq_bone_polygon_for_occlusion_est(bone), s.inq_bone_polygon(bone));
        EXPECT_EQ(validity_state(s), before);
    }

    // A bone marked invalid is taken as valid for its polygon and keeps its
    // flag; its curves keep the validity computed with it valid.
    SkeletonEdge* upper = arm->skeleton.inq_edge("right_upper_arm");
    upper->valid = false;
    s.update_curve_validity();
    EXPECT_EQ(s.inq_bone_polygon(upper).inq_no_points(), 0u);
    const VContour occ = s.inq_bone_polygon_for_occlusion_est(upper);
    EXPECT_FALSE(upper->valid);
    EXPECT_EQ(occ.inq_no_points(), 32u);
    EXPECT_TRUE(arm->curve(2)->curve_valid);
    EXPECT_TRUE(arm->curve(3)->curve_valid);

    visiontest::Messages m;
    EXPECT_EQ(s.inq_bone_polygon_for_occlusion_est(nullptr).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 1u);
}

TEST(BodyCurveSetOutlines, OcclusionPolygonsSplitAFoldedLimb)
{
    for (double degrees : {30.0, -30.0}) {
        SCOPED_TRACE(degrees);
        auto arm = folded_arm_scene(degrees);
        BodyCurveSet& s = *arm->set;
        SkeletonEdge* lower = arm->skeleton.inq_edge("right_lower_arm");
        SkeletonEdge* upper = arm->skeleton.inq_edge("right_upper_arm");
        ASSERT_TRUE(upper->inq_acute_parent());
        const std::vector<bool> before = validity_state(s);
        const VContour folded = s.inq_bone_polygon(upper);
        ASSERT_EQ(folded.inq_no_points(), 42u);

        for (SkeletonEdge* bone : {upper, lower}) {
            for (bool marked : {true, false}) {
                bone->valid = marked;
                const VContour occ = s.inq_bone_polygon_for_occlusion_est(bone);
                EXPECT_EQ(bone->valid, marked);
                bone->valid = true;
                EXPECT_EQ(validity_state(s), before);
                // The bone's first joint, the folded polygon's points on the
                // side its reference curve gives, the bone's second joint.
                const VPoint2D a = bone->inq_vertex1_position(), b = bone->inq_vertex2_position();
                const bool left = (bone == lower ? arm->curve(0) : arm->curve(2))->curve_valid;
                VContour expected(true);
                expected.add_point(a);
                for (const VPoint2D& p : *folded.inq_point_vec().inq_p_points())
                    if (left ? cross(a, b, p) <= 0 : cross(a, b, p) >= 0)
                        expected.add_point(p);
                expected.add_point(b);
                EXPECT_TRUE(occ.inq_closed());
                expect_same_points(occ, expected);
                EXPECT_GT(occ.inq_no_points(), 10u);
            }
        }
        // The two halves lie on opposite sides of the fold.
        const VContour occ_upper = s.inq_bone_polygon_for_occlusion_est(upper);
        const VContour occ_lower = s.inq_bone_polygon_for_occlusion_est(lower);
        EXPECT_LT(occ_upper.inq_intersection_area(occ_lower), 0.05 * occ_upper.inq_area());
    }
}

TEST(BodyCurveSetOutlines, DisplayPolygonCapsBulgePastTheBoneLine)
{
    auto arm = straight_arm();
    BodyCurveSet& s = *arm->set;
    SkeletonEdge* lower = arm->skeleton.inq_edge("right_lower_arm");
    const VContour c1 = arm->curve(0)->inq_contour();
    const VContour c2 = arm->curve(1)->inq_contour().inq_reverse();
    const VContour shown = s.inq_bone_polygon_for_display(lower);
    EXPECT_TRUE(shown.inq_closed());
    ASSERT_EQ(shown.inq_no_points(), 72u);
    expect_same_points(slice(shown, 0, 16), c1);
    expect_same_points(slice(shown, 36, 16), c2);
    // The caps' middle points, 1.1 X1 - 0.1 X2 and 1.1 X2 - 0.1 X1, from the
    // crossings of each cap's line with the bone's line.
    const VLine2D axis(lower->inq_vertex1_position(), lower->inq_vertex2_position());
    const VPoint2D x1 = axis.inq_intersection(VLine2D(c1.inq_last_point(), c2.inq_point(0)));
    const VPoint2D x2 = axis.inq_intersection(VLine2D(c2.inq_last_point(), c1.inq_point(0)));
    ASSERT_TRUE(x1.inq_is_set() && x2.inq_is_set());
    expect_same_points(slice(shown, 16, 20), s.inq_intervening_points(c1, c2, x1 * 1.1 - x2 * 0.1, 20));
    expect_same_points(slice(shown, 52, 20), s.inq_intervening_points(c2, c1, x2 * 1.1 - x1 * 0.1, 20));
    // The far cap reaches beyond the crossing at the wrist, along the bone.
    const VPoint2D along = (x1 - x2).inq_normalise();
    double reach = -1e9;
    for (unsigned int i = 16; i < 36; ++i)
        reach = std::max(reach, (shown.inq_point(i) - x1).inq_dot_product(along));
    EXPECT_GT(reach, 0.05 * x1.inq_dist(x2));

    // A cap whose line runs parallel to the bone (up to rounding, so the
    // lines cross some 1e13 pixels away) bridges without a middle point
    // instead of bulging out to the far crossing.
    BodyCurve* right = arm->curve(1);
    VPoint2DVec knots = right->spline.inq_control_points();
    const VPoint2D end0 = c1.inq_last_point();
    const VPoint2D dir = lower->inq_vertex2_position() - lower->inq_vertex1_position();
    knots.set(knots.inq_no_points() - 1, end0 + dir * 0.05);
    right->spline = VCubicSplineCurve2D(knots, false);
    const VContour p2 = right->inq_contour().inq_reverse();
    const VContour par = s.inq_bone_polygon_for_display(lower);
    ASSERT_EQ(par.inq_no_points(), 72u);
    expect_same_points(slice(par, 16, 20), s.inq_intervening_points(c1, p2, VPoint2D(), 20));
    expect_same_points(slice(par, 52, 20), s.inq_intervening_points(p2, c1, VPoint2D(), 20));
    for (const VPoint2D& p : *par.inq_point_vec().inq_p_points())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && p.inq_dist(end0) < 400.0);
}

TEST(BodyCurveSetOutlines, ExtendedPolygons)
{
    // The spine, extended at its end by a tenth: 26 knots and 3 mirrored
    // points per curve.
    auto spine = bodytest::spine_scene();
    const VContourVec ext = spine->set->inq_bone_polygons_extended(0.0, 0.1);
    ASSERT_EQ(ext.size(), 1u);
    const VContour& p = ext[0];
    EXPECT_TRUE(p.inq_closed());
    ASSERT_EQ(p.inq_no_points(), 58u);
    const VContour c0 = spine->curve(0)->inq_contour(), c1 = spine->curve(1)->inq_contour();
    expect_same_points(slice(p, 0, 26), c0);
    for (unsigned int k = 1; k <= 3; ++k)
        expect_point(p.inq_point(25 + k), 2 * c0.inq_point(25).x - c0.inq_point(25 - k).x,
                     2 * c0.inq_point(25).y - c0.inq_point(25 - k).y, 1e-9);
    // The right curve comes back reversed: its extension first.
    expect_point(p.inq_point(29), 2 * c1.inq_point(25).x - c1.inq_point(22).x,
                 2 * c1.inq_point(25).y - c1.inq_point(22).y, 1e-9);
    expect_point(p.inq_point(57), c1.inq_point(0).x, c1.inq_point(0).y);

    // Both extensions on the arm: the start grows by mirroring through the
    // first point.
    auto arm = straight_arm();
    const VContourVec both = arm->set->inq_bone_polygons_extended(0.2, 0.1);
    ASSERT_EQ(both.size(), 2u);
    // 16 knots, ceil(1.6) = 2 at the end and ceil(3.6) = 4 at the start.
    ASSERT_EQ(both[0].inq_no_points(), 44u);
    const VContour a0 = arm->curve(0)->inq_contour();
    expect_point(both[0].inq_point(0), 2 * a0.inq_point(0).x - a0.inq_point(4).x,
                 2 * a0.inq_point(0).y - a0.inq_point(4).y, 1e-9);
    expect_same_points(slice(both[0], 4, 16), a0);
    // Without extensions they are the plain polygons.
    const VContourVec plain = arm->set->inq_bone_polygons_extended(0.0, 0.0);
    expect_same_points(plain[0], arm->set->inq_bone_polygon(arm->skeleton.inq_edge("right_lower_arm")));
    expect_same_points(plain[1], arm->set->inq_bone_polygon(arm->skeleton.inq_edge("right_upper_arm")));

    // A bone with one associated curve gets its plain bone polygon, here an
    // empty closed one; the other bone is extended as before.
    arm->curve(1)->curve_valid = false;
    const VContourVec one = arm->set->inq_bone_polygons_extended(0.2, 0.1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].inq_no_points(), 0u);
    EXPECT_TRUE(one[0].inq_closed());
    EXPECT_EQ(one[1].inq_no_points(), 44u);

    // No curve on a valid bone: one empty contour.
    arm->skeleton.inq_edge("right_lower_arm")->valid = false;
    arm->skeleton.inq_edge("right_upper_arm")->valid = false;
    const VContourVec none = arm->set->inq_bone_polygons_extended(0.2, 0.1);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].inq_no_points(), 0u);
}
