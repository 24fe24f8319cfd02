/*
 * Builds a per-vertex offset table that carries a separately computed face warp into a larger
 * mesh. Work runs in two stages that share the ring transform, the ring points and the fixed ring.
 * The mask call must come first, after the original face points are set: it classifies grid points
 * and prepares the transform with the ring and face points as controls. Setting the warped points
 * then swaps the face controls, evaluates the transform and writes the offsets. VertexLookup links
 * both kinds of point to mesh vertices by position, since no index mapping is kept.
 */
#include "BodySculpting/Manipulation/ImageWarperFace.h"

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The vertices sorted by x, to find the vertices within a tolerance of a
// point. The mesh keeps one vertex for points closer than its own
// tolerance and the face points reach the warper through the face editor's
// flipped coordinates, so a face point may lie a few ulps off its vertex
// (11.000000000000007 for 11): an exact match would miss it.
class VertexLookup
{
public:
    explicit VertexLookup(const VPoint2DVec& vertices) : points(vertices)
    {
        const unsigned int n = vertices.inq_no_points();
        double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
        order.reserve(n);
        for (unsigned int i = 0; i < n; ++i) {
            const VPoint2D& v = vertices[i];
            order.emplace_back(v.x, i);
            if (i == 0 || v.x < lo_x)
                lo_x = v.x;
            if (i == 0 || v.x > hi_x)
                hi_x = v.x;
            if (i == 0 || v.y < lo_y)
                lo_y = v.y;
            if (i == 0 || v.y > hi_y)
                hi_y = v.y;
        }
        // Pairs compare by x first and then by vertex index, which is the order the binary search
        // in find relies on.
        std::sort(order.begin(), order.end());
        // The mesh spans the picture: 1e-6 of its larger side.
        const double extent = std::max(hi_x - lo_x, hi_y - lo_y);
        // A mesh 4000 wide and 3000 high gives 0.004. Extents of 1 or less, or not finite, fall
        // back to 1e-6, so the tolerance is never zero.
        tolerance = 1e-6 * (std::isfinite(extent) && extent > 1.0 ? extent : 1.0);
    }

    // Every vertex within the tolerance of p in x and in y, by index.
    std::vector<unsigned int> find(const VPoint2D& p) const
    {
        std::vector<unsigned int> out;
        // A point with a NaN or infinite coordinate matches no vertex, so it moves nothing.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return out;
        // Index 0 is the smallest possible second member, so the search lands on the first vertex
        // whose x is at least p.x - tolerance, ties included. The scan then covers just the x
        // window and tests y for each candidate.
        auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(p.x - tolerance, 0u));
        for (; it != order.end() && it->first <= p.x + tolerance; ++it)
            if (std::abs(points[it->second].y - p.y) <= tolerance)
                out.push_back(it->second);
        // The scan yields matches in x order; sorting restores index order.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    // Held by reference, so the vertex list must outlive the lookup and stay unchanged. The caller
    // therefore edits a separate copy.
    const VPoint2DVec& points;
    std::vector<std::pair<double, unsigned int>> order;
    double tolerance = 1e-6;
};

}  // namespace

ImageWarperFace::ImageWarperFace(const VMesh* unwarped_mesh)
    : ring_transform(std::make_unique<VTransform2DMLSAff>()), mesh(unwarped_mesh)
{
    // The mesh is not owned and is read again at every recalculation, so it must outlive this
    // object. A null mesh counts as having no vertices.
    const unsigned int n = mesh ? mesh->inq_point_vec().inq_no_points() : 0;
    for (unsigned int i = 0; i < n; ++i)
        offsets.push_back(VPoint2D(0.0, 0.0));
}

// Defined here, where VTransform2DMLSAff is a complete type; the header only forward-declares it
// and unique_ptr needs the full type to delete it.
ImageWarperFace::~ImageWarperFace() = default;

void ImageWarperFace::set_warped_ky_mesh_points(const VPoint2DVec& points)
{
    if (points == warped_points)
        return;
    warped_points = points;
    calculate_ky_warp_offsets();
    // Emitted after the offsets are rebuilt, so a directly connected slot already reads the new
    // ones.
    emit warped_ky_mesh_points_changed();
}

VArrayInt ImageWarperFace::inq_valid_grid_points_mask(const VPoint2DVec& grid)
{
    const unsigned int n = grid.inq_no_points();
    VArrayInt mask = VArrayInt::ones_array(n, 1, 1);
    ring_points.clear();
    if (original_points.inq_no_points() != 0 && n != 0) {
        double max_x = grid[0].x, max_y = grid[0].y;
        for (unsigned int i = 0; i < n; ++i) {
            max_x = std::max(max_x, grid[i].x);
            max_y = std::max(max_y, grid[i].y);
        }
        const int largest_x = static_cast<int>(max_x), largest_y = static_cast<int>(max_y);
        // The two scales multiply: a hull 100 wide gives an inner contour 150 wide and, with ring
        // scale 3, an outer one 450 wide.
        const VContour inner = VContour(original_points, true).inq_convex_hull().inq_scale_contour(1.5);
        const VContour outer = inner.inq_scale_contour(ring_scale);
        fixed_ring = outer.inq_points();
        for (unsigned int i = 4; i < n; ++i) {
            const VPoint2D& p = grid[i];
            if (p.x == 0.0 || p.x == largest_x || p.y == 0.0 || p.y == largest_y)
                continue;
            if (inner.inq_contains_point(p))
                mask.inq_data_ptr()[i] = 0;
            // This test is independent of the mask, so a grid point inside both contours is masked
            // out and still recorded as a ring point.
            if (outer.inq_contains_point(p))
                ring_points.push_back(p);
        }
    }
    // Ring points come first and face points second. The output controls set later must keep this
    // order and count, because controls are paired by position.
    std::vector<VPoint2D> controls = *fixed_ring.inq_p_points();
    controls.insert(controls.end(), original_points.inq_p_points()->begin(), original_points.inq_p_points()->end());
    ring_transform = std::make_unique<VTransform2DMLSAff>();
    ring_transform->set_input_mesh_points(*ring_points.inq_p_points(), VRect());
    ring_transform->set_input_control_points(controls);
    // Input and output controls start out equal, so the map has no displacement until warped face
    // points arrive.
    ring_transform->set_output_control_points(controls);
    if (ring_points.inq_no_points() != 0 && !controls.empty())
        ring_transform->preprocess();
    return mask;
}

