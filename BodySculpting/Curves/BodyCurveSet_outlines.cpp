// BodyCurveSet: outlines and polygons built from the set's curves.

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The bridges over the middle joint and between two curves of a folded limb.
constexpr int bridge_points = 10;
// The end caps of the display polygon.
constexpr int cap_points = 20;

SkeletonEdge* first_bone_after(const SkeletonEdge* bone)
{
    return dynamic_cast<SkeletonEdge*>(bone->inq_first_edge_after());
}

SkeletonEdge* first_bone_before(const SkeletonEdge* bone)
{
    return dynamic_cast<SkeletonEdge*>(bone->inq_first_edge_before());
}

// a followed by the points of b.
VContour joined(VContour a, const VContour& b)
{
    a.add_points(b);
    return a;
}

VContour closed_copy(VContour c)
{
    c.closed = true;
    return c;
}

// Where the line through the cap's ends p and q crosses the bone's line,
// when it does so near the cap: no farther from the segment p q than its
// length. Caps about parallel to the bone cross it far away or not at all.
bool cap_crossing(const VLine2D& axis, const VPoint2D& p, const VPoint2D& q, VPoint2D* out)
{
    const VPoint2D x = axis.inq_intersection(VLine2D(p, q));
    if (!x.inq_is_set() || !std::isfinite(x.x) || !std::isfinite(x.y))
        return false;
    if (VLineSegment2D(p, q).inq_dist(x, false, false) > p.inq_dist(q))
        return false;
    *out = x;
    return true;
}

}  // namespace

VRect BodyCurveSet::inq_bounding_box() const
{
    return VRect(inq_body_contours());
}

VContour BodyCurveSet::inq_intervening_points(const VContour& a, const VContour& b, VPoint2D middle,
                                              int count) const
{
    if (a.inq_no_points() < 2 || b.inq_no_points() < 2 || count < 1) {
        VWarn("BodyCurveSet::inq_intervening_points -- needs two points at each end and a positive count\n");
        return VContour();
    }
    const unsigned int na = a.inq_no_points();
    const VPoint2D& a1 = a.inq_point(na - 2);
    const VPoint2D& a2 = a.inq_point(na - 1);
    const VPoint2D& b1 = b.inq_point(0);
    const VPoint2D& b2 = b.inq_point(1);
    if (!middle.inq_is_set()) {
        const VPoint2D m1 = (a2 + b1) / 2.0;
        const VPoint2D m2 = (a1 + b2) / 2.0;
        middle = m1 + (m1 - m2) * 1.5;
    }
    // The open spline through the five points, its x and y curves fitted
    // into curves kept per thread, so that a bridge allocates no segments.
    const double xs[5] = {a1.x, a2.x, middle.x, b1.x, b2.x};
    const double ys[5] = {a1.y, a2.y, middle.y, b1.y, b2.y};
    thread_local VCubicSplineCurve1D bridge_x, bridge_y;
    bridge_x.set_open(xs, 5);
    bridge_y.set_open(ys, 5);
    // The parameters 1 + step / 2, 1 + 3 step / 2, ... below 3, counted so
    // that rounding cannot add or drop a point.
    const double step = 2.0 / count;
    std::vector<VPoint2D> points;
    points.reserve(static_cast<size_t>(count));
    const std::vector<VCubicSpline1D>& sx = bridge_x.inq_splines();
    const std::vector<VCubicSpline1D>& sy = bridge_y.inq_splines();
    const bool fitted = sx.size() == 4 && sy.size() == 4;
    for (int k = 0; k < count; ++k) {
        const double u = 1.0 + step * (k + 0.5);
        if (!fitted) {
            // A fit that failed: the curves' own warning and value.
            points.emplace_back(bridge_x.inq_position(u), bridge_y.inq_position(u));
            continue;
        }
        // Inside the middle two segments, as the curves evaluate it.
        const double seg = std::floor(u);
        const double t = u - seg;
        const VCubicSpline1D& x = sx[static_cast<size_t>(seg)];
        const VCubicSpline1D& y = sy[static_cast<size_t>(seg)];
        points.emplace_back(((x.a * t + x.b) * t + x.c) * t + x.d, ((y.a * t + y.b) * t + y.c) * t + y.d);
    }
    VContour out(false);
    out.points = VPoint2DVec(std::move(points));
    return out;
}

VContourVec BodyCurveSet::inq_body_contours() const
{
    VContourVec out;
    for (const BodyCurve* c : curves)
        out.push_back(c->inq_contour());
    return out;
}

VContourVec BodyCurveSet::inq_body_contours_intervening() const
{
    VContourVec out = inq_body_contours();
    if (inq_complete_limb()) {
        out.push_back(inq_intervening_points(out[3], out[1], VPoint2D(), bridge_points));
        out.push_back(inq_intervening_points(out[2], out[0], VPoint2D(), bridge_points));
    }
    return out;
}

