// The default hand and foot outlines: the line across a limb end from the
// ends of the lower bone's two curves, the mirrored end when one curve is
// invalid, the 15-unit band beyond it, and the slot order over a model's
// five curve sets.
#include "BodySculpting/Model/HandsFeetEstimator.h"

#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

void expect_near(const VPoint2D& a, const VPoint2D& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// The wrist-to-elbow unit vector of the scene's right arm.
VPoint2D back_along_lower_arm(const bodytest::CurveScene& scene)
{
    const VPoint2D elbow = scene.skeleton.inq_vertex_position("right_elbow");
    const VPoint2D wrist = scene.skeleton.inq_vertex_position("right_wrist");
    const VPoint2D v = elbow - wrist;
    return v / v.inq_length();
}

// p reflected in the line through the lower arm.
VPoint2D mirrored_across_lower_arm(const bodytest::CurveScene& scene, const VPoint2D& p)
{
    const VPoint2D a = scene.skeleton.inq_vertex_position("right_elbow");
    const VPoint2D u = back_along_lower_arm(scene) * -1.0;
    const VPoint2D foot = a + u * (p - a).inq_dot_product(u);
    return foot * 2.0 - p;
}

}  // namespace

TEST(HandsFeetEstimator, CurveSetsOfTheLimbEnds)
{
    EXPECT_EQ(HandsFeetEstimator::inq_curve_set_index(true, true), 1u);
    EXPECT_EQ(HandsFeetEstimator::inq_curve_set_index(false, true), 0u);
    EXPECT_EQ(HandsFeetEstimator::inq_curve_set_index(true, false), 4u);
    EXPECT_EQ(HandsFeetEstimator::inq_curve_set_index(false, false), 3u);
}

TEST(HandsFeetEstimator, LimbEndJoinsTheEndsOfTheLowerBonesCurves)
{
    const auto scene = bodytest::right_arm_scene();
    ASSERT_TRUE(scene->curve(0)->curve_valid);
    ASSERT_TRUE(scene->curve(1)->curve_valid);
    VPoint2D d(7, 7);
    const VLineSegment2D end = HandsFeetEstimator::estimate_limb_end(*scene->set, &d);
    expect_near(d, back_along_lower_arm(*scene));
    EXPECT_NEAR(d.inq_length(), 1.0, 1e-12);
    expect_near(end.point_1, scene->curve(0)->inq_contour().inq_last_point());
    expect_near(end.point_2, scene->curve(1)->inq_contour().inq_last_point());
    // The two ends lie on either side of the arm, near the wrist.
    const VPoint2D wrist = scene->skeleton.inq_vertex_position("right_wrist");
    EXPECT_LT(end.inq_midpoint().inq_dist(wrist), scene->skeleton.inq_edge("right_lower_arm")->inq_length() * 0.5);
    EXPECT_GT(end.inq_length(), 1.0);
}

TEST(HandsFeetEstimator, OneValidCurveIsMirroredAcrossTheBoneAndMovedBack)
{
    for (int valid = 0; valid < 2; ++valid) {
        const auto scene = bodytest::right_arm_scene();
        scene->curve(1 - valid)->curve_valid = false;
        const VPoint2D p = scene->curve(valid)->inq_contour().inq_last_point();
        VPoint2D d;
        const VLineSegment2D end = HandsFeetEstimator::estimate_limb_end(*scene->set, &d);
        const VPoint2D m = mirrored_across_lower_arm(*scene, p);
        // Curve 0's end comes first, or last when only curve 1 is valid;
        // both ends moved by d.
        const VPoint2D first = valid == 0 ? p : m, second = valid == 0 ? m : p;
        expect_near(end.point_1, first + d, 1e-8);
        expect_near(end.point_2, second + d, 1e-8);
    }
}

TEST(HandsFeetEstimator, NoValidCurveOrNoLowerBoneGivesTheEmptyEnd)
{
    const auto arm = bodytest::right_arm_scene();
    arm->curve(0)->curve_valid = false;
    arm->curve(1)->curve_valid = false;
    VPoint2D d;
    const VLineSegment2D none = HandsFeetEstimator::estimate_limb_end(*arm->set, &d);
    EXPECT_EQ(none, VLineSegment2D());
    expect_near(d, back_along_lower_arm(*arm));
    // The band has no width across the limb: its corners pair up.
    const VContour band = HandsFeetEstimator::estimate_default_contour(*arm->set);
    ASSERT_EQ(band.inq_no_points(), 4u);
    EXPECT_TRUE(band.closed);
    expect_near(band.inq_point(0), band.inq_point(3));
    expect_near(band.inq_point(1), band.inq_point(2));
    EXPECT_NEAR(band.inq_point(0).inq_dist(band.inq_point(1)), 15.0, 1e-9);

    // The spine has no lower bone: the direction stays as it was.
    const auto spine = bodytest::spine_scene();
    VPoint2D kept(3, 4);
    EXPECT_EQ(HandsFeetEstimator::estimate_limb_end(*spine->set, &kept), VLineSegment2D());
    EXPECT_EQ(kept.x, 3.0);
    EXPECT_EQ(kept.y, 4.0);

    // A lower bone of no length warns instead of dividing by it.
    auto folded = bodytest::right_arm_scene();
    folded->skeleton.set_vertex_position("right_wrist", folded->skeleton.inq_vertex_position("right_elbow"));
    visiontest::Messages messages;
    VPoint2D untouched(1, 1);
    EXPECT_EQ(HandsFeetEstimator::estimate_limb_end(*folded->set, &untouched), VLineSegment2D());
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(untouched.x, 1.0);
}

