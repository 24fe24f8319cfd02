// The joints a picture cuts off, placed along their parents' bones: the
// expected spots are worked out here from the prior's class means (the
// softmax of the nine class logits spread over the fifteen bones, as the
// scale estimate defines it) and the person's geometry.
#include "BodySculpting/Estimation/PoseJointExtrapolator.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BodySculpting;
using HLXVisionLib::VPoint2D;

namespace {

// The bones' length classes in bone order.
constexpr int bone_class[15] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8};

double proportion(int bone)
{
    const HLXVisionLib::VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    double sum = 0;
    for (int c : bone_class)
        sum += std::exp(mean.inq_data_ptr()[c]);
    return std::exp(mean.inq_data_ptr()[bone_class[bone]]) / sum;
}

void set(PersonPose* p, PersonPose::Joint j, double x, double y, double c = 0.9)
{
    p->joints[size_t(j)] = VPoint2D(x, y);
    p->confidence[size_t(j)] = c;
}

// Upright, face 20 pixels from y 5 to 25, shoulders 30 apart at y 40, arms
// hanging; nothing below the shoulders but the arms.
PersonPose upper_body()
{
    PersonPose p;
    set(&p, PersonPose::forehead, 100, 5);
    set(&p, PersonPose::chin, 100, 25);
    set(&p, PersonPose::left_shoulder, 115, 40);
    set(&p, PersonPose::right_shoulder, 85, 40);
    set(&p, PersonPose::left_elbow, 120, 65);
    set(&p, PersonPose::right_elbow, 80, 65);
    set(&p, PersonPose::left_wrist, 122, 88);
    set(&p, PersonPose::right_wrist, 78, 88);
    return p;
}

// The least foreshortened bone's length over its proportion: here the face.
double upper_body_scale()
{
    return std::max({20 / proportion(0), std::hypot(5, 25) / proportion(4), std::hypot(2, 23) / proportion(6)});
}

}  // namespace

TEST(PoseJointExtrapolator, ProportionsAndScaleComeFromThePrior)
{
    const auto& props = PoseJointExtrapolator::s_bone_proportions();
    double sum = 0;
    for (int b = 0; b < 15; ++b) {
        EXPECT_NEAR(props[size_t(b)], proportion(b), 1e-12) << b;
        sum += props[size_t(b)];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(PoseJointExtrapolator::s_body_scale(upper_body()), upper_body_scale(), 1e-9);
    // Untrusted joints measure nothing.
    PersonPose weak = upper_body();
    for (double& c : weak.confidence)
        c = 0.4;
    EXPECT_EQ(PoseJointExtrapolator::s_body_scale(weak), 0.0);
}

// Cut off at y 80: the hips continue the torso below the picture, across it
// on their shoulders' sides; knees and ankles follow. The arms stay.
TEST(PoseJointExtrapolator, PlacesTheHipsKneesAndAnklesBelowThePicture)
{
    PersonPose p = upper_body();
    const PersonPose before = p;
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&p, 200, 80), 6);
    const double scale = upper_body_scale();
    const double torso = scale * proportion(8) / 0.8, side = scale * proportion(9);
    const double half = std::sqrt(side * side - 0.01 * torso * torso);
    const double hips_y = 40 + torso, knees_y = hips_y + scale * proportion(11);
    const double ankles_y = knees_y + scale * proportion(13);
    ASSERT_GE(hips_y, 80.0);
    struct Want
    {
        PersonPose::Joint joint;
        double x, y;
    };
    for (const Want& w : {Want{PersonPose::left_hip, 100 + half, hips_y}, Want{PersonPose::right_hip, 100 - half, hips_y},
                          Want{PersonPose::left_knee, 100 + half, knees_y},
                          Want{PersonPose::right_knee, 100 - half, knees_y},
                          Want{PersonPose::left_ankle, 100 + half, ankles_y},
                          Want{PersonPose::right_ankle, 100 - half, ankles_y}}) {
        EXPECT_NEAR(p.joints[size_t(w.joint)].x, w.x, 1e-9) << w.joint;
        EXPECT_NEAR(p.joints[size_t(w.joint)].y, w.y, 1e-9) << w.joint;
        EXPECT_EQ(p.confidence[size_t(w.joint)], PoseJointExtrapolator::placed_confidence) << w.joint;
    }
    // Chest and pelvis on the line to the placed hips; the seen joints as
    // they were.
    EXPECT_NEAR(p.joints[PersonPose::chest].y, 40 + 0.1 * torso, 1e-9);
    EXPECT_NEAR(p.joints[PersonPose::pelvis].y, 40 + 0.9 * torso, 1e-9);
    for (int j : {PersonPose::forehead, PersonPose::left_shoulder, PersonPose::right_wrist}) {
        EXPECT_EQ(p.joints[size_t(j)].x, before.joints[size_t(j)].x) << j;
        EXPECT_EQ(p.joints[size_t(j)].y, before.joints[size_t(j)].y) << j;
    }
}

