// ImageWarperFace: carries the face-retouch engine's face reshaping into the
// body warp. It keeps the face points in the body's unwarped mesh, drops the
// regular grid points near the face, and computes for every vertex of the
// unwarped mesh a face offset: face points move to their warped positions,
// and grid points in a wide ring around the face follow a moving-least-
// squares affine map whose outer edge (the fixed ring) stays in place.
//
//   ImageWarperFace face(&unwarped_mesh);
//   face.set_original_ky_mesh_points(points);
//   VArrayInt keep = face.inq_valid_grid_points_mask(grid);   // while the mesh is built
//   face.set_warped_ky_mesh_points(moved);                     // offsets, then the signal
//
// Inner contour: the convex hull of the face points scaled by 1.5 about its
// centre; outer contour (the fixed ring) the inner one scaled by the ring
// scale 3. Grid points on the grid's outer lines and the first four (the
// corners) are never masked. A face or ring point gives its offset to
// every vertex within 1e-6 of the mesh's larger side of it in x and in y:
// the mesh holds its points only up to rounding.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <QObject>

#include <memory>

namespace HLXVisionLib {
class VMesh;
class VTransform2DMLSAff;
}  // namespace HLXVisionLib

namespace BodySculpting {

class ImageWarperFace : public QObject
{
    Q_OBJECT

public:
    explicit ImageWarperFace(const HLXVisionLib::VMesh* unwarped_mesh);
    ~ImageWarperFace() override;

    const HLXVisionLib::VPoint2DVec& inq_original_ky_mesh_points() const { return original_points; }
    void set_original_ky_mesh_points(const HLXVisionLib::VPoint2DVec& points) { original_points = points; }
    const HLXVisionLib::VPoint2DVec& inq_warped_ky_mesh_points() const { return warped_points; }
    // Points other than the stored ones: stored, offsets recomputed, then
    // warped_ky_mesh_points_changed(); equal points change nothing.
    void set_warped_ky_mesh_points(const HLXVisionLib::VPoint2DVec& points);
    void set_inner_mouth_indices(const HLXVisionLib::VArrayInt& indices) { inner_mouth = indices; }
    void set_outer_mouth_indices(const HLXVisionLib::VArrayInt& indices) { outer_mouth = indices; }

    // 1 keeps a grid point, 0 drops it (inside the inner contour); prepares
    // the ring transform.
    HLXVisionLib::VArrayInt inq_valid_grid_points_mask(const HLXVisionLib::VPoint2DVec& grid);
    void calculate_ky_warp_offsets();
    // One offset per vertex of the unwarped mesh.
    const HLXVisionLib::VPoint2DVec& inq_mesh_points_offset_face_warp() const { return offsets; }
    const HLXVisionLib::VPoint2DVec& inq_ring_points() const { return ring_points; }
    const HLXVisionLib::VPoint2DVec& inq_fixed_ring() const { return fixed_ring; }
    double inq_ring_scale() const { return ring_scale; }

    // Two open contours: the face points at the first half of the outer
    // mouth indices and at the second half. Indices outside the face points
    // are skipped.
    HLXVisionLib::VContourVec inq_original_outer_mouth_contours() const;
    // The face points the mouth indices address, by index, once each.
    HLXVisionLib::VPoint2DVec inq_mouth_points() const;

signals:
    void warped_ky_mesh_points_changed();

private:
    std::unique_ptr<HLXVisionLib::VTransform2DMLSAff> ring_transform;
    HLXVisionLib::VPoint2DVec original_points;
    HLXVisionLib::VPoint2DVec warped_points;
    HLXVisionLib::VPoint2DVec ring_points;
    double ring_scale = 3.0;
    HLXVisionLib::VPoint2DVec offsets;
    HLXVisionLib::VPoint2DVec fixed_ring;
    const HLXVisionLib::VMesh* mesh;
    HLXVisionLib::VArrayInt inner_mouth;
    HLXVisionLib::VArrayInt outer_mouth;
};

}  // namespace BodySculpting
