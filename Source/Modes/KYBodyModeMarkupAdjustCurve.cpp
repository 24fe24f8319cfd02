/*
 * Lets the user correct the body curves one curve set at a time, by dragging handles on the curves
 * or grips on the skeleton joints. Each drag step finds the grip being dragged, moves it and
 * pushes an undo command, while draw() brings the overlays in line with the model and the
 * skeleton. Stepping follows curve_set_order, and a step past either end switches to another right
 * mode. After a bone move the set is refitted or, where curves have broken down, reset from the
 * bone lengths, and set 2 is refitted along with the others. The overlays belong to the canvas;
 * the pointers kept here are valid only between add_display_objects and clear_display_objects.
 */
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyHTML.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawAdjustCurveBone.h"
#include "Source/Canvas/KYBodyDrawCurveHandle.h"
#include "Source/Canvas/KYBodyDrawCurveRegion.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Modes/CommandAdjustCurveMoveHandle.h"
#include "Source/Modes/CommandAdjustCurveMoveVertex.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

#include <cstdio>

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Grip j stands for skeleton vertex j, both in drag_step and in draw_handles, so a vertex numbered
// 16 or higher has no grip.
constexpr int no_joint_grips = 16;

VRect original_rect(const BodyModelProject* project)
{
    return project && project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
}

// The edge colours of the lower and upper bone of each curve set.
constexpr int lower_bone_colour[5] = {7, 6, 8, 14, 13};
// Indexed directly by current_curve_set, which therefore has to stay within 0 to 4.
constexpr int upper_bone_colour[5] = {5, 4, 8, 12, 11};

}  // namespace

// Set 2, the spine, comes last: from set 1 the next step goes to 3, from 4 to 2, and a step beyond
// 2 leaves the stage. Positions in this array and set numbers are different things, so the
// stepping methods look up the position first.
const std::array<int, 5> KYBodyModeMarkupAdjustCurve::curve_set_order = {0, 1, 3, 4, 2};

// With greyscale set, the base's update_canvas_image dims the picture that lies under the curves
// and handles.
KYBodyModeMarkupAdjustCurve::KYBodyModeMarkupAdjustCurve(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

// Returns null without a session or body model and for an index outside the model's sets, so
// callers test the result instead of the index.
BodyCurveSet* KYBodyModeMarkupAdjustCurve::inq_set(int s) const
{
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body || s < 0 || static_cast<unsigned int>(s) >= body->inq_no_curve_sets())
        return nullptr;
    return body->inq_curve_set(static_cast<unsigned int>(s));
}

// Overwrites the contents of the model's own set, so pointers to that set stay valid. The model
// pointer is saved before the assignment and put back after it, which keeps the set attached to
// its model whatever the source referred to. Assigning a set to itself does nothing.
void KYBodyModeMarkupAdjustCurve::set_set(int s, const BodyCurveSet& set)
{
    BodyCurveSet* current = inq_set(s);
    if (!current || current == &set)
        return;
    BodyModel* model = current->inq_body_model();
    *current = set;
    current->set_body_model(model);
}

// --- Stage lifecycle ---------------------------------------------------------

void KYBodyModeMarkupAdjustCurve::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    // Undo starts empty here, so stepping back in this stage cannot reach commands left by an
    // earlier one.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    // Handle i is later paired with curve_handle_overlays[i], so the count and order here must
    // match those in add_display_objects.
    curve_handles.assign(KYBodyMarkupCurveHandle::no_handles, KYBodyMarkupCurveHandle());
    for (int i = 0; i < KYBodyMarkupCurveHandle::no_handles; ++i) {
        curve_handles[i].initialise(session);
        curve_handles[i].set_handle_index(i);
    }
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_been_in_curve_mode(true);
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        hub->set_help_panel("markup_curves_0FP");
    current_curve_set = 0;
    if (BodyCurveSet* set = inq_current_set())
        if (set->inq_curve_positioner())
            set->inq_curve_positioner()->make_curves_independent();
    update_curve_widget();
    left_for_overlaps = false;
    left_for_review = false;
    // Each call for a set other than 2 also refits set 2, so with five sets the spine is refitted
    // five times. This runs after the handles are built, because the refit recomputes their
    // possible regions.
    if (BodyModel* body = session ? session->inq_current_body_model() : nullptr)
        for (unsigned int s = 0; s < body->inq_no_curve_sets(); ++s)
            update_curve_set_after_bone_move(static_cast<int>(s));
    if (hub)
        emit hub->gotoQMLMarkupStage(4);
}

