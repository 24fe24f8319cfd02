/*
 * Builds a triangle mesh over the photograph and keeps a warped copy whose vertices correspond to
 * it by index. create_meshes makes both from a grid thinned near the body lines, plus contours and
 * face points, and carries earlier brush offsets over. The warp then consists of three per-vertex
 * layers: the points after the curve transform, the brush offsets and the face warper's offsets.
 * update_final_mesh sums them into the warped mesh, which the transform, blending and overlap
 * queries compare with the unwarped one. A rebuild empties the curve layer, so the picture stays
 * unwarped until new curve points are set.
 */
#include "BodySculpting/Manipulation/ImageMeshes.h"

#include "BodySculpting/Manipulation/BulgesWarper.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Projects p on the line through a and b and clamps the foot to the segment, so beyond an end the
// result is the distance to that end. A segment of zero length would divide by zero; it takes t =
// 0 and measures to a.
double segment_distance(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

double dist2(const VPoint2D& a, const VPoint2D& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Twice the signed area of the triangle a, b, c: (0,0), (1,0), (0,1) gives 1, and swapping two
// corners gives -1. The overlap tests compare this sign before and after the warp.
double cross(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Inserts the points at the given positions (decreasing) of the contour as
// it is before any of them goes in. Every point is taken from the untouched
// contour: once a segment holds one inserted point, a fraction of the
// original segment no longer names the same place on its shortened part,
// and a second crossing of that segment would land off the mesh vertex
// the triangulation made there.
void insert_points_at_positions(VContour* contour, const std::vector<double>& positions)
{
    if (contour->inq_no_points() < 2)
        return;
    std::vector<std::pair<int, VPoint2D>> inserts;
    inserts.reserve(positions.size());
    for (double pos : positions) {
        if (!std::isfinite(pos))
            continue;
        int index = 0;
        const VPoint2D p = contour->inq_point_at_pos_along_contour(pos, &index);
        inserts.emplace_back(index, p);
    }
    // Highest index first, so that every insertion leaves the indices still
    // to come in place; within one segment the positions keep their
    // decreasing order and the lower one goes in before the higher one.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const std::pair<int, VPoint2D>& a, const std::pair<int, VPoint2D>& b) {
                         // Compares the index alone, so that positions in the same segment tie and
                         // the stable sort leaves them in their incoming order.
                         return a.first > b.first;
                     });
    for (const std::pair<int, VPoint2D>& at : inserts)
        contour->insert_point(at.first, at.second);
}

void append_segments(VLineSegment2DVec* out, const VContourVec& contours)
{
    for (unsigned int i = 0; i < contours.inq_size(); ++i)
        out->add(contours[i].inq_line_segments());
}

}  // namespace

ImageMeshes::ImageMeshes(BodyModelProject* body_project)
    : QObject(nullptr), project(body_project), face_warper(nullptr)
{
    // The meshes are members declared after the face warper: it is made
    // once they exist.
    face_warper = new ImageWarperFace(&unwarped_mesh);
    // The QObject parent owns the face warper and deletes it, which is why the destructor has
    // nothing to release.
    face_warper->setParent(this);
    // A change of the face warp alone is summed into the warped mesh through this signal, with the
    // stored curve points and brush offsets reused.
    connect(face_warper, &ImageWarperFace::warped_ky_mesh_points_changed, this, &ImageMeshes::update_final_mesh);
}

ImageMeshes::~ImageMeshes() = default;

// False without a project, image data or original image, and also for a picture with an empty
// side. Callers divide by a spacing derived from these sizes, so they must stop on false.
bool ImageMeshes::image_size(double* width, double* height) const
{
    if (project == nullptr || project->inq_image_data() == nullptr ||
        !project->inq_image_data()->inq_original_image_exists())
        return false;
    *width = project->inq_image_data()->inq_original_image_width();
    *height = project->inq_image_data()->inq_original_image_height();
    return *width > 0 && *height > 0;
}

