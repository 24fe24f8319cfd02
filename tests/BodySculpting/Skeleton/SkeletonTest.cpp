// The skeleton graph: building, copying, lookups by index and by name, and
// the joint positions and flags.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// ASSERT_EQ returns from this helper alone, so a count mismatch marks the test as failed but its
// later lines still run.
void expect_same_joints(const Skeleton& a, const Skeleton& b)
{
    // Stops before the loop when the counts differ, because inq_vertex gives null past the end and
    // the loop dereferences both pointers unchecked.
    ASSERT_EQ(a.inq_no_vertices(), b.inq_no_vertices());
    for (unsigned int i = 0; i < a.inq_no_vertices(); ++i) {
        const SkeletonVertex* p = a.inq_vertex(i);
        const SkeletonVertex* q = b.inq_vertex(i);
        EXPECT_EQ(p->name, q->name) << i;
        EXPECT_EQ(p->position, q->position) << i;
        // Compared apart from the position, since a point can equal VPoint2D(0, 0) while its
        // set_flag is false, as the lookup of "tail" shows.
        EXPECT_EQ(p->position.set_flag, q->position.set_flag) << i;
        EXPECT_EQ(p->pinned_flag, q->pinned_flag) << i;
        EXPECT_EQ(p->moveable_flag, q->moveable_flag) << i;
    }
}

// Every bone of s points at joints of s and is listed by both, in order.
void expect_consistent(const Skeleton& s)
{
    // A joint's stored index must match its place in the graph; the bone checks below use that
    // index to find the joint again.
    for (unsigned int i = 0; i < s.inq_no_vertices(); ++i)
        EXPECT_EQ(s.inq_vertex(i)->index, i);
    for (const SkeletonEdge* e : s.inq_edges()) {
        const SkeletonVertex* a = e->inq_skeleton_vertex1();
        const SkeletonVertex* b = e->inq_skeleton_vertex2();
        // Both indices are bounds-checked first, so the lookups below cannot run off the end and
        // return null.
        ASSERT_LT(a->index, s.inq_no_vertices());
        ASSERT_LT(b->index, s.inq_no_vertices());
        // Compares addresses, not names or indices. A copied bone still pointing at the source's
        // joint would carry the right index and yet fail here.
        EXPECT_EQ(s.inq_vertex(a->index), a);
        EXPECT_EQ(s.inq_vertex(b->index), b);
        // Each list is held in a local so that begin() and end() belong to the same vector in the
        // searches below.
        const std::vector<SkeletonEdge*> at_a = a->inq_skeleton_edges();
        const std::vector<SkeletonEdge*> at_b = b->inq_skeleton_edges();
        EXPECT_NE(std::find(at_a.begin(), at_a.end(), e), at_a.end());
        EXPECT_NE(std::find(at_b.begin(), at_b.end(), e), at_b.end());
    }
}

}  // namespace

TEST(Skeleton, EmptyAndJointDefaults)
{
    const Skeleton s;
    EXPECT_EQ(s.inq_no_vertices(), 0u);
    EXPECT_EQ(s.inq_no_edges(), 0u);
    EXPECT_TRUE(s.scale_estimate.inq_is_empty());
    EXPECT_TRUE(s.inq_vertex_position_array().inq_is_empty());
    // A joint made without arguments has no position and no pin, but may be moved.
    const SkeletonVertex v;
    EXPECT_EQ(v.name, VString(""));
    EXPECT_FALSE(v.pinned_flag);
    EXPECT_TRUE(v.moveable_flag);
    EXPECT_FALSE(v.position.set_flag);
    // The pin follows the position's set_flag: a set point gives a pinned joint, and a point built
    // with false gives an unpinned one.
    EXPECT_TRUE(SkeletonVertex("chin", VPoint2D(1, 2)).pinned_flag);
    EXPECT_FALSE(SkeletonVertex("chin", VPoint2D(1, 2, false)).pinned_flag);
    // A bone without joints must still answer its queries: the position comes back unset and the
    // predicates come back false instead of following a null joint.
    const SkeletonEdge e;
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.inq_skeleton_vertex1(), nullptr);
    EXPECT_FALSE(e.inq_vertex1_position().set_flag);
    EXPECT_FALSE(e.inq_pinned());
    EXPECT_FALSE(e.inq_moveable());
    EXPECT_FALSE(e.inq_acute_parent());
}