// Finishes the curve data before the next stage uses it: visibility is updated, the constraints
// are worked into the curves, and only then are the warper's mesh and curves marked dirty, so that
// whatever it derives next comes from the final curves.
bool KYBodyModeMarkupAdjustCurve::end_mode(const VString& next_mode)
{
    // The next mode clears the canvas, and the overlays with it: a command
    // undone from another stage then redraws nothing here.
    clear_display_objects();
    BodyModelProject* project = inq_project();
    if (project) {
        KYBodyModeProgress* progress = session ? session->inq_mode_progress() : nullptr;
        // The overlay appears only on the way to the review, and only when the user has already
        // been editing and has changed the markup since.
        if (progress && progress->inq_been_in_editing_mode() && progress->inq_markup_changed() &&
            next_mode == VString("MARKUP_VIEW") && main && main->inq_modal_dlg())
            main->inq_modal_dlg()->show_dialog(VString(tr("recalculating")), 5.0);
        project->update_curve_visibility(0.3, 0.0);
        if (project->inq_body_models())
            project->inq_body_models()->incorporate_curve_constraints();
        if (BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr)
            if (BodySculpting::ImageWarper* warper = manipulator->inq_image_warper()) {
                warper->set_mesh_dirty();
                warper->set_curves_dirty();
            }
    }
    if (main && main->inq_signals())
        emit main->inq_signals()->setNextPrevArrowsVisible(false, false);
    return true;
}

// Creates the drawables and hands them to the canvas, which owns them. The order of creation gives
// the indices their meaning: curve overlays 0 and 1 are for the lower bone, 2 and 3 for the upper,
// and grip j is for vertex j.
void KYBodyModeMarkupAdjustCurve::add_display_objects(KYBodyCanvasController*)
{
    if (!drawing_canvas)
        return;
    update_canvas_image();
    curve_overlays.clear();
    for (int c = 0; c < 4; ++c) {
        auto* o = new KYBodyDrawCurveSpline(nullptr, nullptr);
        // The splines take no hits, so a press on a curve line cannot get in the way of the
        // handles and grips.
        o->m_hit_enabled = false;
        drawing_canvas->add(o);
        curve_overlays.push_back(o);
    }
    region_overlay = new KYBodyDrawCurveRegion();
    region_overlay->m_visible = false;
    drawing_canvas->add(region_overlay);
    bone_overlay = new KYBodyDrawAdjustCurveBone();
    drawing_canvas->add(bone_overlay);
    joint_handles.clear();
    for (int j = 0; j < no_joint_grips; ++j) {
        auto* g = new KYBodyDrawCurveHandle();
        drawing_canvas->add(g);
        joint_handles.push_back(g);
    }
    curve_handle_overlays.clear();
    for (int i = 0; i < KYBodyMarkupCurveHandle::no_handles; ++i) {
        auto* g = new KYBodyDrawCurveHandle();
        drawing_canvas->add(g);
        curve_handle_overlays.push_back(g);
    }
    const KYBodyColorDefs colours;
    for (auto*& o : spine_overlays) {
        o = new KYBodyDrawCurveSpline(nullptr, nullptr);
        o->color = colours.inq_edge_color(8);
        o->dashed = true;
        o->m_hit_enabled = false;
        drawing_canvas->add(o);
    }
    const QColor bg = colours.inq_background_color();
    hover_label = new VQLabelHTMLDraw(false, 128, HLXVisionLib::VRgb(bg.red(), bg.green(), bg.blue()));
    hover_label->m_visible = false;
    hover_label->set_layer(1000);
    hover_label->alignment = Qt::AlignCenter;
    hover_label->set_text(VString(KYBodyHTML::white(tr("drag handles to move<br/>bone and curves"), 0)));
    drawing_canvas->add(hover_label);
    // The flag has to be up before the first draw. That draw gives the bone overlay its skeleton,
    // which zoom_to_curve_set needs for the bounds, hence draw, zoom, draw.
    set_ready_to_draw_flag(true);
    draw();
    zoom_to_curve_set();
    draw();
}

