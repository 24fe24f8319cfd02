/*
 * Moves joints by working in the space of bone vectors. set or read_from_stream stores the origin
 * and target bone vectors, whose difference D is the slider's axis. A shape's leading joint
 * coordinates are then turned into bone vectors through bone_joints, projected onto D to find the
 * present position, shifted along D and turned back into joints by a copy of origin_skeleton.
 * bone_joints is derived from origin_skeleton and is not stored in the record, so it has to be
 * rebuilt after each change of that skeleton.
 */
#include "Source/Sliders/KYBodySliderSkeleton.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>

using BodySculpting::Skeleton;
using BodySculpting::SkeletonEdge;
using BodySculpting::SkeletonVertex;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

KYBodySliderSkeleton* create_skeleton_slider(const VString& name, const VStringVector& names,
                                             KYBodySliderControlBase* control)
{
    if (names.inq_no_strings() > 0 && !names.inq_contains(name))
        return nullptr;
    return new KYBodySliderSkeleton(name, control);
}

void KYBodySliderSkeleton::index_bones()
{
    bone_joints.clear();
    const std::vector<SkeletonVertex*> joints = origin_skeleton.inq_vertices();
    for (const SkeletonEdge* e : origin_skeleton.inq_edges()) {
        const auto from = std::find(joints.begin(), joints.end(), e->inq_skeleton_vertex1());
        const auto to = std::find(joints.begin(), joints.end(), e->inq_skeleton_vertex2());
        // An index of -1 marks a bone whose end is not among the joints. One such bone makes
        // shape_edge_vectors refuse every shape, so inq_shape_vector_at then returns its input
        // unchanged.
        bone_joints.emplace_back(from == joints.end() ? -1 : static_cast<int>(from - joints.begin()),
                                 to == joints.end() ? -1 : static_cast<int>(to - joints.begin()));
    }
}

void KYBodySliderSkeleton::set(const Skeleton& origin, const Skeleton& target, double lo, double hi)
{
    origin_edge_vectors = origin.inq_edge_vectors().to_xy_vector();
    target_edge_vectors = target.inq_edge_vectors().to_xy_vector();
    anchor_vertex = -1;
    if (target.inq_no_vertices() > 0) {
        double best = 1000000.0;
        // Only joints present in both skeletons can be compared. The strict comparison below keeps
        // the first of equal distances: 3, 1, 1 gives anchor 1.
        const unsigned int n = std::min(origin.inq_no_vertices(), target.inq_no_vertices());
        for (unsigned int i = 0; i < n; ++i) {
            const double d = origin.inq_vertex_position(static_cast<int>(i)).inq_dist(
                target.inq_vertex_position(static_cast<int>(i)));
            if (d < best) {
                best = d;
                anchor_vertex = static_cast<int>(i);
            }
        }
    }
    min_no_unit_vectors = lo;
    max_no_unit_vectors = hi;
    origin_skeleton = origin;
    // Has to follow the assignment of origin_skeleton, because the joint indices are looked up in
    // that copy and not in the argument.
    index_bones();
    // Written as a negation so that a NaN norm disables the slider too. Bone vectors of different
    // sizes count as norm 0 and end here as well.
    if (!(inq_direction_norm_squared() > 0.0)) {
        VPrint(name + ": Slider has very small norm -- disabling\n");
        disabled_flag = 1.0;
    }
}

double KYBodySliderSkeleton::inq_direction_norm_squared() const
{
    const unsigned int n = origin_edge_vectors.inq_no_elements();
    if (n == 0 || target_edge_vectors.inq_no_elements() != n)
        return 0.0;
    const double* o = origin_edge_vectors.inq_data_ptr();
    const double* t = target_edge_vectors.inq_data_ptr();
    double s = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        s += (t[i] - o[i]) * (t[i] - o[i]);
    return s;
}

