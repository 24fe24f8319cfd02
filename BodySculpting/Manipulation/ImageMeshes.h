// ImageMeshes: the two triangle meshes the photograph is warped through.
// The unwarped mesh lies over the original image: its vertices are the four
// image corners, the regular grid points that survive the grid mask, the
// body contours, bulge outlines, constraint lines and face points added as
// vertices and edges, then the points the constrained triangulation inserts
// where edges cross. The warped mesh has the same triangles; its vertex k is
// the final point
//   point after the curve transform k + brush offset k + face offset k.
//
// The grid (min(width, height) / 40 apart, corners first) is thinned where
// a grid point lies close to a contour segment (1 / d^2 above the sum of the
// inverse squared distances to the segment's ends), within 0.2 spacings of a
// constraint line, inside an active bulge or near the face. Grid points on
// the image border and the corners are always kept.
//
// Brush offsets survive a rebuild: a grid point kept by the old and the new
// mask keeps its offset, and so does a vertex whose old vertex of the same
// index sat at the same place; every other vertex takes the offset of the
// nearest old vertex (searched from the last, stopping at the first within
// 1 px).
//
// GUI thread; the bulge test of the mask and the contour mapping are OpenMP
// loops.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <QObject>

#include <vector>

namespace BodySculpting {

class BodyModelProject;
class ImageWarperFace;

class ImageMeshes : public QObject
{
    Q_OBJECT

public:
    explicit ImageMeshes(BodyModelProject* project);
    ~ImageMeshes() override;

    static unsigned int inq_no_mesh_points_smallest_side() { return 40; }

    const HLXVisionLib::VMesh& inq_mesh_before() const { return unwarped_mesh; }
    const HLXVisionLib::VMesh& inq_mesh_after() const { return warped_mesh; }
    const HLXVisionLib::VPoint2DVec& inq_mesh_points_before() const { return unwarped_mesh.inq_point_vec(); }
    const HLXVisionLib::VPoint2DVec& inq_mesh_points_final() const { return warped_mesh.inq_point_vec(); }
    const HLXVisionLib::VPoint2DVec& inq_mesh_points_after_curve_transform() const { return after_curve_transform; }
    const HLXVisionLib::VPoint2DVec& inq_brush_offsets() const { return brush_offsets; }
    ImageWarperFace* inq_face_warper() const { return face_warper; }
    const HLXVisionLib::VArrayInt& inq_grid_point_mask() const { return grid_point_mask; }
    const std::vector<std::vector<double>>& inq_extra_warp_positions() const { return extra_warp_positions; }
    void set_bulge_buster_mode(bool on) { bulge_buster_mode = on; }
    bool inq_bulge_buster_mode() const { return bulge_buster_mode; }

    // Rebuilds both meshes from the project's picture and persons; without
    // a project or a picture it warns and changes nothing (false).
    bool create_meshes(const HLXVisionLib::VLineSegment2DVec& constraint_lines);

    void set_mesh_points_after_curve_transform(const HLXVisionLib::VPoint2DVec& points, bool update);
    // A count other than the current offsets' warns "Brush offset count
    // wrong" and keeps them.
    void set_brush_offsets(const HLXVisionLib::VPoint2DVec& offsets, bool update);
    void initialise_brush_offsets();

    // t times the final points plus (1 - t) times the unwarped points.
    HLXVisionLib::VPoint2DVec calculate_partially_warped_mesh_points(double t) const;
    // Through the meshes: original to warped picture, and back. A point
    // outside every triangle maps to itself.
    HLXVisionLib::VPoint2D calculate_transformed_point(const HLXVisionLib::VPoint2D& p) const;
    HLXVisionLib::VPoint2D calculate_inverse_transformed_point(const HLXVisionLib::VPoint2D& p) const;
    HLXVisionLib::VContour calculate_transformed_contour(const HLXVisionLib::VContour& c) const;

    // Some triangle turns over (clockwise in one mesh, not in the other).
    bool inq_triangles_overlap() const;
    // The unwarped area of those triangles, in percent of the image (the
    // box of the first four vertices); 0 for an empty mesh.
    double inq_triangles_overlap_percent() const;

    // The body contours of the control points (warped or original), with
    // the points the triangulation inserted on them.
    HLXVisionLib::VContourVec inq_bulge_refined_body_warp_contours(bool warped) const;

    // --- Steps of create_meshes ---------------------------------------------
    void add_ky_points();
    HLXVisionLib::VArrayInt calculate_grid_point_mask(const HLXVisionLib::VPoint2DVec& grid,
                                                      const HLXVisionLib::VLineSegment2DVec& contour_segments,
                                                      const HLXVisionLib::VLineSegment2DVec& constraint_lines);
    void calculate_extra_warp_points(const HLXVisionLib::VContourVec& contours);
    void update_brush_offsets(const HLXVisionLib::VPoint2DVec& old_points, const HLXVisionLib::VPoint2DVec& old_offsets,
                              const HLXVisionLib::VArrayInt& old_mask);

    // --- Further refinements -------------------------------------------------
    // The original persons' body polygons widened by 0.6 px as contours.
    void add_dilated_body_contours_to_mesh();
    // Between equal-index points of two original warp contours closer than
    // 1.2 grid spacings: points every tenth of a spacing.
    void add_additional_mesh_points_between_close_contours();

public slots:
    void update_final_mesh();

private:
    // The sides of the original picture; false without one.
    bool image_size(double* width, double* height) const;

    BodyModelProject* project;
    ImageWarperFace* face_warper;
    HLXVisionLib::VMesh unwarped_mesh;
    HLXVisionLib::VMesh warped_mesh;
    HLXVisionLib::VPoint2DVec brush_offsets;
    HLXVisionLib::VPoint2DVec after_curve_transform;
    HLXVisionLib::VArrayInt grid_point_mask;
    std::vector<std::vector<double>> extra_warp_positions;
    bool bulge_buster_mode = false;
};

}  // namespace BodySculpting