// The same person in a tall picture: where the joints would land inside it
// they are not invented.
TEST(PoseJointExtrapolator, InventsNothingInsideThePicture)
{
    PersonPose p = upper_body();
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&p, 200, 1000), 0);
    for (int j : {PersonPose::left_hip, PersonPose::right_knee, PersonPose::left_ankle, PersonPose::chest}) {
        EXPECT_EQ(p.confidence[size_t(j)], 0.0) << j;
        EXPECT_FALSE(p.joints[size_t(j)].inq_is_set()) << j;
    }
    // A joint under the trust the networks hand in is dropped, not kept
    // inside the picture.
    PersonPose q = upper_body();
    set(&q, PersonPose::left_knee, 110, 120, 0.3);
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&q, 200, 1000), 0);
    EXPECT_EQ(q.confidence[PersonPose::left_knee], 0.0);
    // Nothing to go by: no person, no picture, no trusted bone, no shoulders.
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(nullptr, 200, 80), 0);
    PersonPose r = upper_body();
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&r, 0, 80), 0);
    PersonPose lone;
    set(&lone, PersonPose::left_shoulder, 10, 10);
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&lone, 200, 80), 0);
    PersonPose no_shoulders = upper_body();
    no_shoulders.confidence[PersonPose::right_shoulder] = 0;
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&no_shoulders, 200, 80), 0);
}

// Seen hips near the bottom, leaning: the knees continue the torso's line
// from each hip, the ankles the thigh's; a wrist cut off at the side
// continues the upper arm.
TEST(PoseJointExtrapolator, FollowsTheVisibleLimbs)
{
    PersonPose p = upper_body();
    set(&p, PersonPose::left_hip, 118, 70);
    set(&p, PersonPose::right_hip, 98, 70);
    // The left arm held out to the right edge (x 130), its wrist unseen.
    set(&p, PersonPose::left_elbow, 128, 44);
    p.confidence[PersonPose::left_wrist] = 0;
    EXPECT_EQ(PoseJointExtrapolator::s_extrapolate(&p, 130, 80), 5);
    const double scale = PoseJointExtrapolator::s_body_scale(p);
    // The torso from the shoulders' midpoint (100, 40) to the hips' (108, 70).
    const double n = std::hypot(8, 30);
    const double ux = 8 / n, uy = 30 / n, thigh = scale * proportion(11), shin = scale * proportion(13);
    EXPECT_NEAR(p.joints[PersonPose::left_knee].x, 118 + thigh * ux, 1e-9);
    EXPECT_NEAR(p.joints[PersonPose::left_knee].y, 70 + thigh * uy, 1e-9);
    EXPECT_NEAR(p.joints[PersonPose::right_ankle].x, 98 + (thigh + shin) * ux, 1e-9);
    EXPECT_NEAR(p.joints[PersonPose::right_ankle].y, 70 + (thigh + shin) * uy, 1e-9);
    // The upper arm runs (13, 4) from the shoulder.
    const double m = std::hypot(13, 4), forearm = scale * proportion(6);
    EXPECT_NEAR(p.joints[PersonPose::left_wrist].x, 128 + forearm * 13 / m, 1e-9);
    EXPECT_NEAR(p.joints[PersonPose::left_wrist].y, 44 + forearm * 4 / m, 1e-9);
    EXPECT_GE(p.joints[PersonPose::left_wrist].x, 130.0);
    // The seen hips stay; the chest comes a tenth of the way down the torso.
    EXPECT_EQ(p.joints[PersonPose::left_hip].x, 118);
    EXPECT_NEAR(p.joints[PersonPose::chest].x, 100.8, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::chest].y, 43, 1e-12);
}