// Rebuilds both meshes from the present body models. The order matters: the old points, offsets
// and mask are copied before being overwritten, and the per-vertex data is computed once the new
// triangulation is up to date. Without a picture it returns false and leaves the existing meshes
// alone.
bool ImageMeshes::create_meshes(const VLineSegment2DVec& constraint_lines)
{
    double width = 0, height = 0;
    if (!image_size(&width, &height)) {
        VWarn("ImageMeshes::create_meshes -- there is no picture to build the meshes over\n");
        return false;
    }
    const VRect rect = project->inq_image_data()->inq_original_image_rect();
    const VPoint2DVec old_points = unwarped_mesh.inq_point_vec();
    const VPoint2DVec old_offsets = brush_offsets;

    VPoint2DVec grid = VPoint2DVec::grid_points_vector(rect, inq_no_mesh_points_smallest_side()).inq_round();
    // Before the first build there is no mask yet; ones stand for a grid with nothing removed.
    const VArrayInt old_mask = grid_point_mask.inq_no_elements() != 0
                                   ? grid_point_mask
                                   : VArrayInt::ones_array(grid.inq_no_points(), 1, 1);

    BodyModels* originals = project->inq_body_models();
    BodyModels* warped = project->inq_warped_body_models();
    // The contours of the unwarped state. Their order and point positions are what
    // calculate_extra_warp_points records, and inq_bulge_refined_body_warp_contours later relies
    // on both.
    const VContourVec contours =
        BulgesWarper::inq_bulge_corrected_body_points(false, originals, warped, bulge_buster_mode);
    VLineSegment2DVec segments;
    append_segments(&segments, contours);
    if (warped != nullptr)
        for (unsigned int p = 0; p < warped->inq_no_body_models(); ++p) {
            BodyModel* person = warped->inq_body_model(p);
            if (person == nullptr || !person->inq_has_bulges())
                continue;
            append_segments(&segments, bulge_buster_mode ? person->inq_bulges()->inq_estimated_contours()
                                                         : person->inq_bulges()->inq_active_estimated_contours());
        }

    grid_point_mask = calculate_grid_point_mask(grid, segments, constraint_lines);
    VPoint2DVec kept;
    // The first four grid entries are not added, because the mesh begins with four corner vertices
    // of its own from init. The kept points follow directly, so a vertex's index equals the count
    // of set mask entries before it; update_brush_offsets depends on that.
    for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
        if (grid_point_mask.inq_data_ptr()[i])
            kept.push_back(grid[i]);

    unwarped_mesh = VMesh();
    unwarped_mesh.init(rect);
    unwarped_mesh.add_points(kept);
    unwarped_mesh.add_line_segments(segments);
    unwarped_mesh.add_line_segments(constraint_lines);
    add_ky_points();
    // Brings the triangulation up to date before its extra points and final vertex list are read
    // below.
    unwarped_mesh.update_if_necessary();

    calculate_extra_warp_points(contours);
    face_warper->calculate_ky_warp_offsets();
    // Needs the new grid_point_mask and the finished unwarped mesh, along with the three copies
    // taken at the start.
    update_brush_offsets(old_points, old_offsets, old_mask);
    // Copying the mesh gives both the same triangles and vertex indices. With the curve layer
    // cleared, update_final_mesh returns early, so points belonging to the previous mesh cannot be
    // applied to this one.
    warped_mesh = unwarped_mesh;
    after_curve_transform.clear();
    return true;
}