VContourVec BodyCurveSet::inq_body_contours_for_warp(bool left) const
{
    // The first two curves on this side; any further ones add nothing.
    const BodyCurve* first = nullptr;
    const BodyCurve* second = nullptr;
    for (const BodyCurve* c : curves)
        if (c->params.left_of_bone == left) {
            if (first == nullptr) {
                first = c;
            } else {
                second = c;
                break;
            }
        }
    if (first == nullptr)
        return VContourVec();
    if (second == nullptr)
        return first->inq_visible_contours();
    // A limb side: the first curve on the lower bone, the second on the
    // upper bone; the outline runs from the body outward.
    VContourVec lower = first->inq_visible_contours();
    VContourVec out = second->inq_visible_contours();
    out.inq_vec().reserve(out.inq_size() + 1 + lower.inq_size());
    if (first->inq_start_visible() && second->inq_end_visible() && !lower.inq_vec().empty() &&
        !out.inq_vec().empty())
        out.push_back(inq_intervening_points(out.inq_vec().back(), lower[0], VPoint2D(), bridge_points));
    out += std::move(lower);
    return out;
}

VContourVec BodyCurveSet::inq_body_contours_for_warp() const
{
    VContourVec out = inq_body_contours_for_warp(true);
    out += inq_body_contours_for_warp(false);
    return out;
}

