// The pose queries that the curve table asks: flipped hips and shoulders,
// the turn of the shoulders and hips from the scale estimate's
// foreshortening, the belly button across the hips, the person's own bone
// order and the facing tests built on them.
#include "BodySculpting/Model/BodyModelInfo.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Back to front: every bone in index order, except that the listed bones
// are taken out and put in front in the order given.
VPriority order_with_front(const std::vector<int>& front)
{
    std::vector<double> items;
    for (int i = 0; i < 15; ++i)
        if (std::find(front.begin(), front.end(), i) == front.end())
            items.push_back(i);
    for (int f : front)
        items.push_back(f);
    return VPriority(VArray(items));
}

}  // namespace

TEST(BodyModelInfo, FlipTestsOfHipsAndShoulders)
{
    // Upright and frontal, the person's left on the image right.
    const Skeleton standing = standing_skeleton();
    EXPECT_FALSE(BodyModelInfo::inq_hips_flipped(&standing));
    EXPECT_FALSE(BodyModelInfo::inq_shoulders_flipped(&standing));
    // Mirroring the hips alone flips them and leaves the shoulders.
    const Skeleton hips = skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}});
    EXPECT_TRUE(BodyModelInfo::inq_hips_flipped(&hips));
    EXPECT_FALSE(BodyModelInfo::inq_shoulders_flipped(&hips));
    const Skeleton shoulders = skeleton_with({{3, VPoint2D(150, 205)}, {6, VPoint2D(250, 205)}});
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_flipped(&shoulders));
    EXPECT_FALSE(BodyModelInfo::inq_hips_flipped(&shoulders));
    // Upside down, both are flipped: the spine points the other way.
    std::vector<VPoint2D> p = standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(q.x, 800 - q.y);
    const Skeleton upside_down = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
    EXPECT_TRUE(BodyModelInfo::inq_hips_flipped(&upside_down));
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_flipped(&upside_down));
    // Coinciding hips and a missing skeleton give the frontal answer.
    const Skeleton same = skeleton_with({{10, VPoint2D(200, 390)}, {13, VPoint2D(200, 390)}});
    EXPECT_FALSE(BodyModelInfo::inq_hips_flipped(&same));
    EXPECT_FALSE(BodyModelInfo::inq_hips_flipped(nullptr));
}

