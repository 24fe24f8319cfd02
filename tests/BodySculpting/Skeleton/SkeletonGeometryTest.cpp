// Skeleton geometry: bone vectors and the rebuild from them, moves, the
// mirror, the bounds, blends, the face square and the acute bends.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Names come out in index order, so comparing two of these lists checks the order of the joints as
// well as their names.
std::vector<std::string> joint_names(const Skeleton& s)
{
    std::vector<std::string> out;
    for (const SkeletonVertex* v : s.inq_vertices())
        out.push_back(v->name.to_std_string());
    return out;
}

std::vector<std::string> bone_names(const Skeleton& s)
{
    std::vector<std::string> out;
    for (const SkeletonEdge* e : s.inq_edges())
        out.push_back(e->name.to_std_string());
    return out;
}

// The standing person with the left arm folded at the elbow to the given
// angle between upper and lower arm.
Skeleton with_left_elbow_at(double degrees)
{
    // The wrist sits 80 from the elbow at (250, 290). At 0 degrees it lies on the upper arm at
    // (250, 210), at 90 it is at (330, 290), and at 180 the arm is straight with the wrist at
    // (250, 370). Angles above 180 fold the arm to the other side.
    Skeleton s = bodytest::standing_skeleton();
    const VPoint2D shoulder(250, 205), elbow(250, 290);
    const double a = degrees * M_PI / 180.0;
    // Up the upper arm is -y; turn it by a towards the body's outside.
    const VPoint2D wrist(elbow.x + 80.0 * std::sin(a), elbow.y - 80.0 * std::cos(a));
    s.set_vertex_position("left_shoulder", shoulder);
    s.set_vertex_position("left_elbow", elbow);
    s.set_vertex_position("left_wrist", wrist);
    return s;
}

}  // namespace

TEST(SkeletonGeometry, EdgeVectorsRebuildTheSkeletonForEveryAnchor)
{
    std::mt19937 rng(11);
    // Sixteen joints joined by fifteen bones form a tree, so the bone vectors and one anchor
    // position determine every joint. Each joint takes its turn as anchor k.
    for (unsigned int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        Skeleton s = bodytest::jittered_skeleton(rng, 30.0);
        // Unset joints keep their coordinates in the vectors and become set.
        s.inq_vertex(12u)->position.set_flag = false;
        // Joint 0 is the anchor in the first round and joint 12 in a later one, so an unset anchor
        // is covered too and must also come out set.
        s.inq_vertex(0u)->position.set_flag = false;
        const Skeleton before(s);
        s.set_edge_vectors(s.inq_edge_vectors(), k);
        for (unsigned int i = 0; i < 16; ++i) {
            EXPECT_NEAR(s.inq_vertex_position(static_cast<int>(i)).inq_dist(before.inq_vertex_position(static_cast<int>(i))),
                        0.0, 1e-9)
                << i;
            EXPECT_TRUE(s.inq_vertex_position(static_cast<int>(i)).set_flag) << i;
        }
    }
    // New vectors: every bone takes its vector and the anchor stays.
    Skeleton s = bodytest::standing_skeleton();
    const VPoint2D anchor = s.inq_vertex_position("pelvis");
    std::vector<VPoint2D> v;
    // The vectors all differ, from (-20, 10) for bone 0 to (22, 24) for bone 14, so a vector given
    // to the wrong bone shows up.
    for (unsigned int b = 0; b < 15; ++b)
        v.push_back(VPoint2D(3.0 * b - 20.0, 10.0 + b));
    s.set_edge_vectors(VPoint2DVec(v), 9);
    // Compared exactly, not within a tolerance: the anchor, joint 9, must keep its position rather
    // than have it recomputed.
    EXPECT_EQ(s.inq_vertex_position("pelvis"), anchor);
    const VPoint2DVec got = s.inq_edge_vectors();
    for (unsigned int b = 0; b < 15; ++b)
        EXPECT_NEAR(got.inq(b).inq_dist(v[b]), 0.0, 1e-9) << b;
    // Wrong lengths and anchors change nothing.
    const Skeleton keep(s);
    visiontest::Messages m;
    // Fourteen vectors are one too few, and anchor 16 in the next call is one past the last joint.
    // Each refused call must give one message, hence the count of two.
    s.set_edge_vectors(VPoint2DVec(std::vector<VPoint2D>(14, VPoint2D(1, 1))), 0);
    s.set_edge_vectors(s.inq_edge_vectors(), 16);
    EXPECT_EQ(m.count(), 2u);
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(s.inq_vertex_position(static_cast<int>(i)), keep.inq_vertex_position(static_cast<int>(i)));
}

