#include "BodySculpting/Manipulation/ImageWarper.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Manipulation/BulgesWarper.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Manipulation/MeshBrushRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpBase.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <algorithm>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

void append(VPoint2DVec* to, const VPoint2DVec& from)
{
    for (unsigned int i = 0; i < from.inq_no_points(); ++i)
        to->push_back(from[i]);
}

VPoint2DVec slice(const VPoint2DVec& from, unsigned int begin, unsigned int end)
{
    VPoint2DVec out;
    for (unsigned int i = begin; i < end; ++i)
        out.push_back(from[i]);
    return out;
}

}  // namespace

ImageWarper::ImageWarper(BodyModelProject* p) : project(p), meshes(p)
{
    const VRect rect = image_rect();
    constraints = new ImageWarpConstraintManagerInterface(rect);
    parameters = std::make_shared<WarpParameterInterface>(project, this);
    parameters->set_mls_weight_function_parameter(1.0);
    constraints->set_parameter_interface(parameters);
    const double shorter = std::min(rect.width, rect.height);
    if (shorter > 0.0)
        VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(
            shorter / ImageMeshes::inq_no_mesh_points_smallest_side());
    else
        VWarn("ImageWarper -- the project has no picture to warp\n");
}

ImageWarper::~ImageWarper()
{
    parameters->detach_warper();
    delete constraints;
}

VRect ImageWarper::image_rect() const
{
    if (!project || !project->inq_image_data())
        return VRect();
    return project->inq_image_data()->inq_original_image_rect();
}

VPoint2DVec ImageWarper::image_border_points() const
{
    // The mesh's rounded grid points on the picture's edges, corners first:
    // every border control point is a vertex.
    const VRect rect = image_rect();
    const VPoint2DVec grid =
        VPoint2DVec::grid_points_vector(rect, ImageMeshes::inq_no_mesh_points_smallest_side()).inq_round();
    VPoint2DVec corners, edges;
    for (unsigned int g = 0; g < grid.inq_no_points(); ++g) {
        const VPoint2D& p = grid[g];
        const bool on_x = p.x == 0.0 || p.x == rect.width, on_y = p.y == 0.0 || p.y == rect.height;
        if (on_x && on_y)
            corners.push_back(p);
        else if (on_x || on_y)
            edges.push_back(p);
    }
    append(&corners, edges);
    return corners;
}

void ImageWarper::initialise(bool force)
{
    if (!force && constraints->inq_no_constraints() > 0)
        return;
    add_body_constraints();
    set_mesh_dirty();
    parameters->estimate_constraint_parameter_values();
}

void ImageWarper::add_body_constraints()
{
    if (!project)
        return;
    constraints->add_body_constraints(project->inq_body_models());
    face_region_points.clear();
    if (BodyModels* persons = project->inq_body_models())
        for (unsigned int i = 0; i < persons->inq_no_body_models(); ++i) {
            const BodyModel* model = persons->inq_body_model(i);
            face_region_points.push_back(model && model->inq_face() ? model->inq_face()->inq_feature_points()
                                                                    : VPoint2DVec());
        }
}

void ImageWarper::update_face_regions()
{
    BodyModels* persons = project ? project->inq_body_models() : nullptr;
    if (!persons || !constraints)
        return;
    // Persons the interface holds no region row for have not been set up
    // (initialise adds them) and get none here.
    const unsigned int n =
        std::min(persons->inq_no_body_models(), constraints->inq_limb_constraint_indices().inq_no_rows());
    if (face_region_points.size() < n)
        face_region_points.resize(n);
    for (unsigned int i = 0; i < n; ++i) {
        const BodyModel* model = persons->inq_body_model(i);
        if (!model || !model->inq_face())
            continue;
        const VPoint2DVec points = model->inq_face()->inq_feature_points();
        if (points.inq_no_points() == 0 || points == face_region_points[i])
            continue;
        constraints->update_face_constraint_region(model->inq_face(), static_cast<int>(i));
        face_region_points[i] = points;
    }
}