// Joint j has its x at 2j and its y at 2j + 1 of the shape vector. A bone from joint 1 at (3, 4)
// to joint 2 at (5, 9) gives (2, 5). When the result is false, e may be partly filled and must not
// be used.
bool KYBodySliderSkeleton::shape_edge_vectors(const VArray& shape, std::vector<double>* e) const
{
    const unsigned int joints = origin_skeleton.inq_no_vertices();
    if (shape.inq_no_elements() < 2 * joints)
        return false;
    const double* s = shape.inq_data_ptr();
    e->assign(2 * bone_joints.size(), 0.0);
    for (size_t b = 0; b < bone_joints.size(); ++b) {
        const int from = bone_joints[b].first, to = bone_joints[b].second;
        if (from < 0 || to < 0)
            return false;
        (*e)[2 * b] = s[2 * to] - s[2 * from];
        (*e)[2 * b + 1] = s[2 * to + 1] - s[2 * from + 1];
    }
    return true;
}

// Tells whether the slider has a usable axis and the shape holds all its joints. It does not look
// for bones with a missing end, which is why inq_shape_vector_at also tests the result of
// shape_edge_vectors.
bool KYBodySliderSkeleton::inq_moves(const VArray& shape) const
{
    if (!(inq_direction_norm_squared() > 0.0) || origin_edge_vectors.inq_no_elements() != 2 * bone_joints.size())
        return false;
    if (shape.inq_no_elements() < 2 * origin_skeleton.inq_no_vertices()) {
        VWarn(name + ": shape vector too short for the slider's skeleton\n");
        return false;
    }
    return true;
}

// With one bone, O = (0, 10), T = (0, 12) and E = (0, 11), D is (0, 2), the dot product is 2 and
// |D|^2 is 4, so the shape stands at 0.5 unit vectors.
double KYBodySliderSkeleton::project_onto_mean_target_axis(const VArray& shape) const
{
    const double dd = inq_direction_norm_squared();
    std::vector<double> e;
    if (!(dd > 0.0) || origin_edge_vectors.inq_no_elements() != 2 * bone_joints.size() ||
        !shape_edge_vectors(shape, &e))
        return 0.0;
    const double* o = origin_edge_vectors.inq_data_ptr();
    const double* t = target_edge_vectors.inq_data_ptr();
    double s = 0.0;
    for (size_t i = 0; i < e.size(); ++i)
        s += (e[i] - o[i]) * (t[i] - o[i]);
    const double p = s / dd;
    return std::isfinite(p) ? p : 0.0;
}

// The position at which the slider asks for 0 unit vectors, that is the origin's bone vectors
// along D. Limits of -1 and 1 give 0.5, and -1.5 and 1 give 0.6. Equal limits divide by zero,
// which the finite test catches.
double KYBodySliderSkeleton::inq_reset_position() const
{
    const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
    const double r = -lo / (hi - lo);
    return std::isfinite(r) ? r : 0.5;
}

VArray KYBodySliderSkeleton::inq_shape_vector_at(const VArray& shape, double value) const
{
    VArray out(shape);
    std::vector<double> e;
    if (!inq_moves(shape) || !shape_edge_vectors(shape, &e))
        return out;
    const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
    // The step is the distance still to go, not the absolute position, so whatever the bones have
    // apart from D is kept and asking for the same value twice moves nothing further. With limits
    // -1 and 1, value 0.75 asks for 0.5 unit vectors; a shape already at 0.2 is moved by 0.3.
    const double step = lo + value * (hi - lo) - project_onto_mean_target_axis(shape);
    const double* o = origin_edge_vectors.inq_data_ptr();
    const double* t = target_edge_vectors.inq_data_ptr();
    for (size_t i = 0; i < e.size(); ++i)
        e[i] += (t[i] - o[i]) * step;
    const unsigned int joints = origin_skeleton.inq_no_vertices();
    std::vector<VPoint2D> positions(joints), moved(e.size() / 2);
    const double* s = shape.inq_data_ptr();
    for (unsigned int j = 0; j < joints; ++j)
        positions[j] = VPoint2D(s[2 * j], s[2 * j + 1]);
    for (size_t b = 0; b < moved.size(); ++b)
        moved[b] = VPoint2D(e[2 * b], e[2 * b + 1]);
    Skeleton skeleton(origin_skeleton);
    // The shape's joints must be set before the bone vectors: the joints are rebuilt around the
    // anchor, which would otherwise sit where the origin skeleton has it.
    skeleton.set_vertex_position_vector(positions);
    // An anchor out of range is refused here with the skeleton's warning,
    // and the joints stay where the shape had them.
    skeleton.set_edge_vectors(VPoint2DVec(std::move(moved)), static_cast<unsigned int>(anchor_vertex));
    // Only the first 2 * joints values are overwritten; the curve values behind them stay as
    // copied from shape.
    double* p = out.inq_data_ptr();
    for (unsigned int j = 0; j < joints; ++j) {
        const VPoint2D q = skeleton.inq_vertex_position(static_cast<int>(j));
        p[2 * j] = q.x;
        p[2 * j + 1] = q.y;
    }
    return out;
}

