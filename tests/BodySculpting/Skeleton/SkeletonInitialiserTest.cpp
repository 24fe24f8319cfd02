// The standard skeleton: its names and orders (the keys every other part of
// the body model uses), the joints placed from a face, the mirror orders and
// the length-class matrices.
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"

#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Checks the skeletons, name lists, mirror orders and length matrices of SkeletonInitialiser
// against literal tables. The two tables below spell out joint and bone names by index, so a
// reordering in the library shows up as a mismatch instead of being followed silently. The tests
// build skeletons from a rectangle, from two points or from a point list, then read them back by
// index and by name. The later tests combine the library's own tables, such as a mirror order with
// bone names, so that the tables must also agree with one another.
struct BoneName {
    const char* name;
    const char* from;
    const char* to;
};

// The position in this array is the joint's index. Left arm (3 to 5) and right arm (6 to 8) are
// blocks of three in the same inner order, as are the legs (10 to 12 and 13 to 15); the mirror
// order tested further down relies on that.
const char* const joint_names[16] = {"forehead",    "chin",        "chest",          "left_shoulder",
                                     "left_elbow",  "left_wrist",  "right_shoulder", "right_elbow",
                                     "right_wrist", "pelvis",      "left_hip",       "left_knee",
                                     "left_ankle",  "right_hip",   "right_knee",     "right_ankle"};

// Here left and right partners sit next to each other, unlike the joints, which come in blocks.
// The from and to columns are ordered: they are compared with the first and second vertex of the
// edge, so swapping them fails the test.
const BoneName bone_names[15] = {
    {"face", "forehead", "chin"},
    {"neck", "chin", "chest"},
    {"left_collar", "chest", "left_shoulder"},
    {"right_collar", "chest", "right_shoulder"},
    {"left_upper_arm", "left_shoulder", "left_elbow"},
    {"right_upper_arm", "right_shoulder", "right_elbow"},
    {"left_lower_arm", "left_elbow", "left_wrist"},
    {"right_lower_arm", "right_elbow", "right_wrist"},
    {"spine", "chest", "pelvis"},
    {"left_pelvis", "pelvis", "left_hip"},
    {"right_pelvis", "pelvis", "right_hip"},
    {"left_upper_leg", "left_hip", "left_knee"},
    {"right_upper_leg", "right_hip", "right_knee"},
    {"left_lower_leg", "left_knee", "left_ankle"},
    {"right_lower_leg", "right_knee", "right_ankle"},
};

// Copies element by element and keeps rows and columns as they are, so the matrix products below
// can be written in Eigen with the same shapes.
Eigen::MatrixXd to_eigen(const VArray& a)
{
    Eigen::MatrixXd m(a.inq_no_rows(), a.inq_no_cols());
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < a.inq_no_cols(); ++c)
            m(r, c) = *a.inq_data_ptr(r, c);
    return m;
}

// Keeps the order in which the joint stores its bones. The callers compare whole vectors, so a
// right set of bones in a wrong order fails too.
std::vector<std::string> bone_list(const SkeletonVertex* v)
{
    std::vector<std::string> out;
    for (const SkeletonEdge* e : v->inq_skeleton_edges())
        out.push_back(e->name.to_std_string());
    return out;
}

}  // namespace