void ImageWarper::set_mesh_dirty()
{
    mesh_dirty = true;
    curves_dirty = true;
}

void ImageWarper::clear_warp_preprocessing()
{
    if (const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform()) {
        mls->delete_null_output_mesh();
        mls->delete_null_output_cp_weights();
    }
}

std::shared_ptr<VTransform2DConstrainedMLSBase> ImageWarper::inq_transform() const
{
    if (!transform || transform->inq_type() != VTransform2DConstrainedMLSAff::TRANSFORM_TYPE)
        return nullptr;
    return std::static_pointer_cast<VTransform2DConstrainedMLSBase>(transform);
}

VPoint2DVec ImageWarper::inq_input_control_points() const
{
    const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform();
    return mls && mls->inq_input_control_points() ? *mls->inq_input_control_points() : VPoint2DVec();
}

VPoint2DVec ImageWarper::inq_output_control_points() const
{
    const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform();
    return mls && mls->inq_output_control_points() ? *mls->inq_output_control_points() : VPoint2DVec();
}

void ImageWarper::connect_constraint_signals()
{
    connect(constraints, &ImageWarpConstraintManagerInterface::constraints_updated, this,
            &ImageWarper::clear_warp_preprocessing, Qt::UniqueConnection);
    connect(constraints, &ImageWarpConstraintManagerInterface::mesh_lines_updated, this, &ImageWarper::set_mesh_dirty,
            Qt::UniqueConnection);
}

void ImageWarper::set_warp_constraint_manager(ImageWarpConstraintManagerInterface* interface)
{
    if (!interface) {
        VWarn("ImageWarper::set_warp_constraint_manager -- no constraint interface; the current one stays\n");
        return;
    }
    if (interface == constraints)
        return;
    delete constraints;
    constraints = interface;
    // The new interface's face regions are its own.
    face_region_points.clear();
    constraints->set_parameter_interface(parameters);
    connect_constraint_signals();
    if (const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform()) {
        constraints->set_transformation_pointer(mls);
        mls->set_warp_constraint_manager(constraints->inq_warp_constraint_manager());
    }
    set_curves_dirty();
}

void ImageWarper::set_null_warp_constraint_manager(bool use_null)
{
    constraints->set_use_null(use_null);
    if (const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform())
        mls->set_warp_constraint_manager(constraints->inq_warp_constraint_manager());
    set_curves_dirty();
}

// --- Bringing the mesh up to date -------------------------------------------------------

void ImageWarper::create_meshes()
{
    if (!meshes.create_meshes(constraints->inq_mesh_line_segments()))
        return;
    ++mesh_builds;
    // A border region read with the project was traced over the rounded
    // grid, not over this mesh's frame vertices.
    constraints->trace_border_constraint_over(meshes.inq_mesh_points_before());
    if (const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform())
        mls->set_input_mesh_points(meshes.inq_mesh_points_before());
    mesh_dirty = false;
}

void ImageWarper::init_curve_transformation()
{
    const VContourVec contours = meshes.inq_bulge_refined_body_warp_contours(false);
    const VPoint2DVec border = image_border_points();
    if (!transform) {
        auto mls = std::make_shared<VTransform2DConstrainedMLSAff>(constraints->inq_warp_constraint_manager());
        transform = mls;
        connect_constraint_signals();
        constraints->set_transformation_pointer(mls);
        parameters->estimate_constraint_parameter_values();
    }
    const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform();
    VPoint2DVec input = contours.inq_all_points();
    append(&input, project->inq_body_models()->inq_face_points());
    const VPoint2DVec mesh_input =
        BulgesWarper::warp_bulges(input, meshes.inq_mesh_points_before(), project->inq_warped_body_models());
    if (!constraints->inq_border_constraint())
        append(&input, border);
    mls->set_input_control_points(input);
    mls->set_input_mesh_points(mesh_input);
    mls->preprocess();
    ++preprocessings;
    curves_dirty = false;
}