TEST(Skeleton, AddEdgeRefusesRepeatedAndMissingJoints)
{
    Skeleton s = bodytest::standing_skeleton();
    visiontest::Messages m;
    EXPECT_FALSE(s.add_edge("loop", "chin", "chin"));
    EXPECT_TRUE(m.has("Skeleton::add_edge -- vertex indices are the same \n"));
    // The missing joint is tried once as the second end and once as the first, since each name is
    // looked up separately.
    EXPECT_FALSE(s.add_edge("nose", "chin", "nose_tip"));
    EXPECT_FALSE(s.add_edge("nose", "nose_tip", "chin"));
    EXPECT_TRUE(m.has("Skeleton::add_edge -- could not add this edge to the graph"));
    // Refused bones must leave no trace, neither in the graph's count nor in a joint's own list.
    // The chin keeps its two bones, face and neck.
    EXPECT_EQ(s.inq_no_edges(), 15u);
    EXPECT_EQ(s.inq_vertex("chin")->inq_no_edges(), 2u);
    // A bone between two existing joints is appended and registered.
    EXPECT_TRUE(s.add_edge("shoulders", "left_shoulder", "right_shoulder"));
    EXPECT_EQ(s.inq_no_edges(), 16u);
    // The new bone is expected at the back because a joint lists its bones in the order they were
    // added.
    EXPECT_EQ(s.inq_vertex("left_shoulder")->inq_skeleton_edges().back()->name, VString("shoulders"));
    EXPECT_EQ(s.inq_vertex("right_shoulder")->inq_skeleton_edges().back()->name, VString("shoulders"));
    expect_consistent(s);
}

TEST(Skeleton, LookupsByIndexAndName)
{
    const Skeleton s = bodytest::standing_skeleton();
    visiontest::Messages m;
    // Valid joints are 0 to 15 and valid bones 0 to 14, so 16 and 15 are the first indices out of
    // range.
    EXPECT_EQ(s.inq_vertex(16u), nullptr);
    EXPECT_TRUE(m.has("VGraph::inq_vertex -- index is out of range\n"));
    EXPECT_EQ(s.inq_edge(15u), nullptr);
    EXPECT_TRUE(m.has("VGraph::inq_edge -- index is out of range\n"));
    EXPECT_FALSE(s.inq_vertex_position(16).set_flag);
    // The position lookup takes a signed index, so a negative value must be caught as well as one
    // that is too large.
    EXPECT_EQ(s.inq_vertex_position(-1), VPoint2D(0, 0));

    // Counted after the index lookups, which do warn, so that only messages from the name lookups
    // could change the number.
    const size_t before = m.count();
    EXPECT_EQ(s.inq_vertex("tail"), nullptr);
    EXPECT_EQ(s.inq_edge("tail"), nullptr);
    EXPECT_EQ(s.inq_edge_index("tail"), -1);
    const VPoint2D missing = s.inq_vertex_position("tail");
    EXPECT_EQ(missing, VPoint2D(0, 0));
    EXPECT_FALSE(missing.set_flag);
    EXPECT_EQ(m.count(), before) << "lookups by name do not warn";

    // The copy is not const, so the plain call and the cast call cover both ways of reaching
    // inq_edge_index.
    Skeleton t(s);
    EXPECT_EQ(t.inq_edge_index("spine"), 8);
    EXPECT_EQ(static_cast<const Skeleton&>(t).inq_edge_index("spine"), 8);
    EXPECT_EQ(s.inq_edge("left_lower_leg"), s.inq_edge(13u));
    EXPECT_EQ(s.inq_vertex("pelvis"), s.inq_vertex(9u));

    // Vectors compare element by element, so this fixes the order of the names as well as the set.
    // An unknown joint gives an empty list, not an error.
    std::vector<std::string> chest;
    for (const VString& n : s.inq_edge_names("chest"))
        chest.push_back(n.to_std_string());
    EXPECT_EQ(chest, (std::vector<std::string>{"neck", "left_collar", "right_collar", "spine"}));
    EXPECT_TRUE(s.inq_edge_names("tail").empty());

    // Names need not be unique: the first match wins.
    Skeleton u = bodytest::standing_skeleton();
    // Joint 5 takes the name joint 4 already has, and the lookup must still return joint 4.
    u.inq_vertex(5u)->name = "left_elbow";
    EXPECT_EQ(u.inq_vertex("left_elbow"), u.inq_vertex(4u));
}