TEST(BodyModelInfo, TurnAnglesFromForeshortening)
{
    // (collar or pelvis foreshortening, spine foreshortening, expected angle)
    struct Case {
        double side;
        double spine;
        double angle;
    };
    const std::vector<Case> cases = {{1.0, 1.0, 0.0},
                                     {0.5, 1.0, M_PI / 3},
                                     {0.9, 0.6, 0.0},  // ratio above 1 is clamped
                                     {0.3, 0.6, M_PI / 3},
                                     {0.0, 1.0, M_PI / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        Skeleton s = standing_skeleton();
        set_foreshortening(&s, 1.0, {{2, c.side}, {3, c.side}, {9, c.side}, {10, c.side}, {8, c.spine}});
        BodyModel m(s, nullptr);
        EXPECT_NEAR(BodyModelInfo::inq_plus_minus_shoulders_angle(&m), c.angle, 1e-12);
        EXPECT_NEAR(BodyModelInfo::inq_plus_minus_hips_angle(&m), c.angle, 1e-12);
        EXPECT_EQ(BodyModelInfo::inq_shoulders_profile(&m), c.angle > M_PI / 6);
        EXPECT_EQ(BodyModelInfo::inq_hips_profile(&m), c.angle > M_PI / 6);
    }
    // The two collars are averaged: 0.2 and 0.8 make 0.5.
    Skeleton s = standing_skeleton();
    set_foreshortening(&s, 1.0, {{2, 0.2}, {3, 0.8}});
    BodyModel m(s, nullptr);
    EXPECT_NEAR(BodyModelInfo::inq_plus_minus_shoulders_angle(&m), M_PI / 3, 1e-12);
    EXPECT_NEAR(BodyModelInfo::inq_plus_minus_hips_angle(&m), 0.0, 1e-12);
    // A spine without foreshortening warns and answers frontal, not NaN.
    Skeleton flat = standing_skeleton();
    set_foreshortening(&flat, 1.0, {{8, 0.0}, {2, 0.0}, {3, 0.0}});
    BodyModel f(flat, nullptr);
    EXPECT_EQ(BodyModelInfo::inq_plus_minus_shoulders_angle(&f), 0.0);
    // Without a fitted estimate the standing person is fitted and frontal.
    BodyModel fitted(standing_skeleton(), nullptr);
    const double a = BodyModelInfo::inq_plus_minus_shoulders_angle(&fitted);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_LT(a, M_PI / 6);
    EXPECT_FALSE(fitted.inq_skeleton()->scale_estimate.inq_is_empty());
}

TEST(BodyModelInfo, BellyButtonProportionAcrossTheHips)
{
    const VPoint2D left(232, 390), right(168, 390);
    // A vertical spine: the belly button's x along the hips from the left.
    EXPECT_NEAR(BodyModelInfo::inq_belly_button_proportion_across_hips(left, right, VPoint2D(216, 350),
                                                                       VPoint2D(200, 200), VPoint2D(200, 380)),
                0.25, 1e-12);
    // A leaning spine (20 across for 180 up): from (200, 300) the parallel
    // meets y = 390 at x = 190, 42/64 of the way.
    EXPECT_NEAR(BodyModelInfo::inq_belly_button_proportion_across_hips(left, right, VPoint2D(200, 300),
                                                                       VPoint2D(220, 200), VPoint2D(200, 380)),
                42.0 / 64.0, 1e-12);
    // Beyond the right hip: above 1.
    EXPECT_GT(BodyModelInfo::inq_belly_button_proportion_across_hips(left, right, VPoint2D(150, 350),
                                                                     VPoint2D(200, 200), VPoint2D(200, 380)),
              1.0);
    // A spine along the hips never meets them: the neutral 0.5.
    EXPECT_EQ(BodyModelInfo::inq_belly_button_proportion_across_hips(left, right, VPoint2D(200, 350),
                                                                     VPoint2D(100, 380), VPoint2D(200, 380)),
              0.5);

    // The model form reads the joints and the belly button.
    BodyModel m(standing_skeleton(), nullptr);
    m.set_belly_button(VPoint2D(216, 350), true);
    EXPECT_NEAR(BodyModelInfo::inq_belly_button_proportion_across_hips(&m), 0.25, 1e-12);
    // Without a belly button: 0 frontal, 1 turned.
    m.set_belly_button(VPoint2D(216, 350), false);
    Skeleton s = standing_skeleton();
    set_foreshortening(&s, 1.0, {});
    m.set_skeleton(s);
    EXPECT_EQ(BodyModelInfo::inq_belly_button_proportion_across_hips(&m), 0.0);
    set_foreshortening(&s, 1.0, {{9, 0.4}, {10, 0.4}});
    m.set_skeleton(s);
    EXPECT_EQ(BodyModelInfo::inq_belly_button_proportion_across_hips(&m), 1.0);
}

TEST(BodyModelInfo, OwnBoneOrder)
{
    BodyModel m(standing_skeleton(), nullptr);
    // An empty order puts every bone in front of every other.
    EXPECT_TRUE(BodyModelInfo::inq_in_front_of(&m, "spine", "left_upper_arm"));
    EXPECT_TRUE(BodyModelInfo::inq_in_front_of(&m, "left_upper_arm", "spine"));
    m.init_bone_priorities();
    EXPECT_TRUE(BodyModelInfo::inq_in_front_of(&m, "spine", "left_upper_arm"));  // 8 after 4
    EXPECT_FALSE(BodyModelInfo::inq_in_front_of(&m, "left_upper_arm", "spine"));
    m.set_bone_priorities(order_with_front({4}));
    EXPECT_TRUE(BodyModelInfo::inq_in_front_of(&m, "left_upper_arm", "spine"));
    EXPECT_FALSE(BodyModelInfo::inq_in_front_of(&m, "spine", "spine"));
    // An unknown bone warns and is in front of nothing.
    EXPECT_FALSE(BodyModelInfo::inq_in_front_of(&m, "tail", "spine"));
}

TEST(BodyModelInfo, FacingOfShouldersAndBellyButton)
{
    // Frontal shoulders: the belly button decides. Without one the body
    // faces left; with one nearer the right hip (proportion above 0.5) it
    // faces left, nearer the left hip it faces right, and flipped hips
    // reverse that.
    Skeleton s = standing_skeleton();
    set_foreshortening(&s, 1.0, {});
    BodyModel m(s, nullptr);
    EXPECT_TRUE(BodyModelInfo::belly_button_faces_left(&m));
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_left(&m));
    m.set_belly_button(VPoint2D(180, 350), true);  // proportion 0.8125
    EXPECT_TRUE(BodyModelInfo::belly_button_faces_left(&m));
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_left(&m));
    m.set_belly_button(VPoint2D(224, 350), true);  // proportion 0.125
    EXPECT_FALSE(BodyModelInfo::belly_button_faces_left(&m));
    EXPECT_FALSE(BodyModelInfo::inq_shoulders_left(&m));
    Skeleton hips = skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}});
    set_foreshortening(&hips, 1.0, {});
    m.set_skeleton(hips);
    EXPECT_FALSE(BodyModelInfo::belly_button_faces_left(&m));  // now 0.875 from the left hip, flipped
    m.set_belly_button(VPoint2D(180, 350), true);               // 0.1875, flipped
    EXPECT_TRUE(BodyModelInfo::belly_button_faces_left(&m));

    // Turned shoulders: the bone order decides, the belly button does not.
    Skeleton turned = standing_skeleton();
    set_foreshortening(&turned, 1.0, {{2, 0.4}, {3, 0.4}});
    BodyModel t(turned, nullptr);
    t.set_belly_button(VPoint2D(224, 350), true);
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_left(&t));  // empty order
    struct Case {
        std::vector<int> front;
        bool left;
    };
    // 4 left upper arm, 5 right upper arm, 8 spine.
    const std::vector<Case> cases = {{{8, 4}, true},   // left upper arm in front of the spine
                                     {{5, 8}, true},   // spine in front of the right upper arm
                                     {{4, 8, 5}, false},
                                     {{4, 5, 8}, true},
                                     {{5, 4, 8}, true}};
    for (const Case& c : cases) {
        t.set_bone_priorities(order_with_front(c.front));
        EXPECT_EQ(BodyModelInfo::inq_shoulders_left(&t), c.left) << c.front.size();
    }
}