// Answers one entry per grid point, nonzero to keep it. It starts from the face warper's mask and
// then clears points crowding a contour segment, close to a constraint line, or lying between a
// bulge's estimated and target contours. The first four entries and points on the picture's border
// are not cleared here.
VArrayInt ImageMeshes::calculate_grid_point_mask(const VPoint2DVec& grid, const VLineSegment2DVec& contour_segments,
                                                 const VLineSegment2DVec& constraint_lines)
{
    VArrayInt mask = face_warper->inq_valid_grid_points_mask(grid);
    const int n = static_cast<int>(grid.inq_no_points());
    // A mask of another length could not be indexed by grid point, so it is replaced by one that
    // keeps them all.
    if (mask.inq_no_elements() != grid.inq_no_points())
        mask = VArrayInt::ones_array(grid.inq_no_points(), 1, 1);
    double width = 0, height = 0;
    if (!image_size(&width, &height))
        return mask;
    int* m = mask.inq_data_ptr();
    // Approximate distance between grid points: a 1000 by 800 picture with 40 points on the
    // smallest side gives 20.
    const double spacing = std::min(width, height) / inq_no_mesh_points_smallest_side();
    const auto interior = [&](const VPoint2D& p) { return p.x != 0 && p.x != width && p.y != 0 && p.y != height; };

    // The team size follows the estimated work, and a small grid runs on one thread. Each
    // iteration writes its own m[i] and reads shared data, so no locking is needed.
    const int team = VParallelTeam(static_cast<long long>(n) *
                                   (8 * (contour_segments.inq_size() + constraint_lines.inq_size()) + 1));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 4; i < n; ++i) {
        const VPoint2D p = grid[i];
        if (!m[i] || !interior(p))
            continue;
        for (unsigned int s = 0; s < contour_segments.inq_size(); ++s) {
            const VPoint2D& a = contour_segments[s].point_1;
            const VPoint2D& b = contour_segments[s].point_2;
            const double d = segment_distance(a, b, p);
            // True exactly when p lies inside the circle that has the segment as its diameter. For
            // (0,0)-(10,0), the point (5,4) gives 1/16 > 2/41 and is dropped, while (5,6) gives
            // 1/36 < 2/61 and stays. Beyond an end d equals the distance to that end, so the test
            // fails and the point stays; a zero-length segment drops nothing.
            if (1.0 / (d * d) > 1.0 / dist2(p, a) + 1.0 / dist2(p, b)) {
                m[i] = 0;
                break;
            }
        }
        // Constraint lines use a plain distance limit: with a spacing of 20, points nearer than 4
        // go. Testing m[i] in the loop condition ends the search at the first hit and skips points
        // already dropped.
        for (unsigned int s = 0; m[i] && s < constraint_lines.inq_size(); ++s)
            if (segment_distance(constraint_lines[s].point_1, constraint_lines[s].point_2, p) < 0.2 * spacing)
                m[i] = 0;
    }

    BodyModels* warped = project->inq_warped_body_models();
    if (warped == nullptr)
        return mask;
    for (unsigned int p = 0; p < warped->inq_no_body_models(); ++p) {
        BodyModel* person = warped->inq_body_model(p);
        if (person == nullptr || !person->inq_has_bulges())
            continue;
        const VContourVec estimated = person->inq_bulges()->inq_active_estimated_contours();
        const VContourVec targets = person->inq_bulges()->inq_active_warp_target_contours();
        // Contours are paired by index; one without a partner is ignored.
        for (unsigned int j = 0; j < std::min(estimated.inq_size(), targets.inq_size()); ++j) {
            VContour outline(true);
            outline.add_points(estimated[j]);
            // Running along the estimated contour and back along the reversed target encloses the
            // band between them. Without the reversal the outline would cross over itself.
            outline.add_points(targets[j].inq_reverse());
            const QPolygonF polygon = outline.to_q_polygonf();
            const int polygon_team = VParallelTeam(static_cast<long long>(n) * (4 * polygon.size() + 1));
#pragma omp parallel for schedule(static) num_threads(polygon_team) if (polygon_team > 1)
            for (int i = 4; i < n; ++i)
                if (m[i] && interior(grid[i]) && polygon.containsPoint(QPointF(grid[i].x, grid[i].y), Qt::WindingFill))
                    m[i] = 0;
        }
    }
    return mask;
}