void ImageWarperFace::calculate_ky_warp_offsets()
{
    const VPoint2DVec vertices = mesh ? mesh->inq_point_vec() : VPoint2DVec();
    const unsigned int n = vertices.inq_no_points();
    // Zeros are written before the checks below, so an early return leaves one zero offset per
    // vertex and no remains of an earlier warp.
    offsets = VPoint2DVec();
    for (unsigned int i = 0; i < n; ++i)
        offsets.push_back(VPoint2D(0.0, 0.0));
    const unsigned int faces = original_points.inq_no_points();
    // The counts must agree because warped point i is the new position of original point i, both
    // here and in the ring controls.
    if (faces == 0 || warped_points.inq_no_points() != faces || n == 0)
        return;
    VPoint2DVec moved = vertices;
    const VertexLookup lookup(vertices);
    // One lookup in the vertex table per point: about a hundred units.
    const int face_team = VParallelTeam(static_cast<long long>(faces) * 100);
    // The matches are found in parallel and written in point order: points
    // closer than the tolerance share vertices, the last point winning.
    std::vector<std::vector<unsigned int>> face_vertices(faces);
#pragma omp parallel for schedule(static) num_threads(face_team) if (face_team > 1)
    // Each iteration writes only its own slot and the lookup is read-only, so the threads need no
    // lock.
    for (int i = 0; i < static_cast<int>(faces); ++i)
        face_vertices[static_cast<size_t>(i)] = lookup.find(original_points[static_cast<unsigned int>(i)]);
    for (unsigned int i = 0; i < faces; ++i)
        for (const unsigned int v : face_vertices[i])
            moved[v] = warped_points[i];
    if (ring_points.inq_no_points() != 0) {
        std::vector<VPoint2D> controls = *fixed_ring.inq_p_points();
        // Only the face half of the controls changes; the fixed ring keeps its input position and
        // so anchors the outer edge.
        controls.insert(controls.end(), warped_points.inq_p_points()->begin(), warped_points.inq_p_points()->end());
        ring_transform->set_output_control_points(controls);
        const std::vector<VPoint2D> out = ring_transform->inq_output_mesh_points();
        if (out.size() == ring_points.inq_no_points()) {
            const int ring_team = VParallelTeam(static_cast<long long>(out.size()) * 100);
            std::vector<std::vector<unsigned int>> ring_vertices(out.size());
#pragma omp parallel for schedule(static) num_threads(ring_team) if (ring_team > 1)
            for (int k = 0; k < static_cast<int>(out.size()); ++k)
                ring_vertices[static_cast<size_t>(k)] = lookup.find(ring_points[static_cast<unsigned int>(k)]);
            // Runs after the face loop, so a vertex matched by both a face point and a ring point
            // ends at the ring position. A ring point without a vertex nearby changes nothing.
            for (size_t k = 0; k < out.size(); ++k)
                for (const unsigned int v : ring_vertices[k])
                    moved[v] = out[k];
        }
    }
    // A vertex at (11, 20) whose face point moved to (13, 19) gets (2, -1); an unmatched vertex
    // keeps (0, 0).
    for (unsigned int i = 0; i < n; ++i)
        offsets[i] = VPoint2D(moved[i].x - vertices[i].x, moved[i].y - vertices[i].y);
}

VContourVec ImageWarperFace::inq_original_outer_mouth_contours() const
{
    VContourVec out;
    const unsigned int n = outer_mouth.inq_no_elements();
    VContour first(false), second(false);
    // The split goes by position in the index list, not by how many indices are usable: 12 entries
    // split 6 and 6, 7 entries split 3 and 4. Both contours are returned even when empty.
    for (unsigned int k = 0; k < n; ++k) {
        const int index = outer_mouth.inq_data_ptr()[k];
        if (index < 0 || static_cast<unsigned int>(index) >= original_points.inq_no_points())
            continue;
        (k < n / 2 ? first : second).add_point(original_points[static_cast<unsigned int>(index)]);
    }
    out.push_back(first);
    out.push_back(second);
    return out;
}

VPoint2DVec ImageWarperFace::inq_mouth_points() const
{
    // The set removes indices that occur in both lists and makes the output follow ascending index
    // rather than list order.
    std::set<int> indices;
    for (const VArrayInt* list : {&outer_mouth, &inner_mouth})
        for (unsigned int k = 0; k < list->inq_no_elements(); ++k)
            indices.insert(list->inq_data_ptr()[k]);
    VPoint2DVec out;
    for (int index : indices)
        if (index >= 0 && static_cast<unsigned int>(index) < original_points.inq_no_points())
            out.push_back(original_points[static_cast<unsigned int>(index)]);
    return out;
}

}  // namespace BodySculpting