TEST(BodyModelInfo, CentimetresToPixelsFromTheFaceHeight)
{
    auto m = standing_model(false);
    m->inq_face()->set_face_rect(VRect(VPoint2D(200, 130), 50, 70, 0.4));
    EXPECT_DOUBLE_EQ(BodyModelInfo::inq_cm_to_pixels(m.get()), 3.5);
    m->inq_face()->set_face_rect(VRect(VPoint2D(200, 130), 90, 0, 0));
    EXPECT_EQ(BodyModelInfo::inq_cm_to_pixels(m.get()), 0.0);
    visiontest::Messages msg;
    EXPECT_EQ(BodyModelInfo::inq_cm_to_pixels(nullptr), 0.0);
    EXPECT_TRUE(msg.has("BodyModelInfo::inq_cm_to_pixels -- the body model has no face\n"));
}

// --- The rest of the pose queries -------------------------------------------------

TEST(BodyModelInfo, HeadAndRightSideFlipTests)
{
    const Skeleton standing = standing_skeleton();
    EXPECT_FALSE(BodyModelInfo::inq_head_flipped(&standing));
    // Forehead and chin exchanged: the forehead is nearer to the shoulders.
    const Skeleton head = skeleton_with({{0, VPoint2D(200, 160)}, {1, VPoint2D(200, 100)}});
    EXPECT_TRUE(BodyModelInfo::inq_head_flipped(&head));
    EXPECT_FALSE(BodyModelInfo::inq_right_shoulder_flipped_rel_to_head(&standing));

    // The right hip against the line from the shoulders' middle (200, 205)
    // to the pelvis: right of it never counts; left of it, farther than half
    // the face's width (30) does.
    struct Case {
        VPoint2D hip;
        bool triangle, shoulders;
    };
    const std::vector<Case> cases = {{VPoint2D(168, 390), false, false},
                                     {VPoint2D(260, 390), true, true},    // 110 / 100 along the shoulders
                                     {VPoint2D(220, 390), false, false},  // 20 from the line
                                     {VPoint2D(240, 390), true, false},   // exactly 0.9 along
                                     {VPoint2D(245, 390), true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hip.x);
        const Skeleton s = skeleton_with({{13, c.hip}});
        EXPECT_EQ(BodyModelInfo::inq_right_hip_flipped_from_triangle(&s, VPoint2D(200, 380)), c.triangle);
        testing::internal::CaptureStdout();
        EXPECT_EQ(BodyModelInfo::inq_right_hip_flipped_from_shoulders(&s), c.shoulders);
        char line[64];
        std::snprintf(line, sizeof(line), "Prop Along : %f\n", (c.hip.x - 150.0) / 100.0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(line));
    }
    // The right shoulder right of the face line (chin to forehead) and more
    // than half the face's length (30) from it.
    for (const auto& c : std::vector<std::pair<double, bool>>{{150, false}, {250, true}, {220, false}, {231, true}}) {
        const Skeleton s = skeleton_with({{6, VPoint2D(c.first, 205)}});
        EXPECT_EQ(BodyModelInfo::inq_right_shoulder_flipped_rel_to_head(&s), c.second) << c.first;
    }
    // Coinciding joints warn and are not flipped.
    visiontest::Messages msg;
    const Skeleton narrow = skeleton_with({{3, VPoint2D(200, 205)}, {6, VPoint2D(200, 205)}});
    EXPECT_FALSE(BodyModelInfo::inq_right_hip_flipped_from_shoulders(&narrow));
    EXPECT_FALSE(BodyModelInfo::inq_right_hip_flipped_from_triangle(&narrow, VPoint2D(200, 205)));
    EXPECT_FALSE(BodyModelInfo::inq_head_flipped(nullptr));
    EXPECT_EQ(msg.count(), 3u);
}