// Adds the persons' face points, then the face warper's mesh points with their convex hull and the
// outer mouth contours as lines. These come after the grid points, so the grid vertices keep the
// indices that update_brush_offsets computes.
void ImageMeshes::add_ky_points()
{
    // The original persons' face points are control points of the warp:
    // they become vertices, so that the mesh carries them exactly.
    if (project != nullptr && project->inq_body_models() != nullptr) {
        const VPoint2DVec controls = project->inq_body_models()->inq_face_points();
        // Face points that are not set have no usable position and are skipped.
        for (unsigned int i = 0; i < controls.inq_no_points(); ++i)
            if (controls[i].inq_is_set())
                unwarped_mesh.add_point(controls[i]);
    }
    const VPoint2DVec& face = face_warper->inq_original_ky_mesh_points();
    if (face.inq_no_points() == 0)
        return;
    unwarped_mesh.add_points(face);
    unwarped_mesh.add_contour(VContour(*face.inq_convex_hull().points.inq_p_points(), true));
    unwarped_mesh.add_contours(face_warper->inq_original_outer_mouth_contours());
}

// Records where the vertices added by the triangulation lie on each contour, as positions along
// it. The same positions can then be inserted into the warped contours, giving each such vertex a
// counterpart there.
void ImageMeshes::calculate_extra_warp_points(const VContourVec& contours)
{
    extra_warp_positions.assign(contours.inq_size(), std::vector<double>());
    const VPoint2DVec extra = unwarped_mesh.inq_extra_points();
    for (unsigned int e = 0; e < extra.inq_no_points(); ++e)
        for (unsigned int c = 0; c < contours.inq_size(); ++c) {
            if (contours[c].inq_no_points() < 2)
                continue;
            // Starts far above the tolerance, so a contour counts only when a small distance has
            // been reported for it.
            double dist = 1e30;
            const double pos = contours[c].inq_approximate_pos_along_contour(extra[e], &dist);
            // A vertex where two contours cross lies on both and is recorded for each.
            if (dist < 1e-6)
                extra_warp_positions[c].push_back(pos);
        }
    // insert_points_at_positions expects decreasing positions.
    for (std::vector<double>& list : extra_warp_positions)
        std::sort(list.begin(), list.end(), std::greater<double>());
}

// The warped or unwarped contours with the recorded positions inserted. Both variants receive the
// same positions, so their points correspond by index. This holds while the contours keep the
// order and point layout they had in create_meshes; before the first build nothing is inserted.
VContourVec ImageMeshes::inq_bulge_refined_body_warp_contours(bool warped) const
{
    if (project == nullptr)
        return VContourVec();
    VContourVec contours = BulgesWarper::inq_bulge_corrected_body_points(
        warped, project->inq_body_models(), project->inq_warped_body_models(), bulge_buster_mode);
    const unsigned int n = std::min<unsigned int>(contours.inq_size(), extra_warp_positions.size());
    for (unsigned int i = 0; i < n; ++i)
        insert_points_at_positions(&contours[i], extra_warp_positions[i]);
    return contours;
}

