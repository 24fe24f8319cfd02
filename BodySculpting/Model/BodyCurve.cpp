#include "BodySculpting/Model/BodyCurve.h"

#include "BodySculpting/Model/SkeletonEdge.h"
#include "BodySculpting/Model/SkeletonVertex.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"
#include "HLXVisionLib/Graphs/VPartitionSegment.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

const double degrees_per_radian = 180.0 / 3.141592653589793;

// The first bone at the joint other than own, in the joint's own order.
const SkeletonEdge* first_other_bone(const SkeletonVertex* joint, const SkeletonEdge* own)
{
    if (joint == nullptr)
        return nullptr;
    for (const SkeletonEdge* e : joint->inq_skeleton_edges())
        if (e != own)
            return e;
    return nullptr;
}

double largest_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double a : v)
        m = std::max(m, std::fabs(a));
    return m;
}

VPoint2D unset_point()
{
    return VPoint2D(0.0, 0.0, false);
}

// The frame's arithmetic on one point, with g the inverse of H and h = H
// (row-major): x, the first unit-square coordinate of (px, py), and V, its
// distance from the bone along the cross segment H(x, 0) - H(x, 1). The two
// ends of that segment share their numerators but for H's second column and
// their denominators but for h32, so both cost one division. A point the
// frame cannot place (on the line at infinity, or a cross segment of length
// 0) gives values that are not finite.
inline void unit_x_and_v(const double* g, const double* h, double px, double py, double* x_out, double* v_out)
{
    const double w = g[6] * px + g[7] * py + g[8];
    const double x = (g[0] * px + g[1] * py + g[2]) / w;
    const double w0 = h[6] * x + h[8], w1 = w0 + h[7];
    const double d = 1.0 / (w0 * w1);
    const double r0 = w1 * d, r1 = w0 * d;
    const double ax = h[0] * x + h[2], ay = h[3] * x + h[5];
    const double bx = ax * r0, by = ay * r0;
    const double cx = (ax + h[1]) * r1 - bx, cy = (ay + h[4]) * r1 - by;
    *x_out = x;
    *v_out = ((px - bx) * cx + (py - by) * cy) / (cx * cx + cy * cy);
}

// H(s, 0) + (H(s, 1) - H(s, 0)) v.
inline void image_point(const double* h, double s, double v, double* x_out, double* y_out)
{
    const double w0 = h[6] * s + h[8], w1 = w0 + h[7];
    const double d = 1.0 / (w0 * w1);
    const double r0 = w1 * d, r1 = w0 * d;
    const double ax = h[0] * s + h[2], ay = h[3] * s + h[5];
    const double bx = ax * r0, by = ay * r0;
    *x_out = bx + ((ax + h[1]) * r1 - bx) * v;
    *y_out = by + ((ay + h[4]) * r1 - by) * v;
}

}  // namespace

BodyCurve::BodyCurve(BodyCurveSet* set) : visibility(false), curve_set(set) {}

BodyCurve::BodyCurve(const VXmlNode& node, BodyCurveSet* set) : BodyCurve(set)
{
    curve_valid = true;
    read_from_xml(node);
}

BodyCurve::BodyCurve(const BodyCurve& other, BodyCurveSet* set)
    : constrained_points(other.constrained_points),
      spline(other.spline),
      params(other.params),
      curve_valid(other.curve_valid),
      visibility(other.visibility),
      transform(other.transform),
      curve_set(set),
      bone(other.bone),
      unit_distance_from_bone(other.unit_distance_from_bone),
      to_unit_square(other.to_unit_square),
      to_unit_square_valid(other.to_unit_square_valid),
      from_unit_square(other.from_unit_square),
      from_unit_square_valid(other.from_unit_square_valid),
      cached_joints(other.cached_joints),
      layout_fixed(other.layout_fixed)
{
    std::copy(other.h_from, other.h_from + 9, h_from);
    std::copy(other.h_to, other.h_to + 9, h_to);
}

BodyCurve::~BodyCurve() = default;

