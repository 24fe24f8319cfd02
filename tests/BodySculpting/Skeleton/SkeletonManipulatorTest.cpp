// The skeleton manipulator: every operation at its neutral amount, the
// joints each one writes, the closed formulas on hand-worked poses, the
// pinned flags, the hip tilt against OpenCV's similarity fit, and
// degenerate or incomplete skeletons.
#include "BodySculpting/Skeleton/SkeletonManipulator.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

using Operation = Skeleton (SkeletonManipulator::*)(double) const;

// Runs the operations of SkeletonManipulator from one table and checks what they share: a neutral
// amount changes nothing, a changing amount moves just the listed joints, flags are carried over,
// and degenerate input gives finite positions. Each row holds a member function pointer, which the
// tests call on a manipulator built over a pointer to a source skeleton; the result is a new
// skeleton that is compared with the source. Further tests pin the formulas of single operations
// with worked numbers, random poses and an OpenCV fit. The source has to outlive its manipulator,
// so the tests keep it in a local variable or in a vector that no longer grows.
struct OperationCase {
    const char* name;
    Operation op;
    double neutral;
    // A changing amount and the joints it writes (all others stay).
    double amount;
    std::set<std::string> written;
};

// Needed for stretch_torso, which moves both ends of the body: the nine joints written by
// stretch_torso_up and the seven written by stretch_torso_down together make up all sixteen.
const std::set<std::string> all_joints = {
    "forehead",  "chin",       "chest",      "left_shoulder", "left_elbow", "left_wrist",
    "right_shoulder", "right_elbow", "right_wrist", "pelvis",    "left_hip",  "left_knee",
    "left_ankle", "right_hip", "right_knee", "right_ankle"};

// A row added here is picked up by the neutral, written-joints, pinned-flag and degenerate tests
// at once. Its neutral amount is 0 for operations that add an offset and 1 for those that scale a
// length; mixing them up fails the neutral test.
const std::vector<OperationCase>& operations()
{
    using M = SkeletonManipulator;
    // Built on the first call, which happens inside a test, so all_joints above is already
    // constructed when its contents are copied into the stretch_torso row.
    static const std::vector<OperationCase> table = {
        {"stretch_neck", &M::inq_stretch_neck, 0.0, 0.3, {"chin", "forehead"}},
        {"translate_neck", &M::inq_translate_neck, 0.0, 0.3, {"chin", "forehead"}},
        {"widen_hips", &M::inq_widen_hips, 1.0, 1.2, {"left_hip", "right_hip"}},
        {"widen_shoulders", &M::inq_widen_shoulders, 1.0, 1.2, {"left_shoulder", "right_shoulder"}},
        {"converge_knees", &M::inq_converge_knees, 1.0, 0.8, {"left_knee", "right_knee"}},
        {"translate_hips", &M::inq_translate_hips, 0.0, 0.2, {"left_hip", "right_hip", "pelvis"}},
        {"tilt_hips", &M::inq_tilt_hips, 0.0, 0.2, {"left_hip", "right_hip", "pelvis"}},
        {"move_hips_up", &M::inq_move_hips_up, 1.0, 1.25, {"left_hip", "right_hip", "pelvis"}},
        {"stretch_torso_up",
         &M::inq_stretch_torso_up,
         1.0,
         1.1,
         {"chest", "left_shoulder", "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist",
          "forehead", "chin"}},
        {"stretch_torso_down",
         &M::inq_stretch_torso_down,
         1.0,
         1.1,
         {"pelvis", "left_hip", "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle"}},
        {"stretch_torso", &M::inq_stretch_torso, 1.0, 1.1, all_joints},
        {"stretch_legs", &M::inq_stretch_legs, 1.0, 1.1, {"left_knee", "right_knee", "left_ankle", "right_ankle"}},
        {"stretch_body",
         &M::inq_stretch_body,
         1.0,
         1.1,
         {"chest", "left_shoulder", "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist",
          "forehead", "chin", "left_knee", "right_knee", "left_ankle", "right_ankle"}},
        {"stretch_legs_up", &M::inq_stretch_legs_up, 1.0, 1.1, {"left_knee", "right_knee", "left_hip", "right_hip"}},
        {"stretch_legs_up_pelvis",
         &M::inq_stretch_legs_up_pelvis,
         1.0,
         1.1,
         {"left_knee", "right_knee", "left_hip", "right_hip", "pelvis"}},
        {"extrude_left_elbow", &M::inq_extrude_left_elbow, 0.0, 0.5, {"left_elbow"}},
        {"extrude_right_elbow", &M::inq_extrude_right_elbow, 0.0, 0.5, {"right_elbow"}},
        {"extrude_elbows", &M::inq_extrude_elbows, 0.0, 0.5, {"left_elbow", "right_elbow"}},
    };
    return table;
}