// Gives the rebuilt mesh one brush offset per vertex, so that brush work survives a change of
// mesh. Grid vertices are matched through the two masks, the others by position.
void ImageMeshes::update_brush_offsets(const VPoint2DVec& old_points, const VPoint2DVec& old_offsets,
                                       const VArrayInt& old_mask)
{
    const VPoint2DVec& points = unwarped_mesh.inq_point_vec();
    const unsigned int n = points.inq_no_points();
    brush_offsets = VPoint2DVec();
    for (unsigned int i = 0; i < n; ++i)
        brush_offsets.push_back(VPoint2D(0.0, 0.0));
    // With no earlier offsets, or a count that does not fit the old points, all offsets stay zero.
    if (old_offsets.inq_no_points() == 0 || old_offsets.inq_no_points() != old_points.inq_no_points())
        return;

    // Grid vertices kept by both masks; only where the old and the new
    // vertex really sit on that grid point (a point the triangulation merged
    // away would shift the indices).
    std::vector<unsigned char> done(n, 0);
    // Counts the kept grid points, and so becomes the index of the first vertex that is not from
    // the grid.
    unsigned int first_other = 0;
    const unsigned int g = grid_point_mask.inq_no_elements();
    const int* now = grid_point_mask.inq_data_ptr();
    for (unsigned int i = 0; i < g; ++i)
        first_other += now[i] != 0;
    if (old_mask.inq_no_elements() == g) {
        const int* before = old_mask.inq_data_ptr();
        unsigned int old_index = 0, new_index = 0;
        // Walks the old and new vertex lists together. With before = 1,1,1,1,1,0,1 and now =
        // 1,1,1,1,0,1,1, entry 6 is reached with both indices at 5: each list has skipped one
        // point, and the offset moves from old vertex 5 to new vertex 5.
        for (unsigned int i = 0; i < g; ++i) {
            if (before[i] && now[i] && old_index < old_points.inq_no_points() && new_index < n &&
                dist2(old_points[old_index], points[new_index]) < 1e-12) {
                brush_offsets[new_index] = old_offsets[old_index];
                done[new_index] = 1;
            }
            old_index += before[i] != 0;
            new_index += now[i] != 0;
        }
    }
    // Every other vertex: the offset of the nearest old vertex.
    for (unsigned int k = 0; k < n; ++k) {
        // With an unchanged grid size, a grid vertex that found no match keeps its zero offset.
        // With a different grid size the masks say nothing, and grid vertices go through the
        // position search too.
        if (done[k] || (k < first_other && old_mask.inq_no_elements() == g))
            continue;
        // The old vertex of the same index at the same place is this vertex:
        // a rebuild into the same mesh keeps every offset.
        if (k < old_points.inq_no_points() && dist2(points[k], old_points[k]) < 1e-12) {
            brush_offsets[k] = old_offsets[k];
            continue;
        }
        double best = std::numeric_limits<double>::infinity();
        int nearest = -1;
        // Searches from the end, where the vertices outside the grid are. The first old vertex
        // less than one unit away is accepted, even if a lower index holds a nearer one; otherwise
        // the whole list is compared.
        for (int j = static_cast<int>(old_points.inq_no_points()) - 1; j >= 0; --j) {
            const double d2 = dist2(points[k], old_points[j]);
            if (d2 < best) {
                best = d2;
                nearest = j;
            }
            if (d2 < 1.0)
                break;
        }
        if (nearest >= 0)
            brush_offsets[k] = old_offsets[nearest];
    }
}

// Stores the curve layer, one point per mesh vertex. The count is not checked until
// update_final_mesh. Passing false for update lets a caller set several layers and recompute once.
void ImageMeshes::set_mesh_points_after_curve_transform(const VPoint2DVec& points, bool update)
{
    after_curve_transform = points;
    if (update)
        update_final_mesh();
}

void ImageMeshes::set_brush_offsets(const VPoint2DVec& offsets, bool update)
{
    // Offsets belong to vertices by index, so a list of another length is refused and the present
    // one kept.
    if (offsets.inq_no_points() != brush_offsets.inq_no_points()) {
        VWarn("Brush offset count wrong\n");
        return;
    }
    brush_offsets = offsets;
    if (update)
        update_final_mesh();
}

// Zeroes the brush layer and fits it to the current vertex count. The warped mesh does not change
// until update_final_mesh runs.
void ImageMeshes::initialise_brush_offsets()
{
    brush_offsets = VPoint2DVec();
    for (unsigned int i = 0; i < unwarped_mesh.inq_point_vec().inq_no_points(); ++i)
        brush_offsets.push_back(VPoint2D(0.0, 0.0));
}

