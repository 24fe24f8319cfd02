/*
 * Moves the mesh points around the persons' bulges from the estimated outlines to their targets,
 * and separately adds the bulges' markup points to the body outlines. The mesh warp gathers point
 * pairs from the bulges of all persons, selects the mesh points in or near the areas between the
 * paired outlines, and moves them with one common transform, so neighbouring bulges influence each
 * other. The outline part inserts vertices into the original and edited outlines at equal
 * positions, so that their points keep corresponding by index. Data that does not match up is
 * reported with a warning and skipped.
 */
#include "BodySculpting/Manipulation/BulgesWarper.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Bulge regions are widened by this much so that mesh points just outside
// the traced outline move with the bulge.
constexpr double region_margin = 3.0;
// A mesh point this close to a control point, and farther than this from
// every estimated point, is held in place.
constexpr double fixed_point_distance = 1.0;
// Markup points closer than this to a whole vertex position insert nothing.
constexpr double vertex_tolerance = 0.01;

bool within(const VPoint2D& p, const std::vector<VPoint2D>& points, double d)
{
    const double d2 = d * d;
    for (const VPoint2D& q : points) {
        const double dx = p.x - q.x, dy = p.y - q.y;
        if (dx * dx + dy * dy <= d2)
            return true;
    }
    return false;
}