// Names, flags, bones and estimate exactly; positions within tol.
void expect_equal_skeletons(const Skeleton& a, const Skeleton& b, double tol, const std::string& what)
{
    // A failed ASSERT leaves this helper, not the calling test. It still protects the loops below,
    // which use the counts of a to index b.
    ASSERT_EQ(a.inq_no_vertices(), b.inq_no_vertices()) << what;
    ASSERT_EQ(a.inq_no_edges(), b.inq_no_edges()) << what;
    for (unsigned int i = 0; i < a.inq_no_vertices(); ++i) {
        const SkeletonVertex* u = a.inq_vertex(i);
        const SkeletonVertex* v = b.inq_vertex(i);
        EXPECT_EQ(u->name, v->name) << what << " joint " << i;
        EXPECT_EQ(u->pinned_flag, v->pinned_flag) << what << " joint " << i;
        EXPECT_EQ(u->moveable_flag, v->moveable_flag) << what << " joint " << i;
        EXPECT_EQ(u->position.set_flag, v->position.set_flag) << what << " joint " << i;
        // With a tol of 0.0 the check demands equal coordinates, which the callers use for plain
        // copies and for an untouched source. A tol of 1e-9 allows for the rounding of a formula
        // evaluated at its neutral amount.
        EXPECT_NEAR(u->position.x, v->position.x, tol) << what << " joint " << i;
        EXPECT_NEAR(u->position.y, v->position.y, tol) << what << " joint " << i;
    }
    for (unsigned int k = 0; k < a.inq_no_edges(); ++k) {
        EXPECT_EQ(a.inq_edge(k)->name, b.inq_edge(k)->name) << what;
        EXPECT_EQ(a.inq_edge(k)->valid, b.inq_edge(k)->valid) << what;
        // End joints are compared by index because the two skeletons own separate vertices, so
        // their pointers differ even when the skeletons are equal.
        EXPECT_EQ(a.inq_edge(k)->inq_skeleton_vertex1()->index, b.inq_edge(k)->inq_skeleton_vertex1()->index);
        EXPECT_EQ(a.inq_edge(k)->inq_skeleton_vertex2()->index, b.inq_edge(k)->inq_skeleton_vertex2()->index);
        // The copy's bones point at the copy's own joints.
        EXPECT_EQ(b.inq_edge(k)->inq_skeleton_vertex1(), b.inq_vertex(b.inq_edge(k)->inq_skeleton_vertex1()->index));
    }
    EXPECT_TRUE(a.scale_estimate == b.scale_estimate) << what;
}

// Looks the joint up by name, so the expected values do not depend on joint indices. The tolerance
// covers rounding in the worked values below, several of which are not whole numbers.
void expect_at(const Skeleton& s, const char* joint, double x, double y, const std::string& what)
{
    const VPoint2D p = s.inq_vertex_position(VString(joint));
    EXPECT_NEAR(p.x, x, 1e-9) << what << " " << joint;
    EXPECT_NEAR(p.y, y, 1e-9) << what << " " << joint;
}

VPoint2D pos(const Skeleton& s, const char* joint)
{
    return s.inq_vertex_position(VString(joint));
}

// The standing person with a fitted estimate, a bone marked invalid and
// a few joints unpinned, so that copies show what they keep.
Skeleton varied_standing()
{
    Skeleton s = bodytest::standing_skeleton();
    // Called for its effect on the skeleton: it fills scale_estimate, which expect_equal_skeletons
    // compares. It runs before the bone is marked invalid, so the estimate comes from the whole
    // figure.
    s.inq_scale_estimate(false);
    s.inq_edge("left_lower_leg")->valid = false;
    // Joint 4 is the left elbow and 12 the left ankle. With both flag values present, a copy that
    // set every flag alike would be noticed.
    s.set_vertex_pinned_flag(4, false);
    s.set_vertex_pinned_flag(12, false);
    return s;
}

}  // namespace