TEST(SkeletonGeometry, MovesScalesAndSimilarities)
{
    const Skeleton base = bodytest::standing_skeleton();
    Skeleton s(base);
    // Unset joints are treated differently by the two kinds of move: translate shifts them and
    // marks them set, while transform further down leaves both coordinates and flag alone.
    s.inq_vertex(3u)->position.set_flag = false;
    s.translate(VPoint2D(3, -4));
    EXPECT_EQ(s.inq_vertex_position(0), VPoint2D(203, 96));
    EXPECT_TRUE(s.inq_vertex_position(3).set_flag);
    s.rescale(0.5);
    EXPECT_EQ(s.inq_vertex_position(0), VPoint2D(101.5, 48));
    // A quarter turn with scale 2 and shift (10, 20) maps (x, y) to (10 - 2y, 20 + 2x). The
    // forehead at (200, 100) goes to (-190, 420).
    const VTransform2DSim sim(M_PI / 2, 2.0, 10, 20);
    Skeleton t(base);
    t.inq_vertex(3u)->position.set_flag = false;
    t.transform(sim);
    for (unsigned int i = 0; i < 16; ++i) {
        const VPoint2D p = base.inq_vertex_position(static_cast<int>(i));
        if (i == 3) {
            EXPECT_EQ(t.inq_vertex_position(3), p) << "unset points stay";
            EXPECT_FALSE(t.inq_vertex_position(3).set_flag);
            continue;
        }
        EXPECT_NEAR(t.inq_vertex_position(static_cast<int>(i)).x, 10.0 - 2.0 * p.y, 1e-9);
        EXPECT_NEAR(t.inq_vertex_position(static_cast<int>(i)).y, 20.0 + 2.0 * p.x, 1e-9);
    }
}

TEST(SkeletonGeometry, MirrorKeepsLeftAndRightAndTwiceIsTheIdentity)
{
    const Skeleton base = bodytest::standing_skeleton();
    Skeleton s(base);
    // One invalid bone and one unpinned joint, both on the right arm, make the sides unequal, so
    // the checks below can see the flags change sides along with the positions.
    s.inq_edge("right_lower_arm")->valid = false;
    s.inq_vertex("right_wrist")->pinned_flag = false;
    const Skeleton before(s);
    const double width = 400.0;
    s.flip_x(width);
    EXPECT_EQ(joint_names(s), joint_names(before));
    EXPECT_EQ(bone_names(s), bone_names(before));
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(s.inq_vertex(i)->index, i);
    // The joint now called left_elbow is the former right elbow, mirrored.
    const VPoint2D right_elbow = before.inq_vertex_position("right_elbow");
    EXPECT_EQ(s.inq_vertex_position("left_elbow"), VPoint2D(width - right_elbow.x, right_elbow.y));
    // Looking up by name and by index must agree: left_elbow is still joint 4 after the mirror, so
    // code that uses fixed joint numbers keeps its left and right.
    EXPECT_EQ(s.inq_vertex_position("left_elbow"), s.inq_vertex_position(4));
    EXPECT_FALSE(s.inq_edge("left_lower_arm")->valid);
    EXPECT_TRUE(s.inq_edge("right_lower_arm")->valid);
    EXPECT_FALSE(s.inq_vertex("left_wrist")->pinned_flag);
    // Bones still join the joints they joined: the left lower arm runs from
    // the (new) left elbow to the (new) left wrist.
    EXPECT_EQ(s.inq_edge("left_lower_arm")->inq_skeleton_vertex1(), s.inq_vertex("left_elbow"));
    EXPECT_EQ(s.inq_edge("left_lower_arm")->inq_skeleton_vertex2(), s.inq_vertex("left_wrist"));
    // The order of the bones listed at a joint has to survive as well, since callers may address
    // them by position.
    EXPECT_EQ(s.inq_vertex("chest")->inq_skeleton_edges()[1]->name, VString("right_collar"));

    s.flip_x(width);
    EXPECT_EQ(joint_names(s), joint_names(before));
    EXPECT_EQ(bone_names(s), bone_names(before));
    for (unsigned int i = 0; i < 16; ++i) {
        // Both lookups are made in the same skeleton, so this compares pointers. Below, the ends
        // of the bones are compared by name, because the copy has joint objects of its own.
        EXPECT_EQ(s.inq_vertex(i), s.inq_vertex(before.inq_vertex(i)->name));
        EXPECT_EQ(s.inq_vertex_position(static_cast<int>(i)), before.inq_vertex_position(static_cast<int>(i)));
        EXPECT_EQ(s.inq_vertex(i)->pinned_flag, before.inq_vertex(i)->pinned_flag);
    }
    for (unsigned int b = 0; b < 15; ++b) {
        EXPECT_EQ(s.inq_edge(b)->valid, before.inq_edge(b)->valid);
        EXPECT_EQ(s.inq_edge(b)->inq_skeleton_vertex1()->name, before.inq_edge(b)->inq_skeleton_vertex1()->name);
        EXPECT_EQ(s.inq_edge(b)->inq_skeleton_vertex2()->name, before.inq_edge(b)->inq_skeleton_vertex2()->name);
    }
    // A skeleton of other counts is not mirrored.
    Skeleton small;
    // A single joint with a side in its name shows that neither the position nor the left/right
    // naming is touched when the mirror is refused.
    small.add_vertex("left_eye", VPoint2D(10, 10), true);
    visiontest::Messages m;
    small.flip_x(100);
    EXPECT_EQ(small.inq_vertex_position(0), VPoint2D(10, 10));
    EXPECT_EQ(small.inq_vertex(0u)->name, VString("left_eye"));
    EXPECT_TRUE(m.has("Skeleton::flip_x -- only the standard skeleton can be mirrored\n"));
}