TEST(BodyModelInfo, TorsoToLegRatio)
{
    const Skeleton standing = standing_skeleton();
    EXPECT_NEAR(BodyModelInfo::inq_torso_to_leg_ratio(&standing), 180.0 / std::hypot(6.0, 120.0), 1e-12);
    // The longer thigh counts.
    const Skeleton long_left = skeleton_with({{11, VPoint2D(232, 590)}});
    EXPECT_NEAR(BodyModelInfo::inq_torso_to_leg_ratio(&long_left), 0.9, 1e-12);
    visiontest::Messages msg;
    const Skeleton no_legs = skeleton_with(
        {{11, VPoint2D(232, 390)}, {14, VPoint2D(168, 390)}});
    EXPECT_EQ(BodyModelInfo::inq_torso_to_leg_ratio(&no_legs), 0.0);
    EXPECT_EQ(msg.count(), 1u);
}

TEST(BodyModelInfo, SideViewsFromTheBellyButton)
{
    Skeleton s = standing_skeleton();
    set_foreshortening(&s, 1.0, {});
    BodyModel m(s, nullptr);
    // Without a belly button the hips always count as turned; the shoulders
    // fall back to the angle.
    EXPECT_TRUE(BodyModelInfo::inq_hips_profile_bb(&m));
    EXPECT_FALSE(BodyModelInfo::inq_shoulders_profile_bb(&m));
    Skeleton turned = s;
    set_foreshortening(&turned, 1.0, {{2, 0.5}, {3, 0.5}});
    BodyModel t(turned, nullptr);
    EXPECT_TRUE(BodyModelInfo::inq_shoulders_profile_bb(&t));
    // With one: its place along the shoulders (from the left one at x 250 to
    // the right one at 150) and across the hips (from 232 to 168).
    struct Case {
        double x;
        bool shoulders, hips;
    };
    const std::vector<Case> cases = {{200, false, false}, {240, true, true}, {160, true, true},
                                     {226, false, true},  {174, false, true}, {140, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m.set_belly_button(VPoint2D(c.x, 350), true);
        EXPECT_EQ(BodyModelInfo::inq_shoulders_profile_bb(&m), c.shoulders);
        EXPECT_EQ(BodyModelInfo::inq_hips_profile_bb(&m), c.hips);
    }
}

namespace {

// The standing person with curve sets whose spine prior has the mean given
// by f (first curve) and g (second curve) at the 26 positions of each.
std::unique_ptr<BodyModel> with_spine_mean(double (*f)(int), double (*g)(int))
{
    auto m = standing_model();
    BodyCurveSetPositioner* pos = m->inq_curve_set(spine_curve_set)->inq_curve_positioner();
    VProbModelMVarGauss gauss = pos->inq_gaussian();
    VArray mean = gauss.inq_mean();
    for (int k = 0; k < 26; ++k) {
        mean.inq_data_ptr()[k] = f(k);
        mean.inq_data_ptr()[26 + k] = g(k);
    }
    gauss.set_mean(mean);
    pos->set_gaussian(gauss);
    return m;
}

double rising(int k)
{
    return 1.0 + 0.02 * k;
}

double flat(int)
{
    return 1.0;
}

}  // namespace

TEST(BodyModelInfo, TorsoShapeFromTheSpinePrior)
{
    // m = 26: the means over elements 3 to 11 and 19 to 25. A first curve
    // rising towards the pelvis gives (a - c) < 0: facing right.
    auto right = with_spine_mean(rising, flat);
    const int before = right->inq_curve_set(spine_curve_set)->inq_curve_positioner()->inq_no_constraints();
    EXPECT_FALSE(BodyModelInfo::torso_shape_faces_left(right.get()));
    EXPECT_EQ(right->inq_curve_set(spine_curve_set)->inq_curve_positioner()->inq_no_constraints(), before);
    auto left = with_spine_mean(flat, rising);
    EXPECT_TRUE(BodyModelInfo::torso_shape_faces_left(left.get()));
    // Equal curves: not greater than 0.
    auto same = with_spine_mean(rising, rising);
    EXPECT_FALSE(BodyModelInfo::torso_shape_faces_left(same.get()));
    // No curve sets: true.
    BodyModel bare(standing_skeleton(), nullptr);
    EXPECT_TRUE(BodyModelInfo::torso_shape_faces_left(&bare));

    // Frontal hips take it for inq_hips_left; turned hips the bone order.
    set_foreshortening(right->inq_skeleton(), 1.0, {});
    EXPECT_FALSE(BodyModelInfo::inq_hips_left(right.get()));
    set_foreshortening(right->inq_skeleton(), 1.0, {{9, 0.5}, {10, 0.5}});
    EXPECT_TRUE(BodyModelInfo::inq_hips_left(right.get()));  // empty order
    right->set_bone_priorities(order_with_front({12, 11}));
    EXPECT_TRUE(BodyModelInfo::inq_hips_left(right.get()));
    right->set_bone_priorities(order_with_front({11, 12}));
    EXPECT_FALSE(BodyModelInfo::inq_hips_left(right.get()));
}

TEST(BodyModelInfo, SignedTurnAngles)
{
    // h = pi / 3 from a foreshortening of 0.5; facing left from the order
    // (11 left upper leg, 12 right upper leg; 4 and 5 the upper arms), flipped
    // from the joints.
    struct Case {
        bool flipped, left;
        double angle;
    };
    const double h = M_PI / 3;
    const std::vector<Case> cases = {{false, false, h}, {false, true, -h}, {true, false, M_PI - h}, {true, true, h - M_PI}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flipped * 2 + c.left);
        Skeleton s = c.flipped ? skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)},
                                                {3, VPoint2D(150, 205)}, {6, VPoint2D(250, 205)}})
                               : standing_skeleton();
        set_foreshortening(&s, 1.0, {{2, 0.5}, {3, 0.5}, {9, 0.5}, {10, 0.5}});
        BodyModel m(s, nullptr);
        m.set_bone_priorities(c.left ? order_with_front({12, 11, 5, 8, 4}) : order_with_front({11, 12, 4, 8, 5}));
        EXPECT_NEAR(BodyModelInfo::inq_hips_angle(&m), c.angle, 1e-12);
        EXPECT_NEAR(BodyModelInfo::inq_shoulders_angle(&m), c.angle, 1e-12);
    }
}