void ImageWarper::apply_curve_transformation()
{
    if (!project || !project->inq_image_data() || !project->inq_body_models() || !project->inq_warped_body_models()) {
        VWarn("ImageWarper::apply_curve_transformation -- the project has no picture or persons\n");
        return;
    }
    if (mesh_dirty) {
        create_meshes();
        if (mesh_dirty)
            return;
    }
    if (curves_dirty)
        init_curve_transformation();
    const std::shared_ptr<VTransform2DConstrainedMLSBase> mls = inq_transform();
    if (!mls)
        return;
    VPoint2DVec output = meshes.inq_bulge_refined_body_warp_contours(true).inq_all_points();
    append(&output, project->inq_warped_body_models()->inq_face_points());
    if (!constraints->inq_border_constraint())
        append(&output, image_border_points());
    mls->set_output_control_points(output);
    const VPoint2DVec& moved = mls->inq_output_mesh_points();
    if (moved.inq_no_points() != meshes.inq_mesh_points_before().inq_no_points()) {
        VWarn("ImageWarper::apply_curve_transformation -- the transform gave %u points for %u mesh points\n",
              moved.inq_no_points(), meshes.inq_mesh_points_before().inq_no_points());
        return;
    }
    meshes.set_mesh_points_after_curve_transform(moved, true);
}

// --- Renders ------------------------------------------------------------------------------

void ImageWarper::transform_and_warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& view, double t)
{
    apply_curve_transformation();
    warp_image(source, target, view, t);
}

void ImageWarper::warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& view, double t) const
{
    if (!source || !target) {
        VWarn("ImageWarper::warp_image -- no picture or no target to render into\n");
        return;
    }
    VWarpImage::warp_image(source, target, view, meshes.inq_mesh_before(),
                           meshes.calculate_partially_warped_mesh_points(t));
}

void ImageWarper::warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& view) const
{
    if (!source || !target) {
        VWarn("ImageWarper::warp_image -- no picture or no target to render into\n");
        return;
    }
    VWarpImage::warp_image(source, target, view, meshes.inq_mesh_before(), meshes.inq_mesh_points_final());
}

VImage ImageWarper::transform_and_warp_image(double t)
{
    apply_curve_transformation();
    return warp_image(t);
}

VImage ImageWarper::warp_image(double t) const
{
    if (!project || !project->inq_image_data()) {
        VWarn("ImageWarper::warp_image -- the project has no picture\n");
        return VImage();
    }
    VImage source = project->inq_image_data()->inq_retextured_image();
    if (source.inq_no_elements() == 0)
        source = project->inq_image_data()->inq_original_image();
    if (source.inq_no_elements() == 0) {
        VWarn("ImageWarper::warp_image -- the project has no picture\n");
        return VImage();
    }
    return VWarpImage::non_linear_warp(source, meshes.inq_mesh_before(), meshes.calculate_partially_warped_mesh_points(t),
                                       VRect(source));
}

VImage ImageWarper::transform_and_warp_image(const VImage& image)
{
    apply_curve_transformation();
    return warp_image(image);
}

VImage ImageWarper::warp_image(const VImage& image) const
{
    if (image.inq_no_elements() == 0) {
        VWarn("ImageWarper::warp_image -- the image to warp is empty\n");
        return VImage();
    }
    return VWarpImage::non_linear_warp(image, meshes.inq_mesh_before(), meshes.inq_mesh_points_final(), VRect(image));
}

bool ImageWarper::inq_triangles_overlap()
{
    apply_curve_transformation();
    return meshes.inq_triangles_overlap();
}

double ImageWarper::inq_triangles_overlap_percent()
{
    apply_curve_transformation();
    return meshes.inq_triangles_overlap_percent();
}