// Only forgets the pointers and deletes nothing, since the drawables belong to the canvas. A
// second call, as when end_mode has already made one, changes nothing.
void KYBodyModeMarkupAdjustCurve::clear_display_objects()
{
    // The canvas has deleted the drawables.
    curve_overlays.clear();
    joint_handles.clear();
    curve_handle_overlays.clear();
    spine_overlays = {{nullptr, nullptr}};
    region_overlay = nullptr;
    hover_label = nullptr;
    bone_overlay = nullptr;
}

void KYBodyModeMarkupAdjustCurve::update_curve_widget()
{
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (!hub)
        return;
    const BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    // Without a body model or a face the widget falls back to the female figure.
    const bool female = body && body->inq_face() ? body->inq_face()->inq_female() : true;
    emit hub->setCurveWidgetFemale(female);
    emit hub->setCurveWidgetSet(current_curve_set);
}

void KYBodyModeMarkupAdjustCurve::zoom_to_curve_set()
{
    // Done before the display check, so the widget follows the current set even when there is
    // nothing to zoom.
    update_curve_widget();
    if (!inq_display_ready())
        return;
    // Assigned before the bounds are read, so that they are those of the set being entered. Null
    // bounds leave the view as it is.
    bone_overlay->curve_set = current_curve_set;
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    const QRect bounds = bone_overlay->inq_bounds();
    if (!views || bounds.isNull())
        return;
    VRect r = VRect(QRectF(bounds)).inq_square_max();
    r = r.inq_rescale_height_width(2.0);
    r = views->moderate_bounds(r);
    zoom_rect = r;
    views->animate_to_canvas_view(zoom_rect, false, 250);
}

// --- Moving between curve sets -------------------------------------------------

void KYBodyModeMarkupAdjustCurve::goto_next_curve_set()
{
    // Finds the place of the current set in curve_set_order; a set that is not in it counts as
    // place 0.
    const BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    int p = 0;
    for (int k = 0; k < static_cast<int>(curve_set_order.size()); ++k)
        if (curve_set_order[k] == current_curve_set)
            p = k;
    const int no_sets = body ? static_cast<int>(body->inq_no_curve_sets()) : 0;
    // The place is compared with the number of sets: with five sets, set 4 is at place 3 and 3 + 1
    // < 5 leads to set 2, whereas set 2 at place 4 falls through to leaving the stage. Without a
    // body model the count is 0 and neither branch is taken.
    if (p + 1 < no_sets && p + 1 < static_cast<int>(curve_set_order.size())) {
        current_curve_set = curve_set_order[p + 1];
        enter_curve_set();
        return;
    }
    BodyModelProject* project = inq_project();
    if (!project || p + 1 != no_sets)
        return;
    BodySculpting::BodyModelsPrioritiesSetter setter(project, true);
    // Body parts that overlap send the user to the overlap stage, and so does a running tutorial
    // even without overlaps. Otherwise that stage is skipped and the review follows directly.
    if (setter.inq_no_pairwise_intersections() > 0 || (session && session->using_markup_tutorial())) {
        left_for_overlaps = true;
        switch_right_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"));
        return;
    }
    left_for_review = true;
    draw();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        emit hub->allowQMLMarkupStage(6);
    const VRect picture = original_rect(project);
    // Visibility is computed again after the bone validity, so that the second pass works with the
    // validity just set.
    project->update_curve_visibility(0.3, 0.0);
    project->update_bone_validity(picture, 0.3);
    project->update_curve_visibility(0.3, 0.0);
    // Existing warped models are kept and their shape changes reset; they are created only when
    // there are none yet.
    if (project->inq_warped_body_models() && project->inq_warped_body_models()->inq_no_body_models() > 0)
        session->reset_all_shape_changes();
    else
        project->initialise_warped_body_models(false);
    // The review gets its timeline and the mode that follows it before the switch, so both are in
    // place when it begins.
    if (auto* review = qobject_cast<KYBodyModeMarkupView*>(
            main ? main->find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE) : nullptr))
        review->set_timeline(1100, QStringLiteral("EDIT_SHAPE"));
    switch_right_mode(QStringLiteral("MARKUP_VIEW"));
    // The move commands refer to this mode, so they are dropped once the review has taken over and
    // cannot be undone from there.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    if (hub)
        emit hub->showFinishMarkupDialog(false);
}

