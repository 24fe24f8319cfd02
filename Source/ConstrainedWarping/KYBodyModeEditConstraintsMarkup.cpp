/*
 * Handles the left canvas of the warp fixer and keeps the automatic constraints in step with the
 * body. Pointer and key events are passed to the patch controller. Separately, line detection is
 * started once per reset, and a shape edit seen on the undo stack asks the constraint worker for a
 * new estimate, put off until the mouse button is up and then run from the event loop. Estimates
 * use a mask of the body's outlines, so it is painted before they are requested if the manager has
 * none. When the worker reports new constraints, both canvases are drawn again.
 */
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCanvasController.h"
#include "Source/ConstrainedWarping/CommandConstraintsSetAutoConstraintThreshold.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;

KYBodyModeEditConstraintsMarkup::KYBodyModeEditConstraintsMarkup(KYBodyMain* main,
                                                                 KYBodyConstrainedWarpingInterface* interface)
    : KYBodyModeBase(main), constrained_warping_interface(interface)
{
    image_type = LEFT_IMAGE;
    // There may be no project yet and so no manager. In that case initialise_mode, init or
    // request_automatic_constraints makes the connections later.
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface()) {
        connect_manager(constraints);
        constraints->set_automatic_constraint_threshold(DEFAULT_AUTO_CONSTRAINT_THRESHOLD);
    }
    background_analysed_flag = false;
    greyscale = true;
    // The stack is watched for this object's whole life and not only while the mode is shown, so
    // shape edits made in other modes count too.
    if (main && main->inq_undo_stack())
        connect(main->inq_undo_stack(), &QUndoStack::indexChanged, this,
                &KYBodyModeEditConstraintsMarkup::undo_index_changed);
}

