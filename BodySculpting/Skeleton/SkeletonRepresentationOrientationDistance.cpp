/*
 * Describes each joint by a direction and a distance in a frame set by joints 0 and 1, and
 * rebuilds pixel positions from that. The forward conversion normalises the image, derives the
 * frame, applies it and stores the frame's parameters after the joint values. The way back reads
 * those parameters and undoes the steps in reverse order, so the row layout in the two methods
 * must stay in step.
 */
#include "BodySculpting/Skeleton/SkeletonRepresentationOrientationDistance.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"

#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The head frame: rotation by a0, scale 1 / r0, then the move to O.
VTransform2DSim head_frame(double a0, double r0, const VPoint2D& o)
{
    // Both directions build the frame here, so they agree on the order of its parts. An r0 of 0
    // makes the scale infinite.
    return VTransform2DSim(a0, 1.0 / r0, o.x, o.y);
}

}  // namespace

SkeletonRepresentationOrientationDistance::SkeletonRepresentationOrientationDistance()
    : SkeletonRepresentationBase("orientation_distance", 2, 3)
{
}

SkeletonRepresentationOrientationDistance::~SkeletonRepresentationOrientationDistance() = default;

VArray SkeletonRepresentationOrientationDistance::convert_vertex_data_to_representation(const VPoint2DVec& points,
                                                                                        unsigned int width,
                                                                                        unsigned int height) const
{
    if (!check_points(points, "SkeletonRepresentationOrientationDistance::convert_vertex_data_to_representation"))
        return VArray();
    const VPoint2DVec p = calculate_normalise_transform(width, height).apply(points);
    const VPoint2D p0 = p.inq(0), p1 = p.inq(1);
    const double a0 = std::atan2(p1.y - p0.y, p1.x - p0.x);
    const double r0 = p1.inq_dist(p0);
    // O lies on the line from joint 0 through joint 1, as far beyond joint 1 as the two are apart.
    // With p0 = (0.5, 0.2) and p1 = (0.5, 0.3), a0 is 90 degrees, r0 is 0.1 and O is (0.5, 0.4).
    const VPoint2D o(p1.x + r0 * std::cos(a0), p1.y + r0 * std::sin(a0));
    const VPoint2DVec q = head_frame(a0, r0, o).apply(p);
    const unsigned int n = q.inq_no_points();
    VArray column(inq_column_length(), 1);
    double* v = column.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& qi = q.inq(i);
        const double theta = std::atan2(qi.y - o.y, qi.x - o.x);
        // Cosine and sine vary smoothly where the angle itself jumps: 179 and -179 degrees are
        // close as pairs but 358 apart as numbers.
        v[3 * i] = std::cos(theta);
        v[3 * i + 1] = std::sin(theta);
        v[3 * i + 2] = qi.inq_dist(o);
    }
    // With 16 joints, r0 and the aspect ratio fill rows 48 and 49, the end of the modelled part. O
    // and a0 in rows 50 to 52 lie beyond it and are kept only for the way back.
    v[3 * n] = r0;
    v[3 * n + 1] = static_cast<double>(width) / height;
    v[3 * n + 2] = o.x;
    v[3 * n + 3] = o.y;
    v[3 * n + 4] = a0;
    return column;
}

VPoint2DVec SkeletonRepresentationOrientationDistance::convert_representation_to_vertex_data(const VArray& column,
                                                                                             unsigned int width,
                                                                                             unsigned int height) const
{
    if (!check_column(column, "SkeletonRepresentationOrientationDistance::convert_representation_to_vertex_data"))
        return VPoint2DVec();
    const unsigned int n = SkeletonInitialiser::inq_no_skeleton_vertices();
    const double* v = column.inq_data_ptr();
    const VPoint2D o(v[3 * n + 2], v[3 * n + 3]);
    const double a0 = v[3 * n + 4], r0 = v[3 * n];
    std::vector<VPoint2D> p;
    p.reserve(n);
    // The cosine and sine are used as stored, without rescaling: distance 2 with the pair (0.6,
    // 0.8) gives an offset of (1.2, 1.6) from O.
    for (unsigned int i = 0; i < n; ++i)
        p.push_back(VPoint2D(o.x + v[3 * i + 2] * v[3 * i], o.y + v[3 * i + 2] * v[3 * i + 1]));
    // The head frame was applied last, so it is undone first. The final step to pixels uses the
    // width and height passed in; the stored aspect ratio is not read.
    const VPoint2DVec unturned = head_frame(a0, r0, o).inq_inverse().apply(VPoint2DVec(std::move(p)));
    return calculate_normalise_transform(width, height).inq_inverse().apply(unturned);
}

}  // namespace BodySculpting
