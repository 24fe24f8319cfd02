// VImageMeshes: a pair of triangle meshes over one image rectangle. The mesh
// "before" triangulates a grid over the rectangle (with constraint lines or
// extra points); the mesh "after" is a snapshot of it, the same triangles
// over points the owner moves to where the image content should go. The
// pair maps points forwards and backwards, warps images piecewise-affinely
// and reports the triangles the movement turned over.
//
//   VImageMeshes m;
//   m.create_meshes(VRect(face), outline, 1.0);
//   VPoint2DVec moved = m.inq_mesh_points_before();
//   ... move points ...
//   m.set_mesh_points_after(moved);
//   VImage warped = m.warp_image(face);
#pragma once

#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

class ZGeneralPixelMap;
class ZMipMap;

namespace HLXVisionLib {

class VLineSegment2DVec;
class VRect;

class VImageMeshes
{
public:
    VImageMeshes() = default;

    // The rounded grid of the rectangle (40 points along its shorter side),
    // its points within factor * width / 39 of the lines left out (all kept
    // when factor is not above 0; the corners always), the lines as
    // constraint edges.
    void create_meshes(const VRect& r, const VLineSegment2DVec& lines, double factor);
    // The rounded grid and the extra points.
    void create_meshes(const VRect& r, const VPoint2DVec& extra);
    static unsigned int inq_no_mesh_points_smallest_side() { return 40; }

    const VMesh& inq_mesh_before() const { return mesh_before; }
    const VMesh& inq_mesh_after() const { return mesh_after; }
    const VPoint2DVec& inq_mesh_points_before() const { return mesh_before.inq_point_vec(); }
    const VPoint2DVec& inq_mesh_points_final() const { return mesh_after.inq_point_vec(); }
    // The count must match the mesh's, else a warning and false.
    bool set_mesh_points_before(const VPoint2DVec& p) { return mesh_before.set_points(p); }
    bool set_mesh_points_after(const VPoint2DVec& p) { return mesh_after.set_points(p); }

    // Through the triangle holding p; p itself outside every triangle.
    VPoint2D calculate_transformed_point(const VPoint2D& p) const;
    VPoint2D calculate_inverse_transformed_point(const VPoint2D& p) const;

    // The image warped from the "before" triangles onto the "after" points
    // over the image's own rectangle, and back.
    VImage warp_image(const VImage& image) const;
    VImage warp_image_inverse(const VImage& image) const;
    // The forward warp into *result, its memory kept when the size allows
    // (VPlanarMeshWarp::warp).
    void warp_image(const VImage& image, VImage* result) const;
    // The pyramid drawn into target through the pair, r being the part of
    // the source the target shows.
    void warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& r) const;

    // True when some triangle is clockwise in one mesh and not in the other.
    bool inq_triangles_overlap();
    // The area of those triangles in the "before" mesh, in percent of the
    // rectangle's.
    double inq_triangles_overlap_percent();

private:
    VMesh mesh_before;
    VMesh mesh_after;
};

}  // namespace HLXVisionLib