KYBodyModeEditConstraintsMarkup::~KYBodyModeEditConstraintsMarkup()
{
    // The filter sits on the application object, and only while an estimate waits for a mouse
    // release. The application may already be gone at shutdown, hence the second test.
    if (watching_release && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

BodySculpting::ImageWarper* KYBodyModeEditConstraintsMarkup::inq_image_warper() const
{
    BodySculpting::ImageManipulator* manipulator = main && inq_project() ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_image_warper() : nullptr;
}

BodySculpting::ImageWarpConstraintManagerInterface*
KYBodyModeEditConstraintsMarkup::inq_warp_constraint_manager_interface() const
{
    BodySculpting::ImageWarper* warper = inq_image_warper();
    return warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
}

void KYBodyModeEditConstraintsMarkup::connect_manager(BodySculpting::ImageWarpConstraintManagerInterface* constraints)
{
    // Several methods call this, because the manager may be another one than last time.
    // UniqueConnection makes a repeat for the same manager add nothing; without it one estimate
    // would be shown several times.
    connect(constraints, &BodySculpting::ImageWarpConstraintManagerInterface::auto_contraint_threshold_changed, this,
            &KYBodyModeEditConstraintsMarkup::auto_constraint_threshold_changed_slot, Qt::UniqueConnection);
    BodySculpting::AutomaticConstraintWorker* worker = &constraints->inq_automatic_worker();
    connect(worker, &BodySculpting::AutomaticConstraintWorker::automatic_constraints_changed, this,
            &KYBodyModeEditConstraintsMarkup::show_automatic_constraints, Qt::UniqueConnection);
    connect(worker, &BodySculpting::AutomaticConstraintWorker::lines_detected, this,
            &KYBodyModeEditConstraintsMarkup::lines_detected, Qt::UniqueConnection);
}

// --- Entering, analysis and reset ------------------------------------------------------

void KYBodyModeEditConstraintsMarkup::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    // The mask is painted anew on each entry, since the body's outlines may have been edited since
    // the last one.
    calculate_inside_body_polygon_map();
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    if (constraints)
        connect_manager(constraints);
    if (KYBodyConstrainedWarpingInterface* interface = constrained_warping_interface) {
        // The controller gets its canvas and manager before initialise_interface, which runs only
        // when there is a manager.
        interface->set_canvas(drawing_canvas);
        interface->attach_manager(constraints);
        // Qt runs slots in the order in which they were connected, so the order of these two
        // connects is what puts resync before drop_region_drawings. Keep it when adding another
        // slot.
        if (constraints) {
            // The view is made again first, while the regions it showed are
            // still held; then the drawings and the held regions follow.
            connect(constraints, &BodySculpting::ImageWarpConstraintManagerInterface::warp_constraint_manager_changed,
                    interface, &ConstrainedWarpingInterface::resync, Qt::UniqueConnection);
            connect(constraints, &BodySculpting::ImageWarpConstraintManagerInterface::warp_constraint_manager_changed,
                    interface, &KYBodyConstrainedWarpingInterface::drop_region_drawings, Qt::UniqueConnection);
            interface->initialise_interface();
            interface->reset_exclusion_mask();
        }
        // No session counts as no tutorial, so the mouse text is then enabled.
        interface->set_mouse_text_enabled(!(session && session->using_tutorial()));
    }
    // The analysis flag stays: it is due once per reset, not per entry.
    init();
    draw();
}

bool KYBodyModeEditConstraintsMarkup::init()
{
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::ImageWarper* warper = inq_image_warper();
    BodySculpting::ImageWarpConstraintManagerInterface* constraints =
        warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
    // The analysis needs the project, its image data, the warper and the manager together. If one
    // is null the flag stays false and the next init tries again, so a call made too early costs
    // nothing.
    if (!background_analysed_flag && project && project->inq_image_data() && warper && constraints) {
        // Connected before the search starts, so that its lines_detected signal cannot be missed.
        connect_manager(constraints);
        const BodySculpting::ImageData* data = project->inq_image_data();
        // The search gets the vision image together with its scale to the original, because the
        // exclusion mask is painted in original pixels.
        const double scale = static_cast<double>(data->inq_scale_factor_vision_to_original());
        // On a thread of its own: the markup's acceptance does not wait.
        constraints->inq_automatic_worker().start_line_detection(data->inq_image_for_vision(), scale);
        if (BodySculpting::BodyModels* models = project->inq_body_models())
            models->calculate_hand_and_feet_contours();
        warper->add_body_constraints();
        // Marked dirty after the body constraints are added, so that the mesh is not taken as up
        // to date without them.
        warper->set_mesh_dirty();
        // The estimates' exclusion mask is ready before the first edit.
        calculate_inside_body_polygon_map();
        background_analysed_flag = true;
    }
    previous_view_rect = VRect();
    return true;
}

void KYBodyModeEditConstraintsMarkup::reset()
{
    KYBodyModeBase::reset();
    // Clearing the first flag makes the next init search for lines again. Clearing the other two
    // forgets edits made before the reset, so that neither a mouse release nor lines_detected asks
    // for an estimate on their account.
    background_analysed_flag = false;
    shape_edited = false;
    estimate_due = false;
}

bool KYBodyModeEditConstraintsMarkup::reinitialise_if_necessary(bool face_changed, bool, bool skeleton_changed,
                                                                bool curves_changed, bool occlusions_changed)
{
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::ImageWarper* warper = inq_image_warper();
    // Only the first person's face region is updated, under index 0. The mesh is marked dirty even
    // when that person or face does not exist.
    if (face_changed && warper && warper->inq_warp_constraint_manager_interface()) {
        const BodySculpting::BodyModels* models = project ? project->inq_body_models() : nullptr;
        const BodySculpting::BodyModel* first =
            models && models->inq_no_body_models() > 0 ? models->inq_body_model(0u) : nullptr;
        if (first && first->inq_face())
            warper->inq_warp_constraint_manager_interface()->update_face_constraint_region(first->inq_face(), 0);
        warper->set_mesh_dirty();
    }
    // These changes can alter the body's outline, so the mask is repainted before the parameters
    // are estimated again. A face change alone does not repaint it.
    if (skeleton_changed || curves_changed || occlusions_changed) {
        calculate_inside_body_polygon_map();
        if (warper && warper->inq_warp_parameter_interface())
            warper->inq_warp_parameter_interface()->estimate_constraint_parameter_values();
    }
    return true;
}

const HLXVisionLib::VImage& KYBodyModeEditConstraintsMarkup::inq_inside_body_map() const
{
    // The static empty image gives the returned reference something lasting to refer to while no
    // mask has been painted.
    static const HLXVisionLib::VImage empty;
    return inside_body.map ? *inside_body.map : empty;
}

// Builds a one-layer byte image of the photograph's size, with 1 inside the grown body outlines
// and on a one-pixel frame and 0 elsewhere, and hands it to the constraint manager. Beside the
// map, inside_body keeps the box of rows and columns the contours may have touched, so that a
// later run on the same map clears only that part.
void KYBodyModeEditConstraintsMarkup::calculate_inside_body_polygon_map()
{
    BodySculpting::BodyModelProject* project = inq_project();
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    const int rows = data ? data->inq_original_image_height() : 0;
    const int cols = data ? data->inq_original_image_width() : 0;
    // Without a photograph there is no size to paint at, so the current map is let go.
    if (rows <= 0 || cols <= 0) {
        inside_body = PaintedMap();
        return;
    }
    // The polygons of all persons go into one list, so that a single dilation and a single
    // painting cover everybody.
    HLXVisionLib::VContourVec contours;
    if (const BodySculpting::BodyModels* models = project->inq_body_models())
        for (const HLXVisionLib::VContourVec& person : models->inq_body_polygons())
            for (const HLXVisionLib::VContour& c : person)
                contours.push_back(c);
    const HLXVisionLib::VContourVec grown = contours.inq_dilate_contours(1.2);
    // The map handed to the line estimator is shared with it (and with its
    // copies on an estimate's thread), which only read it: a map is painted
    // again only when nothing else holds it. The one in use and the one
    // before it (let go by the estimator when it took the one in use) take
    // turns, so that a fresh photograph-sized image, a page-faulting
    // allocation, is made only when neither is free. A map painted before
    // is zero outside the frame and the rows and columns its contours
    // reached, so only those are cleared.
    auto free_of_size = [&](const PaintedMap& m) {
        return m.map && m.map.use_count() == 1 && static_cast<int>(m.map->inq_no_rows()) == rows &&
               static_cast<int>(m.map->inq_no_cols()) == cols && m.map->inq_no_layers() == 1 &&
               m.map->inq_data_ptr();
    };
    // A use_count of 1 means that only this object holds the map. Moving a PaintedMap leaves the
    // source's pointer null, so free_of_size rejects it afterwards and one map cannot serve in
    // both places.
    PaintedMap painted;
    if (free_of_size(inside_body)) {
        painted = std::move(inside_body);
    } else {
        // Reached when the current map is still shared or has another size. The spare is tried,
        // and the current map becomes the new spare. A spare that was not free loses this object's
        // reference here and lives on only with its other holders.
        if (free_of_size(spare_body))
            painted = std::move(spare_body);
        spare_body = std::move(inside_body);
    }
    if (painted.map) {
        // The bounds are half open: row_lo 10 and row_hi 14 clear rows 10 to 13. A box with equal
        // bounds clears nothing.
        for (int r = painted.row_lo; r < painted.row_hi; ++r)
            std::fill_n(painted.map->inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(painted.col_lo)),
                        painted.col_hi - painted.col_lo, static_cast<unsigned char>(0));
    } else {
        painted.map =
            std::make_shared<HLXVisionLib::VImage>(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    }
    // The old box is emptied as soon as it has been cleared, so that neither the early return
    // below nor contours without a finite point can leave stale bounds beside the map.
    painted.row_lo = painted.row_hi = painted.col_lo = painted.col_hi = 0;
    // This copy is taken before the move on the next line, which empties painted; the rest of the
    // method works through it. It also keeps the use count above 1 until the method returns.
    const std::shared_ptr<HLXVisionLib::VImage> map = painted.map;
    inside_body = std::move(painted);
    if (!map->inq_data_ptr())
        return;
    // A contour paints within its points' box grown by one pixel and
    // rounded out; two pixels hold that.
    double x_lo = HUGE_VAL, x_hi = -HUGE_VAL, y_lo = HUGE_VAL, y_hi = -HUGE_VAL;
    // Points that are not finite are skipped, since they give no usable bounds. If none is left,
    // x_lo stays above x_hi, the test below fails and the box stays empty.
    for (const HLXVisionLib::VContour& c : grown)
        for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
            const HLXVisionLib::VPoint2D& p = c.inq_point(i);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            x_lo = std::min(x_lo, p.x);
            x_hi = std::max(x_hi, p.x);
            y_lo = std::min(y_lo, p.y);
            y_hi = std::max(y_hi, p.y);
        }
    if (x_lo <= x_hi && y_lo <= y_hi) {
        // The limits are applied to the double before the cast, because converting a double
        // outside the range of int is undefined in C++.
        auto cut = [](double v, int n) { return static_cast<int>(std::min(std::max(v, 0.0), static_cast<double>(n))); };
        // The upper bounds are exclusive, hence 3 where the lower side has 2. Points with x from
        // 100.4 to 300.6 in a photograph 4000 wide give col_lo = 100 - 2 = 98 and col_hi = 301 + 3
        // = 304, so columns 98 to 303 count as painted. In a photograph 302 wide, col_hi is cut to
        // 302.
        inside_body.row_lo = cut(std::floor(y_lo) - 2.0, rows);
        inside_body.row_hi = cut(std::ceil(y_hi) + 3.0, rows);
        inside_body.col_lo = cut(std::floor(x_lo) - 2.0, cols);
        inside_body.col_hi = cut(std::ceil(x_hi) + 3.0, cols);
    }
    grown.update_inside_map(map.get(), 1);
    // The frame in place: the map is the photograph's size, a copy is not.
    const unsigned int r_last = static_cast<unsigned int>(rows - 1);
    const unsigned int c_last = static_cast<unsigned int>(cols - 1);
    // The frame is written on each run and after the contours: clearing a box that reaches the
    // edge has just zeroed part of it. Its pixels need no place in the box, because they are 1 in
    // every finished map.
    std::fill_n(map->inq_data_ptr(0u, 0u), cols, static_cast<unsigned char>(1));
    std::fill_n(map->inq_data_ptr(r_last, 0u), cols, static_cast<unsigned char>(1));
    for (unsigned int r = 0; r <= r_last; ++r) {
        *map->inq_data_ptr(r, 0u) = 1;
        *map->inq_data_ptr(r, c_last) = 1;
    }
    // Lines on the body (and on the frame) are never held.
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface())
        constraints->set_exclusion_map(map);
}

