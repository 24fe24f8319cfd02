// BodyModel: the outlines and polygons of the person: the warp contours in
// their fixed order, bone and body polygons, the full body polygon and the
// overlap test of two bones.

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelExtraWarpContours.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

constexpr unsigned int no_curve_sets = 5;

// The first contour point of curve n of the set when the curve is valid
// (or, with need_valid false, when its contour has points).
void add_curve_start(const BodyCurveSet* set, unsigned int n, bool need_valid, std::vector<VPoint2D>* points)
{
    if (set == nullptr || n >= set->inq_no_curves())
        return;
    const BodyCurve* c = set->inq_curve(n);
    if (need_valid && !c->curve_valid)
        return;
    const VContour contour = c->inq_contour();
    if (contour.inq_no_points() > 0)
        points->push_back(contour.inq_point(0));
}

// The sign of the turn a -> b -> c: 1 left, -1 right, 0 in line.
int turn(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Whether q, in line with a and b, lies within their box.
bool within(const VPoint2D& a, const VPoint2D& b, const VPoint2D& q)
{
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
           q.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd meet (touching included).
bool segments_meet(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    const int t1 = turn(a, b, c), t2 = turn(a, b, d), t3 = turn(c, d, a), t4 = turn(c, d, b);
    if (t1 != t2 && t3 != t4)
        return true;
    return (t1 == 0 && within(a, b, c)) || (t2 == 0 && within(a, b, d)) || (t3 == 0 && within(c, d, a)) ||
           (t4 == 0 && within(c, d, b));
}

// Where ab and cd (which meet) meet: their lines' crossing, or for segments
// in line the first end of one lying on the other.
VPoint2D meeting_point(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const double den = rx * sy - ry * sx;
    if (den != 0) {
        const double t = std::min(1.0, std::max(0.0, ((c.x - a.x) * sy - (c.y - a.y) * sx) / den));
        return VPoint2D(a.x + t * rx, a.y + t * ry);
    }
    for (const VPoint2D* q : {&c, &d})
        if (within(a, b, *q))
            return *q;
    return within(c, d, a) ? a : b;
}

// The ring's points, repeated points in a row (and the closing repeat) once.
std::vector<VPoint2D> ring_of(const VContour& polygon)
{
    std::vector<VPoint2D> ring;
    for (unsigned int i = 0; i < polygon.inq_no_points(); ++i) {
        const VPoint2D& p = polygon.inq_point(i);
        if (ring.empty() || p.x != ring.back().x || p.y != ring.back().y)
            ring.push_back(VPoint2D(p.x, p.y));
    }
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    return ring;
}

// The first pair of edges i < j (edge k from point k to k + 1, the last
// closing the ring) that are not neighbours and meet; false when none.
bool first_crossing(const std::vector<VPoint2D>& ring, size_t* ei, size_t* ej)
{
    const size_t n = ring.size();
    if (n < 4)
        return false;
    for (size_t i = 0; i + 2 < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (segments_meet(ring[i], ring[i + 1], ring[j], ring[(j + 1) % n])) {
                *ei = i;
                *ej = j;
                return true;
            }
        }
    return false;
}

double ring_area(const std::vector<VPoint2D>& ring)
{
    double a = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const VPoint2D& p = ring[i];
        const VPoint2D& q = ring[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * std::fabs(a);
}

}  // namespace

bool BodyModel::s_edges_cross(const VContour& polygon)
{
    size_t i = 0, j = 0;
    return first_crossing(ring_of(polygon), &i, &j);
}

bool BodyModel::s_first_crossing(const VContour& polygon, VPoint2D* at)
{
    const std::vector<VPoint2D> ring = ring_of(polygon);
    size_t i = 0, j = 0;
    if (!first_crossing(ring, &i, &j))
        return false;
    if (at != nullptr)
        *at = meeting_point(ring[i], ring[i + 1], ring[j], ring[(j + 1) % ring.size()]);
    return true;
}

VContour BodyModel::s_cut_crossing_loops(const VContour& polygon)
{
    std::vector<VPoint2D> ring = ring_of(polygon);
    size_t i = 0, j = 0;
    // Every cut leaves fewer points, so this ends.
    while (ring.size() >= 3 && first_crossing(ring, &i, &j)) {
        const size_t n = ring.size();
        const VPoint2D x = meeting_point(ring[i], ring[i + 1], ring[j], ring[(j + 1) % n]);
        std::vector<VPoint2D> inner{x}, outer;
        for (size_t k = i + 1; k <= j; ++k)
            inner.push_back(ring[k]);
        for (size_t k = j + 1; k < n; ++k)
            outer.push_back(ring[k]);
        for (size_t k = 0; k <= i; ++k)
            outer.push_back(ring[k]);
        outer.push_back(x);
        ring = ring_area(inner) > ring_area(outer) ? inner : outer;
        // The crossing point may repeat a neighbour.
        ring = ring_of(VContour(ring, true));
    }
    if (ring.size() < 3)
        return VContour();
    return VContour(ring, true);
}

bool BodyModel::inq_has_all_curve_sets() const
{
    if (curve_sets.size() >= no_curve_sets)
        return true;
    // The model's own warning for a set addressed by position.
    (void)inq_curve_set(no_curve_sets - 1);
    return false;
}

VContourVec BodyModel::inq_body_contours_for_warp(const Skeleton* reference_skeleton) const
{
    if (!inq_has_all_curve_sets())
        return VContourVec();
    VContourVec left[no_curve_sets], right[no_curve_sets];
    for (unsigned int s = 0; s < no_curve_sets; ++s) {
        left[s] = curve_sets[s]->inq_body_contours_for_warp(true);
        right[s] = curve_sets[s]->inq_body_contours_for_warp(false);
    }
    BodyModelExtraWarpContours::attach_legs_to_torso(
        this, right[spine_curve_set], right[left_leg_curve_set], left[spine_curve_set], left[right_leg_curve_set],
        right[right_leg_curve_set], left[left_leg_curve_set],
        reference_skeleton != nullptr ? reference_skeleton : &skeleton);
    VContourVec out;
    size_t total = 0;
    for (unsigned int s = 0; s < no_curve_sets; ++s)
        total += left[s].inq_size() + right[s].inq_size();
    out.inq_vec().reserve(total);
    for (unsigned int s : {left_arm_curve_set, right_arm_curve_set, spine_curve_set, left_leg_curve_set,
                           right_leg_curve_set}) {
        out += std::move(left[s]);
        out += std::move(right[s]);
    }
    return out;
}

VContourVec BodyModel::inq_additional_contours_for_warp(const BodyModel* other) const
{
    VContourVec out = BodyModelExtraWarpContours::inq_shoulder_points(this, other);
    out += BodyModelExtraWarpContours::inq_chest_points(this, other);
    out += BodyModelExtraWarpContours::inq_pelvis_points(this, other);
    return out;
}

VContour BodyModel::inq_bone_polygon(unsigned int bone, bool force, bool for_occlusion) const
{
    SkeletonEdge* edge = skeleton.inq_edge(bone);
    if (edge == nullptr)
        return VContour();
    if (!force && !edge->valid && !edge->inq_acute_parent())
        return VContour();
    for (BodyCurveSet* set : curve_sets)
        if (set->inq_bone_used(edge))
            return for_occlusion ? set->inq_bone_polygon_for_occlusion_est(edge) : set->inq_bone_polygon(edge);
    return VContour();
}

VContourVec BodyModel::inq_bone_polygons(bool force) const
{
    VContourVec out;
    for (unsigned int i = 0; i < skeleton.inq_no_edges(); ++i)
        out.push_back(inq_bone_polygon(i, force, false));
    return out;
}

VContourVec BodyModel::inq_body_polygons() const
{
    VContourVec out;
    for (unsigned int bone = 2; bone <= 14; ++bone)
        out.push_back(inq_bone_polygon(bone, false, false));
    const bool sets = inq_has_all_curve_sets();
    for (unsigned int s = 0; s < no_curve_sets; ++s)
        out.push_back(sets ? curve_sets[s]->inq_intervening_polygon() : VContour());
    std::vector<VPoint2D> upper, lower;
    if (sets) {
        for (unsigned int s : {right_arm_curve_set, left_arm_curve_set}) {
            add_curve_start(curve_sets[s], 3, true, &upper);
            add_curve_start(curve_sets[s], 2, true, &upper);
        }
        add_curve_start(curve_sets[spine_curve_set], 0, false, &upper);
        add_curve_start(curve_sets[spine_curve_set], 1, false, &upper);
        for (unsigned int s : {right_leg_curve_set, left_leg_curve_set}) {
            add_curve_start(curve_sets[s], 3, true, &lower);
            add_curve_start(curve_sets[s], 2, true, &lower);
        }
        // The spine curves' ends, taken as they are: the hull leaves out the
        // unset point of an empty contour.
        for (unsigned int n = 0; n < 2 && n < curve_sets[spine_curve_set]->inq_no_curves(); ++n)
            lower.push_back(curve_sets[spine_curve_set]->inq_curve(n)->inq_contour().inq_last_point());
    }
    if (face != nullptr) {
        upper.push_back(face->inq_face_rect().inq_corner2());
        upper.push_back(face->inq_face_rect().inq_corner4());
    }
    out.push_back(VPoint2DVec::calculate_convex_hull(upper));
    out.push_back(VPoint2DVec::calculate_convex_hull(lower));
    return out;
}

VContour BodyModel::inq_full_body_polygon() const
{
    VContourVec p = inq_body_polygons();
    for (VContour& c : p) {
        c.dilate(1.0);
        if (s_edges_cross(c))
            c = s_cut_crossing_loops(c);
    }
    VContour result;
    const unsigned int n = p.size();
    for (unsigned int j = 0; j < n; ++j) {
        if (p[j].inq_no_points() == 0)
            continue;
        result = p[j];
        std::vector<unsigned int> merged;
        for (unsigned int k = j + 1; k < n; ++k) {
            // Tested against the polygon being merged, not the growing union:
            // a polygon that meets only the union stays out of this group.
            if (p[k].inq_no_points() == 0 || !p[j].inq_polygons_overlap(p[k]))
                continue;
            merged.push_back(k);
            const VContourVec u = result.inq_union(p[k]);
            if (u.size() > 0)
                result = u[0];
        }
        if (!merged.empty()) {
            p[merged[0]] = result;
            for (size_t m = 1; m < merged.size(); ++m)
                p[merged[m]] = VContour();
        }
        p[j] = VContour();
    }
    // The group built last; earlier groups that met nothing later are left
    // out.
    if (s_edges_cross(result))
        result = s_cut_crossing_loops(result);
    return result;
}

bool BodyModel::inq_bone_polygons_overlap(int a, int b, int min_points, double min_proportion) const
{
    const VContourVec p = inq_bone_polygons(false);
    const int n = static_cast<int>(p.size());
    if (a < 0 || b < 0 || a >= n || b >= n) {
        VWarn("BodyModel::inq_bone_polygons_overlap -- bone index is not valid\n");
        return false;
    }
    if (!p[a].inq_polygons_overlap(p[b]))
        return false;
    const double shared = p[a].inq_intersection_area(p[b]);
    const double area_a = p[a].inq_area(), area_b = p[b].inq_area();
    double proportion = 0.0;
    if (area_a > 0.0)
        proportion = std::max(proportion, shared / area_a);
    if (area_b > 0.0)
        proportion = std::max(proportion, shared / area_b);
    int longest = 0;
    const auto count_inside = [&](int bone, const VContour& other) {
        const std::vector<SkeletonEdge*> bones{skeleton.inq_edge(static_cast<unsigned int>(bone))};
        for (const BodyCurve* c : inq_curves(bones))
            longest = std::max(longest, static_cast<int>(other.inq_no_points_inside(c->inq_contour().inq_point_vec())));
    };
    count_inside(a, p[b]);
    count_inside(b, p[a]);
    std::printf("Polygon %d vs %d: longest overlap %d, prop %3.3f\n", a, b, longest, proportion);
    std::fflush(stdout);
    return proportion > min_proportion && longest >= min_points;
}

}  // namespace BodySculpting