TEST(BodyModelInfo, FrontBackAndBottomCurves)
{
    auto m = standing_model();
    BodyCurveSet* spine = m->inq_curve_set(spine_curve_set);
    BodyCurveSet* right_leg = m->inq_curve_set(right_leg_curve_set);
    BodyCurveSet* left_leg = m->inq_curve_set(left_leg_curve_set);
    // A belly button at x > 200 lies left of the spine from chest down to
    // pelvis (image y downwards).
    m->set_belly_button(VPoint2D(216, 350), true);
    EXPECT_EQ(BodyModelInfo::inq_front_body_curve(m.get()), spine->inq_curve(0));
    EXPECT_EQ(BodyModelInfo::inq_back_body_curve(m.get()), spine->inq_curve(1));
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(m.get()), right_leg->inq_curve(3));
    EXPECT_EQ(BodyModelInfo::inq_bottom_bone(m.get()), right_leg->inq_curve(3)->inq_bone());
    m->set_belly_button(VPoint2D(184, 350), true);
    EXPECT_EQ(BodyModelInfo::inq_front_body_curve(m.get()), spine->inq_curve(1));
    EXPECT_EQ(BodyModelInfo::inq_back_body_curve(m.get()), spine->inq_curve(0));
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(m.get()), left_leg->inq_curve(2));
    EXPECT_EQ(BodyModelInfo::inq_left_inner_thigh_curve(m.get()), left_leg->inq_curve(3));
    EXPECT_EQ(BodyModelInfo::inq_right_inner_thigh_curve(m.get()), right_leg->inq_curve(2));

    // Without a belly button the signed hips angle decides: turned hips
    // facing left (the left upper leg in front) give -pi / 3.
    m->set_belly_button(VPoint2D(184, 350), false);
    set_foreshortening(m->inq_skeleton(), 1.0, {{9, 0.5}, {10, 0.5}});
    m->set_bone_priorities(order_with_front({12, 11}));
    EXPECT_LT(BodyModelInfo::inq_hips_angle(m.get()), 0.0);
    EXPECT_EQ(BodyModelInfo::inq_front_body_curve(m.get()), spine->inq_curve(1));
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(m.get()), left_leg->inq_curve(2));
    m->set_bone_priorities(order_with_front({11, 12}));
    EXPECT_EQ(BodyModelInfo::inq_front_body_curve(m.get()), spine->inq_curve(0));
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(m.get()), right_leg->inq_curve(3));

    // Flipped hips exchange the legs' roles.
    Skeleton flipped = skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}});
    auto f = table_model(flipped);
    f->set_belly_button(VPoint2D(216, 350), true);
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(f.get()), f->inq_curve_set(left_leg_curve_set)->inq_curve(3));
    f->set_belly_button(VPoint2D(184, 350), true);
    EXPECT_EQ(BodyModelInfo::inq_bottom_curve(f.get()), f->inq_curve_set(right_leg_curve_set)->inq_curve(2));
    EXPECT_EQ(BodyModelInfo::inq_left_inner_thigh_curve(f.get()), f->inq_curve_set(left_leg_curve_set)->inq_curve(2));
    EXPECT_EQ(BodyModelInfo::inq_right_inner_thigh_curve(f.get()),
              f->inq_curve_set(right_leg_curve_set)->inq_curve(3));

    // No curve sets: warnings and no curves.
    visiontest::Messages msg;
    BodyModel bare(standing_skeleton(), nullptr);
    EXPECT_EQ(BodyModelInfo::inq_front_body_curve(&bare), nullptr);
    EXPECT_EQ(BodyModelInfo::inq_bottom_bone(&bare), nullptr);
    EXPECT_EQ(BodyModelInfo::inq_left_inner_thigh_curve(&bare), nullptr);
    EXPECT_FALSE(BodyModelInfo::inq_thighs_overlap(&bare));
    EXPECT_GE(msg.count(), 4u);
}