void KYBodyModeMarkupAdjustCurve::goto_prev_curve_set()
{
    int p = 0;
    for (int k = 0; k < static_cast<int>(curve_set_order.size()); ++k)
        if (curve_set_order[k] == current_curve_set)
            p = k;
    // At the first set there is no earlier one, so the step goes back to the skeleton stage
    // instead.
    if (p > 0) {
        current_curve_set = curve_set_order[p - 1];
        enter_curve_set();
    } else {
        switch_right_mode(QStringLiteral("MARKUP_SKELETON"));
    }
}

void KYBodyModeMarkupAdjustCurve::setCurrentCurveSet(int curve_set)
{
    // Choosing the current set again is ignored, which avoids a second zoom and another stage
    // signal. The bound 5 is the size of the colour tables and of curve_set_order.
    if (curve_set == current_curve_set || curve_set < 0 || curve_set >= 5)
        return;
    if (main && main->inq_signals())
        emit main->inq_signals()->allowQMLMarkupStage(5);
    current_curve_set = curve_set;
    enter_curve_set();
}

// Shared by both stepping directions and by direct selection; current_curve_set must already hold
// the new set. The drawing precedes the zoom because the zoom takes its bounds from the bone
// overlay.
void KYBodyModeMarkupAdjustCurve::enter_curve_set()
{
    if (BodyCurveSet* set = inq_current_set())
        if (set->inq_curve_positioner())
            set->inq_curve_positioner()->make_curves_independent();
    if (bone_overlay)
        bone_overlay->curve_set = current_curve_set;
    if (main && main->inq_signals())
        main->inq_signals()->set_help_panel(VString::format("markup_curves_%dFP", current_curve_set));
    draw();
    zoom_to_curve_set();
}

void KYBodyModeMarkupAdjustCurve::switch_right_mode(const QString& name)
{
    // A refused switch is only warned about, and this mode then stays the current one.
    if (main && !main->goto_right_mode(name, true))
        VWarn("KYBodyModeMarkupAdjustCurve -- could not switch to %s\n", name.toUtf8().constData());
}

// --- Input ------------------------------------------------------------------------

void KYBodyModeMarkupAdjustCurve::key_press(QKeyEvent* event)
{
    if (!event)
        return;
    // The step keys are not among the base's zoom keys, so passing every key on to the base below
    // never makes one key do both.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Up:
        goto_prev_curve_set();
        break;
    case Qt::Key_Return:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
        goto_next_curve_set();
        break;
    default:
        break;
    }
    // A step past the spine has already switched the right mode itself.
    KYBodyModeBase::key_press(event);
}

void KYBodyModeMarkupAdjustCurve::mouse_press(QMouseEvent* event)
{
    // A press already counts as a drag step: if a grip reports dragging by then, a command is
    // pushed before the pointer has moved.
    drag_step(event, false);
}