TEST(HandsFeetEstimator, DefaultContourIsABandFifteenUnitsBeyondTheEnd)
{
    const auto scene = bodytest::right_arm_scene();
    VPoint2D d;
    const VLineSegment2D end = HandsFeetEstimator::estimate_limb_end(*scene->set, &d);
    const VContour band = HandsFeetEstimator::estimate_default_contour(*scene->set);
    ASSERT_EQ(band.inq_no_points(), 4u);
    EXPECT_TRUE(band.closed);
    expect_near(band.inq_point(0), end.point_1);
    expect_near(band.inq_point(1), end.point_1 - d * 15.0);
    expect_near(band.inq_point(2), end.point_2 - d * 15.0);
    expect_near(band.inq_point(3), end.point_2);
    // Sides 15 and the width of the limb end; beyond the wrist, away from
    // the elbow.
    const double w = end.inq_length();
    EXPECT_NEAR(band.inq_point(0).inq_dist(band.inq_point(1)), 15.0, 1e-9);
    EXPECT_NEAR(band.inq_point(1).inq_dist(band.inq_point(2)), w, 1e-9);
    EXPECT_NEAR(band.inq_point(2).inq_dist(band.inq_point(3)), 15.0, 1e-9);
    const VPoint2D elbow = scene->skeleton.inq_vertex_position("right_elbow");
    EXPECT_GT(band.inq_point(1).inq_dist(elbow), band.inq_point(0).inq_dist(elbow));
}

TEST(HandsFeetEstimator, FourOutlinesInSlotOrder)
{
    // Five sets: distinct right arms moved apart stand for the four limbs.
    std::vector<std::unique_ptr<bodytest::CurveScene>> scenes;
    for (int i = 0; i < 5; ++i) {
        Skeleton s = bodytest::standing_skeleton();
        s.translate(VPoint2D(100.0 * i, 0));
        scenes.push_back(bodytest::make_scene(s, bodytest::right_arm_rows(s)));
    }
    std::vector<BodyCurveSet*> sets;
    for (const auto& s : scenes)
        sets.push_back(s->set.get());
    const VContourVec out = HandsFeetEstimator::estimate_hands_and_feet(sets);
    ASSERT_EQ(out.inq_size(), 4u);
    const unsigned int expected_set[4] = {1, 0, 4, 3};
    for (unsigned int k = 0; k < 4; ++k) {
        const VContour want = HandsFeetEstimator::estimate_default_contour(*sets[expected_set[k]]);
        ASSERT_EQ(out[k].inq_no_points(), 4u) << k;
        for (unsigned int i = 0; i < 4; ++i)
            expect_near(out[k].inq_point(i), want.inq_point(i));
    }
    // Without the legs' sets: a warning per foot and empty outlines.
    sets.resize(2);
    visiontest::Messages messages;
    const VContourVec arms_only = HandsFeetEstimator::estimate_hands_and_feet(sets);
    ASSERT_EQ(arms_only.inq_size(), 4u);
    EXPECT_EQ(arms_only[0].inq_no_points(), 4u);
    EXPECT_EQ(arms_only[2].inq_no_points(), 0u);
    EXPECT_EQ(arms_only[3].inq_no_points(), 0u);
    EXPECT_EQ(messages.count(), 2u);
}

TEST(HandsFeetEstimator, PersonFormsReadThePersonsLimbSets)
{
    const auto person = bodytest::standing_model();
    const std::vector<BodyCurveSet*> sets = person->inq_curve_sets();
    const VContourVec out = HandsFeetEstimator::estimate_hands_and_feet(*person, VImage(), VPriority());
    ASSERT_EQ(out.inq_size(), 4u);
    const bool limbs[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    const unsigned int expected_set[4] = {1, 0, 4, 3};
    for (unsigned int k = 0; k < 4; ++k) {
        const VContour one = HandsFeetEstimator::estimate_default_contour(*person, limbs[k][0], limbs[k][1]);
        const VContour want = HandsFeetEstimator::estimate_default_contour(*sets[expected_set[k]]);
        ASSERT_EQ(one.inq_no_points(), 4u) << k;
        ASSERT_EQ(out[k].inq_no_points(), 4u) << k;
        for (unsigned int i = 0; i < 4; ++i) {
            expect_near(one.inq_point(i), want.inq_point(i));
            expect_near(out[k].inq_point(i), want.inq_point(i));
        }
    }
    // The left and right hands lie on their own sides of the standing person.
    EXPECT_NE(out[0].inq_point(0).x, out[1].inq_point(0).x);

    // A person without curve sets: a warning per limb, empty outlines.
    const BodyModel bare(bodytest::standing_skeleton(), nullptr);
    visiontest::Messages messages;
    EXPECT_EQ(HandsFeetEstimator::estimate_default_contour(bare, true, false).inq_no_points(), 0u);
    const VContourVec none = HandsFeetEstimator::estimate_hands_and_feet(bare, VImage(), VPriority());
    ASSERT_EQ(none.inq_size(), 4u);
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_EQ(none[k].inq_no_points(), 0u);
    EXPECT_EQ(messages.count(), 5u);
}