// Recomputes each warped vertex from the stored layers instead of adding to the previous result,
// so repeated calls do not accumulate. A curve point (100,50) with brush offset (2,0) and face
// offset (0,-1) gives (102,49).
void ImageMeshes::update_final_mesh()
{
    const unsigned int n = after_curve_transform.inq_no_points();
    // Empty after a rebuild, until the curve transform has delivered points for the new mesh.
    if (n == 0)
        return;
    const VPoint2DVec& face = face_warper->inq_mesh_points_offset_face_warp();
    // The layers are combined by index, so one differing count stops the update and the warped
    // mesh keeps its last state.
    if (brush_offsets.inq_no_points() != n || face.inq_no_points() != n ||
        warped_mesh.inq_point_vec().inq_no_points() != n) {
        VWarn("ImageMeshes::update_finale_mesh -- mesh sizes incompatible\n");
        return;
    }
    VPoint2DVec final_points = after_curve_transform;
    for (unsigned int k = 0; k < n; ++k)
        final_points[k] = after_curve_transform[k] + brush_offsets[k] + face[k];
    warped_mesh.set_points(final_points);
}

// Blends linearly between the unwarped (t = 0) and warped (t = 1) vertices: a vertex going from x
// = 100 to 120 is at 105 for t = 0.25. t is not clamped, and vertices without a warped partner
// stay at their unwarped place.
VPoint2DVec ImageMeshes::calculate_partially_warped_mesh_points(double t) const
{
    const VPoint2DVec& before = unwarped_mesh.inq_point_vec();
    const VPoint2DVec& after = warped_mesh.inq_point_vec();
    VPoint2DVec out = before;
    const unsigned int n = std::min(before.inq_no_points(), after.inq_no_points());
    for (unsigned int k = 0; k < n; ++k)
        out[k] = after[k] * t + before[k] * (1.0 - t);
    return out;
}

VPoint2D ImageMeshes::calculate_transformed_point(const VPoint2D& p) const
{
    return unwarped_mesh.transform_point(p, warped_mesh);
}

// The forward transform with the meshes exchanged, which works because they share their vertex
// indices. Where warped triangles overlap, several original points land on one place and the
// answer is just one of them.
VPoint2D ImageMeshes::calculate_inverse_transformed_point(const VPoint2D& p) const
{
    return warped_mesh.transform_point(p, unwarped_mesh);
}

VContour ImageMeshes::calculate_transformed_contour(const VContour& c) const
{
    // Starts from a copy and replaces the points alone. None are added where a segment crosses a
    // mesh edge, so the result follows the warp at its points and runs straight between them.
    VContour out = c;
    const int n = static_cast<int>(c.inq_no_points());
    // A point is found in the warped mesh's triangles: a few hundred units.
    const int team = VParallelTeam(static_cast<long long>(n) * 300);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i)
        out.points[i] = calculate_transformed_point(c.points[i]);
    return out;
}

// A triangle whose orientation changes sign has been turned over by the warp, which means the mesh
// folds there. Zero area counts as not negative. Meshes with different vertex counts cannot be
// compared and give false.
bool ImageMeshes::inq_triangles_overlap() const
{
    const VPoint2DVec& a = unwarped_mesh.inq_point_vec();
    const VPoint2DVec& b = warped_mesh.inq_point_vec();
    if (a.inq_no_points() != b.inq_no_points())
        return false;
    for (unsigned int t = 0; t < unwarped_mesh.inq_no_triangles(); ++t) {
        const VMeshTriangle& tr = unwarped_mesh.inq_mesh_triangle(t);
        if ((cross(a[tr.i0], a[tr.i1], a[tr.i2]) < 0) != (cross(b[tr.i0], b[tr.i1], b[tr.i2]) < 0))
            return true;
    }
    return false;
}

