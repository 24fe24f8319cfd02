/*
 * Carries an edit of one curve set over to the other sets and the faces through a moving least
 * squares transform of the plane. Preparation loads the edited set's warp contours and the frame's
 * border points as control points, and the face, skeleton and Bezier points of everything else as
 * the mesh. A warp then supplies the contours' new positions and writes the moved mesh back into
 * the bodies. Both steps depend on the point order of mesh_points and on the stored indices of the
 * prepared set, so preparation should come before the edit.
 */
#include "BodySculpting/Model/BodyModelWarper.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DMLSAff;

namespace BodySculpting {

namespace {

// Applied when the face points enter the mesh and divided out again in set_face_joints, so both
// directions must use this same value.
const double face_enlargement = 1.25;

// The edited set's warp contours as one list, in contour order.
VPoint2DVec contour_points(const BodyCurveSet* set)
{
    // Input and output control points are paired by index, so the contours must come in the same
    // order when preparing and when warping.
    return VPoint2DVec(set->inq_body_contours_for_warp());
}

// points[first .. first + count - 1].
VPoint2DVec slice(const std::vector<VPoint2D>& points, size_t first, size_t count)
{
    // Copies the range; first + count must not exceed the size of points, and a count of 0 gives
    // an empty list.
    return VPoint2DVec(std::vector<VPoint2D>(points.begin() + static_cast<std::ptrdiff_t>(first),
                                             points.begin() + static_cast<std::ptrdiff_t>(first + count)));
}

}  // namespace

BodyModelWarper::BodyModelWarper(double alpha) : transform(std::make_unique<VTransform2DMLSAff>())
{
    // No points are loaded yet, so only the parameter is stored; preprocessing waits until prepare
    // supplies them.
    transform->set_alpha(alpha);
}

BodyModelWarper::~BodyModelWarper() = default;

void BodyModelWarper::set_mls_weight_function_parameter(double alpha)
{
    transform->set_alpha(alpha);
    // The preprocessed weights depend on alpha and must be redone once points are loaded. Before
    // the first preparation there is nothing to redo.
    if (!transform->inq_input_mesh_points().empty() && !transform->inq_input_control_points().empty())
        transform->preprocess();
}

VPoint2DVec BodyModelWarper::inq_face_points(const BodyModel& model)
{
    // The body's own face rectangle takes precedence, with the skeleton's as the substitute for a
    // body without a face. Exactly two points result, and warp relies on that: after the move the
    // first sets vertex 0 and the second vertex 1.
    const VRect face = model.inq_face() ? model.inq_face()->inq_face_rect() : model.inq_skeleton()->inq_face_rect();
    const VRect r = face.inq_rescale_height_width(face_enlargement);
    return VPoint2DVec((r.inq_corner1() + r.inq_corner3()) / 2.0, (r.inq_corner2() + r.inq_corner4()) / 2.0);
}

void BodyModelWarper::set_face_joints(BodyModel* model, const VPoint2D& p0, const VPoint2D& p1)
{
    Skeleton* s = model->inq_skeleton();
    if (s->inq_no_vertices() < 2) {
        VWarn("BodyModelWarper::set_face_joints -- the skeleton has no forehead and chin\n");
        return;
    }
    // Undoes the enlargement about the midpoint, which stays in place. Moved points (0, 0) and (0,
    // 100) have their midpoint at (0, 50), and 50 / 1.25 = 40 puts the joints at (0, 10) and (0,
    // 90).
    const VPoint2D c = (p0 + p1) / 2.0;
    s->set_vertex_position(0, c + (p0 - c) / face_enlargement);
    s->set_vertex_position(1, c + (p1 - c) / face_enlargement);
}

bool BodyModelWarper::inq_frame_points(const VRect& rect, VPoint2DVec* points, const char* caller)
{
    const double w = rect.width, h = rect.height;
    const bool finite = std::isfinite(w) && std::isfinite(h) && std::isfinite(rect.angle) &&
                        std::isfinite(rect.center.x) && std::isfinite(rect.center.y);
    if (!finite || !(w > 0) || !(h > 0)) {
        VWarn("%s -- the frame rectangle is empty or not finite\n", caller);
        return false;
    }
    // The corners and both sides' spaced points of edge_points_vector.
    const double step = std::min(w, h) / 20.0;
    // The spacing is a twentieth of the shorter side, so the point count grows with the side
    // ratio. A 200 x 100 frame has step 5 and 4 + 2 x (40 + 20) = 124 points; a 1000 x 10 strip
    // has step 0.5 and 4 + 2 x (2000 + 20) = 4044.
    const double along = std::floor(w / step) + std::floor(h / step);
    // The count stays a double, so an extreme ratio cannot overflow an integer. The negated form
    // also refuses a NaN count.
    if (!(4.0 + 2.0 * along <= max_edge_points)) {
        VWarn("%s -- the frame rectangle is too narrow for its length\n", caller);
        return false;
    }
    *points = VPoint2DVec::edge_points_vector(rect, 20);
    return true;
}

BodyModelWarper::Models BodyModelWarper::models_of(BodyModels* models)
{
    Models list;
    // A null collection gives an empty list, which locate then turns down with its warning.
    if (models)
        for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
            list.push_back(models->inq_body_model(i));
    return list;
}

bool BodyModelWarper::locate(const Models& models, const BodyCurveSet* set, int* model_index, int* set_index,
                             const char* caller)
{
    if (set != nullptr)
        for (size_t m = 0; m < models.size(); ++m) {
            const std::vector<BodyCurveSet*> sets = models[m]->inq_curve_sets();
            // The set is found by address, not by content, so a copy of it is not recognised. The
            // two indices are written only on success.
            const auto it = std::find(sets.begin(), sets.end(), set);
            if (it != sets.end()) {
                *model_index = static_cast<int>(m);
                *set_index = static_cast<int>(it - sets.begin());
                return true;
            }
        }
    VWarn("%s -- the edited curve set belongs to none of the body models\n", caller);
    return false;
}

VPoint2DVec BodyModelWarper::mesh_points(const Models& models, int skip_model, int skip_set)
{
    // Fixes the order warp reads back: for each body two face points, then for each set its
    // skeleton points followed by its Bezier points. The edited set is left out because its
    // contours drive the warp.
    VPoint2DVec mesh;
    for (size_t m = 0; m < models.size(); ++m) {
        mesh += inq_face_points(*models[m]);
        const std::vector<BodyCurveSet*> sets = models[m]->inq_curve_sets();
        for (size_t k = 0; k < sets.size(); ++k) {
            if (static_cast<int>(m) == skip_model && static_cast<int>(k) == skip_set)
                continue;
            mesh += sets[k]->inq_skeleton_points();
            mesh += sets[k]->inq_bezier_curve_points();
        }
    }
    return mesh;
}

bool BodyModelWarper::prepare(const VRect& rect, const Models& models, const BodyCurveSet* edited)
{
    int model_index = -1, set_index = -1;
    if (!locate(models, edited, &model_index, &set_index, "BodyModelWarper::init_curve_warp"))
        return false;
    VPoint2DVec frame;
    if (!inq_frame_points(rect, &frame, "BodyModelWarper::init_curve_warp"))
        return false;
    // Contours first, frame second, just as warp builds its list, so that each point meets its
    // counterpart.
    VPoint2DVec control = contour_points(edited);
    control += frame;
    transform->set_input_control_points(*control.inq_p_points());
    // Output equal to input makes the transform the identity until warp supplies moved contours.
    transform->set_output_control_points(*control.inq_p_points());
    transform->set_input_mesh_points(*mesh_points(models, model_index, set_index).inq_p_points(), VRect());
    // Works on the loaded mesh and input points, so it comes after both.
    transform->preprocess();
    // Stored only after everything has succeeded; a refused preparation leaves the earlier
    // transform and its indices in force.
    prepared_set_index = set_index;
    prepared_model_index = model_index;
    return true;
}

bool BodyModelWarper::warp(const VRect& rect, const Models& models, BodyCurveSet* edited)
{
    const char* const where = "BodyModelWarper::warp_curves";
    int model_index = -1, set_index = -1;
    if (!locate(models, edited, &model_index, &set_index, where))
        return false;
    // When preparation happens here, input and output contours are both the set's present ones, so
    // this call moves nothing visibly; edits made afterwards do.
    if (prepared_set_index != set_index && !prepare(rect, models, edited))
        return false;
    VPoint2DVec frame;
    if (!inq_frame_points(rect, &frame, where))
        return false;
    VPoint2DVec control = contour_points(edited);
    control += frame;

    // The layout prepared must still be the bodies' layout.
    const size_t expected = mesh_points(models, prepared_model_index, prepared_set_index).inq_no_points();
    if (expected != transform->inq_input_mesh_points().size() ||
        control.inq_no_points() != transform->inq_input_control_points().size()) {
        VWarn("%s -- the bodies or the edited set's warp contours have changed since the warp was prepared; "
              "it is prepared again\n",
              where);
        // This call moves nothing and returns false; the new preparation serves the next one.
        prepare(rect, models, edited);
        return false;
    }
    transform->set_output_control_points(*control.inq_p_points());
    // The mesh moves from its prepared positions, not from where the last warp left it, so
    // repeated calls do not pile up displacement.
    const std::vector<VPoint2D> moved = transform->inq_output_mesh_points();
    if (moved.size() != expected)
        return false;

    // Index of the next unread moved point; the loops below must consume points in the order of
    // mesh_points.
    size_t at = 0;
    for (size_t m = 0; m < models.size(); ++m) {
        BodyModel* model = models[m];
        set_face_joints(model, moved[at], moved[at + 1]);
        at += 2;
        if (model->inq_face())
            model->inq_face()->set_face_rect_from_skeleton(model->inq_skeleton());
        const std::vector<BodyCurveSet*> sets = model->inq_curve_sets();
        for (size_t k = 0; k < sets.size(); ++k) {
            if (static_cast<int>(m) == prepared_model_index && static_cast<int>(k) == prepared_set_index)
                continue;
            BodyCurveSet* set = sets[k];
            const size_t n_skeleton = set->inq_no_skeleton_points();
            const size_t n_bezier = static_cast<size_t>(set->inq_no_bezier_curve_points_for_transform());
            if (set != edited) {
                set->set_skeleton_points(slice(moved, at, n_skeleton));
                set->set_bezier_curve_points(slice(moved, at + n_skeleton, n_bezier));
                // The curves take over the moved points before the positioner is brought in line,
                // and the set is rebuilt from the positioner last.
                set->update_curves_from_splines();
                set->inq_curve_positioner()->set_constraints_to_mean();
                set->inq_curve_positioner()->update_curve_set();
            }
            // These counts must match what mesh_points added for the set, or all later sets and
            // bodies would read shifted points.
            at += n_skeleton + n_bezier;
        }
    }
    return true;
}

bool BodyModelWarper::init_curve_warp(const VRect& rect, BodyModels* models, BodyCurveSet* edited)
{
    return prepare(rect, models_of(models), edited);
}

bool BodyModelWarper::warp_curves(const VRect& rect, BodyModels* models, BodyCurveSet* edited)
{
    return warp(rect, models_of(models), edited);
}

bool BodyModelWarper::init_curve_warp(const VRect& rect, BodyModel* model, BodyCurveSet* edited)
{
    // A null body becomes an empty list and so ends in the same warning and false as a set that
    // belongs to no body.
    return prepare(rect, model ? Models{model} : Models{}, edited);
}

bool BodyModelWarper::warp_curves(const VRect& rect, BodyModel* model, BodyCurveSet* edited)
{
    return warp(rect, model ? Models{model} : Models{}, edited);
}

}  // namespace BodySculpting
