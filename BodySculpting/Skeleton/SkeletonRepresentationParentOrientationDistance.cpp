/*
 * Turns a pose into bone turns and bone lengths in the normalised frame, and back. On the way in,
 * a recursion from joint 0 hands each bone's absolute angle down to the bones below, which store
 * their own angle relative to it. On the way back the same walk adds the turns up again and places
 * each joint from its already placed parent. Both walks have to start from the same reference
 * angle, so the column carries it in its last row.
 */
#include "BodySculpting/Skeleton/SkeletonRepresentationParentOrientationDistance.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Direction from a to b in radians, between -pi and pi; coincident points give 0.
double angle_between(const VPoint2D& a, const VPoint2D& b)
{
    return std::atan2(b.y - a.y, b.x - a.x);
}

}  // namespace

SkeletonRepresentationParentOrientationDistance::SkeletonRepresentationParentOrientationDistance()
    : SkeletonRepresentationBase("parent_orientation_distance", 2, 2)
{
}

SkeletonRepresentationParentOrientationDistance::~SkeletonRepresentationParentOrientationDistance() = default;

bool SkeletonRepresentationParentOrientationDistance::update_children_points_to_representation(
    VArray& column, unsigned int i, const VPoint2DVec& points, double parent_angle) const
{
    // The length test covers the two rows per joint, not the globals behind them, and is repeated
    // at each level of the recursion.
    if (i >= skeleton.inq_no_vertices() || points.inq_no_points() < skeleton.inq_no_vertices() ||
        column.inq_no_elements() < 2 * skeleton.inq_no_vertices()) {
        VWarn("SkeletonRepresentationParentOrientationDistance::update_children_points_to_representation -- "
              "arguments not valid\n");
        return false;
    }
    double* v = column.inq_data_ptr();
    for (const VGraphVertex* child : skeleton.inq_vertex(i)->inq_children()) {
        const unsigned int c = child->index;
        if (v[2 * c] != 0.0 || v[2 * c + 1] != 0.0)
            continue;
        const double angle = angle_between(points.inq(i), points.inq(c));
        // The difference is not wrapped: a bone at 3.0 under a parent at -3.0 stores 6.0, and the
        // way back gets 6.0 - 3.0 = 3.0.
        v[2 * c] = angle - parent_angle;
        v[2 * c + 1] = points.inq(c).inq_dist(points.inq(i));
        // The absolute angle goes down, not the turn just stored, because the next bones subtract
        // their parent's direction in the frame.
        update_children_points_to_representation(column, c, points, angle);
    }
    return true;
}

bool SkeletonRepresentationParentOrientationDistance::update_children_representation_to_points(
    std::vector<VPoint2D>& points, unsigned int i, const VArray& column, double parent_angle) const
{
    if (i >= skeleton.inq_no_vertices() || points.size() < skeleton.inq_no_vertices() ||
        column.inq_no_elements() < 2 * skeleton.inq_no_vertices()) {
        VWarn("SkeletonRepresentationParentOrientationDistance::update_children_representation_to_points -- "
              "arguments not valid\n");
        return false;
    }
    const double* v = column.inq_data_ptr();
    for (const VGraphVertex* child : skeleton.inq_vertex(i)->inq_children()) {
        const unsigned int c = child->index;
        if (points[c].set_flag)
            continue;
        const double angle = v[2 * c] + parent_angle;
        // Needs points[i] to be placed already. From (0.5, 0.2), an angle of pi / 2 and a length
        // of 0.1 give (0.5, 0.3).
        points[c] = VPoint2D(points[i].x + v[2 * c + 1] * std::cos(angle), points[i].y + v[2 * c + 1] * std::sin(angle));
        update_children_representation_to_points(points, c, column, angle);
    }
    return true;
}

VArray SkeletonRepresentationParentOrientationDistance::convert_vertex_data_to_representation(
    const VPoint2DVec& points, unsigned int width, unsigned int height) const
{
    if (!check_points(points,
                      "SkeletonRepresentationParentOrientationDistance::convert_vertex_data_to_representation"))
        return VArray();
    const VPoint2DVec p = calculate_normalise_transform(width, height).apply(points);
    VArray column(inq_column_length(), 1);
    double* v = column.inq_data_ptr();
    v[0] = p.inq(0).x;
    v[1] = p.inq(0).y;
    // The reference angle runs to the chin as given, not as normalised.
    const double a = angle_between(p.inq(0), points.inq(1));
    update_children_points_to_representation(column, 0, p, a);
    v[32] = static_cast<double>(width) / height;
    // The forehead's children store their angle minus a, and the way back adds this row again, so
    // a cancels out whatever its value.
    v[33] = a;
    return column;
}

VPoint2DVec SkeletonRepresentationParentOrientationDistance::convert_representation_to_vertex_data(
    const VArray& column, unsigned int width, unsigned int height) const
{
    if (!check_column(column,
                      "SkeletonRepresentationParentOrientationDistance::convert_representation_to_vertex_data"))
        return VPoint2DVec();
    const double* v = column.inq_data_ptr();
    std::vector<VPoint2D> points(SkeletonInitialiser::inq_no_skeleton_vertices());
    points[0] = VPoint2D(v[0], v[1]);
    update_children_representation_to_points(points, 0, column, v[33]);
    // The frame comes from the width and height passed in; the aspect ratio in row 32 is not read.
    return calculate_normalise_transform(width, height).inq_inverse().apply(VPoint2DVec(std::move(points)));
}

}  // namespace BodySculpting