TEST(SkeletonManipulator, NeutralAmountGivesTheSkeletonBack)
{
    std::mt19937 rng(2817);
    // The varied figure checks flags, validity and estimate; the four jittered ones added below
    // check that neutrality does not depend on the symmetry of the standing pose.
    std::vector<Skeleton> poses = {varied_standing()};
    for (int k = 0; k < 4; ++k)
        poses.push_back(bodytest::jittered_skeleton(rng, 25.0));
    for (size_t p = 0; p < poses.size(); ++p) {
        // The manipulator holds on to a pointer into the vector, so poses must be complete before
        // this loop starts; a later push_back could move its elements.
        const SkeletonManipulator m(&poses[p]);
        for (const OperationCase& c : operations()) {
            visiontest::Messages messages;
            const Skeleton out = (m.*c.op)(c.neutral);
            expect_equal_skeletons(poses[p], out, 1e-9, std::string(c.name) + " pose " + std::to_string(p));
            // A neutral call on a complete skeleton must also be silent, since a warning would
            // mean that the operation took a fallback path and returned the plain copy.
            EXPECT_EQ(messages.count(), 0u) << c.name;
        }
    }
}

TEST(SkeletonManipulator, EachOperationWritesItsJointsOnlyAndLeavesTheSourceAlone)
{
    std::mt19937 rng(4);
    const Skeleton source = bodytest::jittered_skeleton(rng, 20.0);
    // A separate copy taken before the first operation. Comparing with source itself could not
    // reveal a change made through the pointer.
    const Skeleton before = source;
    const SkeletonManipulator m(&source);
    for (const OperationCase& c : operations()) {
        const Skeleton out = (m.*c.op)(c.amount);
        ASSERT_EQ(out.inq_no_vertices(), 16u) << c.name;
        for (unsigned int i = 0; i < 16; ++i) {
            const std::string joint = source.inq_vertex(i)->name.to_std_string();
            const double moved = out.inq_vertex_position(static_cast<int>(i)).inq_dist(
                source.inq_vertex_position(static_cast<int>(i)));
            // The two bounds leave a gap on purpose: a listed joint must move by more than 1e-6,
            // an unlisted one by less than 1e-9. Anything between fails either way, so rounding is
            // not mistaken for movement, nor a tiny movement for rounding.
            if (c.written.count(joint) != 0)
                EXPECT_GT(moved, 1e-6) << c.name << " " << joint;
            else
                EXPECT_LT(moved, 1e-9) << c.name << " " << joint;
        }
        expect_equal_skeletons(before, source, 0.0, std::string("source after ") + c.name);
    }
}