std::vector<BodyCurve*> BodyCurveSet::inq_curves_associated(const SkeletonEdge* bone) const
{
    if (bone == nullptr || bone->inq_acute_child())
        return {};
    std::vector<BodyCurve*> out;
    if (bone->inq_acute_parent()) {
        if (const SkeletonEdge* next = first_bone_after(bone))
            out = inq_curves_valid(next);
    }
    const std::vector<BodyCurve*> own = inq_curves_valid(bone);
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

bool BodyCurveSet::inq_no_curve_on_valid_bone() const
{
    for (const BodyCurve* c : curves)
        if (c->inq_bone() != nullptr && c->inq_bone()->valid)
            return false;
    return true;
}

bool BodyCurveSet::inq_complete_limb() const
{
    return curves.size() == 4 && inq_all_bones_valid() && inq_all_curves_valid();
}

VContour BodyCurveSet::inq_bone_polygon(const SkeletonEdge* bone) const
{
    const std::vector<BodyCurve*> assoc = inq_curves_associated(bone);
    if (assoc.empty() || inq_no_curve_on_valid_bone())
        return VContour(false);
    const bool acute_parent = bone->inq_acute_parent();
    if (assoc.size() == 2 && !acute_parent)
        return closed_copy(joined(assoc[0]->inq_contour(), assoc[1]->inq_contour().inq_reverse()));
    if (assoc.size() == 2)
        return folded_polygon(assoc[0]->inq_contour(), assoc[1]->inq_contour());
    if (assoc.size() == 1 && acute_parent) {
        VContour out = assoc[0]->inq_contour();
        out.add_point(bone->inq_vertex2_position());
        out.add_point(bone->inq_vertex1_position());
        return closed_copy(out);
    }
    return VContour(true);
}

VContour BodyCurveSet::folded_polygon(const VContour& lower, const VContour& upper) const
{
    // Without the lower bone's curve the polygon closes on the upper one.
    if (lower.inq_no_points() == 0)
        return closed_copy(upper);
    if (upper.inq_no_points() == 0)
        return closed_copy(lower);
    VContour out = lower;
    if (lower.inq_no_points() >= 2 && upper.inq_no_points() >= 2)
        out.add_points(inq_intervening_points(lower, upper, VPoint2D(), bridge_points));
    out.add_points(upper);
    return closed_copy(out);
}

VContourVec BodyCurveSet::inq_bone_polygons() const
{
    VContourVec out;
    for (const SkeletonEdge* bone : inq_bones())
        out.push_back(inq_bone_polygon(bone));
    return out;
}

VContour BodyCurveSet::inq_intervening_polygon() const
{
    if (!inq_complete_limb())
        return VContour(false);
    const VContourVec c = inq_body_contours();
    for (unsigned int i = 0; i < 4; ++i)
        if (c[i].inq_no_points() < 2)
            return VContour(false);
    VContour out(true);
    out.add_point(c[0].inq_point(0));
    out.add_point(c[1].inq_point(0));
    out.add_points(inq_intervening_points(c[3], c[1], VPoint2D(), bridge_points).inq_reverse());
    out.add_point(c[3].inq_last_point());
    out.add_point(c[2].inq_last_point());
    out.add_points(inq_intervening_points(c[2], c[0], VPoint2D(), bridge_points));
    return out;
}

VContourVec BodyCurveSet::inq_bone_and_intervening_polygons() const
{
    VContourVec out = inq_bone_polygons();
    const VContour middle = inq_intervening_polygon();
    if (middle.inq_no_points() > 0)
        out.push_back(middle);
    return out;
}

VContour BodyCurveSet::inq_bone_polygon_for_occlusion_est(SkeletonEdge* bone)
{
    if (bone == nullptr) {
        VWarn("BodyCurveSet::inq_bone_polygon_for_occlusion_est -- no bone\n");
        return VContour(false);
    }
    // The bone counts as valid while its polygon is made; the curves keep
    // the validity computed that way, the bone gets its own flag back.
    const bool was_valid = bone->valid;
    bone->valid = true;
    update_curve_validity();
    const bool acute_child = bone->inq_acute_child();
    const bool acute_parent = bone->inq_acute_parent();
    if (!acute_child && !acute_parent) {
        VContour out = inq_bone_polygon(bone);
        bone->valid = was_valid;
        return out;
    }
    const VLineSegment2D seg = bone->inq_line_segment();
    VContour folded;
    const BodyCurve* reference = nullptr;
    if (acute_child) {
        if (const SkeletonEdge* before = first_bone_before(bone))
            folded = inq_bone_polygon(before);
        reference = curves.size() > 0 ? curves[0] : nullptr;
    } else {
        folded = inq_bone_polygon(bone);
        reference = curves.size() > 2 ? curves[2] : nullptr;
    }
    const VPoint2DVec kept = reference != nullptr && reference->curve_valid
                                 ? seg.inq_points_left_or_on_segment(folded.inq_point_vec())
                                 : seg.inq_points_right_or_on_segment(folded.inq_point_vec());
    VContour out(true);
    out.add_point(seg.point_1);
    out.points += kept;
    out.add_point(seg.point_2);
    bone->valid = was_valid;
    return out;
}

VContour BodyCurveSet::inq_bone_polygon_for_display(const SkeletonEdge* bone) const
{
    const std::vector<BodyCurve*> assoc = inq_curves_associated(bone);
    if (assoc.empty() || inq_no_curve_on_valid_bone())
        return VContour(false);
    const bool acute_parent = bone->inq_acute_parent();
    if (assoc.size() == 2 && acute_parent)
        return inq_bone_polygon(bone);
    if (assoc.size() != 2)
        return VContour(true);
    const VContour c1 = assoc[0]->inq_contour();
    const VContour c2 = assoc[1]->inq_contour().inq_reverse();
    if (c1.inq_no_points() < 2 || c2.inq_no_points() < 2)
        return closed_copy(joined(c1, c2));
    const VLine2D axis(bone->inq_vertex1_position(), bone->inq_vertex2_position());
    // When a cap's line does not cross the bone's line near the cap, both
    // caps bridge without a middle point of their own: each middle point
    // needs both crossings.
    VPoint2D x1, x2, middle1, middle2;
    if (cap_crossing(axis, c1.inq_last_point(), c2.inq_point(0), &x1) &&
        cap_crossing(axis, c2.inq_last_point(), c1.inq_point(0), &x2)) {
        middle1 = x1 * 1.1 - x2 * 0.1;
        middle2 = x2 * 1.1 - x1 * 0.1;
    }
    VContour out = c1;
    out.add_points(inq_intervening_points(c1, c2, middle1, cap_points));
    out.add_points(c2);
    out.add_points(inq_intervening_points(c2, c1, middle2, cap_points));
    return closed_copy(out);
}

VContourVec BodyCurveSet::inq_bone_polygons_extended(double start_extension, double end_extension) const
{
    VContourVec out;
    for (const SkeletonEdge* bone : inq_bones()) {
        const std::vector<BodyCurve*> assoc = inq_curves_associated(bone);
        if (assoc.empty() || inq_no_curve_on_valid_bone())
            return VContourVec(VContour());
        // One curve cannot be extended into a polygon of two sides: the
        // plain bone polygon stands in (the folded upper bone closed through
        // its joints, otherwise empty).
        if (assoc.size() == 1) {
            out.push_back(inq_bone_polygon(bone));
            continue;
        }
        VContour ends[2] = {assoc[0]->inq_contour(), assoc[1]->inq_contour()};
        for (VContour& c : ends) {
            c.extrapolate(end_extension);
            c = c.inq_reverse();
            c.extrapolate(start_extension);
            c = c.inq_reverse();
        }
        if (!bone->inq_acute_parent())
            out.push_back(closed_copy(joined(ends[0], ends[1].inq_reverse())));
        else
            out.push_back(folded_polygon(ends[0], ends[1]));
    }
    return out;
}

}  // namespace BodySculpting
