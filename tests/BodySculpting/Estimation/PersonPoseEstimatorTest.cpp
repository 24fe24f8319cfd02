// The person estimator's own rules, without the networks: the windows of a
// large picture, the squares the two per-person networks see, and the
// joints it makes of their findings (design order, the person's own sides,
// fusion, face box, chest and pelvis, no belly button).
#include "BodySculpting/Estimation/PersonPoseEstimator.h"

#include "HLXFaceLib/Networks/FaceMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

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

// The vote of the networks on joints the fusion holds weakly, not at all,
// or firmly from one network alone, for a person 100 pixels high
// (agreement within 10 pixels). Each case sets the fused joint and the
// four networks' findings of one joint (Thunder's at 0: not given); the
// shoulders and hips stand firm (0.95) and shared by EfficientPose, so
// that every limb joint has the joint above it.
TEST(PersonPoseEstimator, VotesOnTheJointsNoNetworkSeesClearly)
{
    struct Finding
    {
        double x, y, c;
    };
    struct Case
    {
        const char* what;
        Finding fused, blazepose, efficientpose, movenet, thunder;
        bool kept;
        double x, y, c;
    };
    const Case cases[] = {
        // A firm fused joint another network shares stays, though two
        // others agree elsewhere with more confidence.
        {"firm, shared", {50, 60, 0.9}, {50, 60, 0.9}, {56, 62, 0.3}, {81, 80, 0.6}, {80, 81, 0.65}, true, 50, 60, 0.9},
        // A firm one nobody shares and two others contradict together:
        // their mean, 1 - 0.5 x 0.6, however confident its network is.
        {"firm, outvoted", {50, 60, 0.9}, {50, 60, 0.9}, {80, 80, 0.5}, {81, 80, 0.4}, {0, 0, 0}, true, 80.5, 80, 0.7},
        // A firm one nobody shares, without a group against it: gone, as
        // Thunder votes too (the case without Thunder follows the table).
        {"firm, lone", {50, 60, 0.9}, {50, 60, 0.9}, {80, 80, 0.5}, {20, 20, 0.4}, {0, 0, 0}, false, 0, 0, 0},
        // The same shared by Thunder alone: as it was.
        {"firm, shared by Thunder", {50, 60, 0.9}, {50, 60, 0.9}, {80, 80, 0.5}, {20, 20, 0.4}, {53, 57, 0.4}, true, 50, 60, 0.9},
        // A firm one whose findings the vote was not given (no network
        // near it, none agreeing elsewhere): as it was.
        {"firm, unseen by the vote", {50, 60, 0.9}, {0, 0, 0}, {80, 80, 0.1}, {20, 20, 0.1}, {0, 0, 0}, true, 50, 60, 0.9},
        // A weak one the two others contradict together: their mean, as
        // independent evidence 1 - 0.58 x 0.85, at least 0.5.
        {"contradicted", {20, 30, 0.55}, {20, 30, 0.55}, {50, 60, 0.42}, {54, 62, 0.15}, {0, 0, 0}, true, 52, 61, 0.507},
        // A weak one inside the agreement of its group: as it was.
        {"confirmed", {20, 30, 0.6}, {20, 30, 0.6}, {24, 30, 0.4}, {70, 70, 0.2}, {0, 0, 0}, true, 20, 30, 0.6},
        // A weak one nobody shares: gone.
        {"lone", {20, 30, 0.62}, {20, 30, 0.62}, {40, 30, 0.1}, {60, 30, 0.1}, {0, 0, 0}, false, 0, 0, 0},
        // A weak one Thunder shares: as it was.
        {"confirmed by Thunder", {20, 30, 0.62}, {20, 30, 0.62}, {40, 30, 0.1}, {60, 30, 0.1}, {24, 33, 0.35}, true, 20, 30, 0.62},
        // A missing one two networks agree on: their mean, 1 - 0.67 x 0.42.
        {"filled", {0, 0, 0}, {40, 50, 0.33}, {46, 54, 0.58}, {90, 90, 0.6}, {0, 0, 0}, true, 43, 52, 0.7186},
        // A missing one MultiPose and Thunder agree on: 1 - 0.8 x 0.4.
        {"filled by Thunder", {0, 0, 0}, {40, 50, 0.2}, {0, 0, 0}, {46, 54, 0.2}, {42, 50, 0.6}, true, 44, 52, 0.68},
        // Three agreeing: the mean of all three.
        {"three", {0, 0, 0}, {40, 50, 0.4}, {46, 50, 0.4}, {43, 56, 0.4}, {0, 0, 0}, true, 43, 52, 1 - 0.6 * 0.6 * 0.6},
        // Four agreeing: the mean of all four, (176, 212) / 4.
        {"four", {0, 0, 0}, {40, 50, 0.4}, {46, 50, 0.4}, {43, 56, 0.4}, {47, 56, 0.4}, true, 44, 53, 1 - std::pow(0.6, 4)},
        // Below every network's floor (Thunder's is BlazePose's): nothing.
        {"unseen", {0, 0, 0}, {40, 50, 0.2}, {41, 50, 0.2}, {42, 50, 0.1}, {40, 51, 0.29}, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        BlazePoseFull::Pose bp;
        std::array<EfficientPose::Joint2D, EfficientPose::no_joints> ep{};
        MoveNetMultiPose::Person mp;
        MoveNetThunder::Pose th;
        PersonPose person;
        const auto firm = [&](PersonPose::Joint j, BlazePoseFull::Landmark l, EfficientPose::Joint e, double x, double y) {
            person.joints[size_t(j)] = VPoint2D(x, y);
            person.confidence[size_t(j)] = 0.95;
            bp.landmarks[size_t(l)].position = VPoint2D(x, y);
            bp.landmarks[size_t(l)].visibility = 0.95;
            ep[size_t(e)].position = VPoint2D(x + 1, y);
            ep[size_t(e)].confidence = 0.9;
        };
        firm(PersonPose::left_shoulder, BlazePoseFull::left_shoulder, EfficientPose::left_shoulder, 60, 20);
        firm(PersonPose::right_shoulder, BlazePoseFull::right_shoulder, EfficientPose::right_shoulder, 40, 20);
        firm(PersonPose::left_hip, BlazePoseFull::left_hip, EfficientPose::left_hip, 56, 50);
        firm(PersonPose::right_hip, BlazePoseFull::right_hip, EfficientPose::right_hip, 44, 50);
        // The joint voted on: the left elbow.
        if (k.fused.c > 0) {
            person.joints[PersonPose::left_elbow] = VPoint2D(k.fused.x, k.fused.y);
            person.confidence[PersonPose::left_elbow] = k.fused.c;
        }
        bp.landmarks[BlazePoseFull::left_elbow].position = VPoint2D(k.blazepose.x, k.blazepose.y);
        bp.landmarks[BlazePoseFull::left_elbow].visibility = k.blazepose.c;
        ep[EfficientPose::left_elbow].position = VPoint2D(k.efficientpose.x, k.efficientpose.y);
        ep[EfficientPose::left_elbow].confidence = k.efficientpose.c;
        mp.keypoints[MoveNetMultiPose::left_elbow].position = VPoint2D(k.movenet.x, k.movenet.y);
        mp.keypoints[MoveNetMultiPose::left_elbow].score = k.movenet.c;
        th.keypoints[MoveNetThunder::left_elbow].position = VPoint2D(k.thunder.x, k.thunder.y);
        th.keypoints[MoveNetThunder::left_elbow].score = k.thunder.c;
        PersonPoseEstimator::s_vote(&bp, &ep, &mp, &th, 100, &person);
        const VPoint2D& got = person.joints[PersonPose::left_elbow];
        const double c = person.confidence[PersonPose::left_elbow];
        if (!k.kept) {
            EXPECT_EQ(c, 0.0) << k.what;
            EXPECT_FALSE(got.inq_is_set()) << k.what;
            continue;
        }
        EXPECT_NEAR(got.x, k.x, 1e-9) << k.what;
        EXPECT_NEAR(got.y, k.y, 1e-9) << k.what;
        EXPECT_NEAR(c, k.c, 1e-9) << k.what;
        // The firm joints never move; chest and pelvis follow them.
        EXPECT_EQ(person.joints[PersonPose::left_shoulder].x, 60) << k.what;
        EXPECT_NEAR(person.joints[PersonPose::chest].y, 20 + 0.1 * 30, 1e-12) << k.what;
        EXPECT_NEAR(person.joints[PersonPose::pelvis].y, 20 + 0.9 * 30, 1e-12) << k.what;
    }
    // Without Thunder a firm joint nobody shares stays where no group
    // contradicts it, and gives way where one does.
    for (const bool contradicted : {false, true}) {
        BlazePoseFull::Pose bp;
        std::array<EfficientPose::Joint2D, EfficientPose::no_joints> ep{};
        MoveNetMultiPose::Person mp;
        PersonPose person;
        person.joints[PersonPose::left_shoulder] = VPoint2D(60, 20);
        person.confidence[PersonPose::left_shoulder] = 0.95;
        person.joints[PersonPose::left_elbow] = VPoint2D(50, 60);
        person.confidence[PersonPose::left_elbow] = 0.9;
        bp.landmarks[BlazePoseFull::left_elbow].position = VPoint2D(50, 60);
        bp.landmarks[BlazePoseFull::left_elbow].visibility = 0.9;
        ep[EfficientPose::left_elbow].position = VPoint2D(80, 80);
        ep[EfficientPose::left_elbow].confidence = 0.5;
        mp.keypoints[MoveNetMultiPose::left_elbow].position = contradicted ? VPoint2D(81, 80) : VPoint2D(20, 20);
        mp.keypoints[MoveNetMultiPose::left_elbow].score = 0.4;
        PersonPoseEstimator::s_vote(&bp, &ep, &mp, nullptr, 100, &person);
        EXPECT_EQ(person.joints[PersonPose::left_elbow].x, contradicted ? 80.5 : 50) << contradicted;
        EXPECT_NEAR(person.confidence[PersonPose::left_elbow], contradicted ? 0.7 : 0.9, 1e-12) << contradicted;
    }
}

// A joint is only voted in below a joint that is there: a wrist the networks
// agree on under a missing elbow goes, and the wrist under an elbow that
// the vote fills stays.
TEST(PersonPoseEstimator, VotesOnlyBelowAJointThatIsThere)
{
    BlazePoseFull::Pose bp;
    std::array<EfficientPose::Joint2D, EfficientPose::no_joints> ep{};
    MoveNetMultiPose::Person mp;
    PersonPose person;
    person.joints[PersonPose::left_shoulder] = VPoint2D(60, 20);
    person.confidence[PersonPose::left_shoulder] = 0.95;
    // A wrist the fusion holds weakly and two networks agree on.
    person.joints[PersonPose::left_wrist] = VPoint2D(70, 70);
    person.confidence[PersonPose::left_wrist] = 0.6;
    bp.landmarks[BlazePoseFull::left_wrist].position = VPoint2D(70, 70);
    bp.landmarks[BlazePoseFull::left_wrist].visibility = 0.6;
    ep[EfficientPose::left_wrist].position = VPoint2D(72, 70);
    ep[EfficientPose::left_wrist].confidence = 0.5;
    PersonPose without = person;
    PersonPoseEstimator::s_vote(&bp, &ep, &mp, nullptr, 100, &without);
    EXPECT_EQ(without.confidence[PersonPose::left_elbow], 0.0);
    EXPECT_EQ(without.confidence[PersonPose::left_wrist], 0.0);
    EXPECT_FALSE(without.joints[PersonPose::left_wrist].inq_is_set());
    // The elbow agreed on by EfficientPose and MoveNet: the wrist stays.
    ep[EfficientPose::left_elbow].position = VPoint2D(66, 45);
    ep[EfficientPose::left_elbow].confidence = 0.4;
    mp.keypoints[MoveNetMultiPose::left_elbow].position = VPoint2D(68, 45);
    mp.keypoints[MoveNetMultiPose::left_elbow].score = 0.3;
    PersonPoseEstimator::s_vote(&bp, &ep, &mp, nullptr, 100, &person);
    EXPECT_NEAR(person.joints[PersonPose::left_elbow].x, 67, 1e-12);
    EXPECT_NEAR(person.confidence[PersonPose::left_elbow], 0.58, 1e-12);
    EXPECT_NEAR(person.joints[PersonPose::left_wrist].x, 70, 1e-12);
    EXPECT_NEAR(person.confidence[PersonPose::left_wrist], 0.6, 1e-12);
    // No networks at all: weak joints go, firm ones stay.
    PersonPose alone = person;
    PersonPoseEstimator::s_vote(nullptr, nullptr, nullptr, nullptr, 100, &alone);
    EXPECT_EQ(alone.confidence[PersonPose::left_elbow], 0.0);
    EXPECT_EQ(alone.confidence[PersonPose::left_shoulder], 0.95);
    PersonPoseEstimator::s_vote(&bp, &ep, &mp, nullptr, 100, nullptr);
}

// A settled person (every limb joint firm and shared by a second network)
// is what the vote leaves it, whatever Thunder finds; a person with one
// firm joint nobody shares, or one weak joint, is not settled, and there
// Thunder's finding counts.
TEST(PersonPoseEstimator, SettledPersonIsLeftAsItIsWhateverThunderFinds)
{
    using P = PersonPose;
    using BP = BlazePoseFull;
    using EP = EfficientPose;
    using MP = MoveNetMultiPose;
    const struct
    {
        P::Joint joint;
        BP::Landmark landmark;
        EP::Joint efficient;
        MP::Keypoint keypoint;
        double x, y;
    } limbs[] = {{P::left_shoulder, BP::left_shoulder, EP::left_shoulder, MP::left_shoulder, 60, 20},
                 {P::right_shoulder, BP::right_shoulder, EP::right_shoulder, MP::right_shoulder, 40, 20},
                 {P::left_elbow, BP::left_elbow, EP::left_elbow, MP::left_elbow, 66, 35},
                 {P::right_elbow, BP::right_elbow, EP::right_elbow, MP::right_elbow, 34, 35},
                 {P::left_wrist, BP::left_wrist, EP::left_wrist, MP::left_wrist, 70, 50},
                 {P::right_wrist, BP::right_wrist, EP::right_wrist, MP::right_wrist, 30, 50},
                 {P::left_hip, BP::left_hip, EP::left_hip, MP::left_hip, 56, 50},
                 {P::right_hip, BP::right_hip, EP::right_hip, MP::right_hip, 44, 50},
                 {P::left_knee, BP::left_knee, EP::left_knee, MP::left_knee, 57, 70},
                 {P::right_knee, BP::right_knee, EP::right_knee, MP::right_knee, 43, 70},
                 {P::left_ankle, BP::left_ankle, EP::left_ankle, MP::left_ankle, 58, 90},
                 {P::right_ankle, BP::right_ankle, EP::right_ankle, MP::right_ankle, 42, 90}};
    BP::Pose bp;
    std::array<EP::Joint2D, EP::no_joints> ep{};
    MP::Person mp;
    PersonPose person;
    for (const auto& l : limbs) {
        person.joints[size_t(l.joint)] = VPoint2D(l.x, l.y);
        person.confidence[size_t(l.joint)] = 0.9;
        bp.landmarks[size_t(l.landmark)].position = VPoint2D(l.x, l.y);
        bp.landmarks[size_t(l.landmark)].visibility = 0.9;
        // EfficientPose 4 pixels off (the agreement is 10), MultiPose far.
        ep[size_t(l.efficient)].position = VPoint2D(l.x + 4, l.y);
        ep[size_t(l.efficient)].confidence = 0.4;
        mp.keypoints[size_t(l.keypoint)].position = VPoint2D(l.x + 30, l.y + 30);
        mp.keypoints[size_t(l.keypoint)].score = 0.5;
    }
    const auto same = [](const PersonPose& a, const PersonPose& b) {
        for (size_t j = 0; j < size_t(P::no_joints); ++j)
            if (a.confidence[j] != b.confidence[j] || a.joints[j].x != b.joints[j].x || a.joints[j].y != b.joints[j].y)
                return false;
        return true;
    };
    EXPECT_TRUE(PersonPoseEstimator::s_settled(&bp, &ep, &mp, 100, person));
    PersonPose plain = person;
    PersonPoseEstimator::s_vote(&bp, &ep, &mp, nullptr, 100, &plain);
    for (const auto& l : limbs) {
        EXPECT_EQ(plain.joints[size_t(l.joint)].x, l.x);
        EXPECT_EQ(plain.confidence[size_t(l.joint)], 0.9);
    }
    // Thunder anywhere, at any score, among the others or beside MultiPose.
    std::mt19937 random(116);
    std::uniform_real_distribution<double> place(0, 120), score(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        MoveNetThunder::Pose th;
        for (const auto& l : limbs) {
            auto& k = th.keypoints[size_t(l.keypoint)];
            k.position = trial % 2 ? VPoint2D(l.x + 30 + score(random), l.y + 30) : VPoint2D(place(random), place(random));
            k.score = score(random);
        }
        PersonPose voted = person;
        PersonPoseEstimator::s_vote(&bp, &ep, &mp, &th, 100, &voted);
        ASSERT_TRUE(same(voted, plain)) << trial;
    }

    // The left knee firm from BlazePose alone (EfficientPose under its
    // floor): not settled; it stays without Thunder, goes where Thunder
    // votes and does not find it, and Thunder agreeing with MultiPose puts
    // it at their mean.
    std::array<EP::Joint2D, EP::no_joints> ep_lone = ep;
    ep_lone[EP::left_knee].confidence = 0.2;
    EXPECT_FALSE(PersonPoseEstimator::s_settled(&bp, &ep_lone, &mp, 100, person));
    MoveNetThunder::Pose th;
    th.keypoints[MoveNetThunder::left_knee].position = VPoint2D(57 + 30 + 2, 70 + 30);
    th.keypoints[MoveNetThunder::left_knee].score = 0.6;
    PersonPose lone = person;
    PersonPoseEstimator::s_vote(&bp, &ep_lone, &mp, nullptr, 100, &lone);
    EXPECT_EQ(lone.joints[P::left_knee].x, 57);
    EXPECT_EQ(lone.confidence[P::left_knee], 0.9);
    lone = person;
    const MoveNetThunder::Pose th_unseen;
    PersonPoseEstimator::s_vote(&bp, &ep_lone, &mp, &th_unseen, 100, &lone);
    EXPECT_EQ(lone.confidence[P::left_knee], 0.0);
    EXPECT_FALSE(lone.joints[P::left_knee].inq_is_set());
    lone = person;
    PersonPoseEstimator::s_vote(&bp, &ep_lone, &mp, &th, 100, &lone);
    EXPECT_NEAR(lone.joints[P::left_knee].x, 57 + 31, 1e-12);
    EXPECT_NEAR(lone.joints[P::left_knee].y, 100, 1e-12);
    EXPECT_NEAR(lone.confidence[P::left_knee], 1 - 0.5 * 0.4, 1e-12);

    // One weak joint: not settled.
    PersonPose weak = person;
    weak.confidence[P::right_wrist] = PersonPoseEstimator::lone_trust - 0.01;
    EXPECT_FALSE(PersonPoseEstimator::s_settled(&bp, &ep, &mp, 100, weak));
    // No networks: nothing is shared.
    EXPECT_FALSE(PersonPoseEstimator::s_settled(nullptr, nullptr, nullptr, 100, person));
}

// The face mesh's forehead and chin: the top of its face oval (the face
// library's list begins at the forehead's middle) and point 152, on the
// oval too; only a valid mesh that is a face is taken.
TEST(PersonPoseEstimator, ForeheadAndChinFromTheFaceMesh)
{
    const std::vector<int>& oval = HLXFaceLib::FaceMesh::s_face_oval();
    ASSERT_FALSE(oval.empty());
    EXPECT_EQ(PersonPoseEstimator::mesh_forehead, oval.front());
    EXPECT_NE(std::find(oval.begin(), oval.end(), PersonPoseEstimator::mesh_chin), oval.end());

    HLXFaceLib::FaceMesh mesh;
    for (int i = 0; i < HLXFaceLib::FaceMesh::no_points; ++i)
        mesh.points.emplace_back(float(i), float(2 * i), 0.0f);
    mesh.face_score = 0.9;
    VPoint2D forehead, chin;
    ASSERT_TRUE(PersonPoseEstimator::s_mesh_forehead_and_chin(mesh, &forehead, &chin));
    EXPECT_EQ(forehead.x, 10.0);
    EXPECT_EQ(forehead.y, 20.0);
    EXPECT_EQ(chin.x, 152.0);
    EXPECT_EQ(chin.y, 304.0);
    // Not a face, not whole, not finite: nothing taken.
    HLXFaceLib::FaceMesh doubtful = mesh;
    doubtful.face_score = 0.4;
    EXPECT_FALSE(PersonPoseEstimator::s_mesh_forehead_and_chin(doubtful, &forehead, &chin));
    HLXFaceLib::FaceMesh short_mesh = mesh;
    short_mesh.points.pop_back();
    EXPECT_FALSE(PersonPoseEstimator::s_mesh_forehead_and_chin(short_mesh, &forehead, &chin));
    HLXFaceLib::FaceMesh broken = mesh;
    broken.points[10].x = std::nanf("");
    EXPECT_FALSE(PersonPoseEstimator::s_mesh_forehead_and_chin(broken, &forehead, &chin));
    EXPECT_FALSE(PersonPoseEstimator::s_mesh_forehead_and_chin(HLXFaceLib::FaceMesh(), &forehead, &chin));
}

// Thunder fills only what the person lacks, from the top down: a lone
// keypoint below a missing joint stays out, one below a joint Thunder has
// just filled comes in, weak keypoints stay out, joints the person has are
// kept, and chest and pelvis follow filled shoulders and hips.
TEST(PersonPoseEstimator, ThunderFillsTheLimbJointsThePersonLacks)
{
    using T = MoveNetThunder;
    using P = PersonPose;
    MoveNetThunder::Pose thunder;
    for (int k = 0; k < T::no_keypoints; ++k) {
        thunder.keypoints[size_t(k)].position = VPoint2D(1000 + 10 * k, 2000 + 10 * k);
        thunder.keypoints[size_t(k)].score = 0.8;
    }
    thunder.keypoints[T::right_knee].score = PersonPoseEstimator::vote_floor - 0.01;

    // Found: both shoulders, the left elbow, the left hip. Missing: the
    // wrists, the right elbow, the right hip (Thunder fills it, then its
    // knee is too weak, so its ankle stays out though Thunder scores it),
    // the left knee and ankle (filled down the chain).
    PersonPose person;
    const auto found = [&](P::Joint j, double x, double y) {
        person.joints[size_t(j)] = VPoint2D(x, y);
        person.confidence[size_t(j)] = 0.9;
    };
    found(P::left_shoulder, 10, 20);
    found(P::right_shoulder, 30, 20);
    found(P::left_elbow, 5, 40);
    found(P::left_hip, 12, 60);
    EXPECT_TRUE(PersonPoseEstimator::s_lacks_limb_joint(person));
    PersonPoseEstimator::s_fill_from_thunder(thunder, &person);

    struct Want
    {
        P::Joint joint;
        int keypoint;  // -1: kept as found; -2: left out
    };
    const Want wants[] = {{P::left_shoulder, -1},          {P::right_shoulder, -1},     {P::left_elbow, -1},
                          {P::right_elbow, T::right_elbow}, {P::left_wrist, T::left_wrist}, {P::right_wrist, T::right_wrist},
                          {P::left_hip, -1},               {P::right_hip, T::right_hip}, {P::left_knee, T::left_knee},
                          {P::right_knee, -2},             {P::left_ankle, T::left_ankle}, {P::right_ankle, -2}};
    for (const Want& w : wants) {
        SCOPED_TRACE(int(w.joint));
        const size_t j = size_t(w.joint);
        if (w.keypoint == -2) {
            EXPECT_EQ(person.confidence[j], 0.0);
        } else if (w.keypoint == -1) {
            EXPECT_EQ(person.confidence[j], 0.9);
            EXPECT_LT(person.joints[j].x, 100.0);
        } else {
            EXPECT_EQ(person.confidence[j], 0.8);
            EXPECT_EQ(person.joints[j].x, thunder.keypoints[size_t(w.keypoint)].position.x);
            EXPECT_EQ(person.joints[j].y, thunder.keypoints[size_t(w.keypoint)].position.y);
        }
    }
    // Chest and pelvis on the line between the shoulders' and the hips'
    // midpoints, the right hip Thunder's.
    const VPoint2D shoulders(20, 20);
    const VPoint2D hips(0.5 * (12 + thunder.keypoints[T::right_hip].position.x),
                        0.5 * (60 + thunder.keypoints[T::right_hip].position.y));
    EXPECT_NEAR(person.joints[P::chest].x, shoulders.x + 0.1 * (hips.x - shoulders.x), 1e-9);
    EXPECT_NEAR(person.joints[P::pelvis].y, shoulders.y + 0.9 * (hips.y - shoulders.y), 1e-9);
    EXPECT_GT(person.confidence[P::pelvis], 0.0);
    EXPECT_TRUE(PersonPoseEstimator::s_lacks_limb_joint(person));

    // A whole person is left as it is, and nothing happens without one.
    PersonPose whole = person;
    for (int j = 0; j < P::no_joints; ++j)
        whole.confidence[size_t(j)] = 0.7;
    EXPECT_FALSE(PersonPoseEstimator::s_lacks_limb_joint(whole));
    const PersonPose before = whole;
    PersonPoseEstimator::s_fill_from_thunder(thunder, &whole);
    for (int j = 0; j < P::no_joints; ++j)
        EXPECT_EQ(whole.joints[size_t(j)].x, before.joints[size_t(j)].x) << j;
    PersonPoseEstimator::s_fill_from_thunder(thunder, nullptr);
}

// Thunder's pose is the person's unless MultiPose sees the person's nose
// and Thunder's lies farther than a tenth of the height from it (the same
// square holding a second person, whom Thunder followed). The bound is
// inclusive; an unseen or lost nose on MultiPose's side keeps Thunder.
TEST(PersonPoseEstimator, ThunderIsThePersonsWhereTheirNosesAgree)
{
    const double height = 400, near = PersonPoseEstimator::agreement * height;
    struct Case
    {
        double mp_score;  // MultiPose's nose score
        double dx, dy;    // Thunder's nose from MultiPose's
        bool finite_thunder;
        bool want;
    };
    const double seen = MoveNetMultiPose::keypoint_threshold + 0.01;
    const Case cases[] = {
        {seen, 0, 0, true, true},
        {seen, 0.6 * near, 0.8 * near, true, true},     // exactly a tenth away
        {seen, 0.6 * near, 0.81 * near, true, false},   // just beyond it
        {seen, -3.3 * near, 0.4 * near, true, false},   // another head of the square
        {MoveNetMultiPose::keypoint_threshold, 5 * near, 0, true, true},  // MultiPose does not see it
        {0.0, 5 * near, 0, true, true},
        {seen, 0, 0, false, false},                      // Thunder's nose lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mp_score << " " << c.dx << " " << c.dy);
        MoveNetMultiPose::Person person;
        person.keypoints[MoveNetMultiPose::nose].position = VPoint2D(180, 115);
        person.keypoints[MoveNetMultiPose::nose].score = c.mp_score;
        MoveNetThunder::Pose thunder;
        thunder.keypoints[MoveNetThunder::nose].position =
            c.finite_thunder ? VPoint2D(180 + c.dx, 115 + c.dy) : VPoint2D(std::nan(""), 115);
        thunder.keypoints[MoveNetThunder::nose].score = 0.3;
        EXPECT_EQ(PersonPoseEstimator::s_thunder_sees_person(person, thunder, height), c.want);
    }
    // MultiPose's nose not finite: nothing to compare, Thunder kept.
    MoveNetMultiPose::Person lost;
    lost.keypoints[MoveNetMultiPose::nose].position = VPoint2D(std::nan(""), 0);
    lost.keypoints[MoveNetMultiPose::nose].score = seen;
    EXPECT_TRUE(PersonPoseEstimator::s_thunder_sees_person(lost, MoveNetThunder::Pose(), height));
}
