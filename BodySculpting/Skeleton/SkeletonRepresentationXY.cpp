/*
 * Stores the joints as plain coordinate pairs in the normalised frame, with no dependence between
 * joints, and gets them back by applying the inverse of the same transform. Both directions build
 * that transform from the width and height they are given, so passing another size on the way back
 * places the pose in that image instead.
 */
#include "BodySculpting/Skeleton/SkeletonRepresentationXY.h"

using namespace HLXVisionLib;

namespace BodySculpting {

SkeletonRepresentationXY::SkeletonRepresentationXY() : SkeletonRepresentationBase("x_y", 1, 2) {}

SkeletonRepresentationXY::~SkeletonRepresentationXY() = default;

VArray SkeletonRepresentationXY::convert_vertex_data_to_representation(const VPoint2DVec& points, unsigned int width,
                                                                       unsigned int height) const
{
    if (!check_points(points, "SkeletonRepresentationXY::convert_vertex_data_to_representation"))
        return VArray();
    const VPoint2DVec p = calculate_normalise_transform(width, height).apply(points);
    const unsigned int n = p.inq_no_points();
    VArray column(2 * n + 1, 1);
    double* v = column.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        v[2 * i] = p.inq(i).x;
        v[2 * i + 1] = p.inq(i).y;
    }
    // The cast avoids an integer division, which would turn 300 / 400 into 0 instead of 0.75.
    v[2 * n] = static_cast<double>(width) / height;
    return column;
}

VPoint2DVec SkeletonRepresentationXY::convert_representation_to_vertex_data(const VArray& column,
                                                                            unsigned int width,
                                                                            unsigned int height) const
{
    if (!check_column(column, "SkeletonRepresentationXY::convert_representation_to_vertex_data"))
        return VPoint2DVec();
    // The global has to come off before halving: 33 rows give (33 - 1) / 2 = 16 joints.
    const unsigned int joints = (column.inq_no_elements() - no_modelled_globals) / 2;
    const double* v = column.inq_data_ptr();
    std::vector<VPoint2D> p;
    p.reserve(joints);
    for (unsigned int i = 0; i < joints; ++i)
        p.push_back(VPoint2D(v[2 * i], v[2 * i + 1]));
    return calculate_normalise_transform(width, height).inq_inverse().apply(VPoint2DVec(std::move(p)));
}

}  // namespace BodySculpting