void BodyCurve::initialise(SkeletonEdge* b, const BodyCurveParams& p)
{
    if (p.no_splines < 1 || p.no_splines > BodyCurveParams::max_no_splines) {
        VWarn("BodyCurve::initialise -- the number of splines %d is out of range\n", p.no_splines);
        return;
    }
    bone = b;
    params = p;
    transform.reset(static_cast<unsigned int>(params.no_splines) + 1);
    layout_fixed = true;
    mark_stale();
    update_curve_validity();
}

void BodyCurve::set_bone(SkeletonEdge* b)
{
    bone = b;
    mark_stale();
}

bool BodyCurve::inq_bone_used(const VString& name) const
{
    return bone != nullptr && bone->name == name;
}

// --- Frame ------------------------------------------------------------------------

VPoint2D BodyCurve::combine_normals(const SkeletonEdge* a, const SkeletonEdge* b, bool angle_flag) const
{
    const double u = unit_distance_from_bone;
    const bool left = params.left_of_bone;
    const VPoint2D na = a->inq_unit_normal(left);
    const VPoint2D nb = b->inq_unit_normal(left);
    if (angle_flag) {
        const double theta = b->inq_angle(const_cast<SkeletonEdge*>(a), left) * degrees_per_radian;
        const VPoint2D ub = b->inq_unit_vector_along_edge();
        const bool b_before_a = b->inq_is_before(const_cast<SkeletonEdge*>(a));
        if (theta > 270.0) {
            const VPoint2D w = b_before_a ? ub : -ub;
            return (w + nb).inq_normalise() * (u * std::sqrt(2.0));
        }
        if (theta < 45.0) {
            const VPoint2D w = b_before_a ? -ub : ub;
            return (w + nb).inq_normalise() * (u * std::sqrt(2.0));
        }
    }
    const VPoint2D sum = na + nb;
    const VPoint2D m = sum.inq_normalise();
    const double c = m.inq_dot_product(na);
    if (sum.inq_length() < 1e-12 || !std::isfinite(c) || c < 1e-12) {
        VWarn("BodyCurve::combine_normals -- the bones fold back onto each other; using the normal of the curve's "
              "bone\n");
        return nb * u;
    }
    return m * (u / c);
}

VPoint2D BodyCurve::inq_vec_from_bone_at_joint(int j) const
{
    if (bone == nullptr)
        return VPoint2D(0.0, 0.0);
    const bool at_start = j <= 0;
    if (at_start ? params.inq_start_joined() : params.inq_end_joined()) {
        const SkeletonVertex* joint = at_start ? bone->inq_skeleton_vertex1() : bone->inq_skeleton_vertex2();
        if (const SkeletonEdge* other = first_other_bone(joint, bone))
            return combine_normals(other, bone, true);
    }
    return bone->inq_unit_normal(params.left_of_bone) * unit_distance_from_bone;
}

VQuad BodyCurve::inq_bone_quad() const
{
    if (bone == nullptr)
        return VQuad();
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    const VPoint2D q0 = p0 + inq_vec_from_bone_at_joint(0), q1 = p1 + inq_vec_from_bone_at_joint(1);
    const double s = params.start_parameter, e = params.end_parameter;
    return VQuad(p0 + (p1 - p0) * s, q0 + (q1 - q0) * s, p0 + (p1 - p0) * e, q0 + (q1 - q0) * e);
}

void BodyCurve::mark_stale()
{
    to_unit_square_valid = false;
    from_unit_square_valid = false;
}

// Both maps were computed for the bone's joints where they are now.
bool BodyCurve::frame_current() const
{
    if (!to_unit_square_valid || !from_unit_square_valid || bone == nullptr || cached_joints.inq_no_points() != 2)
        return false;
    const auto* a = static_cast<const VGraph2DVertex*>(bone->inq_vertex1());
    const auto* b = static_cast<const VGraph2DVertex*>(bone->inq_vertex2());
    return a != nullptr && b != nullptr && a->position == cached_joints[0] && b->position == cached_joints[1];
}