// Sizes are asserted before the loops, because the loops index the skeleton and the returned lists
// by fixed counts and a shorter list would be read past its end.
TEST(SkeletonInitialiser, NamesOrdersAndFlagsArePinned)
{
    const Skeleton s = SkeletonInitialiser::create_skeleton(VRect(VPoint2D(100, 200), 40, 60, 0));
    ASSERT_EQ(s.inq_no_vertices(), 16u);
    ASSERT_EQ(s.inq_no_edges(), 15u);
    EXPECT_EQ(SkeletonInitialiser::inq_no_skeleton_vertices(), 16u);
    EXPECT_EQ(SkeletonInitialiser::inq_no_bones(), 15u);
    // Two variables, x and y, for each of the 16 joints.
    EXPECT_EQ(SkeletonInitialiser::inq_no_skeleton_variables(), 32u);
    const std::vector<VString> order = SkeletonInitialiser::inq_vertex_data_order();
    ASSERT_EQ(order.size(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        SCOPED_TRACE(joint_names[i]);
        EXPECT_EQ(s.inq_vertex(i)->name.to_std_string(), joint_names[i]);
        EXPECT_EQ(order[i].to_std_string(), joint_names[i]);
        EXPECT_EQ(s.inq_vertex(i)->index, i);
        // Forehead, chin, chest and pelvis lie on the body's axis and are expected not to be
        // moveable; the twelve limb joints are.
        const bool axial = i == 0 || i == 1 || i == 2 || i == 9;
        EXPECT_EQ(s.inq_vertex(i)->moveable_flag, !axial);
    }
    const std::vector<VString> bones = SkeletonInitialiser::inq_bone_names();
    ASSERT_EQ(bones.size(), 15u);
    for (unsigned int b = 0; b < 15; ++b) {
        SCOPED_TRACE(bone_names[b].name);
        const SkeletonEdge* e = s.inq_edge(b);
        EXPECT_EQ(e->name.to_std_string(), bone_names[b].name);
        EXPECT_EQ(bones[b].to_std_string(), bone_names[b].name);
        EXPECT_EQ(e->inq_skeleton_vertex1()->name.to_std_string(), bone_names[b].from);
        EXPECT_EQ(e->inq_skeleton_vertex2()->name.to_std_string(), bone_names[b].to);
        EXPECT_TRUE(e->valid);
        EXPECT_FALSE(e->directed_flag);
    }
    // Each joint lists its bones in bone order.
    EXPECT_EQ(bone_list(s.inq_vertex("chest")),
              (std::vector<std::string>{"neck", "left_collar", "right_collar", "spine"}));
    EXPECT_EQ(bone_list(s.inq_vertex("pelvis")),
              (std::vector<std::string>{"spine", "left_pelvis", "right_pelvis"}));
    EXPECT_EQ(bone_list(s.inq_vertex("left_elbow")),
              (std::vector<std::string>{"left_upper_arm", "left_lower_arm"}));
    EXPECT_EQ(bone_list(s.inq_vertex("right_knee")),
              (std::vector<std::string>{"right_upper_leg", "right_lower_leg"}));
    EXPECT_EQ(bone_list(s.inq_vertex("forehead")), (std::vector<std::string>{"face"}));
    EXPECT_TRUE(s.scale_estimate.inq_is_empty());
}

TEST(SkeletonInitialiser, FaceRectanglePlacesForeheadAndChin)
{
    const Skeleton s = SkeletonInitialiser::create_skeleton(VRect(VPoint2D(100, 200), 40, 60, 0));
    // The forehead is the middle of the top edge and the chin the middle of the bottom one: 200 -
    // 60 / 2 = 170 and 200 + 60 / 2 = 230. The smaller y is the upper end.
    EXPECT_EQ(s.inq_vertex_position("forehead"), VPoint2D(100, 170));
    EXPECT_EQ(s.inq_vertex_position("chin"), VPoint2D(100, 230));
    for (unsigned int i = 0; i < 16; ++i) {
        const SkeletonVertex* v = s.inq_vertex(i);
        // A face says nothing about the rest of the body, so joints 2 to 15 stay unpinned and
        // unset at the origin. A zero position therefore has to be read together with its
        // set_flag.
        EXPECT_EQ(v->pinned_flag, i < 2) << i;
        EXPECT_EQ(v->position.set_flag, i < 2) << i;
        if (i >= 2) {
            EXPECT_EQ(v->position, VPoint2D(0, 0));
        }
    }

    // Turned by a quarter: the rectangle's own top and bottom edges.
    const VRect turned(VPoint2D(100, 200), 40, 60, M_PI / 2);
    const Skeleton t = SkeletonInitialiser::create_skeleton(turned);
    // Corners 1 and 3 bound the top edge and corners 2 and 4 the bottom edge, so each midpoint is
    // taken from corners two numbers apart.
    const VPoint2D top = (turned.inq_corner1() + turned.inq_corner3()) * 0.5;
    const VPoint2D bottom = (turned.inq_corner2() + turned.inq_corner4()) * 0.5;
    // The forehead's offset (0, -30) from the centre turns by a quarter into (30, 0), giving (130,
    // 200); the chin lands opposite at (70, 200). The tolerance is needed because M_PI / 2 is
    // rounded and its cosine is not exactly zero.
    EXPECT_NEAR(t.inq_vertex_position(0).x, 130.0, 1e-12);
    EXPECT_NEAR(t.inq_vertex_position(0).y, 200.0, 1e-12);
    EXPECT_NEAR(t.inq_vertex_position(1).x, 70.0, 1e-12);
    EXPECT_NEAR(t.inq_vertex_position(1).y, 200.0, 1e-12);
    EXPECT_NEAR(t.inq_vertex_position(0).inq_dist(top), 0.0, 1e-12);
    EXPECT_NEAR(t.inq_vertex_position(1).inq_dist(bottom), 0.0, 1e-12);
}

TEST(SkeletonInitialiser, TwoPointsLandOnForeheadAndChin)
{
    // A fixed seed makes a failure repeatable. The range includes negative coordinates, and the
    // pairs come in arbitrary directions, so an upside-down or sideways face is covered as well.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-500, 1500);
    for (int k = 0; k < 50; ++k) {
        const VPoint2D p(d(rng), d(rng)), q(d(rng), d(rng));
        const Skeleton s = SkeletonInitialiser::create_skeleton(p, q);
        EXPECT_NEAR(s.inq_vertex_position(0).inq_dist(p), 0.0, 1e-9);
        EXPECT_NEAR(s.inq_vertex_position(1).inq_dist(q), 0.0, 1e-9);
        EXPECT_TRUE(s.inq_vertex(0u)->pinned_flag && s.inq_vertex(1u)->pinned_flag);
        // The face square of the skeleton has the forehead-chin distance as
        // its side, centred between them.
        const VRect f = s.inq_face_rect();
        EXPECT_NEAR(f.width, p.inq_dist(q), 1e-9);
        EXPECT_NEAR(f.height, p.inq_dist(q), 1e-9);
        EXPECT_NEAR(f.center.inq_dist((p + q) * 0.5), 0.0, 1e-9);
    }
}

TEST(SkeletonInitialiser, PointsPinEveryJointWithTheirOwnSetFlags)
{
    std::vector<VPoint2D> points = bodytest::standing_points();
    // Index 5 is the left wrist and 12 the left ankle. Switching these two off shows that set_flag
    // is carried over from the point while pinned_flag is true for every joint regardless.
    points[5].set_flag = false;
    points[12].set_flag = false;
    const Skeleton s = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(points));
    ASSERT_EQ(s.inq_no_vertices(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        const VPoint2D p = s.inq_vertex_position(static_cast<int>(i));
        EXPECT_EQ(p, points[i]) << i;
        EXPECT_EQ(p.set_flag, points[i].set_flag) << i;
        EXPECT_TRUE(s.inq_vertex(i)->pinned_flag) << i;
    }
    // A seventeenth point only draws the graph's warning.
    visiontest::Messages m;
    points.push_back(VPoint2D(1, 1));
    // The surplus point must not add a joint or spoil the result: the count stays at 16 and the
    // index warning is the one visible effect checked.
    const Skeleton t = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(points));
    EXPECT_EQ(t.inq_no_vertices(), 16u);
    EXPECT_TRUE(m.has("VGraph::inq_vertex -- index is out of range\n"));
    // One point is not enough for a face.
    const Skeleton u = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(std::vector<VPoint2D>{{1, 2}}));
    // Failure is reported by an empty skeleton plus a message, so a caller has to look at the
    // vertex count before using a joint.
    EXPECT_EQ(u.inq_no_vertices(), 0u);
    EXPECT_TRUE(m.has("SkeletonInitialiser::make_skeleton_from_points -- needs at least two points\n"));
}