// --- Display -------------------------------------------------------------------------

void KYBodyModeEditConstraintsMarkup::add_display_objects(KYBodyCanvasController*)
{
    update_canvas_image();
    ready_to_draw = true;
    BodySculpting::BodyModelProject* project = inq_project();
    const bool persons = project && project->inq_body_models() && project->inq_body_models()->inq_no_body_models() > 0;
    // The photograph is shown in any case; the patches are added only when the project has at
    // least one person and the controller has a manager.
    if (persons && constrained_warping_interface && constrained_warping_interface->inq_warp_constraint_manager_interface())
        constrained_warping_interface->add_display_objects();
    draw();
}

void KYBodyModeEditConstraintsMarkup::clear_display_objects()
{
    ready_to_draw = false;
    if (constrained_warping_interface) {
        constrained_warping_interface->clear_display_objects();
        constrained_warping_interface->forget_region_drawings();
    }
}

bool KYBodyModeEditConstraintsMarkup::end_mode(const VString& next_mode)
{
    if (constrained_warping_interface) {
        constrained_warping_interface->finalise_interface();
        // The region drawings that QML asked for put their pictures on this
        // canvas, which the next mode clears (and so destroys them) without
        // telling this mode: they are forgotten now, or a later lookup or
        // patch change would remove destroyed pictures from the canvas.
        constrained_warping_interface->forget_region_drawings();
    }
    return KYBodyModeBase::end_mode(next_mode);
}