bool BodyCurve::refresh_transforms()
{
    if (frame_current())
        return true;
    if (bone == nullptr) {
        VWarn("BodyCurve::refresh_transforms -- the curve has no bone\n");
        mark_stale();
        return false;
    }
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    cached_joints = VPoint2DVec(p0, p1);
    mark_stale();
    const VQuad q = inq_bone_quad();
    VArray corners(2, 4);
    const std::vector<VPoint2D> c = q.inq_corners();
    for (unsigned int k = 0; k < 4; ++k) {
        *corners.inq_data_ptr(0, k) = c[k].x;
        *corners.inq_data_ptr(1, k) = c[k].y;
    }
    bool finite = true;
    for (const VPoint2D& p : c)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finite || !from_unit_square.compute_from_unit_square(corners) ||
        !to_unit_square.compute_to_unit_square(corners)) {
        VWarn("BodyCurve::refresh_transforms -- the bone frame is degenerate\n");
        return false;
    }
    const double* f = from_unit_square.homography_matrix.inq_data_ptr();
    const double* t = to_unit_square.homography_matrix.inq_data_ptr();
    std::copy(f, f + 9, h_from);
    std::copy(t, t + 9, h_to);
    from_unit_square_valid = true;
    to_unit_square_valid = true;
    return true;
}

void BodyCurve::precalculate_transforms()
{
    mark_stale();
    refresh_transforms();
}

const VTransform2DProj& BodyCurve::inq_transform_to_unit_square()
{
    refresh_transforms();
    return to_unit_square;
}

const VTransform2DProj& BodyCurve::inq_transform_from_unit_square()
{
    refresh_transforms();
    return from_unit_square;
}

