/*
 * Builds the standard skeleton and its fixed index lists and matrices from two constant tables,
 * one of joints and one of bones. Row position in a table is the joint or bone number, so the
 * skeleton, the name lists, the mirror orders and the length matrices agree only while the tables
 * keep their order. The overloads of create_skeleton and make_skeleton_from_points all end in the
 * one that takes a face rectangle, which adds the joints and then the bones.
 */
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// mirror is the row of the joint that trades places with this one when left and right are swapped.
// The pairing must work both ways: left_shoulder (3) names 6 and right_shoulder (6) names 3, while
// a central joint such as pelvis (9) names itself.
struct JointRow {
    const char* name;
    bool moveable;
    int mirror;
};

// mirror is a bone row, paired in the same two-way manner as for joints. length_class is a column
// from 0 to 8, and the left and right bones of a pair share it.
struct BoneRow {
    const char* name;
    const char* from;
    const char* to;
    int mirror;
    int length_class;
};

// Moving a row means renumbering the mirror column and changes which joint each entry of a point
// list lands on.
const JointRow joint_table[16] = {
    {"forehead", false, 0},      {"chin", false, 1},         {"chest", false, 2},
    {"left_shoulder", true, 6},  {"left_elbow", true, 7},    {"left_wrist", true, 8},
    {"right_shoulder", true, 3}, {"right_elbow", true, 4},   {"right_wrist", true, 5},
    {"pelvis", false, 9},        {"left_hip", true, 13},     {"left_knee", true, 14},
    {"left_ankle", true, 15},    {"right_hip", true, 10},    {"right_knee", true, 11},
    {"right_ankle", true, 12},
};

// The from and to names must match joint_table exactly, since the bones are joined to the joints
// by name.
const BoneRow bone_table[15] = {
    {"face", "forehead", "chin", 0, 0},
    {"neck", "chin", "chest", 1, 1},
    {"left_collar", "chest", "left_shoulder", 3, 2},
    {"right_collar", "chest", "right_shoulder", 2, 2},
    {"left_upper_arm", "left_shoulder", "left_elbow", 5, 3},
    {"right_upper_arm", "right_shoulder", "right_elbow", 4, 3},
    {"left_lower_arm", "left_elbow", "left_wrist", 7, 4},
    {"right_lower_arm", "right_elbow", "right_wrist", 6, 4},
    {"spine", "chest", "pelvis", 8, 5},
    {"left_pelvis", "pelvis", "left_hip", 10, 6},
    {"right_pelvis", "pelvis", "right_hip", 9, 6},
    {"left_upper_leg", "left_hip", "left_knee", 12, 7},
    {"right_upper_leg", "right_hip", "right_knee", 11, 7},
    {"left_lower_leg", "left_knee", "left_ankle", 14, 8},
    {"right_lower_leg", "right_knee", "right_ankle", 13, 8},
};

// The bone standing for each length class on the person's left and right.
const int left_class_bones[9] = {0, 1, 2, 4, 6, 8, 9, 11, 13};
// Entry c of either list must be a bone whose length_class is c. For class 3 these are bone 4 on
// the left and bone 5 on the right; central bones 0, 1 and 8 stand in both lists.
const int right_class_bones[9] = {0, 1, 3, 5, 7, 8, 10, 12, 14};

VArray class_pick_matrix(const int* bones)
{
    // Only the ones are written, so this relies on a new VArray starting at zero.
    VArray m(9, 15);
    for (unsigned int c = 0; c < 9; ++c)
        *m.inq_data_ptr(c, static_cast<unsigned int>(bones[c])) = 1.0;
    return m;
}

}  // namespace

Skeleton SkeletonInitialiser::create_skeleton(const VRect& face_rect)
{
    // Corners 1 and 3 bound the top edge, 2 and 4 the bottom edge.
    const VPoint2D forehead = (face_rect.inq_corner1() + face_rect.inq_corner3()) * 0.5;
    const VPoint2D chin = (face_rect.inq_corner2() + face_rect.inq_corner4()) * 0.5;
    Skeleton s;
    for (unsigned int i = 0; i < 16; ++i) {
        const JointRow& j = joint_table[i];
        VPoint2D p;
        if (i == 0)
            p = forehead;
        else if (i == 1)
            p = chin;
        s.add_vertex(VString(j.name), p, j.moveable);
    }
    // The bones refer to joints by name, so they come after all sixteen joints.
    for (const BoneRow& b : bone_table)
        s.add_edge(VString(b.name), VString(b.from), VString(b.to));
    return s;
}

Skeleton SkeletonInitialiser::create_skeleton(const VPoint2D& forehead, const VPoint2D& chin)
{
    // The similarity carries the top and bottom edge midpoints of the unit square onto the two
    // points. With forehead (100, 50) and chin (100, 90) the scale is 40, so the square spans x
    // from 80 to 120 and the other overload finds the same two points again.
    const VTransform2DSim sim(VPoint2D(0.5, 0.0), VPoint2D(0.5, 1.0), forehead, chin);
    return create_skeleton(sim.apply(VRect::unit_square_rect()));
}

Skeleton SkeletonInitialiser::make_skeleton_from_points(const VPoint2DVec& points)
{
    if (points.inq_no_points() < 2) {
        VWarn("SkeletonInitialiser::make_skeleton_from_points -- needs at least two points\n");
        return Skeleton();
    }
    Skeleton s = create_skeleton(points.inq(0), points.inq(1));
    // Points 0 and 1 are written a second time with the same positions; a shorter list leaves the
    // later joints as create_skeleton made them.
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        s.set_vertex_position_pinned(static_cast<int>(i), points.inq(i));
    return s;
}

VArrayInt SkeletonInitialiser::inq_flipped_vertex_order()
{
    VArrayInt order(16, 1);
    for (unsigned int i = 0; i < 16; ++i)
        order.set(i, joint_table[i].mirror);
    return order;
}

VArrayInt SkeletonInitialiser::inq_flipped_bone_order()
{
    VArrayInt order(15, 1);
    for (unsigned int i = 0; i < 15; ++i)
        order.set(i, bone_table[i].mirror);
    return order;
}

std::vector<VString> SkeletonInitialiser::inq_vertex_data_order()
{
    std::vector<VString> names;
    for (const JointRow& j : joint_table)
        names.emplace_back(j.name);
    return names;
}

std::vector<VString> SkeletonInitialiser::inq_bone_names()
{
    std::vector<VString> names;
    for (const BoneRow& b : bone_table)
        names.emplace_back(b.name);
    return names;
}

VArray SkeletonInitialiser::inq_length_symmetry_matrix()
{
    VArray m(15, 9);
    // Each row holds a single 1, so multiplying by nine class lengths gives fifteen bone lengths
    // with equal left and right: rows 4 and 5 both take class 3.
    for (unsigned int b = 0; b < 15; ++b)
        *m.inq_data_ptr(b, static_cast<unsigned int>(bone_table[b].length_class)) = 1.0;
    return m;
}

VArray SkeletonInitialiser::inq_length_skel_left_matrix()
{
    return class_pick_matrix(left_class_bones);
}

VArray SkeletonInitialiser::inq_length_skel_right_matrix()
{
    return class_pick_matrix(right_class_bones);
}

}  // namespace BodySculpting