void KYBodyModeEditConstraintsMarkup::draw()
{
    if (canvas)
        canvas->update();
}

void KYBodyModeEditConstraintsMarkup::update_markup_canvas()
{
    draw();
}

void KYBodyModeEditConstraintsMarkup::set_tool_radius(const QString&, double)
{
    draw();
}

void KYBodyModeEditConstraintsMarkup::set_current_tool(const QString&) {}

// --- Events ----------------------------------------------------------------------------

void KYBodyModeEditConstraintsMarkup::mouse_press(QMouseEvent* event)
{
    if (!constrained_warping_interface || !event)
        return;
    constrained_warping_interface->mouse_press(event);
    VQCanvasController* controller = drawing_canvas ? drawing_canvas->inq_controller() : nullptr;
    // A press taken by the patch controller also clears the canvas controller's hit, so that no
    // canvas object stays hit for the same press.
    if (event->isAccepted() && controller)
        controller->set_hit(nullptr, false);
}

void KYBodyModeEditConstraintsMarkup::mouse_move(QMouseEvent* event)
{
    if (constrained_warping_interface && event)
        constrained_warping_interface->mouse_move(event);
}

void KYBodyModeEditConstraintsMarkup::mouse_release(QMouseEvent* event)
{
    if (constrained_warping_interface && event)
        constrained_warping_interface->mouse_release(event);
}