TEST(SkeletonManipulator, HandWorkedValues)
{
    // The Part's own poses.
    {
        Skeleton s = bodytest::standing_skeleton();
        s.set_vertex_position("left_shoulder", VPoint2D(80, 100));
        s.set_vertex_position("right_shoulder", VPoint2D(120, 100));
        // The shoulders scale about their midpoint (100, 100): the half width 20 becomes 24,
        // giving 76 and 124.
        const Skeleton out = SkeletonManipulator(&s).inq_widen_shoulders(1.2);
        expect_at(out, "left_shoulder", 76, 100, "widen_shoulders");
        expect_at(out, "right_shoulder", 124, 100, "widen_shoulders");
    }
    {
        Skeleton s = bodytest::standing_skeleton();
        s.set_vertex_position("left_hip", VPoint2D(0, 0));
        s.set_vertex_position("left_knee", VPoint2D(0, 10));
        s.set_vertex_position("left_ankle", VPoint2D(0, 20));
        // Each joint is shifted by its own old bone times (amount - 1): the knee by hip-to-knee
        // (0, 10), the ankle by knee-to-ankle (0, 10). The ankle thus ends at 30, not 40, because
        // the knee's shift is not added to it.
        const Skeleton out = SkeletonManipulator(&s).inq_stretch_legs(2);
        expect_at(out, "left_knee", 0, 20, "stretch_legs");
        expect_at(out, "left_ankle", 0, 30, "stretch_legs");
        expect_at(out, "left_hip", 0, 0, "stretch_legs");
    }
    {
        Skeleton s = bodytest::standing_skeleton();
        s.set_vertex_position("chest", VPoint2D(0, 0));
        s.set_vertex_position("pelvis", VPoint2D(0, 100));
        // With a torso of length 100, the extra quarter lifts the hips by 25, from 390 to 365. The
        // pelvis rises by 22.5, nine tenths of that, from 100 to 77.5.
        const Skeleton hips = SkeletonManipulator(&s).inq_move_hips_up(1.25);
        expect_at(hips, "left_hip", 232, 365, "move_hips_up");
        expect_at(hips, "right_hip", 168, 365, "move_hips_up");
        expect_at(hips, "pelvis", 0, 77.5, "move_hips_up");
        // The chest moves from (0, 0) to (0, -100), twice its distance from the pelvis. Shoulders
        // and head take this whole shift, the elbows half of it (290 to 240) and the wrists a
        // quarter (370 to 345), so the movement fades along the arms.
        const Skeleton up = SkeletonManipulator(&s).inq_stretch_torso_up(2);
        expect_at(up, "chest", 0, -100, "stretch_torso_up");
        expect_at(up, "left_shoulder", 250, 105, "stretch_torso_up");
        expect_at(up, "right_shoulder", 150, 105, "stretch_torso_up");
        expect_at(up, "forehead", 200, 0, "stretch_torso_up");
        expect_at(up, "chin", 200, 60, "stretch_torso_up");
        expect_at(up, "left_elbow", 265, 240, "stretch_torso_up");
        expect_at(up, "right_elbow", 135, 240, "stretch_torso_up");
        expect_at(up, "left_wrist", 275, 345, "stretch_torso_up");
        expect_at(up, "right_wrist", 125, 345, "stretch_torso_up");
        expect_at(up, "pelvis", 0, 100, "stretch_torso_up");
    }
    // The standing person: face 60, neck straight up, chest (200, 200),
    // pelvis (200, 380), left leg (232, 390) (238, 510) (242, 630), right
    // leg (168, 390) (162, 510) (158, 630).
    const Skeleton s = bodytest::standing_skeleton();
    const SkeletonManipulator m(&s);
    {
        // The head shifts along the neck by half a face length, 0.5 * 60 = 30. Forehead and chin
        // move together, so the face keeps its size.
        const Skeleton out = m.inq_stretch_neck(0.5);
        expect_at(out, "forehead", 200, 70, "stretch_neck");
        expect_at(out, "chin", 200, 130, "stretch_neck");
    }
    {
        // The same 30 units, now across the neck, so x changes and y stays.
        const Skeleton out = m.inq_translate_neck(0.5);
        expect_at(out, "forehead", 230, 100, "translate_neck");
        expect_at(out, "chin", 230, 160, "translate_neck");
    }
    {
        // Half the hip width is 32 around x = 200; doubled, it puts the hips at 264 and 136. The
        // knees below work alike with a half width of 38, which an amount of 0.5 reduces to 19.
        const Skeleton out = m.inq_widen_hips(2);
        expect_at(out, "left_hip", 264, 390, "widen_hips");
        expect_at(out, "right_hip", 136, 390, "widen_hips");
        const Skeleton knees = m.inq_converge_knees(0.5);
        expect_at(knees, "left_knee", 219, 510, "converge_knees");
        expect_at(knees, "right_knee", 181, 510, "converge_knees");
    }
    {
        // The shift is measured in half hip widths, 0.5 * 32 = 16, and the pelvis takes the same
        // step as both hips.
        const Skeleton out = m.inq_translate_hips(0.5);
        expect_at(out, "left_hip", 248, 390, "translate_hips");
        expect_at(out, "right_hip", 184, 390, "translate_hips");
        expect_at(out, "pelvis", 216, 380, "translate_hips");
    }
    {
        // The spine is 180 long, so 1.5 adds 90 below the chest. The whole lower body shifts by it
        // without stretching: the ankle goes from 630 to 720.
        const Skeleton out = m.inq_stretch_torso_down(1.5);
        expect_at(out, "pelvis", 200, 470, "stretch_torso_down");
        expect_at(out, "left_hip", 232, 480, "stretch_torso_down");
        expect_at(out, "right_ankle", 158, 720, "stretch_torso_down");
        expect_at(out, "chest", 200, 200, "stretch_torso_down");
    }
    {
        // Up moves the top by (0, -180), down the bottom by (0, 180); the
        // mean halves both.
        const Skeleton out = m.inq_stretch_torso(2);
        expect_at(out, "chest", 200, 110, "stretch_torso");
        expect_at(out, "forehead", 200, 10, "stretch_torso");
        // Fading along the arm applies here too: of the chest's 90 the elbow gets 45 (290 to 245)
        // and the wrist 22.5 (370 to 347.5).
        expect_at(out, "left_elbow", 265, 245, "stretch_torso");
        expect_at(out, "right_wrist", 125, 347.5, "stretch_torso");
        expect_at(out, "pelvis", 200, 470, "stretch_torso");
        expect_at(out, "left_ankle", 242, 720, "stretch_torso");
    }
    {
        // Legs doubled: left knee (244, 630), ankle (246, 750); the body
        // takes 3/5 of the leg moves and 2/5 of the torso moves.
        const Skeleton out = m.inq_stretch_body(2);
        // The knee moves by (6, 120) in the leg stretch, and 3/5 of that gives (241.6, 582). The
        // wrist gets 2/5 of a quarter of 180, which is 18, so 370 becomes 352. Hips and pelvis are
        // in neither share and stay.
        expect_at(out, "left_knee", 241.6, 582, "stretch_body");
        expect_at(out, "left_ankle", 244.4, 702, "stretch_body");
        expect_at(out, "chest", 200, 128, "stretch_body");
        expect_at(out, "left_wrist", 275, 352, "stretch_body");
        expect_at(out, "left_hip", 232, 390, "stretch_body");
        expect_at(out, "pelvis", 200, 380, "stretch_body");
    }
    {
        // The ankles are the fixed end now. The left knee moves by the old ankle-to-knee bone (-4,
        // -120) and the left hip by the old knee-to-hip bone (-6, -120). The pelvis takes the mean
        // of both hip shifts; their x parts -6 and 6 cancel, which leaves (0, -120).
        const Skeleton out = m.inq_stretch_legs_up_pelvis(2);
        expect_at(out, "left_knee", 234, 390, "stretch_legs_up_pelvis");
        expect_at(out, "left_hip", 226, 270, "stretch_legs_up_pelvis");
        expect_at(out, "right_knee", 166, 390, "stretch_legs_up_pelvis");
        expect_at(out, "right_hip", 174, 270, "stretch_legs_up_pelvis");
        expect_at(out, "pelvis", 200, 260, "stretch_legs_up_pelvis");
        expect_at(out, "left_ankle", 242, 630, "stretch_legs_up_pelvis");
        const Skeleton plain = m.inq_stretch_legs_up(2);
        expect_at(plain, "left_hip", 226, 270, "stretch_legs_up");
        // Without the pelvis variant the hips rise past a pelvis that stays at 380, the one
        // difference in position between the two operations.
        expect_at(plain, "pelvis", 200, 380, "stretch_legs_up");
    }
    {
        // A right angle at the elbow: the bisector points away from both
        // bones, the shorter bone is 10 long.
        Skeleton t = bodytest::standing_skeleton();
        t.set_vertex_position("left_shoulder", VPoint2D(0, 0));
        t.set_vertex_position("left_elbow", VPoint2D(10, 0));
        t.set_vertex_position("left_wrist", VPoint2D(10, 10));
        const Skeleton out = SkeletonManipulator(&t).inq_extrude_left_elbow(1);
        // From the elbow the bones point along (-1, 0) and (0, 1). Their sum reversed is (1, -1),
        // which at unit length and times 10 gives a step of about (7.07, -7.07).
        expect_at(out, "left_elbow", 10 + 10 / std::sqrt(2.0), -10 / std::sqrt(2.0), "extrude_left_elbow");
        const Skeleton both = SkeletonManipulator(&t).inq_extrude_elbows(1);
        expect_at(both, "left_elbow", 10 + 10 / std::sqrt(2.0), -10 / std::sqrt(2.0), "extrude_elbows");
        // The right arm keeps its standing pose, so the combined operation is compared with the
        // single one; moving one elbow must not influence the other.
        expect_at(both, "right_elbow", pos(SkeletonManipulator(&t).inq_extrude_right_elbow(1), "right_elbow").x,
                  pos(SkeletonManipulator(&t).inq_extrude_right_elbow(1), "right_elbow").y, "extrude_elbows");
    }
}

