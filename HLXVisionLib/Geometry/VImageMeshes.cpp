/*
 * Builds two triangle meshes that start out equal and uses the difference between their points as
 * a warp. One of the create_meshes calls has to come first, then the owner moves the "after"
 * points, and then points or images can go through the pair in either direction. Triangle i is
 * taken to be the same triangle in both meshes, and the two overlap checks rely on that when they
 * compare windings.
 */
#include "HLXVisionLib/Geometry/VImageMeshes.h"

#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Geometry/VTriangle.h"
#include "HLXVisionLib/Processing/VPlanarMeshWarp.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

namespace HLXVisionLib {

namespace {

// The rectangle's grid with whole coordinates; its first four points are
// the rectangle's corners.
VPoint2DVec rounded_grid(const VRect& r)
{
    return VPoint2DVec::grid_points_vector(r, VImageMeshes::inq_no_mesh_points_smallest_side()).inq_round();
}

// Points 4 onwards (none when there are no more than four).
VPoint2DVec from_fifth(const VPoint2DVec& p)
{
    // The count is unsigned, so for an empty set the last index would wrap round. Five points give
    // the range 4 to 4, which is one point.
    if (p.inq_no_points() <= 4)
        return VPoint2DVec();
    return p.inq(4, p.inq_no_points() - 1);
}

}  // namespace

void VImageMeshes::create_meshes(const VRect& r, const VLineSegment2DVec& lines, double factor)
{
    const VPoint2DVec grid = rounded_grid(r);
    VPoint2DVec kept;
    if (factor > 0) {
        // With a width of 390 and a factor of 1 the threshold is 10, and a grid point exactly 10
        // from a line is dropped. The corners skip the distance test because from_fifth cuts off
        // four points by position: with a corner missing it would cut off a grid point instead.
        const double threshold = factor * r.width / 39;
        std::vector<VPoint2D> k;
        for (unsigned int i = 0; i < grid.inq_no_points(); ++i)
            if (i < 4 || lines.inq_min_distance(grid[i]) > threshold)
                k.push_back(grid[i]);
        kept = VPoint2DVec(std::move(k));
    } else {
        kept = grid;
    }
    mesh_before.init(r);
    mesh_before.add_points(from_fifth(kept));
    mesh_before.add_line_segments(lines);
    mesh_before.update_if_necessary();
    // Copied after the update, so that both meshes hold the same triangles in the same order.
    mesh_after = mesh_before;
}

void VImageMeshes::create_meshes(const VRect& r, const VPoint2DVec& extra)
{
    mesh_before.init(r);
    mesh_before.add_points(from_fifth(rounded_grid(r)));
    // The extra points are neither rounded nor thinned out, unlike the grid points in the overload
    // with lines.
    mesh_before.add_points(extra);
    mesh_before.update_if_necessary();
    mesh_after = mesh_before;
}

VPoint2D VImageMeshes::calculate_transformed_point(const VPoint2D& p) const
{
    return mesh_before.transform_point(p, mesh_after);
}

VPoint2D VImageMeshes::calculate_inverse_transformed_point(const VPoint2D& p) const
{
    return mesh_after.transform_point(p, mesh_before);
}

VImage VImageMeshes::warp_image(const VImage& image) const
{
    return VPlanarMeshWarp::warp(image, mesh_before, mesh_after.inq_point_vec(), image.inq_rect());
}

void VImageMeshes::warp_image(const VImage& image, VImage* result) const
{
    VPlanarMeshWarp::warp(image, mesh_before, mesh_after.inq_point_vec(), image.inq_rect(), result);
}

VImage VImageMeshes::warp_image_inverse(const VImage& image) const
{
    // The two meshes swap roles here: content is taken from the "after" triangles and put back on
    // the "before" points.
    return VPlanarMeshWarp::warp(image, mesh_after, mesh_before.inq_point_vec(), image.inq_rect());
}

void VImageMeshes::warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& r) const
{
    VWarpImage::warp_image(source, target, r, mesh_before, mesh_after.inq_point_vec());
}

bool VImageMeshes::inq_triangles_overlap()
{
    const unsigned int n = mesh_before.inq_no_triangles(true);
    for (unsigned int i = 0; i < n; ++i)
        if (mesh_before.inq_triangle(i, true).inq_clockwise() != mesh_after.inq_triangle(i, true).inq_clockwise())
            return true;
    return false;
}

double VImageMeshes::inq_triangles_overlap_percent()
{
    const unsigned int n = mesh_before.inq_no_triangles(true);
    if (n == 0 || mesh_before.inq_point_vec().inq_no_points() < 4)
        return 0;
    // Points 0 to 3 of the mesh are read as the rectangle, so the corners must stay at the front
    // of the point list.
    const VRect frame(mesh_before.inq_point_vec().inq(0, 3), true);
    const double reference = frame.width * frame.height;
    if (!(reference > 0))
        return 0;
    double flipped = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const VTriangle before = mesh_before.inq_triangle(i, true);
        // With a frame of 200 by 100 and turned triangles of 500 in total, the result is 500 * 100
        // / 20000 = 2.5.
        if (before.inq_clockwise() != mesh_after.inq_triangle(i, true).inq_clockwise())
            flipped += before.inq_area();
    }
    return flipped * 100 / reference;
}

}  // namespace HLXVisionLib