void KYBodyModeMarkupAdjustCurve::mouse_move(QMouseEvent* event)
{
    if (inq_display_ready() && hover_label && drawing_canvas && event) {
        hover_label->set_position(VPoint2D(drawing_canvas->inq_canvas_position(event)));
        hover_label->m_visible = true;
    }
    drag_step(event, false);
}

void KYBodyModeMarkupAdjustCurve::mouse_release(QMouseEvent* event)
{
    drag_step(event, true);
}

int KYBodyModeMarkupAdjustCurve::inq_curve_handle_being_dragged() const
{
    // Searches from the end, so if two handles were ever flagged together, the one added to the
    // canvas last would win. The result is -1 when none is dragged.
    for (int i = static_cast<int>(curve_handle_overlays.size()) - 1; i >= 0; --i)
        if (curve_handle_overlays[i]->dragging)
            return i;
    return -1;
}

int KYBodyModeMarkupAdjustCurve::inq_bone_handle_being_dragged() const
{
    for (int j = static_cast<int>(joint_handles.size()) - 1; j >= 0; --j)
        if (joint_handles[j]->dragging)
            return j;
    return -1;
}

// Common to press, move and release; final_step is true only for the release. Nothing happens
// unless a handle or grip is being dragged, and a curve handle takes precedence over a joint grip.
void KYBodyModeMarkupAdjustCurve::drag_step(QMouseEvent* event, bool final_step)
{
    if (!inq_display_ready() || !event || !drawing_canvas)
        return;
    const int i = inq_curve_handle_being_dragged();
    const int j = inq_bone_handle_being_dragged();
    if (i < 0 && j < 0)
        return;
    VPoint2D p(drawing_canvas->inq_canvas_position(event));
    QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
    if (i >= 0 && i < static_cast<int>(curve_handles.size())) {
        const HLXVisionLib::VContour region = curve_handles[i].inq_possible_region();
        // A region of fewer than three points encloses nothing and sets no limit. Otherwise a
        // pointer outside it is pulled to the closest point of the region, and
        // show_possible_region makes draw_possible_region show the outline; back inside, the
        // outline goes away.
        show_possible_region = region.inq_no_points() >= 3 && !region.inq_contains_point(p);
        if (show_possible_region)
            p = region.inq_closest_point(p);
        curve_handle_overlays[i]->position = p;
        // QUndoStack takes ownership of the command and calls its redo() within push, so the move
        // itself is carried out here.
        if (stack)
            stack->push(new CommandAdjustCurveMoveHandle(this, i, p, final_step));
        emit curveEdited();
        // Tested again because the push and the signal have run other code since the first check.
        // The drag ends before the drawing, since draw_handles leaves a handle that is still being
        // dragged where the pointer put it.
        if (final_step && inq_display_ready()) {
            curve_handle_overlays[i]->end_drag(QTransform());
            draw();
        }
    } else if (j >= 0) {
        // Unlike a curve handle, a joint is not held to a region and follows the pointer directly.
        joint_handles[j]->position = p;
        if (stack)
            stack->push(new CommandAdjustCurveMoveVertex(this, j, p, final_step));
        if (final_step && inq_display_ready()) {
            joint_handles[j]->end_drag(QTransform());
            draw();
        }
    }
    if (main && main->inq_signals())
        emit main->inq_signals()->windowModified();
}

void KYBodyModeMarkupAdjustCurve::enter_event(QEvent*)
{
    if (!inq_display_ready())
        return;
    if (hover_label)
        hover_label->m_visible = true;
    draw();
}

void KYBodyModeMarkupAdjustCurve::leave_event(QEvent* event)
{
    if (inq_display_ready()) {
        if (hover_label)
            hover_label->m_visible = false;
        draw();
    }
    // Called even when the display is not ready, because the base gives the keyboard focus back to
    // the QML window.
    KYBodyModeBase::leave_event(event);
}

// --- Drawing ------------------------------------------------------------------------

