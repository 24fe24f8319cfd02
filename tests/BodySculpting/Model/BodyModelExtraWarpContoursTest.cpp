// Extra warp contours: shoulder segments, the chest and pelvis lines and
// their validity against arms in front of the torso.
#include "BodySculpting/Model/BodyModelExtraWarpContours.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace BodySculpting;
using namespace HLXVisionLib;
using Extra = BodySculpting::BodyModelExtraWarpContours;

namespace {

std::unique_ptr<BodyModel> person()
{
    auto m = bodytest::standing_model();
    for (BodyCurve* c : m->inq_curves())
        c->reset_visibility_partition();
    m->init_bone_priorities();
    return m;
}

void expect_point(const VPoint2D& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Whether a polygon of the arm set crosses the torso line at t.
bool arm_crosses(const BodyModel& m, unsigned int set, double t)
{
    const VPoint2DVec p = Extra::inq_torso_points(&m, t);
    const VLineSegment2D line(p.inq(0u), p.inq(2u));
    for (const VContour& c : m.inq_curve_set(set)->inq_bone_and_intervening_polygons())
        if (c.inq_intersects_line_segment(line))
            return true;
    return false;
}

}  // namespace

TEST(BodyModelExtraWarpContours, ShoulderSegments)
{
    auto m = person();
    m->inq_skeleton()->inq_vertex("right_shoulder")->position = VPoint2D(300, 200);
    const VContourVec both = Extra::inq_shoulder_points(m.get(), nullptr);
    ASSERT_EQ(both.size(), 2u);
    ASSERT_EQ(both[0].inq_no_points(), 2u);
    EXPECT_FALSE(both[0].inq_closed());
    expect_point(both[0].inq_point(0), 299, 200);
    expect_point(both[0].inq_point(1), 301, 200);
    expect_point(both[1].inq_point(0), 249, 205);
    m->inq_skeleton()->inq_edge("left_upper_arm")->valid = false;
    const VContourVec one = Extra::inq_shoulder_points(m.get(), nullptr);
    ASSERT_EQ(one.size(), 1u);
    expect_point(one[0].inq_point(0), 299, 200);
    m->inq_skeleton()->inq_edge("right_upper_arm")->valid = false;
    EXPECT_EQ(Extra::inq_shoulder_points(m.get(), nullptr).size(), 0u);
}

TEST(BodyModelExtraWarpContours, TorsoPointsAcrossTheSpineCurves)
{
    auto m = person();
    const BodyCurve* left = m->inq_curve_set(2)->inq_curve(0);
    const BodyCurve* right = m->inq_curve_set(2)->inq_curve(1);
    // 25 splines: parameters 5.2 (chest) and 20.8 (pelvis).
    for (double t : {0.2, 0.8}) {
        const VPoint2D p = left->spline.inq_position(26 * t), q = right->spline.inq_position(26 * t);
        const VPoint2DVec pts = Extra::inq_torso_points(m.get(), t);
        ASSERT_EQ(pts.inq_no_points(), 3u);
        expect_point(pts.inq(0u), (2 * p.x + q.x) / 3, (2 * p.y + q.y) / 3);
        expect_point(pts.inq(1u), (p.x + q.x) / 2, (p.y + q.y) / 2);
        expect_point(pts.inq(2u), (p.x + 2 * q.x) / 3, (p.y + 2 * q.y) / 3);
    }
    // Spine curves reduced to the points (0, 0) and (30, 0).
    m->inq_curve_set(2)->inq_curve(0)->spline = VCubicSplineCurve2D(VPoint2DVec(std::vector<VPoint2D>(26, VPoint2D(0, 0))), false);
    m->inq_curve_set(2)->inq_curve(1)->spline = VCubicSplineCurve2D(VPoint2DVec(std::vector<VPoint2D>(26, VPoint2D(30, 0))), false);
    const VPoint2DVec pts = Extra::inq_torso_points(m.get(), 0.2);
    expect_point(pts.inq(0u), 10, 0);
    expect_point(pts.inq(1u), 15, 0);
    expect_point(pts.inq(2u), 20, 0);
    const VContourVec chest = Extra::inq_chest_points(m.get(), nullptr);
    ASSERT_EQ(chest.size(), 1u);
    EXPECT_FALSE(chest[0].inq_closed());
    EXPECT_EQ(chest[0].inq_no_points(), 3u);

    // No curve sets: no points, a warning, no contour.
    BodyModel bare(bodytest::standing_skeleton(), nullptr);
    visiontest::Messages msg;
    EXPECT_EQ(Extra::inq_torso_points(&bare, 0.2).inq_no_points(), 0u);
    EXPECT_FALSE(Extra::inq_torso_points_valid(&bare, 0.2));
    EXPECT_EQ(Extra::inq_pelvis_points(&bare, nullptr).size(), 0u);
    EXPECT_GT(msg.count(), 0u);
}

TEST(BodyModelExtraWarpContours, ArmsInFrontOfTheTorsoHideItsLine)
{
    auto m = person();
    // The wide torso of the unit prior reaches over both arms: the chest
    // line crosses their polygons, but they lie behind the spine.
    ASSERT_TRUE(arm_crosses(*m, 1, 0.2));
    ASSERT_TRUE(arm_crosses(*m, 0, 0.2));
    EXPECT_TRUE(Extra::inq_torso_points_valid(m.get(), 0.2));
    EXPECT_EQ(m->inq_additional_contours_for_warp(nullptr).size(), 4u);

    // The left lower arm in front of the spine, the upper arm behind.
    VPriority order = m->inq_bone_priorities();
    order.set(6, 14);
    m->set_bone_priorities(order);
    EXPECT_FALSE(Extra::inq_torso_points_valid(m.get(), 0.2));
    EXPECT_EQ(Extra::inq_chest_points(m.get(), nullptr).size(), 0u);
    // The reference person decides: a reference with its arms behind gives
    // the chest line back.
    auto reference = person();
    EXPECT_EQ(Extra::inq_chest_points(m.get(), reference.get()).size(), 1u);
    EXPECT_EQ(Extra::inq_chest_points(reference.get(), m.get()).size(), 0u);
    // The pelvis line: hidden exactly when the left arm's polygons cross it.
    EXPECT_EQ(Extra::inq_torso_points_valid(m.get(), 0.8), !arm_crosses(*m, 1, 0.8));
    EXPECT_EQ(m->inq_additional_contours_for_warp(nullptr).size(), arm_crosses(*m, 1, 0.8) ? 2u : 3u);
}

TEST(BodyModelExtraWarpContours, JoinMovesTheLegContour)
{
    auto m = person();
    VContourVec torso(VContour(VPoint2D(0, 0), VPoint2D(0, 10), false));
    VContourVec leg(VContour(VPoint2D(4, 20), VPoint2D(4, 30), false), VContour(VPoint2D(9, 9), VPoint2D(9, 8), false));
    VContourVec torso_l(VContour(VPoint2D(50, 0), VPoint2D(50, 10), false));
    VContourVec leg_l(VContour(VPoint2D(46, 20), VPoint2D(46, 30), false));
    VContourVec unused_a, unused_b;
    // Hips not flipped: torso_right takes right_leg_right, torso_left takes
    // left_leg_left.
    Extra::attach_legs_to_torso(m.get(), torso, unused_a, torso_l, unused_b, leg, leg_l, nullptr);
    ASSERT_EQ(torso.size(), 1u);
    ASSERT_EQ(torso[0].inq_no_points(), 5u);
    expect_point(torso[0].inq_point(2), 2, 15);
    expect_point(torso[0].inq_point(4), 4, 30);
    ASSERT_EQ(leg.size(), 1u);
    expect_point(leg[0].inq_point(0), 9, 9);
    EXPECT_EQ(torso_l[0].inq_no_points(), 5u);
    EXPECT_EQ(leg_l.size(), 0u);
    // Empty lists take part in no join.
    VContourVec e1, e2, e3, e4, e5, e6;
    Extra::attach_legs_to_torso(m.get(), e1, e2, e3, e4, e5, e6, nullptr);
    EXPECT_EQ(e1.size() + e5.size(), 0u);
}