TEST(Skeleton, BoneJointsAndPredicates)
{
    Skeleton s = bodytest::standing_skeleton();
    // The lower arm is put first on purpose. It yields joints 4 and 5; the upper arm then adds
    // only 3, as its elbow is already listed. The result is 4, 5, 3: first-seen order, without
    // duplicates and unsorted.
    const std::vector<SkeletonEdge*> arm{s.inq_edge("left_lower_arm"), s.inq_edge("left_upper_arm")};
    const std::vector<SkeletonVertex*> joints = SkeletonEdge::inq_vertices(arm);
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[0]->name, VString("left_elbow"));
    EXPECT_EQ(joints[1]->name, VString("left_wrist"));
    EXPECT_EQ(joints[2]->name, VString("left_shoulder"));
    EXPECT_EQ(SkeletonEdge::inq_vertex_indices(arm), (std::vector<int>{4, 5, 3}));

    const SkeletonEdge* face = s.inq_edge("face");
    const SkeletonEdge* collar = s.inq_edge("left_collar");
    const SkeletonEdge* upper = s.inq_edge("left_upper_arm");
    // The three bones cover the cases: neither end of the face moves, one end of the collar does,
    // and both ends of the upper arm do. The fixed end of the collar is therefore the chest.
    EXPECT_TRUE(face->inq_not_moveable());
    EXPECT_FALSE(face->inq_moveable());
    EXPECT_FALSE(face->inq_one_vertex_moveable());
    EXPECT_TRUE(collar->inq_one_vertex_moveable());
    EXPECT_FALSE(collar->inq_not_moveable());
    EXPECT_TRUE(upper->inq_moveable());

    s.set_vertex_pinned_flag_all(false);
    EXPECT_FALSE(upper->inq_at_least_one_vertex_pinned());
    // Joint 3 is the left shoulder, one end of the upper arm. One pinned end satisfies the "at
    // least one" query, but inq_pinned needs both.
    s.set_vertex_pinned_flag(3, true);
    EXPECT_TRUE(upper->inq_at_least_one_vertex_pinned());
    EXPECT_FALSE(upper->inq_pinned());
    s.inq_edge("left_upper_arm")->set_pinned();
    EXPECT_TRUE(upper->inq_pinned());
    // An index past the end is ignored: the array keeps 16 entries, and its sum of 2 comes from
    // joints 3 and 4 alone.
    s.set_vertex_pinned_flag(99, true);
    EXPECT_EQ(s.inq_pinned_array().inq_no_elements(), 16u);
    EXPECT_EQ(s.inq_pinned_array().inq_sum_all(), 2.0);

    // The segment of a bone, and whether it crosses a rectangle.
    EXPECT_EQ(upper->inq_line_segment().point_1, VPoint2D(250, 205));
    EXPECT_EQ(upper->inq_line_segment().point_2, VPoint2D(265, 290));
    // At y = 250 the bone is at x = 250 + 15 * 45 / 85, about 257.9, so it meets this rectangle.
    // Its x never exceeds 265, far short of the one at 400.
    EXPECT_TRUE(upper->inq_in_image(VRect(VPoint2D(258, 250), 20, 20, 0)));
    EXPECT_FALSE(upper->inq_in_image(VRect(VPoint2D(400, 250), 20, 20, 0)));

    // Validity of the joint's bones.
    for (SkeletonEdge* e : s.inq_vertex("left_wrist")->inq_skeleton_edges())
        e->valid = false;
    // The wrist has only the lower arm, so it loses its last valid bone. The elbow still has the
    // upper arm.
    EXPECT_FALSE(s.inq_vertex("left_wrist")->inq_at_least_one_edge_valid());
    EXPECT_TRUE(s.inq_vertex("left_elbow")->inq_at_least_one_edge_valid());
    s.set_all_edges_valid();
    EXPECT_TRUE(s.inq_vertex("left_wrist")->inq_at_least_one_edge_valid());
}