void KYBodyModeMarkupAdjustCurve::draw()
{
    // Without a ready display the overlay pointers may be null, so nothing below may run.
    if (!inq_display_ready())
        return;
    draw_curves();
    draw_bone();
    draw_possible_region();
    draw_handles();
    if (main && main->inq_signals())
        emit main->inq_signals()->setNextPrevArrowsVisible(true, true);
    if (canvas)
        canvas->update();
}

void KYBodyModeMarkupAdjustCurve::draw_curves()
{
    if (!inq_display_ready() || curve_overlays.size() < 4)
        return;
    // While a joint is dragged, all curves and the spine guides are hidden; they come back with
    // the first draw after the drag ends.
    const int dragged_joint = inq_bone_handle_being_dragged();
    BodyCurveSet* set = inq_current_set();
    const VRect picture = original_rect(inq_project());
    const KYBodyColorDefs colours;
    const unsigned int no_curves = set ? set->inq_no_curves() : 0;
    for (unsigned int c = 0; c < curve_overlays.size(); ++c) {
        KYBodyDrawCurveSpline* o = curve_overlays[c];
        o->color = colours.inq_edge_color(c < 2 ? lower_bone_colour[current_curve_set]
                                                : upper_bone_colour[current_curve_set]);
        const BodyCurve* curve = c < no_curves ? set->inq_curve(c) : nullptr;
        // A curve is drawn only if it is valid itself, has at least one segment, and hangs on a
        // valid bone that lies in the picture. A set with fewer than four curves leaves the
        // remaining overlays hidden, as their curve is null.
        const bool shown = dragged_joint == -1 && curve && curve->curve_valid && curve->inq_bone() &&
                           curve->inq_bone()->inq_in_image(picture) && curve->inq_bone()->valid &&
                           curve->spline.inq_no_segments() > 0;
        o->m_visible = shown;
        if (shown) {
            o->set_line_width(12.0);
            o->marker_radius = 12.0;
            o->set_spline(curve->spline, HLXVisionLib::VPartition(true));
        }
    }
    // While a leg is adjusted the spine's curves are thin dashed guides.
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    // Set 2 exists only when the model has more than two sets; without it no guides are drawn.
    const BodyCurveSet* spine = body && body->inq_no_curve_sets() > 2 ? body->inq_curve_set(2) : nullptr;
    const bool guide = dragged_joint == -1 && (current_curve_set == 3 || current_curve_set == 4) && spine;
    for (unsigned int k = 0; k < spine_overlays.size(); ++k) {
        KYBodyDrawCurveSpline* o = spine_overlays[k];
        if (!o)
            continue;
        const BodyCurve* curve = guide && k < spine->inq_no_curves() ? spine->inq_curve(k) : nullptr;
        o->m_visible = curve && curve->spline.inq_no_segments() > 0;
        if (o->m_visible) {
            o->set_line_width(4.0);
            o->marker_radius = 0.0;
            o->set_spline(curve->spline, curve->visibility, curve->constrained_points);
        }
    }
}

void KYBodyModeMarkupAdjustCurve::draw_bone()
{
    if (!inq_display_ready())
        return;
    // With no current skeleton, the overlay keeps the one it was given last.
    if (const Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr)
        bone_overlay->set_skeleton(*skeleton);
    bone_overlay->curve_set = current_curve_set;
}

void KYBodyModeMarkupAdjustCurve::draw_possible_region()
{
    if (!inq_display_ready() || !region_overlay)
        return;
    const int i = inq_curve_handle_being_dragged();
    // Both conditions are needed: the flag keeps its value after a drag, so the test for a dragged
    // handle is what hides the outline once the handle is released.
    if (show_possible_region && i >= 0 && i < static_cast<int>(curve_handles.size())) {
        region_overlay->set_contour(curve_handles[i].inq_possible_region());
        region_overlay->m_visible = true;
    } else {
        region_overlay->m_visible = false;
    }
}