VArray KYBodySliderSkeleton::update_shape_vector_from_slider(const VArray& shape, double value)
{
    slider_value = value;
    return inq_shape_vector_at(shape, value);
}

double KYBodySliderSkeleton::inq_slider_value_from_shape_vector(const VArray& shape) const
{
    const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
    if (!inq_moves(shape) || !(hi != lo))
        return inq_reset_position();
    const double v = (project_onto_mean_target_axis(shape) - lo) / (hi - lo);
    // Without this test the clipping below would turn NaN into 0, the lower end of the slider, and
    // not into the reset position.
    if (std::isnan(v))
        return inq_reset_position();
    return std::min(1.0, std::max(0.0, v));
}

void KYBodySliderSkeleton::update_slider_from_shape_vector(const VArray& shape, const VArray& mask)
{
    set_slider_value(inq_slider_value_from_shape_vector(shape));
    for (KYBodySliderBase* child : children)
        child->update_slider_from_shape_vector(shape, mask);
}

VArray KYBodySliderSkeleton::inq_direction_vector() const
{
    if (target_edge_vectors.inq_no_elements() != origin_edge_vectors.inq_no_elements())
        return VArray();
    return target_edge_vectors - origin_edge_vectors;
}

void KYBodySliderSkeleton::moderate(double factor)
{
    // Scaling both limits by the same non-zero factor leaves the reset position where it was: -1.5
    // and 1 halved are -0.75 and 0.5, and both pairs give 0.6.
    min_no_unit_vectors *= factor;
    max_no_unit_vectors *= factor;
}

void KYBodySliderSkeleton::reset_slider()
{
    set_slider_value(inq_reset_position());
    for (KYBodySliderBase* child : children)
        child->reset_slider();
}

void KYBodySliderSkeleton::write_to_stream(ZWStream& stream) const
{
    KYBodySliderBase::write_to_stream(stream);
    origin_skeleton.write_to_stream(stream);
    write_array(stream, origin_edge_vectors);
    write_array(stream, target_edge_vectors);
    stream.put(anchor_vertex);
    write_float(stream, min_no_unit_vectors);
    write_float(stream, max_no_unit_vectors);
    write_children(stream);
}

void KYBodySliderSkeleton::read_from_stream(ZRStream& stream)
{
    KYBodySliderBase::read_from_stream(stream);
    if (!stream.is_good())
        return;
    // The fields are read into locals and assigned only once all have arrived, so a record that
    // breaks off here leaves the skeleton, the bone vectors, the anchor and the limits as they
    // were. The base fields have been read by then. The order of the reads must match
    // write_to_stream.
    Skeleton skeleton;
    skeleton.read_from_stream(stream);
    VArray o, t;
    int anchor = -1;
    double lo = 0.0, hi = 0.0;
    if (!stream.is_good() || !read_array(stream, &o) || !read_array(stream, &t) || !read_int(stream, &anchor) ||
        !read_float(stream, &lo) || !read_float(stream, &hi))
        return;
    // Empty arrays read back without dimensions; made new, they write the
    // bytes they were read from.
    if (skeleton.scale_estimate.props.inq_is_empty())
        skeleton.scale_estimate.props = VArray();
    if (skeleton.scale_estimate.foreshortening.inq_is_empty())
        skeleton.scale_estimate.foreshortening = VArray();
    origin_skeleton = std::move(skeleton);
    origin_edge_vectors = std::move(o);
    target_edge_vectors = std::move(t);
    anchor_vertex = anchor;
    min_no_unit_vectors = lo;
    max_no_unit_vectors = hi;
    index_bones();
    read_children(stream);
}