TEST(Skeleton, CopiesAreDeepAndKeepFlagsAndEstimate)
{
    Skeleton s = bodytest::standing_skeleton();
    // Flags and estimate are moved away from their initial values, so a copy that merely rebuilt
    // the skeleton with defaults would be caught.
    s.inq_edge(6u)->valid = false;
    s.inq_vertex(7u)->pinned_flag = false;
    s.inq_vertex(8u)->moveable_flag = false;
    s.scale_estimate.scale = 412.5;
    s.scale_estimate.props = VArray(15, 1) + 1.0 / 15.0;
    s.scale_estimate.foreshortening = VArray(15, 1) + 0.5;

    const Skeleton c(s);
    expect_same_joints(s, c);
    expect_consistent(c);
    ASSERT_EQ(c.inq_no_edges(), 15u);
    for (unsigned int b = 0; b < 15; ++b) {
        EXPECT_EQ(c.inq_edge(b)->name, s.inq_edge(b)->name);
        EXPECT_EQ(c.inq_edge(b)->valid, s.inq_edge(b)->valid);
        // Bones and joints must be new objects at other addresses, while the joint index below
        // must stay the same.
        EXPECT_NE(c.inq_edge(b), s.inq_edge(b));
        EXPECT_NE(c.inq_edge(b)->inq_skeleton_vertex1(), s.inq_edge(b)->inq_skeleton_vertex1());
        EXPECT_EQ(c.inq_edge(b)->inq_skeleton_vertex1()->index, s.inq_edge(b)->inq_skeleton_vertex1()->index);
    }
    EXPECT_EQ(c.scale_estimate, s.scale_estimate);
    // Equal list sizes show that copying registers each bone once per joint, with none lost or
    // doubled.
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(c.inq_vertex(i)->inq_skeleton_edges().size(), s.inq_vertex(i)->inq_skeleton_edges().size());

    // Changing the copy leaves the source alone.
    Skeleton d(s);
    d.set_vertex_position(0, VPoint2D(-1, -1));
    d.inq_edge(0u)->valid = false;
    EXPECT_EQ(s.inq_vertex_position(0), VPoint2D(200, 100));
    EXPECT_TRUE(s.inq_edge(0u)->valid);

    // Assignment replaces every joint and bone of the target.
    Skeleton e;
    // The target starts with its own joints and bone, so leftovers would show up as a sixteenth
    // bone or a joint still named "a".
    e.add_vertex("a", false);
    e.add_vertex("b", VPoint2D(1, 1), true);
    e.add_edge("ab", "a", "b");
    e = s;
    expect_same_joints(s, e);
    expect_consistent(e);
    EXPECT_EQ(e.inq_no_edges(), 15u);
    EXPECT_EQ(e.inq_vertex("a"), nullptr);
    // Self-assignment must not release the joints and bones before they have been read.
    e = e;
    expect_same_joints(s, e);
    expect_consistent(e);

    // Moves hand over the same objects.
    const SkeletonVertex* first = e.inq_vertex(0u);
    Skeleton f(std::move(e));
    EXPECT_EQ(f.inq_vertex(0u), first);
    EXPECT_EQ(e.inq_no_vertices(), 0u);
    expect_consistent(f);
}

