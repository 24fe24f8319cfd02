// The pose queries that the curve table asks: flipped hips and shoulders,
// the turn of the shoulders and hips from the scale estimate's
// foreshortening, the belly button across the hips, the person's own bone
// order and the facing tests built on them.
#include "BodySculpting/Model/BodyModelInfo.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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