TEST(SkeletonManipulator, TranslateNeckGoesTowardsPositiveXWhateverTheNeck)
{
    const Skeleton base = bodytest::standing_skeleton();
    for (int k = 0; k < 12; ++k) {
        // Angles run from 0.1 to 5.6 in steps of 0.5, so the chest is placed around most of the
        // circle, including above the chin. None of them makes the neck exactly horizontal, where
        // the sideways direction would have no x part to choose a sign by.
        const double angle = 0.1 + k * 0.5;
        Skeleton s = base;
        const VPoint2D chin = pos(s, "chin");
        s.set_vertex_position("chest", chin + VPoint2D(std::cos(angle), std::sin(angle)) * 40.0);
        const Skeleton out = SkeletonManipulator(&s).inq_translate_neck(0.25);
        const VPoint2D moved = pos(out, "chin") - chin;
        EXPECT_GE(moved.x, 0.0) << angle;
        // 0.25 face lengths, across the neck.
        EXPECT_NEAR(moved.inq_length(), 15.0, 1e-9) << angle;
        // A zero dot product with the neck shows that the step is at a right angle to it,
        // whichever of the two normals was chosen.
        EXPECT_NEAR(moved.inq_dot_product(pos(s, "chest") - chin), 0.0, 1e-9) << angle;
        // The forehead must take the same vector as the chin, or the face would turn or change
        // length.
        EXPECT_NEAR((pos(out, "forehead") - pos(s, "forehead")).inq_dist(moved), 0.0, 1e-12);
        // A negative amount reverses the step, so the sign of the amount alone decides the side,
        // not the lean of the neck.
        EXPECT_LE(SkeletonManipulator(&s).inq_translate_neck(-0.25).inq_vertex_position("chin").x - chin.x, 0.0);
    }
}