// --- Brushes ----------------------------------------------------------------------------------

VPoint2DVec ImageWarper::brushed(const MeshBrushBase* brush, const VPoint2DVec& targets, const VPoint2DVec& current)
{
    if (const auto* revert = dynamic_cast<const MeshBrushRevert*>(brush))
        return revert->apply(targets, current);
    if (const auto* warp = dynamic_cast<const MeshBrushWarpBase*>(brush))
        return warp->apply(current);
    return current;
}

void ImageWarper::apply_brush_transform(const MeshBrushBase* brush)
{
    if (!brush) {
        VWarn("ImageWarper::apply_brush_transform -- no brush\n");
        return;
    }
    const auto* rigid_drag = dynamic_cast<const MeshBrushWarpMoveRigid*>(brush);
    if (brush->inq_is_warp_brush()) {
        const MeshBrushWarpBase* contributed =
            rigid_drag ? rigid_drag->inq_plain_drag_brush() : dynamic_cast<const MeshBrushWarpBase*>(brush);
        if (contributed)
            apply_brush_transform_warp(contributed);
    }
    if (!brush->inq_is_warp_brush() || rigid_drag)
        apply_brush_transform_revert(brush);
}

void ImageWarper::update_curves_in_circle(int person, const MeshBrushBase* brush)
{
    BodyModel* warped = project->inq_warped_body_model(static_cast<unsigned int>(person));
    if (!warped)
        return;
    const VCircle circle(brush->inq_centre(), brush->inq_radius());
    for (BodyCurveSet* set : warped->inq_curve_sets()) {
        set->update_curves_from_splines(circle);
        if (set->inq_curve_positioner())
            set->inq_curve_positioner()->update_curve_set();
    }
}

void ImageWarper::apply_brush_transform_warp(const MeshBrushWarpBase* brush)
{
    if (!brush || !project)
        return;
    const int n = static_cast<int>(std::min(project->inq_no_body_models(), project->inq_no_warped_body_models()));
    for (int p = 0; p < n; ++p) {
        apply_brush_transform_to_curves(p, brush);
        apply_brush_transform_to_skeleton(p, brush);
        update_curves_in_circle(p, brush);
    }
    apply_brush_transform_to_offsets(brush);
}

void ImageWarper::apply_brush_transform_to_curves(int person, const MeshBrushBase* brush)
{
    if (!brush || !project || person < 0)
        return;
    BodyModel* original = project->inq_body_model(static_cast<unsigned int>(person));
    BodyModel* warped = project->inq_warped_body_model(static_cast<unsigned int>(person));
    if (!original || !warped || original->inq_no_curve_sets() != warped->inq_no_curve_sets()) {
        VWarn("ImageWarper::apply_brush_transform_to_curves -- person %d has no matching original and edited curves\n",
              person);
        return;
    }
    for (unsigned int s = 0; s < warped->inq_no_curve_sets(); ++s) {
        BodyCurveSet* set = warped->inq_curve_set(s);
        const VPoint2DVec targets = original->inq_curve_set(s)->inq_bezier_curve_points();
        set->set_bezier_curve_points(brushed(brush, targets, set->inq_bezier_curve_points()));
    }
}

void ImageWarper::apply_brush_transform_to_skeleton(int person, const MeshBrushBase* brush)
{
    if (!brush || !project || person < 0)
        return;
    BodyModel* original = project->inq_body_model(static_cast<unsigned int>(person));
    BodyModel* warped = project->inq_warped_body_model(static_cast<unsigned int>(person));
    if (!original || !warped)
        return;
    const VPoint2DVec targets = original->inq_skeleton()->inq_vertex_position_vector();
    warped->inq_skeleton()->set_vertex_position_vector(
        brushed(brush, targets, warped->inq_skeleton()->inq_vertex_position_vector()));
}