TEST(Skeleton, PositionSettersAndVectors)
{
    Skeleton s = bodytest::standing_skeleton();
    // With all pins cleared, the two setters can be told apart: set_vertex_position leaves the pin
    // as it was, and the pinned variant sets it.
    s.set_vertex_pinned_flag_all(false);
    EXPECT_TRUE(s.set_vertex_position(4, VPoint2D(1, 2)));
    EXPECT_FALSE(s.inq_vertex(4u)->pinned_flag);
    EXPECT_TRUE(s.set_vertex_position_pinned("left_wrist", VPoint2D(3, 4)));
    EXPECT_TRUE(s.inq_vertex(5u)->pinned_flag);
    EXPECT_EQ(s.inq_vertex_position(5), VPoint2D(3, 4));
    EXPECT_FALSE(s.set_vertex_position("tail", VPoint2D(0, 0)));
    EXPECT_FALSE(s.set_vertex_position_pinned("tail", VPoint2D(0, 0)));
    {
        visiontest::Messages m;
        EXPECT_FALSE(s.set_vertex_position(16, VPoint2D(0, 0)));
        EXPECT_FALSE(s.set_vertex_position_pinned(16, VPoint2D(0, 0)));
    }

    const Skeleton t = bodytest::standing_skeleton();
    const VArray xy = t.inq_vertex_position_xy_vector();
    const VArray rows = t.inq_vertex_position_array();
    ASSERT_EQ(xy.inq_no_rows(), 32u);
    ASSERT_EQ(xy.inq_no_cols(), 1u);
    ASSERT_EQ(rows.inq_no_rows(), 2u);
    ASSERT_EQ(rows.inq_no_cols(), 16u);
    const std::vector<VPoint2D> points = bodytest::standing_points();
    for (unsigned int i = 0; i < 16; ++i) {
        // The column interleaves the coordinates, x of joint i at 2i and y at 2i + 1. Joint 5 at
        // (275, 370) fills entries 10 and 11. The 2 by 16 array instead has x in row 0 and y in
        // row 1.
        EXPECT_EQ(xy.inq_data_ptr()[2 * i], points[i].x);
        EXPECT_EQ(xy.inq_data_ptr()[2 * i + 1], points[i].y);
        EXPECT_EQ(*rows.inq_data_ptr(0, i), points[i].x);
        EXPECT_EQ(*rows.inq_data_ptr(1, i), points[i].y);
        EXPECT_EQ(t.inq_vertex_position_vector().inq(i), points[i]);
    }

    // The xy vector back, as a column or a row, sets every flag.
    Skeleton u = SkeletonInitialiser::create_skeleton(points[0], points[1]);
    u.set_vertex_position_xy_vector(xy);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(u.inq_vertex_position(static_cast<int>(i)), points[i]);
        EXPECT_TRUE(u.inq_vertex_position(static_cast<int>(i)).set_flag);
    }
    Skeleton w = SkeletonInitialiser::create_skeleton(points[0], points[1]);
    w.set_vertex_position_xy_vector(xy.inq_transpose());
    EXPECT_EQ(w.inq_vertex_position(15), points[15]);

    // Wrong sizes change nothing.
    const Skeleton fresh = SkeletonInitialiser::create_skeleton(points[0], points[1]);
    // The shape matters, not just the element count: 2 by 16 and 16 by 2 both hold 32 values and
    // are still refused.
    for (const VArray& bad : {VArray(31, 1), VArray(33, 1), VArray(1, 31), VArray(2, 16), VArray(16, 2), VArray()}) {
        // A new collector for each shape, so a warning from an earlier one cannot satisfy the
        // check.
        visiontest::Messages m;
        Skeleton v(fresh);
        // The offset puts recognisable values in the input, so a partial write would show in the
        // comparison with fresh.
        v.set_vertex_position_xy_vector(bad + 7.0);
        EXPECT_TRUE(m.has("Skeleton::set_vertex_position_xy_vector -- input vector is not the right size\n"));
        expect_same_joints(v, fresh);
    }

    // Point lists of the joint count, and of any other count.
    Skeleton v(fresh);
    v.set_vertex_position_vector(VPoint2DVec(points));
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(v.inq_vertex_position(static_cast<int>(i)), points[i]);
    {
        visiontest::Messages m;
        Skeleton x(fresh);
        // One point short, 15 for 16 joints. The whole list must be refused rather than the first
        // 15 joints filled.
        std::vector<VPoint2D> short_list(points.begin(), points.end() - 1);
        x.set_vertex_position_vector(short_list);
        EXPECT_TRUE(m.has("Skeleton::set_vertex_position_vector -- incoming vector is the wrong size\n"));
        expect_same_joints(x, fresh);
    }

    // Joints not on the named bones.
    const VStringVector arm("left_upper_arm", "left_lower_arm");
    // The two arm bones cover joints 3, 4 and 5, leaving 16 - 3 = 13 points in joint order. Entry
    // 2 is still the chest, and entry 3 is now joint 6, the right shoulder.
    const VPoint2DVec rest = t.inq_vertex_position_vector_not_attached(arm);
    ASSERT_EQ(rest.inq_no_points(), 13u);
    EXPECT_EQ(rest.inq(2), points[2]);
    EXPECT_EQ(rest.inq(3), points[6]);
}

TEST(Skeleton, CopyingPositionsByName)
{
    const Skeleton source = bodytest::standing_skeleton();
    Skeleton s = SkeletonInitialiser::create_skeleton(VPoint2D(0, 0), VPoint2D(0, 10));
    s.copy_vertex_position(source, "pelvis");
    EXPECT_EQ(s.inq_vertex_position("pelvis"), source.inq_vertex_position("pelvis"));
    // Naming one bone must copy both of its joints, here the hip and the knee.
    const VStringVector legs{VString("right_upper_leg")};
    s.copy_bone_positions(source, legs);
    EXPECT_EQ(s.inq_vertex_position("right_hip"), source.inq_vertex_position("right_hip"));
    EXPECT_EQ(s.inq_vertex_position("right_knee"), source.inq_vertex_position("right_knee"));

    // A name missing on either side warns and changes nothing.
    const Skeleton before(s);
    Skeleton small;
    small.add_vertex("pelvis", VPoint2D(5, 5), false);
    visiontest::Messages m;
    s.copy_vertex_position(source, "tail");
    EXPECT_TRUE(m.has("Skeleton::copy_vertex_position -- no joint named tail\n"));
    // Here the name exists in the target but not in the source. The earlier "tail" call had it
    // missing from both.
    s.copy_vertex_position(small, "chin");
    const VStringVector bad{VString("tail")};
    s.copy_bone_positions(source, bad);
    EXPECT_TRUE(m.has("Skeleton::copy_bone_positions -- no bone named tail\n"));
    // The target has this bone, but small has a single joint and no bones, so nothing may be
    // copied.
    s.copy_bone_positions(small, legs);
    expect_same_joints(s, before);
}
