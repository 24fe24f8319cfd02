// The person estimator's own rules, without the networks: the windows of a
// large picture, the squares the two per-person networks see, and the
// joints it makes of their findings (design order, the person's own sides,
// fusion, face box, chest and pelvis, no belly button).
#include "BodySculpting/Estimation/PersonPoseEstimator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BodySculpting;
using HLXVisionLib::VPoint2D;

namespace {

MoveNetMultiPose::Person upright_person(const VPoint2D& hips, const VPoint2D& up, double length)
{
    // Shoulders `length` along `up` from the hips, head twice that.
    MoveNetMultiPose::Person p;
    p.score = 0.5;
    const VPoint2D side(-up.y, up.x);
    auto at = [&](double along, double across) {
        return VPoint2D(hips.x + length * (along * up.x + across * side.x),
                        hips.y + length * (along * up.y + across * side.y));
    };
    for (auto& k : p.keypoints)
        k.score = 0.0;
    auto set = [&](int k, const VPoint2D& q) {
        p.keypoints[size_t(k)].position = q;
        p.keypoints[size_t(k)].score = 0.9;
    };
    set(MoveNetMultiPose::left_hip, at(0, 0.2));
    set(MoveNetMultiPose::right_hip, at(0, -0.2));
    set(MoveNetMultiPose::left_shoulder, at(1, 0.3));
    set(MoveNetMultiPose::right_shoulder, at(1, -0.3));
    set(MoveNetMultiPose::nose, at(1.5, 0));
    set(MoveNetMultiPose::left_ankle, at(-1.8, 0.2));
    p.box_min = VPoint2D(1e9, 1e9);
    p.box_max = VPoint2D(-1e9, -1e9);
    for (const auto& k : p.keypoints)
        if (k.score > 0) {
            p.box_min = VPoint2D(std::min(p.box_min.x, k.position.x), std::min(p.box_min.y, k.position.y));
            p.box_max = VPoint2D(std::max(p.box_max.x, k.position.x), std::max(p.box_max.y, k.position.y));
        }
    return p;
}

}  // namespace

TEST(PersonPoseEstimator, WindowsCoverTheSideAndOverlap)
{
    struct Case
    {
        int length;
        std::vector<int> starts;
    };
    for (const Case& c : {Case{1, {0}}, Case{640, {0}}, Case{641, {0, 1}}, Case{1120, {0, 480}},
                          Case{1121, {0, 241, 481}}, Case{2000, {0, 453, 907, 1360}}}) {
        EXPECT_EQ(PersonPoseEstimator::s_window_starts(c.length), c.starts) << c.length;
        const std::vector<int> s = PersonPoseEstimator::s_window_starts(c.length);
        EXPECT_GE(s.back() + 640, std::min(c.length, 640 + s.back()));
        EXPECT_EQ(s.back() + 640 >= c.length || c.length <= 640, true) << c.length;
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_LE(s[i] - s[i - 1], 640 - 160) << c.length;
    }
}