// The distance from p to the nearest segment of the closed outline.
double outline_distance(const VPoint2D& p, const std::vector<VPoint2D>& outline)
{
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = outline.size();
    for (std::size_t k = 0; k < n; ++k) {
        const VPoint2D& a = outline[k];
        const VPoint2D& b = outline[(k + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        // The clamp keeps the nearest point on the segment: from (0, 0) to (10, 0), p = (13, 4)
        // gives t = 1 and distance 5. Two equal neighbours have l2 = 0 and count as a single
        // point, which avoids dividing by zero.
        const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

// The person's warp contours measured against reference, as the persons'
// list holds them.
VContourVec person_contours(const BodyModel* person, const BodyModel* reference)
{
    // The order, body contours before additional ones, matters to inq_bulge_corrected_body_points,
    // which pairs bulge i with entry i of this list.
    VContourVec out = person->inq_body_contours_for_warp(reference->inq_skeleton());
    const VContourVec extra = person->inq_additional_contours_for_warp(reference);
    for (unsigned int i = 0; i < extra.inq_size(); ++i)
        out.push_back(extra[i]);
    return out;
}

}  // namespace

VPoint2DVec BulgesWarper::warp_bulges(const VPoint2DVec& control_points, const VPoint2DVec& mesh_points,
                                     BodyModels* persons)
{
    VPoint2DVec result = mesh_points;
    if (persons == nullptr)
        return result;
    const std::vector<VPoint2D>& mesh = *mesh_points.inq_p_points();
    const int n = static_cast<int>(mesh.size());
    // Bytes instead of std::vector<bool>, whose packed bits several threads could not set at the
    // same time without a data race.
    std::vector<unsigned char> selected(mesh.size(), 0);
    std::vector<VPoint2D> source, target;

    for (unsigned int p = 0; p < persons->inq_no_body_models(); ++p) {
        BodyModel* person = persons->inq_body_model(p);
        if (person == nullptr || !person->inq_has_bulges())
            continue;
        const Bulges* bulges = person->inq_bulges();
        const VContourVec estimated = bulges->inq_active_estimated_contours();
        const VContourVec targets = bulges->inq_active_warp_target_contours();
        if (estimated.inq_size() != targets.inq_size()) {
            VWarn("BulgesWarper::warp_bulges -- the active bulge runs and their targets disagree\n");
            continue;
        }
        for (unsigned int j = 0; j < estimated.inq_size(); ++j) {
            // Source and target are paired by index across all runs, so one run of unequal length
            // would shift every later pair. Only that run is left out.
            if (estimated[j].inq_no_points() != targets[j].inq_no_points()) {
                VWarn("BulgesWarper::warp_bulges -- the active bulge runs and their targets disagree\n");
                continue;
            }
            const std::vector<VPoint2D>& e = *estimated[j].points.inq_p_points();
            const std::vector<VPoint2D>& t = *targets[j].points.inq_p_points();
            source.insert(source.end(), e.begin(), e.end());
            target.insert(target.end(), t.begin(), t.end());

            // The targets are added backwards so that the ring runs out along one line and back
            // along the other. Estimated (0, 0), (10, 0) and targets (0, 5), (10, 5) give a
            // rectangle; added forwards, the ring would cross itself.
            VContour outline(true);
            outline.add_points(estimated[j]);
            outline.add_points(targets[j].inq_reverse());
            // Widening along the joint normals can turn a corner inwards where
            // the outline crosses itself or is thinner than its probe, and
            // leave estimated points outside; whatever lies within the margin
            // of the outline belongs to the region as well.
            const QPolygonF polygon = outline.inq_dilate(region_margin).to_q_polygonf();
            const std::vector<VPoint2D>& ring = *outline.points.inq_p_points();
            const int team = VParallelTeam(static_cast<long long>(n) * (10 * ring.size() + 1));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            // Each pass writes only its own element, so the threads need no lock. Points chosen by
            // an earlier run are skipped, and the slower distance test runs only for points
            // outside the polygon.
            for (int i = 0; i < n; ++i)
                if (!selected[i] && (polygon.containsPoint(QPointF(mesh[i].x, mesh[i].y), Qt::WindingFill) ||
                                     outline_distance(mesh[i], ring) <= region_margin))
                    selected[i] = 1;
        }
    }
    if (source.empty())
        return result;

    const std::vector<VPoint2D>& controls = *control_points.inq_p_points();
    std::vector<VPoint2D> fixed, moving;
    std::vector<unsigned int> moving_index;
    for (int i = 0; i < n; ++i) {
        if (!selected[i])
            continue;
        // With an estimated point at (50, 50) and a control point at (52.5, 50), a mesh point at
        // (52, 50) is held: it is 2 from the first and 0.5 from the second. One at (50.5, 50)
        // moves, because closeness to an estimated point wins.
        if (!within(mesh[i], source, fixed_point_distance) && within(mesh[i], controls, fixed_point_distance)) {
            fixed.push_back(mesh[i]);
        } else {
            moving.push_back(mesh[i]);
            moving_index.push_back(static_cast<unsigned int>(i));
        }
    }
    if (moving.empty())
        return result;

    // Held points enter as pairs with equal input and output, so they anchor the transform and
    // keep nearby moving points from being dragged along with the bulge.
    std::vector<VPoint2D> in = source, out = target;
    in.insert(in.end(), fixed.begin(), fixed.end());
    out.insert(out.end(), fixed.begin(), fixed.end());
    VTransform2DMLSAff transform;
    transform.set_alpha(1.0);
    transform.set_input_control_points(in);
    transform.set_output_control_points(out);
    transform.set_input_mesh_points(moving, VRect());
    // The control points and mesh points must be set before this call, and it must succeed before
    // transform() is used. Nothing has been written to result yet, so both failure returns give
    // the input mesh.
    if (!transform.preprocess()) {
        VWarn("BulgesWarper::warp_bulges -- the bulge map could not be prepared; the mesh is left as it was\n");
        return result;
    }
    const std::vector<VPoint2D>* moved = transform.transform();
    if (moved == nullptr || moved->size() != moving.size()) {
        VWarn("BulgesWarper::warp_bulges -- the bulge map failed; the mesh is left as it was\n");
        return result;
    }
    // The moved points are a compact list, and moving_index leads each back to its place in the
    // mesh; held and unselected points keep their input positions.
    for (std::size_t k = 0; k < moving.size(); ++k)
        result[moving_index[k]] = (*moved)[k];
    return result;
}

VContourVec BulgesWarper::inq_bulge_corrected_body_points(bool warped, const BodyModels* original,
                                                          BodyModels* edited, bool bulge_buster_mode)
{
    if (original == nullptr || edited == nullptr ||
        original->inq_no_body_models() < edited->inq_no_body_models()) {
        VWarn("BulgesWarper::inq_bulge_corrected_body_points -- the original persons do not cover the edited ones\n");
        return VContourVec();
    }
    VContourVec edited_contours, original_contours;
    for (unsigned int p = 0; p < edited->inq_no_body_models(); ++p) {
        BodyModel* person = edited->inq_body_model(p);
        const BodyModel* reference = original->inq_body_model(p);
        VContourVec e = person_contours(person, reference);
        VContourVec o = person_contours(reference, reference);
        // Unequal counts leave no reliable pairing, so no vertices are inserted for this person,
        // but both sets of outlines are still returned.
        if (e.inq_size() != o.inq_size()) {
            VWarn("BulgesWarper::inq_bulge_corrected_body_points -- the edited and original outlines differ in number\n");
        } else if (person->inq_has_bulges()) {
            const Bulges* bulges = person->inq_bulges();
            for (unsigned int i = 0; i < bulges->inq_size(); ++i) {
                if (i >= o.inq_size()) {
                    VWarn("BulgesWarper::inq_bulge_corrected_body_points -- a bulge has no outline\n");
                    break;
                }
                VPoint2DVec markup;
                if (bulge_buster_mode) {
                    markup = bulges->inq_markup_contour(i).points;
                } else {
                    const VContourVec runs = bulges->inq_active_markup_contours(i);
                    for (unsigned int r = 0; r < runs.inq_size(); ++r)
                        markup += runs[r].points;
                }
                for (unsigned int k = 0; k < markup.inq_no_points(); ++k) {
                    // The position is measured on the original outline as it has grown so far, so
                    // earlier insertions are already counted. A position of 4.995 is within 0.01
                    // of vertex 5 and adds nothing, while 4.3 adds a vertex between 4 and 5. NaN
                    // would pass the distance comparison, hence the separate finite test.
                    const double pos = o[i].inq_approximate_pos_along_contour(markup[k]);
                    if (!std::isfinite(pos) || std::fabs(pos - std::round(pos)) <= vertex_tolerance)
                        continue;
                    // The edited outline receives a vertex only after the original accepted one,
                    // and at the same position, so that equal indices go on meaning the same body
                    // point.
                    if (o[i].insert_point_at_pos_along_contour(pos))
                        e[i].insert_point_at_pos_along_contour(pos);
                }
                if (e[i].inq_no_points() != o[i].inq_no_points())
                    VWarn("BulgesWarper::inq_bulge_corrected_body_points -- an outline lost step with its original\n");
            }
        }
        for (unsigned int i = 0; i < e.inq_size(); ++i)
            edited_contours.push_back(e[i]);
        for (unsigned int i = 0; i < o.inq_size(); ++i)
            original_contours.push_back(o[i]);
    }
    // Both lists are built whichever is wanted, because the insert positions for the edited
    // outlines come from the original ones.
    return warped ? edited_contours : original_contours;
}

}  // namespace BodySculpting