TEST(SkeletonGeometry, BoundsFollowValidLimbsAndSetJoints)
{
    const std::vector<VPoint2D> p = bodytest::standing_points();
    // Reference: min and max over the chosen joints.
    auto box = [&p](std::vector<int> joints) {
        // The start values lie beyond any coordinate used here, so the first joint replaces all
        // four. The list must not be empty, or the box would come out inverted.
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int j : joints) {
            x0 = std::min(x0, p[j].x), x1 = std::max(x1, p[j].x);
            y0 = std::min(y0, p[j].y), y1 = std::max(y1, p[j].y);
        }
        // The 1e-10 added to each side is smaller than the 1e-9 tolerance of expect_rect, so these
        // checks do not depend on it.
        return VRect(VPoint2D((x0 + x1) / 2, (y0 + y1) / 2), x1 - x0 + 1e-10, y1 - y0 + 1e-10, 0);
    };
    auto expect_rect = [](const VRect& a, const VRect& b) {
        EXPECT_NEAR(a.center.x, b.center.x, 1e-9);
        EXPECT_NEAR(a.center.y, b.center.y, 1e-9);
        EXPECT_NEAR(a.width, b.width, 1e-9);
        EXPECT_NEAR(a.height, b.height, 1e-9);
        EXPECT_EQ(a.angle, 0.0);
    };
    Skeleton s = bodytest::standing_skeleton();
    expect_rect(s.inq_bounds(false), box({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // Seven of the fifteen bones stay valid, yet only joints 0, 1, 2 and 9 are expected. Seven
    // bones of a tree cannot all run between four joints, so a valid bone does not by itself bring
    // both of its ends into the bounds. Passing true ignores the valid flags and brings all joints
    // back.
    for (unsigned int b : {4u, 5u, 6u, 7u, 11u, 12u, 13u, 14u})
        s.inq_edge(b)->valid = false;
    expect_rect(s.inq_bounds(false), box({0, 1, 2, 9}));
    expect_rect(s.inq_bounds(true), box({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // Only the left lower leg valid: knee and ankle, not the hip.
    s.inq_edge(13u)->valid = true;
    expect_rect(s.inq_bounds(false), box({0, 1, 2, 9, 11, 12}));
    // Unset joints never count.
    s.set_all_edges_valid();
    // The bounds are asked for with true, so validity plays no part and only the cleared flags can
    // take joints 12 and 15 out of the box.
    s.inq_vertex(12u)->position.set_flag = false;
    s.inq_vertex(15u)->position.set_flag = false;
    expect_rect(s.inq_bounds(true), box({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}));
}

TEST(SkeletonGeometry, AcuteBendsAtElbowsAndKnees)
{
    struct Case {
        double degrees;
        bool acute;
    };
    // The limit lies between 49 and 51 degrees. The bend counts the same on either side of the
    // arm: 311 is 49 degrees the other way and is acute, 300 is 60 degrees and is not.
    for (const Case c : {Case{30, true}, Case{49, true}, Case{51, false}, Case{90, false}, Case{180, false},
                         Case{311, true}, Case{300, false}}) {
        SCOPED_TRACE(c.degrees);
        const Skeleton s = with_left_elbow_at(c.degrees);
        EXPECT_EQ(s.inq_edge("left_upper_arm")->inq_acute_parent(), c.acute);
        EXPECT_EQ(s.inq_edge("left_lower_arm")->inq_acute_child(), c.acute);
        // Only the upper bone can be the parent, only the lower the child.
        EXPECT_FALSE(s.inq_edge("left_lower_arm")->inq_acute_parent());
        EXPECT_FALSE(s.inq_edge("left_upper_arm")->inq_acute_child());
        EXPECT_FALSE(s.inq_edge("left_collar")->inq_acute_parent());
        EXPECT_FALSE(s.inq_edge("right_upper_arm")->inq_acute_parent());
    }
    // The spine is never an acute parent, even folded onto the neck.
    Skeleton s = bodytest::standing_skeleton();
    // The chest is at (200, 200), so this folds the spine back upwards, about 2 degrees off the
    // vertical. At an elbow or knee such a bend would be acute.
    s.set_vertex_position("pelvis", VPoint2D(201, 170));
    EXPECT_FALSE(s.inq_edge("spine")->inq_acute_parent());
    EXPECT_FALSE(s.inq_edge("neck")->inq_acute_parent());
    // A knee folded to 20 degrees.
    s = bodytest::standing_skeleton();
    // The ankle goes 120 from the knee at (162, 510), 20 degrees off straight up, to about (203.0,
    // 397.2).
    s.set_vertex_position("right_ankle", VPoint2D(162 + 120 * std::sin(20 * M_PI / 180), 510 - 120 * std::cos(20 * M_PI / 180)));
    EXPECT_TRUE(s.inq_edge("right_upper_leg")->inq_acute_parent());
    EXPECT_TRUE(s.inq_edge("right_lower_leg")->inq_acute_child());
    EXPECT_FALSE(s.inq_edge("left_upper_leg")->inq_acute_parent());
}

TEST(SkeletonGeometry, WeightedSkeletonsAndFaceSquare)
{
    const Skeleton a = bodytest::standing_skeleton();
    Skeleton b(a);
    b.translate(VPoint2D(40, -80));
    // The flag is cleared after the translation because translate would set it again.
    b.inq_vertex(2u)->position.set_flag = false;
    const Skeleton q = a.inq_weighted_skeleton(b, 0.25);
    // The chest moves a quarter of the way from (200, 200) to (240, 120). Its coordinates in b
    // count although it is unset there, and the blended joint is set.
    EXPECT_EQ(q.inq_vertex_position(2), VPoint2D(210, 180));
    EXPECT_TRUE(q.inq_vertex_position(2).set_flag);
    // Weights are limited to the range 0 to 1: 7.0 gives exactly the other skeleton's positions
    // and -1.0 exactly the own ones.
    const Skeleton high = a.inq_weighted_skeleton(b, 7.0);
    const Skeleton low = a.inq_weighted_skeleton(b, -1.0);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(high.inq_vertex_position(static_cast<int>(i)), b.inq_vertex_position(static_cast<int>(i)));
        EXPECT_EQ(low.inq_vertex_position(static_cast<int>(i)), a.inq_vertex_position(static_cast<int>(i)));
    }
    Skeleton few;
    few.add_vertex("forehead", VPoint2D(0, 0), false);
    visiontest::Messages m;
    // A refused blend returns the own positions, not a half-blended or empty skeleton.
    const Skeleton same = a.inq_weighted_skeleton(few, 0.5);
    EXPECT_TRUE(m.has("Skeleton::inq_weighted_skeleton -- the other skeleton has fewer joints\n"));
    EXPECT_EQ(same.inq_vertex_position(0), a.inq_vertex_position(0));

    // The face square of a tilted head: forehead (100, 100), chin (130, 140).
    Skeleton t = SkeletonInitialiser::create_skeleton(VPoint2D(100, 100), VPoint2D(130, 140));
    // The offset from forehead to chin is (30, 40), so the side is its length 50 and the centre is
    // the midpoint (115, 120).
    const VRect f = t.inq_face_rect();
    EXPECT_NEAR(f.width, 50.0, 1e-9);
    EXPECT_NEAR(f.height, 50.0, 1e-9);
    EXPECT_NEAR(f.center.x, 115.0, 1e-9);
    EXPECT_NEAR(f.center.y, 120.0, 1e-9);
    // Down (0, 1) turned onto the forehead-to-chin direction (0.6, 0.8).
    EXPECT_NEAR(f.angle, std::atan2(-0.6, 0.8), 1e-12);
    // Building a skeleton from the square must give the two head joints back, so the two
    // conversions have to keep the same idea of side, centre and angle.
    const Skeleton back = SkeletonInitialiser::create_skeleton(f);
    EXPECT_NEAR(back.inq_vertex_position(0).inq_dist(VPoint2D(100, 100)), 0.0, 1e-9);
    EXPECT_NEAR(back.inq_vertex_position(1).inq_dist(VPoint2D(130, 140)), 0.0, 1e-9);
    // Without head joints the result is a rectangle of zero width plus a message, which m, still
    // in scope, collects as well.
    const VRect none = Skeleton().inq_face_rect();
    EXPECT_EQ(none.width, 0.0);
    EXPECT_TRUE(m.has("Skeleton::inq_face_rect -- the skeleton has no forehead and chin\n"));
}
