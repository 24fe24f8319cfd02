/*
 * Expresses a pose relative to its own head, so that position, size and tilt move out of the joint
 * rows into the globals at the column's end. The way in measures the angle and distance from joint
 * 0 to the reference joint and applies a similarity transform built from them. The way back
 * rebuilds that transform from the globals and applies its inverse, so both directions must derive
 * the centre, whole-pixel distance and angle alike.
 */
#include "BodySculpting/Skeleton/SkeletonRepresentationRotatedXY.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// A distance truncated toward zero to whole pixels; 0 for what no unsigned
// number holds.
unsigned int whole_pixels(double d)
{
    // The range is tested before the cast because converting a double that does not fit is
    // undefined in C++. 54.99 gives 54, and NaN gives 0.
    return std::isfinite(d) && d > 0.0 && d < 4294967296.0 ? static_cast<unsigned int>(d) : 0u;
}

}  // namespace

// The name is just stored here; an unknown one shows up in the conversion to a column, which warns
// and returns an empty array.
SkeletonRepresentationRotatedXY::SkeletonRepresentationRotatedXY(const VString& reference)
    : SkeletonRepresentationBase("rotated_x_y", 3, 2), reference_vertex_name(reference)
{
}

SkeletonRepresentationRotatedXY::~SkeletonRepresentationRotatedXY() = default;

VTransform2DSim SkeletonRepresentationRotatedXY::calculate_normalise_transform(unsigned int width,
                                                                               unsigned int height,
                                                                               const VPoint2D& centre,
                                                                               unsigned int distance, double angle)
{
    // Held as a double so that m / distance below is not an integer division: 300 / 55 must give
    // 5.45, not 5.
    const double m = std::max(width, height);
    const VTransform2DSim to_unit(0.0, 1.0 / m, -centre.x / m, -centre.y / m);
    const VTransform2DSim turn(-angle, m / distance, 0.0, 0.0);
    // The right-hand factor acts first. With a 300 x 200 image, centre (100, 150), distance 50 and
    // angle pi / 2, the point (100, 100) becomes (0, -1/6), then (-1, 0) after scaling by 6 and
    // turning.
    return turn * to_unit;
}

VArray SkeletonRepresentationRotatedXY::convert_vertex_data_to_representation(const VPoint2DVec& points,
                                                                              unsigned int width,
                                                                              unsigned int height) const
{
    const SkeletonVertex* ref = skeleton.inq_vertex(reference_vertex_name);
    if (!check_points(points, "SkeletonRepresentationRotatedXY::convert_vertex_data_to_representation"))
        return VArray();
    if (ref == nullptr) {
        VWarn("SkeletonRepresentationRotatedXY::convert_vertex_data_to_representation -- no reference joint\n");
        return VArray();
    }
    const VPoint2D f = points.inq(0), c = points.inq(ref->index);
    const double a = std::atan2(c.y - f.y, c.x - f.x);
    const double d = c.inq_dist(f);
    const unsigned int d_int = whole_pixels(d);
    const double m = std::max(width, height);
    // The joints are scaled by the truncated distance while the column keeps the full one: for d =
    // 50.9 the forehead lands at x = -50.9 / 50 = -1.018.
    const VPoint2DVec p = calculate_normalise_transform(width, height, c, d_int, a).apply(points);
    const unsigned int n = p.inq_no_points();
    VArray column(2 * n + 5, 1);
    double* v = column.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        v[2 * i] = p.inq(i).x;
        v[2 * i + 1] = p.inq(i).y;
    }
    // The centre is divided by width and height separately, unlike the joints, which share one
    // scale; the way back multiplies by the same two.
    v[2 * n] = c.x / width;
    v[2 * n + 1] = c.y / height;
    v[2 * n + 2] = d / m;
    v[2 * n + 3] = static_cast<double>(width) / height;
    v[2 * n + 4] = a;
    return column;
}

VPoint2DVec SkeletonRepresentationRotatedXY::convert_representation_to_vertex_data(const VArray& column,
                                                                                   unsigned int width,
                                                                                   unsigned int height) const
{
    if (!check_column(column, "SkeletonRepresentationRotatedXY::convert_representation_to_vertex_data"))
        return VPoint2DVec();
    const unsigned int joints = skeleton.inq_no_vertices();
    const unsigned int n = column.inq_no_elements();
    const double* v = column.inq_data_ptr();
    const double m = std::max(width, height);
    // The globals are addressed from the end of the column. The aspect ratio at n - 2 is not
    // needed, as width and height are passed in.
    const VPoint2D c(width * v[n - 5], height * v[n - 4]);
    const unsigned int d_int = whole_pixels(m * v[n - 3]);
    const double a = v[n - 1];
    std::vector<VPoint2D> p;
    p.reserve(joints);
    for (unsigned int i = 0; i < joints; ++i)
        p.push_back(VPoint2D(v[2 * i], v[2 * i + 1]));
    return calculate_normalise_transform(width, height, c, d_int, a).inq_inverse().apply(VPoint2DVec(std::move(p)));
}

}  // namespace BodySculpting