TEST(SkeletonManipulator, ExtrudedElbowFollowsTheBisectorAndStraightArmsStay)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> length(20.0, 120.0);
    for (int k = 0; k < 20; ++k) {
        Skeleton s = bodytest::standing_skeleton();
        const VPoint2D e(300.3, 211.7);
        // The bend takes the values 0.3, 0.8, 1.3, 1.8 and 2.3 radians, all well inside 0 to pi.
        // The arm is neither folded onto itself nor straight, so the bisector is well defined.
        const double up_angle = angle(rng), bend = 0.3 + 2.5 * (k % 5) / 5.0;
        const VPoint2D to_shoulder(std::cos(up_angle), std::sin(up_angle));
        const VPoint2D to_wrist(std::cos(up_angle + bend), std::sin(up_angle + bend));
        const double ls = length(rng), lw = length(rng);
        s.set_vertex_position("right_shoulder", e + to_shoulder * ls);
        s.set_vertex_position("right_elbow", e);
        s.set_vertex_position("right_wrist", e + to_wrist * lw);
        const VPoint2D out = pos(SkeletonManipulator(&s).inq_extrude_right_elbow(0.4), "right_elbow");
        const VPoint2D d = out - e;
        // The step scales with the shorter of the two bones, which differ at random here; using
        // the longer bone or the mean would fail.
        EXPECT_NEAR(d.inq_length(), 0.4 * std::min(ls, lw), 1e-9);
        // Equal angles with both bones, on the side away from them.
        const VPoint2D u = d / d.inq_length();
        EXPECT_NEAR(u.inq_dot_product(to_shoulder), u.inq_dot_product(to_wrist), 1e-9);
        // The equal dot products above would also hold for the opposite direction, into the bend.
        // The negative sign rules that out.
        EXPECT_LT(u.inq_dot_product(to_shoulder), 0.0);

        // The same arm straightened, at an arbitrary slope: rounding
        // leaves a tiny sum of the two unit vectors, which must not move
        // the elbow.
        s.set_vertex_position("right_wrist", e - to_shoulder * lw);
        const VPoint2D straight = pos(SkeletonManipulator(&s).inq_extrude_right_elbow(0.8), "right_elbow");
        // No tolerance is given: the elbow has to stay where it was. Normalising a sum that is
        // nearly zero would turn rounding noise into a full-size step, here 0.8 of the shorter
        // bone.
        EXPECT_EQ(straight, e) << up_angle;
    }
}