void ImageWarper::store_brush_offsets(const VPoint2DVec& final_points)
{
    const VPoint2DVec& after = meshes.inq_mesh_points_after_curve_transform();
    const VPoint2DVec& face = meshes.inq_face_warper()->inq_mesh_points_offset_face_warp();
    const unsigned int n = final_points.inq_no_points();
    if (after.inq_no_points() != n || face.inq_no_points() != n) {
        VWarn("ImageWarper -- %u brushed mesh points for %u transformed points and %u face offsets; the brush "
              "offsets stay\n",
              n, after.inq_no_points(), face.inq_no_points());
        return;
    }
    VPoint2DVec offsets = final_points;
    for (unsigned int k = 0; k < n; ++k)
        offsets[k] = final_points[k] - after[k] - face[k];
    meshes.set_brush_offsets(offsets, true);
}

void ImageWarper::apply_brush_transform_to_offsets(const MeshBrushBase* brush)
{
    if (!brush)
        return;
    const VPoint2DVec moved = brushed(brush, meshes.inq_mesh_points_before(), meshes.inq_mesh_points_final());
    apply_curve_transformation();
    store_brush_offsets(moved);
}

void ImageWarper::apply_brush_transform_revert(const MeshBrushBase* brush)
{
    if (!brush || !project)
        return;
    struct Piece {
        int person;
        int set;  // -1 for the skeleton
        unsigned int end;
    };
    std::vector<Piece> pieces;
    VPoint2DVec targets, current;
    const int n = static_cast<int>(std::min(project->inq_no_body_models(), project->inq_no_warped_body_models()));
    for (int p = 0; p < n; ++p) {
        BodyModel* original = project->inq_body_model(static_cast<unsigned int>(p));
        BodyModel* warped = project->inq_warped_body_model(static_cast<unsigned int>(p));
        if (!original || !warped)
            continue;
        const unsigned int sets = std::min(original->inq_no_curve_sets(), warped->inq_no_curve_sets());
        for (unsigned int s = 0; s < sets; ++s) {
            const VPoint2DVec t = original->inq_curve_set(s)->inq_bezier_curve_points();
            const VPoint2DVec c = warped->inq_curve_set(s)->inq_bezier_curve_points();
            if (t.inq_no_points() != c.inq_no_points())
                continue;
            append(&targets, t);
            append(&current, c);
            pieces.push_back({p, static_cast<int>(s), current.inq_no_points()});
        }
        const VPoint2DVec t = original->inq_skeleton()->inq_vertex_position_vector();
        const VPoint2DVec c = warped->inq_skeleton()->inq_vertex_position_vector();
        if (t.inq_no_points() == c.inq_no_points()) {
            append(&targets, t);
            append(&current, c);
            pieces.push_back({p, -1, current.inq_no_points()});
        }
    }
    const unsigned int mesh_begin = current.inq_no_points();
    if (meshes.inq_mesh_points_before().inq_no_points() == meshes.inq_mesh_points_final().inq_no_points()) {
        append(&targets, meshes.inq_mesh_points_before());
        append(&current, meshes.inq_mesh_points_final());
    }
    const VPoint2DVec moved = brushed(brush, targets, current);

    unsigned int begin = 0;
    for (const Piece& piece : pieces) {
        BodyModel* warped = project->inq_warped_body_model(static_cast<unsigned int>(piece.person));
        const VPoint2DVec part = slice(moved, begin, piece.end);
        if (piece.set >= 0)
            warped->inq_curve_set(static_cast<unsigned int>(piece.set))->set_bezier_curve_points(part);
        else
            warped->inq_skeleton()->set_vertex_position_vector(part);
        begin = piece.end;
    }
    for (int p = 0; p < n; ++p)
        update_curves_in_circle(p, brush);

    const VPoint2DVec mesh_part = slice(moved, mesh_begin, moved.inq_no_points());
    apply_curve_transformation();
    store_brush_offsets(mesh_part);
}

}  // namespace BodySculpting