void KYBodyModeEditConstraintsMarkup::mouse_double_click(QMouseEvent*) {}

void KYBodyModeEditConstraintsMarkup::enter_event(QEvent* event)
{
    if (constrained_warping_interface && event)
        constrained_warping_interface->enter_event(event);
}

void KYBodyModeEditConstraintsMarkup::leave_event(QEvent* event)
{
    if (constrained_warping_interface && event)
        constrained_warping_interface->leave_event(event);
    draw();
    KYBodyModeBase::leave_event(event);
}

void KYBodyModeEditConstraintsMarkup::key_press(QKeyEvent* event)
{
    if (!event)
        return;
    // The base class's keys come first, then the patch controller's. Return and Enter are looked
    // at only if neither accepted the event; they switch the enhanced picture off until
    // key_release switches it on again.
    KYBodyModeBase::key_press(event);
    if (!event->isAccepted() && constrained_warping_interface)
        constrained_warping_interface->key_press(event);
    if (event->isAccepted())
        return;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && main && main->inq_signals())
        emit main->inq_signals()->setShowEnhanced(false);
}

void KYBodyModeEditConstraintsMarkup::key_release(QKeyEvent* event)
{
    if (!event)
        return;
    // A key held down also sends release events marked as auto-repeat. Ignoring them keeps the
    // enhanced picture off until the key is really let go, where it would otherwise flicker.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() && main &&
        main->inq_signals())
        emit main->inq_signals()->setShowEnhanced(true);
}

// --- Automatic-constraint threshold -----------------------------------------------------

double KYBodyModeEditConstraintsMarkup::inq_transform_constraint_threshold_value(double slider_value)
{
    // Slider 0 is a special case that selects the default threshold. Otherwise a higher slider
    // gives a lower threshold: 0.5 gives (1 - 0.5) / 10 = 0.05, and 1 gives 0.
    const double t = slider_value == 0.0 ? DEFAULT_AUTO_CONSTRAINT_THRESHOLD : (1.0 - slider_value) / 10.0;
    // Rounds to single precision and widens again. The double 0.05 and its nearest float differ by
    // about 7.5e-10, more than the 1e-10 tolerance in set_auto_constraint_threshold, so the
    // rounding matters when the other side of that comparison has been held as a float.
    return static_cast<double>(static_cast<float>(t));
}