TEST(BodyModelInfo, ThighsOverlapCountsKnotsInsideTheOtherThigh)
{
    // The left inner thigh curve made of n = 9 segments whose first k knots
    // lie on the right upper leg's bone (inside its polygon) and the rest far
    // away: at least 7 of the 10 are needed.
    for (int k : {6, 7, 10}) {
        SCOPED_TRACE(k);
        auto m = standing_model();
        BodyCurve* thigh = BodyModelInfo::inq_left_inner_thigh_curve(m.get());
        ASSERT_NE(thigh, nullptr);
        const VPoint2D hip(168, 390), knee(162, 510);
        std::vector<VPoint2D> p;
        for (int j = 0; j < 10; ++j)
            p.push_back(j < k ? hip + (knee - hip) * (0.15 + 0.07 * j) : VPoint2D(600, 300 + 20 * j));
        thigh->params.no_splines = 9;
        thigh->spline = VCubicSplineCurve2D(VPoint2DVec(p), false);
        // The inside test agrees with OpenCV's.
        const VContour polygon = m->inq_curve_set(right_leg_curve_set)
                                     ->inq_bone_polygon(BodyModelInfo::inq_right_inner_thigh_curve(m.get())->inq_bone());
        std::vector<cv::Point2f> cv_polygon;
        for (unsigned int i = 0; i < polygon.inq_no_points(); ++i)
            cv_polygon.emplace_back(polygon.inq_point(i).x, polygon.inq_point(i).y);
        int inside = 0;
        for (const VPoint2D& q : p)
            inside += cv::pointPolygonTest(cv_polygon, cv::Point2f(q.x, q.y), false) > 0;
        EXPECT_EQ(inside, k);
        EXPECT_EQ(BodyModelInfo::inq_thighs_overlap(m.get()), k >= 7);
    }
}