void KYBodyModeMarkupAdjustCurve::draw_handles()
{
    if (!inq_display_ready())
        return;
    const bool joint_dragged = inq_bone_handle_being_dragged() >= 0;
    const bool handle_dragged = inq_curve_handle_being_dragged() >= 0;
    for (int i = 0; i < static_cast<int>(curve_handle_overlays.size()); ++i) {
        KYBodyDrawCurveHandle* g = curve_handle_overlays[i];
        g->radius = 16.0;
        // Curve handles disappear while a joint is dragged and joint grips while a curve handle is
        // dragged, so only one kind can be worked on at a time.
        const bool shown = i < static_cast<int>(curve_handles.size()) &&
                           curve_handles[i].inq_current_curve_set_index() == current_curve_set && !joint_dragged &&
                           curve_handles[i].inq_valid();
        g->m_visible = shown;
        // A resting handle takes its place from the refitted curve, while a dragged one stays
        // under the pointer and would otherwise jump during the drag.
        if (shown && !g->dragging) {
            curve_handles[i].update_position_from_curve();
            g->position = curve_handles[i].inq_canvas_position();
        }
    }
    BodyCurveSet* set = inq_current_set();
    const Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr;
    for (int k = 0; k < static_cast<int>(joint_handles.size()); ++k) {
        KYBodyDrawCurveHandle* g = joint_handles[k];
        g->radius = 16.0;
        // Set 2 has no joint grips, so its curves are changed only through their own handles. In
        // the other sets a grip shows if its vertex belongs to the set.
        const bool shown = !handle_dragged && set && skeleton && current_curve_set != 2 &&
                           set->inq_contains_skeleton_vertex(k);
        g->m_visible = shown;
        if (shown && !g->dragging)
            g->position = skeleton->inq_vertex_position(k);
    }
}

// Gives the mean of the bone midpoints, not weighted by length: bones (0,0)-(10,0) and
// (10,0)-(10,20) have midpoints (5,0) and (10,10), which gives (7.5,5). A set that is missing or
// has no bones yields a default point.
VPoint2D KYBodyModeMarkupAdjustCurve::inq_curve_set_position(int s) const
{
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body || s < 0 || static_cast<unsigned int>(s) >= body->inq_no_curve_sets())
        return VPoint2D();
    const std::vector<BodySculpting::SkeletonEdge*> bones = body->inq_curve_set(static_cast<unsigned int>(s))->inq_bones();
    if (bones.empty())
        return VPoint2D();
    double x = 0.0, y = 0.0;
    for (const BodySculpting::SkeletonEdge* b : bones) {
        x += 0.5 * (b->inq_vertex1_position().x + b->inq_vertex2_position().x);
        y += 0.5 * (b->inq_vertex1_position().y + b->inq_vertex2_position().y);
    }
    return VPoint2D(x / bones.size(), y / bones.size());
}

// --- Refitting ------------------------------------------------------------------------