double KYBodyModeEditConstraintsMarkup::inq_normalised_constraint_threshold_value(double threshold)
{
    // The inverse of the mapping above: a threshold of 0.05 gives 1 - 10 * 0.05 = 0.5, and the
    // default goes back to slider 0.
    return threshold == DEFAULT_AUTO_CONSTRAINT_THRESHOLD ? 0.0 : 1.0 - 10.0 * threshold;
}

void KYBodyModeEditConstraintsMarkup::set_auto_constraint_threshold(double slider_value)
{
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    if (!constraints || !main || !main->inq_undo_stack() || !std::isfinite(slider_value))
        return;
    const double t = inq_transform_constraint_threshold_value(slider_value);
    // A slider value that leads to the threshold already in force is dropped here, so it adds no
    // step to the undo stack.
    if (std::fabs(constraints->inq_automatic_constraint_threshold() - t) < 1e-10)
        return;
    // Pushing runs the command's redo at once. The command carries the converted threshold, not
    // the slider value.
    main->inq_undo_stack()->push(new CommandConstraintsSetAutoConstraintThreshold(this, t));
}

void KYBodyModeEditConstraintsMarkup::apply_command(double threshold)
{
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    if (!constraints)
        return;
    // The mask has to be with the manager before the estimate starts, or lines on the body would
    // not be excluded from it.
    if (!constraints->inq_has_exclusion_mask())
        calculate_inside_body_polygon_map();
    // The new threshold examines every line again (automatic regions the
    // user removed come back), on the estimate's thread.
    constraints->inq_automatic_worker().restart_estimate(threshold);
}

// The counterpart of inq_constraint_state: a state read there can be handed back here to return
// the worker to it. With no manager that getter gives a default State and this method does
// nothing.
void KYBodyModeEditConstraintsMarkup::restore_constraint_state(const BodySculpting::AutomaticConstraintWorker::State& state)
{
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface())
        constraints->inq_automatic_worker().restore(state);
}

BodySculpting::AutomaticConstraintWorker::State KYBodyModeEditConstraintsMarkup::inq_constraint_state() const
{
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    return constraints ? constraints->inq_automatic_worker().inq_state() : BodySculpting::AutomaticConstraintWorker::State();
}

// --- Automatic constraints after shape edits ---------------------------------------------

bool KYBodyModeEditConstraintsMarkup::s_is_shape_edit(int command_id)
{
    // The listed commands change the body or its warp and so call for a new estimate. A new
    // command of that kind must be added here, or its edits will not trigger one. A QUndoCommand
    // that does not override id() returns -1 and falls to the default.
    switch (command_id) {
    case kCommandShapeMoveSkeleton:
    case kCommandShapeMoveCurve:
    case kCommandShapeConstrainCurve:
    case kCommandShapeMoveSlider:
    case kCommandShapeResetMaskSliders:
    case kCommandToolsWarp:
    case kCommandToolsApplyBulgeBuster:
    case kCommandWarpingModesSectionOnOff:
    case kCommandToolsMoveSkeleton:
    case kCommandToolsMoveCurve:
        return true;
    default:
        return false;
    }
}

void KYBodyModeEditConstraintsMarkup::undo_index_changed(int index)
{
    QUndoStack* stack = main ? main->inq_undo_stack() : nullptr;
    if (!stack)
        return;
    // The step done last, or the one just undone.
    const QUndoCommand* step = index > 0 ? stack->command(index - 1) : nullptr;
    // With three steps on the stack, index 3 after a push gives step = command 2 and no undone.
    // One undo moves the index to 2: step is then command 1 and undone is command 2, the one just
    // taken back.
    const QUndoCommand* undone = index < stack->count() ? stack->command(index) : nullptr;
    // The index alone does not tell an undo from a redo, so both neighbours are tested and either
    // one is enough. Undoing another kind of step that lies just above a shape edit therefore asks
    // for an estimate too.
    if ((step && s_is_shape_edit(step->id())) || (undone && s_is_shape_edit(undone->id())))
        shape_edit_made();
}