TEST(SkeletonInitialiser, MirrorOrdersSwapPartnersAndAreTheirOwnInverses)
{
    const VArrayInt joints = SkeletonInitialiser::inq_flipped_vertex_order();
    const VArrayInt bones = SkeletonInitialiser::inq_flipped_bone_order();
    ASSERT_EQ(joints.inq_no_rows(), 16u);
    ASSERT_EQ(joints.inq_no_cols(), 1u);
    ASSERT_EQ(bones.inq_no_rows(), 15u);
    ASSERT_EQ(bones.inq_no_cols(), 1u);
    // Entry i is the index of the partner of joint i. Blocks 3 to 5 and 6 to 8 change places, as
    // do 10 to 12 and 13 to 15, while 0, 1, 2 and 9 map to themselves.
    const int joint_expected[16] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 13, 14, 15, 10, 11, 12};
    // For bones the neighbours swap, such as 2 with 3. Face (0), neck (1) and spine (8) have no
    // partner and stay.
    const int bone_expected[15] = {0, 1, 3, 2, 5, 4, 7, 6, 8, 10, 9, 12, 11, 14, 13};
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(joints.inq(i), joint_expected[i]) << i;
        // Applying the order twice must return to the start, for example 3 to 6 and back to 3. One
        // table therefore serves to mirror and to undo the mirroring.
        EXPECT_EQ(joints.inq(static_cast<unsigned int>(joints.inq(i))), static_cast<int>(i));
    }
    for (unsigned int i = 0; i < 15; ++i) {
        EXPECT_EQ(bones.inq(i), bone_expected[i]) << i;
        EXPECT_EQ(bones.inq(static_cast<unsigned int>(bones.inq(i))), static_cast<int>(i));
    }
    // The partner of a joint or bone carries the other side's name.
    const Skeleton s = bodytest::standing_skeleton();
    // Takes the name by value, since replace edits it in place. Names with neither side in them,
    // such as "spine", come back unchanged, which is what the self-mapped entries need.
    auto mirrored = [](std::string n) {
        const size_t r = n.find("right"), l = n.find("left");
        if (r != std::string::npos)
            return n.replace(r, 5, "left");
        if (l != std::string::npos)
            return n.replace(l, 4, "right");
        return n;
    };
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(s.inq_vertex(static_cast<unsigned int>(joints.inq(i)))->name.to_std_string(),
                  mirrored(s.inq_vertex(i)->name.to_std_string()));
    for (unsigned int i = 0; i < 15; ++i)
        EXPECT_EQ(s.inq_edge(static_cast<unsigned int>(bones.inq(i)))->name.to_std_string(),
                  mirrored(s.inq_edge(i)->name.to_std_string()));
}

