/*
 * Supplies what the representation kinds share: creation by name, the map from pixels to the
 * normalised frame, the size checks and a round-trip test. The derived kinds provide the two
 * conversions and call the checks before touching any data. Both directions rely on the same
 * normalising transform, so a column must be converted back with the width and height it was made
 * with to give the original pixels.
 */
#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationOrientationDistance.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationParentOrientationDistance.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationRotatedXY.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationXY.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Joints that come back farther than this have not survived the round trip.
constexpr double round_trip_tolerance = 0.001;

}  // namespace

SkeletonRepresentationBase::SkeletonRepresentationBase(const char* name, unsigned int globals,
                                                       unsigned int per_vertex)
    : type_name(name), no_modelled_globals(globals), no_values_per_vertex(per_vertex),
      skeleton(SkeletonInitialiser::create_skeleton(VRect::unit_square_rect()))
{
}

SkeletonRepresentationBase::~SkeletonRepresentationBase() = default;

std::unique_ptr<SkeletonRepresentationBase> SkeletonRepresentationBase::new_instance(const VString& name)
{
    // Only the request is lower-cased, so a name added to the comparisons below must itself be in
    // lower case to be found.
    const VString n = name.inq_lower_case();
    if (n == VString("x_y"))
        return std::make_unique<SkeletonRepresentationXY>();
    if (n == VString("rotated_x_y"))
        return std::make_unique<SkeletonRepresentationRotatedXY>("chin");
    if (n == VString("orientation_distance"))
        return std::make_unique<SkeletonRepresentationOrientationDistance>();
    if (n == VString("parent_orientation_distance"))
        return std::make_unique<SkeletonRepresentationParentOrientationDistance>();
    return nullptr;
}

VTransform2DSim SkeletonRepresentationBase::calculate_normalise_transform(unsigned int width, unsigned int height)
{
    // Working in double keeps h / w and w / h from being cut to whole numbers. Both sizes must be
    // nonzero.
    const double w = width, h = height;
    const VRect image(w, h);
    // The target has the image's own aspect ratio, so one scale serves both axes. For 640 x 480 it
    // is 1 by 0.75: pixel (0, 0) goes to (0, 0.125) and (640, 480) to (1, 0.875). A square image
    // takes the second branch and gets sides of 1.
    const VRect target = w > h ? VRect(VPoint2D(0.5, 0.5), 1.0, h / w, 0.0) : VRect(VPoint2D(0.5, 0.5), w / h, 1.0, 0.0);
    return VTransform2DSim(image, target);
}

VArray SkeletonRepresentationBase::convert_skeleton_to_representation(const Skeleton& s, unsigned int width,
                                                                      unsigned int height) const
{
    return convert_vertex_data_to_representation(s.inq_vertex_position_vector(), width, height);
}

bool SkeletonRepresentationBase::test_conversion(const VPoint2DVec& points, unsigned int width,
                                                 unsigned int height) const
{
    const VArray column = convert_vertex_data_to_representation(points, width, height);
    const VPoint2DVec back = convert_representation_to_vertex_data(column, width, height);
    // A refused conversion comes back without points, so this must precede the loop, which would
    // otherwise index joints that are not there.
    if (back.inq_no_points() != points.inq_no_points())
        return false;
    // The negated <= also rejects a NaN distance, which a plain > test would let through.
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!(back.inq(i).inq_dist(points.inq(i)) <= round_trip_tolerance))
            return false;
    return true;
}

unsigned int SkeletonRepresentationBase::inq_modelled_length() const
{
    // This is the dimension a model must have. Rows that a kind stores after its modelled globals
    // are not counted here.
    return SkeletonInitialiser::inq_no_skeleton_vertices() * no_values_per_vertex + no_modelled_globals;
}

bool SkeletonRepresentationBase::check_points(const VPoint2DVec& points, const char* where) const
{
    if (points.inq_no_points() == SkeletonInitialiser::inq_no_skeleton_vertices())
        return true;
    VWarn("%s -- expects the 16 joints of the standard skeleton\n", where);
    return false;
}

bool SkeletonRepresentationBase::check_column(const VArray& column, const char* where) const
{
    // The whole column is required, including the rows the model does not cover, because the way
    // back may read them. Longer columns pass.
    if (column.inq_no_elements() >= inq_column_length())
        return true;
    VWarn("%s -- the column is shorter than the representation\n", where);
    return false;
}

}  // namespace BodySculpting