void KYBodyModeMarkupAdjustCurve::update_curve_set_after_bone_move(int s)
{
    std::printf("Updating curve set after bone move\n");
    std::fflush(stdout);
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body || s < 0 || static_cast<unsigned int>(s) >= body->inq_no_curve_sets())
        return;
    BodyCurveSet* set = body->inq_curve_set(static_cast<unsigned int>(s));
    Skeleton* skeleton = body->inq_skeleton();
    // Collects bones whose curves no longer fit them after the move. Each Bezier point is taken in
    // bone coordinates, and one point with y below 0.05 or x outside -5 to the number of splines
    // plus 6 is enough. For a curve of 4 splines the limit is 10, so x = 10.5 marks the bone.
    std::vector<BodySculpting::SkeletonEdge*> broken_bones;
    for (BodyCurve* curve : set->inq_curves()) {
        if (!curve || !curve->inq_bone())
            continue;
        const double limit = curve->inq_no_splines() + 6.0;
        const HLXVisionLib::VPoint2DVec points = curve->inq_bezier_curve_points();
        for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
            const VPoint2D b = curve->inq_bone_coords(points[k]);
            if (b.y < 0.05 || b.x < -5.0 || b.x > limit) {
                broken_bones.push_back(curve->inq_bone());
                VPrint("Resetting curves attached to bone: %s\n", curve->inq_bone()->inq_name().to_char());
                break;
            }
        }
    }
    BodySculpting::BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
    // Broken curves are rebuilt from the bones: the constraints are worked in and cleared first,
    // then each curve gets a unit distance from the estimated bone length before it is reset. The
    // other branch keeps the user's shape and only recomputes the curves from their splines. It
    // also serves a set without a positioner.
    if (!broken_bones.empty() && positioner) {
        BodySculpting::SkeletonScaleEstimate& estimate = skeleton->inq_scale_estimate(true);
        const std::vector<BodyCurve*> curves = body->inq_curves(broken_bones);
        set->incorporate_curve_constraints();
        set->clear_constraints();
        for (BodyCurve* curve : curves) {
            const int b = body->inq_bone_index(curve);
            VPrint("Curve = %s\n", curve->inq_bone() ? curve->inq_bone()->inq_name().to_char() : "");
            std::printf("Modifying bone index %d, curve_index %d\n", b, curve->inq_curve_index_in_set());
            std::fflush(stdout);
            // A curve whose bone has no index in the model keeps its old unit distance but is
            // reset all the same.
            if (b >= 0)
                curve->set_unit_distance_from_bone_by_bone_length(estimate.inq_bone_length(static_cast<unsigned int>(b)));
            positioner->reset_curve(curve);
        }
        positioner->update_curve_set();
    } else {
        set->update_curves_from_splines();
        for (BodyCurve* curve : set->inq_curves())
            if (curve)
                curve->transform.reset();
    }
    // Bone validity comes before curve validity, so the curves are judged by the new bone states.
    // The handle regions follow last, since the curves they are computed for may have changed.
    set_bone_validity_from_foreshortening();
    set->update_curve_validity();
    for (KYBodyMarkupCurveHandle& h : curve_handles)
        h.compute_possible_region();
    body->update_curve_sets();
    // A change to any other set carries over to the spine: vertices 2 and 9 are unpinned, the
    // skeleton points are updated, and set 2 is refitted by a recursive call. The call for set 2
    // skips this branch, so the recursion is one level deep.
    if (s != 2) {
        // Vertex 9 is read below, so at least ten vertices are needed; with fewer, the pins stay
        // as they are.
        if (skeleton->inq_vertices().size() > 9) {
            skeleton->inq_vertex(2)->pinned_flag = false;
            skeleton->inq_vertex(9)->pinned_flag = false;
        }
        const BodyModelProject* project = inq_project();
        if (project && project->inq_skeleton_positioner())
            project->inq_skeleton_positioner()->update_skeleton_points(*skeleton, original_rect(project));
        update_curve_set_after_bone_move(2);
    }
}

void KYBodyModeMarkupAdjustCurve::set_bone_validity_from_foreshortening()
{
    Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr;
    if (!skeleton)
        return;
    const HLXVisionLib::VArray factors = skeleton->inq_scale_estimate(true).foreshortening;
    set_bone_validity(skeleton, factors);
}

void KYBodyModeMarkupAdjustCurve::set_bone_validity(Skeleton* skeleton, const HLXVisionLib::VArray& factors)
{
    const std::vector<BodySculpting::SkeletonEdge*> bones = skeleton->inq_edges();
    // Factor e belongs to edge e, and edges beyond the end of the array keep their flag. The
    // comparison is strict: 0.31 makes a bone valid, while 0.3 and 0.25 do not, and draw_curves
    // then hides the curves of that bone.
    for (unsigned int e = 0; e < bones.size() && e < factors.inq_no_elements(); ++e)
        bones[e]->valid = factors.inq_data_ptr()[e] > 0.3;
}