TEST(SkeletonInitialiser, LengthClassMatrices)
{
    const Eigen::MatrixXd sym = to_eigen(SkeletonInitialiser::inq_length_symmetry_matrix());
    const Eigen::MatrixXd left = to_eigen(SkeletonInitialiser::inq_length_skel_left_matrix());
    const Eigen::MatrixXd right = to_eigen(SkeletonInitialiser::inq_length_skel_right_matrix());
    ASSERT_EQ(sym.rows(), 15);
    ASSERT_EQ(sym.cols(), 9);
    ASSERT_EQ(left.rows(), 9);
    ASSERT_EQ(left.cols(), 15);
    ASSERT_EQ(right.rows(), 9);
    ASSERT_EQ(right.cols(), 15);
    // Entry b is the length class of bone b. Partners share a class, so 15 bones fall into 9:
    // three axial bones with a class each and six left-right pairs.
    const int classes[15] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8};
    for (int b = 0; b < 15; ++b)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(sym(b, c), c == classes[b] ? 1.0 : 0.0) << b << "," << c;
    // Class lengths spread to bones give equal partners.
    Eigen::VectorXd lengths(9);
    // One length per class. The last two are 120 and 120.5, close but different, so upper and
    // lower legs remain distinguishable; bones 11 and 12 both receive 120.
    lengths << 60, 40, 45, 85, 80, 180, 32, 120, 120.5;
    const Eigen::VectorXd per_bone = sym * lengths;
    const Skeleton s = bodytest::standing_skeleton();
    const VArrayInt mirror = SkeletonInitialiser::inq_flipped_bone_order();
    for (unsigned int b = 0; b < 15; ++b)
        EXPECT_EQ(per_bone(b), per_bone(mirror.inq(b))) << s.inq_edge(b)->name.to_std_string();
    // Picking a side after spreading gives the classes back.
    EXPECT_EQ((left * sym - Eigen::MatrixXd::Identity(9, 9)).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ((right * sym - Eigen::MatrixXd::Identity(9, 9)).cwiseAbs().maxCoeff(), 0.0);
    // The left matrix picks left bones (and the axial ones), the right
    // matrix right bones.
    for (int c = 0; c < 9; ++c)
        for (int b = 0; b < 15; ++b) {
            const std::string n = s.inq_edge(static_cast<unsigned int>(b))->name.to_std_string();
            // The identity above would also hold if a row took the wrong side, because partners
            // have equal lengths. The name check settles which side is picked.
            if (left(c, b) == 1.0) {
                EXPECT_EQ(n.find("right"), std::string::npos) << n;
            }
            if (right(c, b) == 1.0) {
                EXPECT_EQ(n.find("left"), std::string::npos) << n;
            }
        }
}
