// ImageWarper: warps the photograph so that it follows the edited bodies.
// A triangle mesh over the original picture (ImageMeshes) whose vertices
// include every person's body contours and face points is moved by the
// constrained moving-least-squares affine transform that carries the
// original persons' contour and face points (the control points) onto the
// warped persons', while the constraint regions hold; brush and face
// offsets are added on top and the picture is rendered through the mesh.
//
//   ImageWarper warper(project);
//   warper.initialise(false);
//   warper.transform_and_warp_image(mipmap, &view_map, view_rect, 1.0);
//
// What is recomputed when (apply_curve_transformation):
//   mesh flag    the meshes are rebuilt (with the constraint regions' mesh
//                lines as edges) and become the transform's input mesh; the
//                image-border region takes its chain from the new mesh's
//                vertices when it runs through other points;
//   curves flag  the input control points are set and the transform is
//                preprocessed: the weights of every vertex, computed once;
//   neither      only the output control points (the warped persons) are
//                set and the transform solves again with its cached weights.
// set_mesh_dirty() sets both flags, set_curves_dirty() the curves flag; the
// constraint interface's constraints_updated() drops the cached solve and
// mesh_lines_updated() sets both flags.
//
// Control points, input and output alike: the bulge-refined body contours,
// then the face points, then, while the border constraint is off, the
// image-border points (corners first, then along the edges, min(width,
// height) / 40 apart). Both lists match one to one.
//
// The brushes (MeshBrushBase and its family) move the warped curves, the
// skeletons and the final mesh points; what the mesh points moved beyond
// the curve transform and the face offsets becomes the brush offsets.
//
// GUI thread only; the solve, the mesh build and the warps run OpenMP
// loops inside.
#pragma once

#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <QObject>

#include <memory>
#include <vector>

class ZGeneralPixelMap;
class ZMipMap;

namespace HLXVisionLib {
class VTransform2DBase;
class VTransform2DConstrainedMLSBase;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModelProject;
class ImageWarpConstraintManagerInterface;
class MeshBrushBase;
class MeshBrushRevert;
class MeshBrushWarpBase;
class WarpParameterInterface;

class ImageWarper : public QObject
{
    Q_OBJECT

public:
    explicit ImageWarper(BodyModelProject* project);
    ~ImageWarper() override;

    void initialise(bool force);
    void add_body_constraints();
    // Every person's face region follows the face points now when they
    // changed since the region was made (points found or moved after the
    // warper was set up): the face is protected at once, not only after
    // the next markup move. Persons without face points keep their region.
    void update_face_regions();

    void set_curves_dirty() { curves_dirty = true; }
    bool inq_curves_mesh_dirty() const { return mesh_dirty || curves_dirty; }
    bool inq_mesh_dirty() const { return mesh_dirty; }
    bool inq_curves_dirty() const { return curves_dirty; }

    // Brings the mesh up to date.
    void apply_curve_transformation();

    // --- Renders ----------------------------------------------------------------
    // Through the partially warped mesh at t into the pixel map, for the
    // view rectangle of the picture.
    void transform_and_warp_image(ZMipMap* source, ZGeneralPixelMap* target, const HLXVisionLib::VRect& view,
                                  double t);
    void warp_image(ZMipMap* source, ZGeneralPixelMap* target, const HLXVisionLib::VRect& view, double t) const;
    void warp_image(ZMipMap* source, ZGeneralPixelMap* target, const HLXVisionLib::VRect& view) const;
    // The project's retextured picture at t, over its whole rectangle.
    HLXVisionLib::VImage transform_and_warp_image(double t);
    HLXVisionLib::VImage warp_image(double t) const;
    // The image through the final mesh, over its own rectangle.
    HLXVisionLib::VImage transform_and_warp_image(const HLXVisionLib::VImage& image);
    HLXVisionLib::VImage warp_image(const HLXVisionLib::VImage& image) const;

    bool inq_triangles_overlap();
    double inq_triangles_overlap_percent();

    // --- Parts ------------------------------------------------------------------
    ImageMeshes& inq_image_meshes() { return meshes; }
    const ImageMeshes& inq_image_meshes() const { return meshes; }
    ImageWarpConstraintManagerInterface* inq_warp_constraint_manager_interface() const { return constraints; }
    std::shared_ptr<WarpParameterInterface> inq_warp_parameter_interface() const { return parameters; }
    // Takes ownership; the new interface gets the parameter interface and
    // the transform, the transform the interface's set in use, the signals
    // are connected and the curves flag is set. Null is refused.
    void set_warp_constraint_manager(ImageWarpConstraintManagerInterface* interface);
    void set_null_warp_constraint_manager(bool use_null);
    // The transform once the first curve transformation built it, else null.
    std::shared_ptr<HLXVisionLib::VTransform2DConstrainedMLSBase> inq_transform() const;

    // The control points of the last solve (empty before it).
    HLXVisionLib::VPoint2DVec inq_input_control_points() const;
    HLXVisionLib::VPoint2DVec inq_output_control_points() const;
    // How often the meshes were rebuilt and the transform preprocessed.
    unsigned int inq_no_mesh_builds() const { return mesh_builds; }
    unsigned int inq_no_preprocessings() const { return preprocessings; }

    // --- Brushes ------------------------------------------------------------------
    void apply_brush_transform(const MeshBrushBase* brush);
    void apply_brush_transform_warp(const MeshBrushWarpBase* brush);
    void apply_brush_transform_revert(const MeshBrushBase* brush);
    void apply_brush_transform_to_curves(int person, const MeshBrushBase* brush);
    void apply_brush_transform_to_skeleton(int person, const MeshBrushBase* brush);
    void apply_brush_transform_to_offsets(const MeshBrushBase* brush);

public slots:
    void clear_warp_preprocessing();
    void set_mesh_dirty();

private:
    void create_meshes();
    void init_curve_transformation();
    // The image-border control points.
    HLXVisionLib::VPoint2DVec image_border_points() const;
    HLXVisionLib::VRect image_rect() const;
    // The constraint interface's signals to this object's slots.
    void connect_constraint_signals();
    // Current points moved by the brush: towards targets for the rigid drag
    // and the revert family, on their own for a warp brush.
    static HLXVisionLib::VPoint2DVec brushed(const MeshBrushBase* brush, const HLXVisionLib::VPoint2DVec& targets,
                                             const HLXVisionLib::VPoint2DVec& current);
    // Each warped curve set of the person rebuilds its curves inside the
    // brush circle.
    void update_curves_in_circle(int person, const MeshBrushBase* brush);
    // The final mesh points minus the points after the curve transform and
    // the face offsets become the brush offsets.
    void store_brush_offsets(const HLXVisionLib::VPoint2DVec& final_points);

    BodyModelProject* project;
    ImageMeshes meshes;
    std::shared_ptr<HLXVisionLib::VTransform2DBase> transform;
    ImageWarpConstraintManagerInterface* constraints = nullptr;
    std::shared_ptr<WarpParameterInterface> parameters;
    bool mesh_dirty = true;
    bool curves_dirty = true;
    unsigned int mesh_builds = 0;
    unsigned int preprocessings = 0;
    // Per person, the face points the face region was last made from.
    std::vector<HLXVisionLib::VPoint2DVec> face_region_points;
};

}  // namespace BodySculpting