void KYBodyModeEditConstraintsMarkup::shape_edit_made()
{
    // The two flags differ in how long they last: estimate_due ends when a request goes through,
    // while shape_edited stays set until reset, for lines_detected to read.
    shape_edited = true;
    estimate_due = true;
    // A drag keeps going: the estimate waits for its release.
    const bool held = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
                      QGuiApplication::mouseButtons() != Qt::NoButton;
    // The filter on the application sees the release wherever it is delivered. It is installed
    // once however many edits a drag makes, and request_automatic_constraints takes it off again.
    if (held) {
        if (!watching_release && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            watching_release = true;
        }
        return;
    }
    // A zero timer fires when control is back in the event loop, so the edit is finished by then.
    // The flag merges several edits made before that into one estimate.
    if (!estimate_scheduled) {
        estimate_scheduled = true;
        QTimer::singleShot(0, this, &KYBodyModeEditConstraintsMarkup::request_automatic_constraints);
    }
}

bool KYBodyModeEditConstraintsMarkup::eventFilter(QObject* watched, QEvent* event)
{
    // The request is queued and not made here, because the filter runs before the release reaches
    // its receiver, which may still make the last edit of the drag.
    if (event->type() == QEvent::MouseButtonRelease && estimate_due && !estimate_scheduled) {
        estimate_scheduled = true;
        QTimer::singleShot(0, this, &KYBodyModeEditConstraintsMarkup::request_automatic_constraints);
    }
    // The base class decides whether the event is stopped; this filter only watches.
    return KYBodyModeBase::eventFilter(watched, event);
}

void KYBodyModeEditConstraintsMarkup::request_automatic_constraints()
{
    // Cleared before the test for a held button. If the method leaves there, estimate_due is still
    // set, and the next release can schedule it again.
    estimate_scheduled = false;
    if (QGuiApplication::mouseButtons() != Qt::NoButton &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return;  // still dragging: the release asks again
    if (watching_release && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
        watching_release = false;
    }
    // Cleared only once the request is really going ahead, so an edit made after this point sets
    // it anew and gets its own estimate.
    estimate_due = false;
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    if (!constraints)
        return;
    if (!constraints->inq_has_exclusion_mask())
        calculate_inside_body_polygon_map();
    // The manager may not have been connected yet if this mode was never entered; without the
    // connection the result of the estimate would not be drawn.
    connect_manager(constraints);
    constraints->inq_automatic_worker().request_estimate();
}

// The request is made directly and not through the timer. It still checks for a held button, so a
// drag in progress postpones it as usual.
void KYBodyModeEditConstraintsMarkup::lines_detected()
{
    // An edit made while the lines were being found is measured now.
    if (shape_edited)
        request_automatic_constraints();
}

void KYBodyModeEditConstraintsMarkup::show_automatic_constraints()
{
    if (!main)
        return;
    // Estimates can finish while another mode is open. The controller's view is made again only
    // when the warp fixer is the right-hand mode.
    KYBodyModeBase* right = main->inq_right_mode();
    // The warp fixer shows the regions the estimate added as the user's.
    if (right && right->inq_handle() == QLatin1String("EDIT_CONSTRAINTS") && constrained_warping_interface &&
        constrained_warping_interface->inq_warp_constraint_manager_interface())
        constrained_warping_interface->resync();
    // Whichever mode is on the right, its image is made again before it is drawn, because the new
    // constraints change the warp.
    if (right) {
        right->update_canvas_image();
        right->draw();
    }
    draw();
}

void KYBodyModeEditConstraintsMarkup::auto_constraint_threshold_changed_slot(double threshold)
{
    // The manager reports a raw threshold, while listeners expect the slider's scale. The
    // right-hand mode passes the converted value on to QML.
    emit auto_constraint_threshold_changed(inq_normalised_constraint_threshold_value(threshold));
}