TEST(SkeletonManipulator, TiltHipsPelvisFollowsTheSimilarityOfTheHips)
{
    std::mt19937 rng(91);
    for (int k = 0; k < 6; ++k) {
        const Skeleton s = bodytest::jittered_skeleton(rng, 30.0);
        // The six amounts are -0.6, -0.35, -0.1, 0.15, 0.4 and 0.65, so both directions of tilt
        // are covered and none is neutral.
        const double a = -0.6 + 0.25 * k;
        const Skeleton out = SkeletonManipulator(&s).inq_tilt_hips(a);
        const VPoint2D lh = pos(s, "left_hip"), rh = pos(s, "right_hip"), p = pos(s, "pelvis");
        const VPoint2D m = (lh + rh) / 2.0;
        // The left hip turns by a along its right normal (|h| a (-h.y, h.x)/|h|).
        const VPoint2D h = lh - m;
        // A quarter turn of the half hip vector h. Adding a times this to one hip and subtracting
        // it from the other keeps the midpoint and turns the line by atan(a), while its length
        // grows by sqrt(1 + a * a), about 1.19 for a = 0.65.
        const VPoint2D rot_h(-h.y, h.x);
        EXPECT_NEAR(pos(out, "left_hip").inq_dist(lh + rot_h * a), 0.0, 1e-9);
        EXPECT_NEAR(pos(out, "right_hip").inq_dist(rh - rot_h * a), 0.0, 1e-9);

        // OpenCV's fit of a rotation, uniform scale and shift to the two
        // hip pairs, applied to the old pelvis. OpenCV solves in single
        // precision, hence the looser bound.
        const std::vector<cv::Point2d> from = {{lh.x, lh.y}, {rh.x, rh.y}};
        const std::vector<cv::Point2d> to = {{pos(out, "left_hip").x, pos(out, "left_hip").y},
                                             {pos(out, "right_hip").x, pos(out, "right_hip").y}};
        // Two point pairs fix the four unknowns of a similarity, so there is nothing to average or
        // reject, and the final 0 switches off the refinement steps. A failed fit returns an empty
        // matrix, which has to be ruled out before its elements are read.
        const cv::Mat sim = cv::estimateAffinePartial2D(from, to, cv::noArray(), cv::LMEDS, 3.0, 2000, 0.99, 0);
        ASSERT_FALSE(sim.empty());
        // Rows of the 2 x 3 matrix hold the rotation-scale part and, in the last column, the
        // shift.
        const double px = sim.at<double>(0, 0) * p.x + sim.at<double>(0, 1) * p.y + sim.at<double>(0, 2);
        const double py = sim.at<double>(1, 0) * p.x + sim.at<double>(1, 1) * p.y + sim.at<double>(1, 2);
        EXPECT_NEAR(pos(out, "pelvis").x, px, 1e-4) << a;
        EXPECT_NEAR(pos(out, "pelvis").y, py, 1e-4) << a;
        // Worked out by hand: the similarity keeps the hip midpoint and
        // maps v to v + a (-v.y, v.x).
        const VPoint2D v = p - m;
        // This uses the hips' own map, without the fit, and so can keep the tight bound. A pelvis
        // lying off the hip line moves sideways as well, which a plain copy of a hip shift would
        // miss.
        EXPECT_NEAR(pos(out, "pelvis").inq_dist(m + v + VPoint2D(-v.y, v.x) * a), 0.0, 1e-9) << a;
    }
}

TEST(SkeletonManipulator, PinnedFlagsAsCopiedExceptTheLegsUpOperations)
{
    Skeleton s = bodytest::standing_skeleton();
    // All flags start cleared, so a pinned joint in a result can only have been pinned by the
    // operation itself.
    s.set_vertex_pinned_flag_all(false);
    const SkeletonManipulator m(&s);
    for (const OperationCase& c : operations()) {
        const Skeleton out = (m.*c.op)(c.amount);
        std::set<std::string> pinned;
        for (const SkeletonVertex* v : out.inq_vertices())
            if (v->pinned_flag)
                pinned.insert(v->name.to_std_string());
        const std::string name = c.name;
        // These two operations pin the joints they write, and the pelvis is pinned just in the
        // variant that moves it. Code that goes on to work with the result will therefore find
        // these joints pinned even if the source had them free.
        if (name == "stretch_legs_up")
            EXPECT_EQ(pinned, (std::set<std::string>{"left_knee", "right_knee", "left_hip", "right_hip"}));
        else if (name == "stretch_legs_up_pelvis")
            EXPECT_EQ(pinned, (std::set<std::string>{"left_knee", "right_knee", "left_hip", "right_hip", "pelvis"}));
        else
            EXPECT_TRUE(pinned.empty()) << name;
    }
    // Pinned joints stay pinned.
    const Skeleton all = bodytest::standing_skeleton();
    // The second half starts from a figure whose joints are all pinned and checks the other
    // direction: no operation clears a flag, not even on the joints it moves.
    for (const OperationCase& c : operations()) {
        const Skeleton out = (SkeletonManipulator(&all).*c.op)(c.amount);
        for (const SkeletonVertex* v : out.inq_vertices())
            EXPECT_TRUE(v->pinned_flag) << c.name;
    }
}