TEST(PersonPoseEstimator, BlazePoseSeesThePersonTorsoUp)
{
    // The torso pointing up, right, down and at 30 degrees: in the network's
    // square the shoulders are always straight above the hips, and the
    // hips at its centre.
    const double pi = std::acos(-1.0);
    for (double turn : {0.0, 90.0, 180.0, -90.0, 30.0}) {
        const double a = turn * pi / 180.0;
        const VPoint2D up(std::sin(a), -std::cos(a));
        const MoveNetMultiPose::Person p = upright_person(VPoint2D(300, 200), up, 50);
        const PoseNetworkCrop crop = PersonPoseEstimator::s_blazepose_crop(p);
        const int S = BlazePoseFull::input_size;
        const VPoint2D hips = crop.to_network_point(VPoint2D(300, 200), S);
        const VPoint2D shoulders = crop.to_network_point(
            VPoint2D(0.5 * (p.keypoints[MoveNetMultiPose::left_shoulder].position.x +
                            p.keypoints[MoveNetMultiPose::right_shoulder].position.x),
                     0.5 * (p.keypoints[MoveNetMultiPose::left_shoulder].position.y +
                            p.keypoints[MoveNetMultiPose::right_shoulder].position.y)),
            S);
        EXPECT_NEAR(hips.x, S / 2.0, 1e-9) << turn;
        EXPECT_NEAR(hips.y, S / 2.0, 1e-9) << turn;
        EXPECT_NEAR(shoulders.x, hips.x, 1e-9) << turn;
        EXPECT_LT(shoulders.y, hips.y - 10) << turn;
        // The farthest keypoint (the ankle, 1.81 lengths away) sets the side.
        EXPECT_NEAR(crop.inq_side(), 2.5 * 50 * std::hypot(1.8, 0.2), 1e-9) << turn;
    }
    // Cut off above the hips: the hips three nose-to-shoulders lengths below
    // the shoulders (here 0.5 x 50 above them, so 75 below, at y 225).
    MoveNetMultiPose::Person p = upright_person(VPoint2D(300, 200), VPoint2D(0, -1), 50);
    p.keypoints[MoveNetMultiPose::left_hip].score = 0.05;
    const PoseNetworkCrop cut = PersonPoseEstimator::s_blazepose_crop(p);
    EXPECT_NEAR(cut.inq_centre().x, 300, 1e-9);
    EXPECT_NEAR(cut.inq_centre().y, 150 + 75, 1e-9);
    EXPECT_NEAR(cut.inq_angle(), 0.0, 1e-12);
    // Without hips or nose a person is seen upright in its box, enlarged 1.25x.
    p.keypoints[MoveNetMultiPose::nose].score = 0.05;
    const PoseNetworkCrop crop = PersonPoseEstimator::s_blazepose_crop(p);
    EXPECT_DOUBLE_EQ(crop.inq_angle(), 0.0);
    EXPECT_NEAR(crop.inq_side(), 1.25 * (p.box_max.y - p.box_min.y), 1e-9);
    EXPECT_NEAR(crop.inq_centre().y, 0.5 * (p.box_min.y + p.box_max.y), 1e-9);
    // EfficientPose: the box squared and enlarged 1.2x, upright.
    const PoseNetworkCrop e = PersonPoseEstimator::s_efficientpose_crop(p);
    EXPECT_NEAR(e.inq_side(), 1.2 * (p.box_max.y - p.box_min.y), 1e-9);
    EXPECT_NEAR(e.inq_centre().x, 0.5 * (p.box_min.x + p.box_max.x), 1e-9);
    EXPECT_DOUBLE_EQ(e.inq_angle(), 0.0);
}