VPoint2D BodyCurve::apply_to_unit(const VPoint2D& p) const
{
    const double* h = h_to;
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    if (w == 0.0)
        return unset_point();
    return VPoint2D((h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w);
}

VPoint2D BodyCurve::bone_coords_from_cache(const VPoint2D& p) const
{
    double x = 0.0, v = 0.0;
    unit_x_and_v(h_to, h_from, p.x, p.y, &x, &v);
    if (!std::isfinite(x) || !std::isfinite(v))
        return unset_point();
    return VPoint2D(transform.apply_inverse_function(x * params.no_splines), v);
}

VPoint2D BodyCurve::image_coords_from_cache(const VPoint2D& uv) const
{
    const double n = params.no_splines;
    double x = 0.0, y = 0.0;
    image_point(h_from, transform.apply_function(VClipDouble(uv.x, 0.0, n)) / n, uv.y, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return unset_point();
    return VPoint2D(x, y);
}

VPoint2D BodyCurve::inq_bone_coords(const VPoint2D& p)
{
    if (!frame_current() && !refresh_transforms())
        return unset_point();
    return bone_coords_from_cache(p);
}

// Two passes: the frame arithmetic, which the compiler can run several
// points at a time, then the table lookups, both in the output's storage.
void BodyCurve::inq_bone_coords(const std::vector<VPoint2D>& points, std::vector<VPoint2D>* out)
{
    const size_t m = points.size();
    out->resize(m);
    if (m == 0)
        return;
    if (!frame_current() && !refresh_transforms()) {
        std::fill(out->begin(), out->end(), unset_point());
        return;
    }
    const VPoint2D* __restrict in = points.data();
    VPoint2D* __restrict o = out->data();
    const double* g = h_to;
    const double* h = h_from;
    for (size_t i = 0; i < m; ++i)
        unit_x_and_v(g, h, in[i].x, in[i].y, &o[i].x, &o[i].y);
    const double n = params.no_splines;
    for (size_t i = 0; i < m; ++i)
        o[i] = std::isfinite(o[i].x) && std::isfinite(o[i].y)
                   ? VPoint2D(transform.apply_inverse_function(o[i].x * n), o[i].y)
                   : unset_point();
}

VPoint2D BodyCurve::inq_bone_coords_const_skel(const VPoint2D& p) const
{
    if (!to_unit_square_valid || !from_unit_square_valid) {
        VWarn("BodyCurve::inq_bone_coords_const_skel -- the bone frame has not been computed\n");
        return unset_point();
    }
    return bone_coords_from_cache(p);
}

VPoint2D BodyCurve::inq_image_coords(const VPoint2D& uv)
{
    if (!frame_current() && !refresh_transforms())
        return unset_point();
    return image_coords_from_cache(uv);
}

void BodyCurve::inq_image_coords(const std::vector<VPoint2D>& uv, std::vector<VPoint2D>* out)
{
    const size_t m = uv.size();
    out->resize(m);
    if (m == 0)
        return;
    if (!frame_current() && !refresh_transforms()) {
        std::fill(out->begin(), out->end(), unset_point());
        return;
    }
    const double n = params.no_splines;
    const VPoint2D* __restrict in = uv.data();
    VPoint2D* __restrict o = out->data();
    for (size_t i = 0; i < m; ++i)
        o[i].x = transform.apply_function(VClipDouble(in[i].x, 0.0, n)) / n;
    const double* h = h_from;
    for (size_t i = 0; i < m; ++i)
        image_point(h, o[i].x, in[i].y, &o[i].x, &o[i].y);
    for (size_t i = 0; i < m; ++i)
        o[i] = std::isfinite(o[i].x) && std::isfinite(o[i].y) ? VPoint2D(o[i].x, o[i].y) : unset_point();
}

VPoint2D BodyCurve::inq_vec_from_bone(double U)
{
    if (!refresh_transforms())
        return unset_point();
    return image_coords_from_cache(VPoint2D(U, 1.0)) - image_coords_from_cache(VPoint2D(U, 0.0));
}

VPoint2D BodyCurve::inq_bone_posn_in_image(double U) const
{
    if (bone == nullptr || params.no_splines < 1)
        return unset_point();
    const double n = params.no_splines;
    const VPoint2D p0 = bone->inq_vertex1_position(), p1 = bone->inq_vertex2_position();
    return p0 + (p1 - p0) * (VClipDouble(U, 0.0, n) / n);
}

VPoint2D BodyCurve::inq_curve_posn_in_image(double t) const
{
    return spline.inq_position(t);
}

double BodyCurve::inq_bone_y(double t)
{
    return inq_bone_coords(spline.inq_position(t)).y;
}

VArray BodyCurve::inq_bone_y_array_from_spline()
{
    const int n = params.no_splines;
    if (n < 1 || static_cast<int>(spline.inq_no_segments()) != n) {
        VWarn("BodyCurve::inq_bone_y_array_from_spline -- the spline does not have %d segments\n", n);
        return VArray();
    }
    if (!refresh_transforms())
        return VArray();
    VArray out(static_cast<unsigned int>(n) + 1, 1);
    double* d = out.inq_data_ptr();
    for (int i = 0; i <= n; ++i)
        d[i] = bone_coords_from_cache(spline.inq_position(static_cast<unsigned int>(i))).y;
    return out;
}

double BodyCurve::inq_mean_bone_y()
{
    const VArray v = inq_bone_y_array_from_spline();
    return v.inq_is_empty() ? 0.0 : v.inq_mean_all();
}

void BodyCurve::update_offsets_from_spline()
{
    mark_stale();
    if (!refresh_transforms())
        return;
    const int n = params.no_splines;
    if (n < 1 || static_cast<int>(spline.inq_no_segments()) != n) {
        VWarn("BodyCurve::update_offsets_from_spline -- the spline does not have %d segments\n", n);
        return;
    }
    VArray positions(static_cast<unsigned int>(n) + 1, 1);
    double* d = positions.inq_data_ptr();
    for (int i = 0; i <= n; ++i)
        d[i] = n * apply_to_unit(spline.inq_position(static_cast<unsigned int>(i))).x;
    transform.set(positions);
}

void BodyCurve::set_offsets(const VArray& positions)
{
    transform.set(positions);
}

void BodyCurve::set_unit_distance_from_bone(double u)
{
    unit_distance_from_bone = u;
    mark_stale();
}

void BodyCurve::set_unit_distance_from_bone_by_bone_length(double length)
{
    unit_distance_from_bone = length * params.mean_dist;
    precalculate_transforms();
}

double BodyCurve::inq_mean_distance_param_in_pixels() const
{
    return bone == nullptr ? 0.0 : bone->inq_length() * params.mean_dist;
}

double BodyCurve::inq_max_distance_param_in_pixels() const
{
    return bone == nullptr ? 0.0 : bone->inq_length() * params.max_dist;
}

// --- Shape and points -------------------------------------------------------------

VContour BodyCurve::inq_contour() const
{
    if (!curve_valid)
        return VContour();
    return VContour(spline.inq_control_points(), false);
}

VPoint2DVec BodyCurve::inq_bezier_curve_points() const
{
    if (spline.inq_no_segments() == 0)
        return VPoint2DVec();
    return VBezierCurve2D(spline).inq_bezier_points();
}

bool BodyCurve::set_bezier_curve_points(const VPoint2DVec& points)
{
    const unsigned int count = points.inq_no_points();
    if (count < 4 || (count - 1) % 3 != 0 ||
        (spline.inq_no_segments() != 0 && count != 3 * spline.inq_no_segments() + 1)) {
        VWarn("BodyCurve::set_bezier_curve_points -- %u points do not fit a curve of %u segments\n", count,
              spline.inq_no_segments());
        return false;
    }
    VBezierCurve2D bezier;
    if (spline.inq_no_segments() != 0) {
        bezier = VBezierCurve2D(spline);
    } else {
        std::vector<VPoint2D> knots;
        for (unsigned int i = 0; i < count; i += 3)
            knots.push_back(points[i]);
        bezier = VBezierCurve2D(knots, false);
    }
    bezier.set_bezier_points(points);
    spline = VCubicSplineCurve2D(bezier);
    return true;
}

// --- Validity and visibility ------------------------------------------------------

void BodyCurve::update_curve_validity()
{
    if (bone == nullptr) {
        curve_valid = false;
        return;
    }
    curve_valid = bone->valid;
    if (bone->inq_acute_child()) {
        const std::vector<double> a = bone->inq_angles_to_prev_vertices(params.left_of_bone);
        if (!a.empty() && largest_abs(a) * degrees_per_radian < 50.0)
            curve_valid = false;
    }
    if (bone->inq_acute_parent()) {
        const std::vector<double> a = bone->inq_angles_to_next_vertices(params.left_of_bone);
        if (!a.empty() && largest_abs(a) * degrees_per_radian < 50.0)
            curve_valid = false;
    }
}

void BodyCurve::reset_visibility_partition()
{
    visibility.init(curve_valid);
}

bool BodyCurve::inq_visible(double t) const
{
    return visibility.inq(std::min(t, params.no_splines - 0.01));
}

bool BodyCurve::inq_start_visible() const
{
    return visibility.inq(0.001);
}

bool BodyCurve::inq_end_visible() const
{
    return visibility.inq(params.no_splines - 0.001);
}

void BodyCurve::set_smallest_visible_curve_size(double length)
{
    visibility.remove_positive_segments_smaller_than(length);
}

double BodyCurve::inq_visibility_percentage(double a, double b) const
{
    if (!(b > a))
        return 0.0;
    return visibility.inq_total_positive(a, b) / (b - a);
}

VContourVec BodyCurve::inq_visible_contours() const
{
    VContourVec out;
    const double n = params.no_splines;
    if (spline.inq_no_segments() == 0)
        return out;
    for (const VPartitionSegment& s : visibility.inq_positive_segments(0.0, n)) {
        if (!(s.inq_end() > s.inq_start()))
            continue;
        // The whole curve is its own sub-curve: its knots need no copy of it.
        if (s.inq_start() == 0.0 && s.inq_end() == spline.inq_no_segments()) {
            out.push_back(VContour(spline.inq_control_points(), false));
            continue;
        }
        const VCubicSplineCurve2D piece = spline.inq_sub_curve(s.inq_start(), s.inq_end());
        out.push_back(VContour(piece.inq_control_points(), false));
    }
    return out;
}

VArray BodyCurve::inq_visibility_vector() const
{
    const int n = params.no_splines;
    if (n < 0)
        return VArray();
    VArray out(static_cast<unsigned int>(n) + 1, 1);
    const bool bone_valid = bone != nullptr && bone->valid;
    double* d = out.inq_data_ptr();
    for (int i = 0; i <= n; ++i)
        d[i] = (bone_valid && visibility.inq(std::min(static_cast<double>(i), n - 0.01))) ? 1.0 : 0.0;
    return out;
}

}  // namespace BodySculpting