TEST(SkeletonManipulator, DegenerateSkeletonsGiveFinitePositions)
{
    // Every joint on one point (zero face, zero bones); a fresh skeleton
    // with only forehead and chin set; a zero face on a standing body.
    std::vector<Skeleton> poses;
    poses.push_back(SkeletonInitialiser::make_skeleton_from_points(
        VPoint2DVec(std::vector<VPoint2D>(16, VPoint2D(50, 60)))));
    // Joints 2 to 15 of this pose lie unset at the origin, so its limb bones and hip line have
    // zero length while the face does not.
    poses.push_back(SkeletonInitialiser::create_skeleton(VRect(VPoint2D(100, 100), 40, 40, 0.3)));
    Skeleton zero_face = bodytest::standing_skeleton();
    zero_face.set_vertex_position("chin", pos(zero_face, "forehead"));
    poses.push_back(zero_face);
    for (size_t p = 0; p < poses.size(); ++p) {
        const SkeletonManipulator m(&poses[p]);
        for (const OperationCase& c : operations()) {
            // Besides the two table amounts, -3.0 is far outside the usual range and negative even
            // for the scale factors, so lengths change sign. Results need not look sensible, but a
            // division by a zero length would show up as a non-finite coordinate.
            for (double a : {c.neutral, c.amount, -3.0}) {
                visiontest::Messages messages;
                const Skeleton out = (m.*c.op)(a);
                ASSERT_EQ(out.inq_no_vertices(), 16u);
                for (unsigned int i = 0; i < 16; ++i) {
                    const VPoint2D q = out.inq_vertex_position(static_cast<int>(i));
                    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << c.name << " pose " << p << " joint " << i;
                }
            }
        }
    }
    // All on one point: nothing has a direction, so nothing moves.
    const SkeletonManipulator m(&poses[0]);
    for (const OperationCase& c : operations()) {
        visiontest::Messages messages;
        // Compared at 0.0 with an amount that normally moves joints: lengths of zero must give
        // shifts of exactly zero, and flags and bones must still be copied.
        expect_equal_skeletons(poses[0], (m.*c.op)(c.amount), 0.0, c.name);
        if (std::string(c.name) == "tilt_hips") {
            EXPECT_TRUE(messages.has(
                "SkeletonManipulator::inq_tilt_hips -- the hips coincide, there is no hip line to tilt\n"));
        }
    }
    // A zero face moves no head.
    const Skeleton neck = SkeletonManipulator(&zero_face).inq_stretch_neck(0.7);
    EXPECT_EQ(pos(neck, "forehead"), pos(zero_face, "forehead"));
    EXPECT_EQ(pos(neck, "chin"), pos(zero_face, "chin"));
}

TEST(SkeletonManipulator, MissingJointsWarnAndGiveThePlainCopy)
{
    // A hand-built figure with a face and two hips. It has enough joints for some operations and
    // too few for others, so each operation must check for the joints it needs, not for a full set
    // of sixteen.
    Skeleton s;
    s.add_vertex("forehead", VPoint2D(0, 0), false);
    s.add_vertex("chin", VPoint2D(0, 10), false);
    s.add_vertex("left_hip", VPoint2D(5, 50), true);
    s.add_vertex("right_hip", VPoint2D(-5, 50), true);
    s.add_edge("face", "forehead", "chin");
    const SkeletonManipulator m(&s);
    {
        visiontest::Messages messages;
        const Skeleton out = m.inq_tilt_hips(0.4);
        EXPECT_TRUE(messages.has("SkeletonManipulator::inq_tilt_hips -- the skeleton has no joint \"pelvis\"\n"));
        expect_equal_skeletons(s, out, 0.0, "tilt_hips");
    }
    {
        visiontest::Messages messages;
        const Skeleton out = m.inq_stretch_body(1.3);
        EXPECT_TRUE(messages.has("SkeletonManipulator::inq_stretch_body -- the skeleton has no joint \"chest\"\n"));
        // stretch_body combines leg and torso moves and lacks several joints here. It must stop at
        // the first missing one with a single message in its own name, without adding warnings
        // from the operations it is made of.
        EXPECT_EQ(messages.count(), 1u);
        expect_equal_skeletons(s, out, 0.0, "stretch_body");
    }
    {
        // The hips alone are enough to widen them.
        visiontest::Messages messages;
        const Skeleton out = m.inq_widen_hips(2);
        EXPECT_EQ(messages.count(), 0u);
        // The midpoint of the hips is (0, 50), so doubling the half width 5 puts the left hip at x
        // = 10.
        expect_at(out, "left_hip", 10, 50, "widen_hips");
    }
    {
        // A null source is accepted by the constructor and reported when an operation is called.
        // There is nothing to copy then, so the result is an empty skeleton, unlike the plain copy
        // given for a missing joint.
        const SkeletonManipulator none(nullptr);
        visiontest::Messages messages;
        const Skeleton out = none.inq_extrude_elbows(1);
        EXPECT_EQ(out.inq_no_vertices(), 0u);
        EXPECT_TRUE(messages.has("SkeletonManipulator::inq_extrude_elbows -- there is no skeleton to manipulate\n"));
    }
}