// The share of the picture covered by turned-over triangles, measured by their area before the
// warp. In a 100 by 50 picture, one such triangle with a cross product of 50 has area 25 and gives
// 0.5 percent.
double ImageMeshes::inq_triangles_overlap_percent() const
{
    const VPoint2DVec& a = unwarped_mesh.inq_point_vec();
    const VPoint2DVec& b = warped_mesh.inq_point_vec();
    if (a.inq_no_points() < 4 || a.inq_no_points() != b.inq_no_points())
        return 0.0;
    // The mesh's first four vertices are the picture's corners, so their bounding box is the
    // picture's area.
    double min_x = a[0].x, max_x = a[0].x, min_y = a[0].y, max_y = a[0].y;
    for (unsigned int k = 1; k < 4; ++k) {
        min_x = std::min(min_x, a[k].x);
        max_x = std::max(max_x, a[k].x);
        min_y = std::min(min_y, a[k].y);
        max_y = std::max(max_y, a[k].y);
    }
    const double image_area = (max_x - min_x) * (max_y - min_y);
    // Written as a negation so that a NaN area is caught as well as zero, before the division.
    if (!(image_area > 0.0)) {
        VWarn("ImageMeshes::inq_triangles_overlap_percent -- the mesh covers no area\n");
        return 0.0;
    }
    double area = 0.0;
    for (unsigned int t = 0; t < unwarped_mesh.inq_no_triangles(); ++t) {
        const VMeshTriangle& tr = unwarped_mesh.inq_mesh_triangle(t);
        const double before = cross(a[tr.i0], a[tr.i1], a[tr.i2]);
        if ((before < 0) != (cross(b[tr.i0], b[tr.i1], b[tr.i2]) < 0))
            area += std::fabs(before) / 2.0;
    }
    return area * 100.0 / image_area;
}

void ImageMeshes::add_dilated_body_contours_to_mesh()
{
    if (project == nullptr || project->inq_body_models() == nullptr)
        return;
    for (const VContourVec& polygons : project->inq_body_models()->inq_body_polygons())
        unwarped_mesh.add_contours(polygons.inq_dilate_contours(0.6));
}

// Puts vertices across narrow gaps between two original body contours, which the regular grid may
// be too coarse to fill. Points are compared pairwise at equal indices, up to the shorter
// contour's length, not by nearest distance.
void ImageMeshes::add_additional_mesh_points_between_close_contours()
{
    double width = 0, height = 0;
    if (!image_size(&width, &height) || project->inq_body_models() == nullptr)
        return;
    BodyModels* originals = project->inq_body_models();
    const VContourVec contours = originals->inq_body_contours_for_warp(originals);
    const double s = std::min(width, height) / inq_no_mesh_points_smallest_side();
    VPoint2DVec added;
    for (unsigned int i = 0; i < contours.inq_size(); ++i)
        for (unsigned int j = i + 1; j < contours.inq_size(); ++j) {
            const unsigned int common = std::min(contours[i].inq_no_points(), contours[j].inq_no_points());
            for (unsigned int e = 0; e < common; ++e) {
                const VPoint2D& pi = contours[i].points[e];
                const VPoint2D& pj = contours[j].points[e];
                const double d = pi.inq_dist(pj);
                // The negated test also skips a pair whose distance is NaN.
                if (!(d < 1.2 * s))
                    continue;
                // With s = 20, pairs closer than 24 qualify; a distance of 10 gives 5 points at
                // 1/6 to 5/6 of the way. Dividing by count + 1 leaves out both contour points
                // themselves, and coinciding points give a count of 0 and add nothing.
                const int count = static_cast<int>(std::ceil(d / (0.1 * s)));
                for (int k = 1; k <= count; ++k)
                    added.push_back(pj + (pi - pj) * (static_cast<double>(k) / (count + 1)));
            }
        }
    unwarped_mesh.add_points(added);
}

}  // namespace BodySculpting