TEST(BodyModelInfo, ExtentAroundFaceAndJoints)
{
    // Face square 170 .. 230 x 100 .. 160, joints 125 .. 275 x 100 .. 630,
    // border 60 (the face's height).
    auto m = standing_model();
    VRect r = BodyModelInfo::inq_rect(m.get());
    EXPECT_NEAR(r.inq_min_x(), 65, 1e-6);
    EXPECT_NEAR(r.inq_max_x(), 335, 1e-6);
    EXPECT_NEAR(r.inq_min_y(), 40, 1e-6);
    EXPECT_NEAR(r.inq_max_y(), 690, 1e-6);
    EXPECT_EQ(r.angle, 0.0);
    // A wide turned face reaches beyond the joints: its aligned box counts,
    // and its height makes the border.
    m->inq_face()->set_face_rect(VRect(VPoint2D(200, 130), 300, 40, M_PI / 2));
    r = BodyModelInfo::inq_rect(m.get());
    EXPECT_NEAR(r.inq_min_y(), -20 - 40, 1e-6);
    EXPECT_NEAR(r.inq_min_x(), 125 - 40, 1e-6);
    EXPECT_NEAR(r.inq_max_y(), 630 + 40, 1e-6);
}

TEST(BodyModelInfo, HipsClassFromTheBellyButton)
{
    // x = 1 - the proportion across the hips: with the left hip at 232 and
    // the right one at 168, x = 1 - (232 - b) / 64 for a belly button at b;
    // flipped hips put them the other way round.
    struct Case {
        double b;
        int plain, flipped;
    };
    const std::vector<Case> cases = {{150, 2, 2}, {176, 1, 3}, {184, 0, 3}, {200, 0, 4},
                                     {216, 7, 4}, {224, 7, 5}, {232, 6, 5}, {240, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        BodyModel m(standing_skeleton(), nullptr);
        m.set_belly_button(VPoint2D(c.b, 350), true);
        EXPECT_EQ(BodyModelInfo::inq_hips_class(&m), c.plain);
        BodyModel f(skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}}), nullptr);
        f.set_belly_button(VPoint2D(c.b, 350), true);
        EXPECT_EQ(BodyModelInfo::inq_hips_class(&f), c.flipped);
    }
}

TEST(BodyModelInfo, JointsThatAreNotNumbersGiveAnswersWithoutCrashing)
{
    auto m = standing_model();
    Skeleton s = *m->inq_skeleton();
    for (int j : {2, 9, 10, 13})
        s.set_vertex_position(j, VPoint2D(std::nan(""), 300));
    m->set_skeleton(s);
    m->set_belly_button(VPoint2D(200, 350), true);
    visiontest::Messages quiet;
    testing::internal::CaptureStdout();
    BodyModelInfo::inq_head_flipped(m->inq_skeleton());
    BodyModelInfo::inq_right_hip_flipped_from_triangle(m->inq_skeleton(), VPoint2D(std::nan(""), 0));
    BodyModelInfo::inq_right_hip_flipped_from_shoulders(m->inq_skeleton());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(BodyModelInfo::inq_torso_to_leg_ratio(m->inq_skeleton()), 0.0);
    const int c = BodyModelInfo::inq_hips_class(m.get());
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 7);
    EXPECT_TRUE(std::isfinite(BodyModelInfo::inq_hips_angle(m.get())));
    BodyModelInfo::inq_front_body_curve(m.get());
    BodyModelInfo::inq_bottom_curve(m.get());
    BodyModelInfo::inq_thighs_overlap(m.get());
    BodyModelInfo::inq_rect(m.get());
    BodyModelInfo::inq_shoulders_profile_bb(m.get());
}
