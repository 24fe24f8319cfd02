// SkeletonInitialiser: the standard skeleton that every person has: sixteen
// joints and fifteen bones in a fixed order under fixed names, built from a
// face rectangle or from the forehead and chin, and the fixed facts about
// it: counts, the left/right mirror orders, the joint order of joint data
// and the matrices between the fifteen bone lengths and the nine symmetric
// length classes.
//
// Joints: 0 forehead, 1 chin, 2 chest, 3-5 left shoulder, elbow, wrist,
// 6-8 right shoulder, elbow, wrist, 9 pelvis, 10-12 left hip, knee, ankle,
// 13-15 right hip, knee, ankle. Bones: 0 face, 1 neck, 2-3 left and right
// collar, 4-5 upper arms, 6-7 lower arms, 8 spine, 9-10 pelvis sides,
// 11-12 upper legs, 13-14 lower legs (left before right). Length classes:
// 0 face, 1 neck, 2 collar, 3 upper arm, 4 lower arm, 5 spine, 6 pelvis
// side, 7 upper leg, 8 lower leg.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <vector>

namespace BodySculpting {

class SkeletonInitialiser
{
public:
    SkeletonInitialiser() = delete;

    // The standard skeleton with the forehead at the middle of the face
    // rectangle's top edge and the chin at the middle of its bottom edge
    // (both pinned); the other joints at (0, 0), not set.
    static Skeleton create_skeleton(const HLXVisionLib::VRect& face_rect);
    // The same from the square whose top and bottom edge midpoints are the
    // two points.
    static Skeleton create_skeleton(const HLXVisionLib::VPoint2D& forehead, const HLXVisionLib::VPoint2D& chin);
    // create_skeleton(points[0], points[1]), then every point pinned on its
    // joint in order. Fewer than two points warn and give an empty skeleton.
    static Skeleton make_skeleton_from_points(const HLXVisionLib::VPoint2DVec& points);

    // 16 x 1 and 15 x 1: after a mirror, index i holds what was at entry i.
    static HLXVisionLib::VArrayInt inq_flipped_vertex_order();
    static HLXVisionLib::VArrayInt inq_flipped_bone_order();

    static unsigned int inq_no_skeleton_vertices() { return 16; }
    static unsigned int inq_no_bones() { return 15; }
    static unsigned int inq_no_skeleton_variables() { return 32; }

    // The joint names in joint order: the order of joint data exchanged
    // with the positioner and its representations.
    static std::vector<HLXVisionLib::VString> inq_vertex_data_order();
    // The bone names in bone order.
    static std::vector<HLXVisionLib::VString> inq_bone_names();

    // 15 x 9: a 1 at each bone's length class.
    static HLXVisionLib::VArray inq_length_symmetry_matrix();
    // 9 x 15: a 1 per class at the bone that stands for it on that side.
    static HLXVisionLib::VArray inq_length_skel_left_matrix();
    static HLXVisionLib::VArray inq_length_skel_right_matrix();
};

}  // namespace BodySculpting