TEST(PersonPoseEstimator, FusesTheTwoNetworksJoints)
{
    BlazePoseFull::Pose bp;
    for (auto& l : bp.landmarks) {
        l.visibility = 0.9;
        l.position = VPoint2D(0, 0);
    }
    std::array<EfficientPose::Joint2D, EfficientPose::no_joints> ep{};
    auto b = [&](BlazePoseFull::Landmark l, double x, double y, double v) {
        bp.landmarks[size_t(l)].position = VPoint2D(x, y);
        bp.landmarks[size_t(l)].visibility = v;
    };
    auto e = [&](EfficientPose::Joint j, double x, double y, double c) {
        ep[size_t(j)].position = VPoint2D(x, y);
        ep[size_t(j)].confidence = c;
    };
    const double height = 200;
    // Agreeing (within 20 pixels): averaged, the higher confidence.
    b(BlazePoseFull::left_shoulder, 110, 50, 0.8);
    e(EfficientPose::left_shoulder, 120, 50, 0.95);
    // Disagreeing: BlazePose's.
    b(BlazePoseFull::right_shoulder, 70, 50, 0.9);
    e(EfficientPose::right_shoulder, 70, 80, 0.9);
    // BlazePose does not see it: EfficientPose's.
    b(BlazePoseFull::left_wrist, 10, 10, 0.3);
    e(EfficientPose::left_wrist, 130, 120, 0.7);
    // Neither sees it: nothing.
    b(BlazePoseFull::right_wrist, 60, 120, 0.2);
    e(EfficientPose::right_wrist, 60, 120, 0.4);
    // The networks' own left and right, not the picture's.
    b(BlazePoseFull::left_ankle, 60, 190, 0.9);
    b(BlazePoseFull::right_ankle, 140, 190, 0.9);
    b(BlazePoseFull::left_hip, 110, 110, 0.9);
    b(BlazePoseFull::right_hip, 90, 110, 0.9);
    // Eyes at y 20, mouth at y 40.
    b(BlazePoseFull::left_eye, 105, 20, 0.99);
    b(BlazePoseFull::right_eye, 95, 20, 0.99);
    b(BlazePoseFull::mouth_left, 104, 40, 0.97);
    b(BlazePoseFull::mouth_right, 96, 40, 0.97);

    const PersonPose p = PersonPoseEstimator::s_fuse(&bp, &ep, height);
    EXPECT_NEAR(p.joints[PersonPose::left_shoulder].x, 115, 1e-12);
    EXPECT_NEAR(p.confidence[PersonPose::left_shoulder], 0.95, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::right_shoulder].y, 50, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::left_wrist].x, 130, 1e-12);
    EXPECT_NEAR(p.confidence[PersonPose::left_wrist], 0.7, 1e-12);
    EXPECT_EQ(p.confidence[PersonPose::right_wrist], 0.0);
    EXPECT_FALSE(p.joints[PersonPose::right_wrist].inq_is_set());
    EXPECT_NEAR(p.joints[PersonPose::left_ankle].x, 60, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::right_ankle].x, 140, 1e-12);
    // The face box: 2.5 eye-mouth distances high, its top 0.95 of them above the eyes.
    EXPECT_NEAR(p.joints[PersonPose::forehead].x, 100, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::forehead].y, 20 - 0.95 * 20, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::chin].y, 20 + 1.55 * 20, 1e-12);
    EXPECT_NEAR(p.confidence[PersonPose::forehead], 0.97, 1e-12);
    // Chest and pelvis at 0.1 and 0.9 from the shoulders' midpoint (92.5, 50)
    // to the hips' (100, 110), at the lowest of the four confidences.
    EXPECT_NEAR(p.joints[PersonPose::chest].x, 92.5 + 0.1 * 7.5, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::chest].y, 50 + 0.1 * 60, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::pelvis].x, 92.5 + 0.9 * 7.5, 1e-12);
    EXPECT_NEAR(p.joints[PersonPose::pelvis].y, 50 + 0.9 * 60, 1e-12);
    EXPECT_NEAR(p.confidence[PersonPose::chest], 0.9, 1e-12);

    // A face the network does not see, and shoulders neither network sees:
    // no forehead, chin, chest or pelvis.
    bp.landmarks[BlazePoseFull::mouth_left].visibility = 0.4;
    bp.landmarks[BlazePoseFull::right_shoulder].visibility = 0.1;
    ep[EfficientPose::right_shoulder].confidence = 0.1;
    const PersonPose q = PersonPoseEstimator::s_fuse(&bp, &ep, height);
    for (int j : {PersonPose::forehead, PersonPose::chin, PersonPose::chest, PersonPose::pelvis})
        EXPECT_EQ(q.confidence[size_t(j)], 0.0) << j;
    // Only EfficientPose: its joints, nothing of the face.
    const PersonPose r = PersonPoseEstimator::s_fuse(nullptr, &ep, height);
    EXPECT_NEAR(r.joints[PersonPose::left_shoulder].x, 120, 1e-12);
    EXPECT_EQ(r.confidence[PersonPose::forehead], 0.0);
    const PersonPose none = PersonPoseEstimator::s_fuse(nullptr, nullptr, height);
    for (double c : none.confidence)
        EXPECT_EQ(c, 0.0);
}
