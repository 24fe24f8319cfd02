#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/EditModes/CommandShapeConstrainCurve.h"
#include "Source/EditModes/CommandShapeMoveCurve.h"
#include "Source/EditModes/CommandShapeMoveSkeleton.h"
#include "Source/EditModes/CommandShapeMoveSlider.h"
#include "Source/EditModes/CommandShapeResetMaskSliders.h"
#include "Source/EditModes/CommandWarpingModesSectionOnOff.h"
#include "Source/EditModes/KYBodyEditCommand.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

#include <cmath>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModels;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Folds the outline pins into the curve sets that have any. A set without
// pins is left exactly as it is: folding lays its curves out again from
// its Gaussian, which would change a stored body at every entry.
void incorporate_pinned_curve_sets(BodyModels* models)
{
    if (!models)
        return;
    for (BodySculpting::BodyCurveSet* set : models->inq_curve_sets()) {
        bool pinned = set->inq_curve_positioner() && set->inq_curve_positioner()->inq_no_constraints() > 0;
        for (const BodyCurve* curve : set->inq_curves())
            pinned = pinned || curve->constrained_points.inq_no_points() > 0;
        if (pinned)
            set->incorporate_curve_constraints();
    }
}

}  // namespace

KYBodyModeEditShape::KYBodyModeEditShape(KYBodyMain* main)
    : KYBodyModeEditBase(main), slider_control(std::make_unique<KYBodySliderControl>(main))
{}

KYBodyModeEditShape::~KYBodyModeEditShape() = default;

void KYBodyModeEditShape::leave_event(QEvent* event)
{
    show_skeleton_flag = false;
    show_curves_flag = false;
    draw();
    KYBodyModeEditBase::leave_event(event);
}

void KYBodyModeEditShape::enter_event(QEvent* event)
{
    if (skeleton_overlay)
        show_skeleton_flag = true;
    show_curves_flag = true;
    for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
        overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        overlay->m_visible = true;
    }
    draw();
    KYBodyModeEditBase::enter_event(event);
}

VRect KYBodyModeEditShape::inq_default_view_rect() const
{
    // Without a person there is no body to frame: no default view.
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (!views || !session || !session->inq_current_body_model())
        return VRect();
    return views->inq_body_bounds();
}

void KYBodyModeEditShape::reset()
{
    slider_control->initialised_flag = false;
    previous_view_rect = VRect();
    KYBodyModeEditBase::reset();
}

void KYBodyModeEditShape::initialise_mode(const VString& handle)
{
    BusyGuard busy(this);
    show_curves_flag = true;
    show_skeleton_flag = true;
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub && session && session->using_markup_tutorial())
        emit hub->showMessageAfterFirstMarkup();
    if (hub)
        emit hub->gotoQMLEditMode(QStringLiteral("EDIT_SHAPE"));
    KYBodyModeEditBase::initialise_mode(handle);
    BodySculpting::BodyModelProject* project = inq_project();
    if (project)
        incorporate_pinned_curve_sets(project->inq_warped_body_models());
    if (hub && session && session->inq_current_body_model())
        hub->set_shape_mode_gender();
    init();
    take_snapshot();
}

bool KYBodyModeEditShape::end_mode(const VString& next_mode)
{
    BodySculpting::BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models()) {
        incorporate_pinned_curve_sets(project->inq_warped_body_models());
        BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
        if (manipulator && manipulator->inq_image_warper())
            manipulator->inq_image_warper()->set_curves_dirty();
    }
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (views && canvas) {
        KYBodyModeBase* tools = qobject_cast<KYBodyModeBase*>(main->inq_mode(QStringLiteral("EDIT_TOOLS")));
        if (tools)
            tools->set_previous_view_rect(views->inq_view_bounds());
        canvas_visibility = views->inq_canvas_visibility();
        std::vector<QString> followers = {QStringLiteral("EDIT_TOOLS"), QStringLiteral("EDIT_PICTURE")};
        if (canvas_visibility == VString("BOTH_CANVASES")) {
            followers.push_back(QStringLiteral("EDIT_CONSTRAINTS"));
            followers.push_back(QStringLiteral("EDIT_SKIN"));
        }
        for (const QString& name : followers)
            if (auto* follower = qobject_cast<KYBodyModeBase*>(main->inq_mode(name)))
                follower->set_canvas_visibility(canvas_visibility);
    }
    return KYBodyModeEditBase::end_mode(next_mode);
}

void KYBodyModeEditShape::take_snapshot()
{
    BodySculpting::BodyModelProject* project = inq_project();
    if (project && project->inq_warped_body_models())
        warped_models_snapshot.reset(project->inq_warped_body_models()->clone_to_new_without_skin_map());
    else
        warped_models_snapshot.reset();
}

void KYBodyModeEditShape::report(const char* record,
                                 std::initializer_list<std::pair<const char*, double>> parameters) const
{
    KYBodyEditCommand::report_to(main, VString(record), parameters);
}

// --- Drags on the canvas ----------------------------------------------------------

BodyCurve* KYBodyModeEditShape::inq_overlay_curve(size_t i) const
{
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!warped)
        return nullptr;
    const std::vector<BodyCurve*> curves = warped->inq_curves();
    return i < curves.size() ? curves[i] : nullptr;
}

int KYBodyModeEditShape::inq_models_curve_index(const BodyCurve* curve) const
{
    BodySculpting::BodyModelProject* project = inq_project();
    if (!project || !project->inq_warped_body_models() || !curve)
        return -1;
    const std::vector<BodyCurve*> all = project->inq_warped_body_models()->inq_curves();
    for (size_t k = 0; k < all.size(); ++k)
        if (all[k] == curve)
            return static_cast<int>(k);
    return -1;
}

void KYBodyModeEditShape::restore_warped_models(const BodyModels& models, const VArray& offsets)
{
    if (BodySculpting::BodyModelProject* project = inq_project())
        project->set_warped_body_models(models);
    update_sliders_from_warped_model();
    if (offsets.inq_no_elements() != 0)
        slider_control->set_offset_vector(offsets);
    update_canvas_image();
    draw();
}

void KYBodyModeEditShape::end_curve_drags()
{
    for (KYBodyDrawCurveSpline* overlay : curve_overlays)
        overlay->end_drag();
}

bool KYBodyModeEditShape::constrain_curve_position(int stage)
{
    BodySculpting::BodyModelProject* project = inq_project();
    if (curve_overlays.empty() || !project || !project->inq_warped_body_models())
        return false;
    BodyModels* models = project->inq_warped_body_models();
    if (stage == 0) {
        for (KYBodyDrawCurveSpline* overlay : curve_overlays)
            if (overlay->m_visible && overlay->inq_highlit()) {
                take_snapshot();
                if (body_model_warper)
                    body_model_warper->reset_warp();
                previous_drag_point = VPoint2D();
            }
    }
    size_t i = 0;
    while (i < curve_overlays.size() && !(curve_overlays[i]->m_visible && curve_overlays[i]->inq_dragging()))
        ++i;
    BodyCurve* curve = i < curve_overlays.size() ? inq_overlay_curve(i) : nullptr;
    if (!curve)
        return false;
    // The mean time between updates; none before the first lap.
    if (drag_updates++ > 1)
        drag_timer.print_mean_time(VString("Mean time"));
    drag_timer.start();
    BodySculpting::BodyCurveSet* set = models->inq_curve_set(curve);
    BodySculpting::BodyCurveSetPositioner* positioner = set ? set->inq_curve_positioner() : nullptr;
    if (!positioner)
        return false;
    KYBodyDrawCurveSpline* overlay = curve_overlays[i];
    const VPoint2D point = overlay->drag_position;
    const int number = inq_models_curve_index(curve);
    if (stage != 0) {
        // A press and release without a move left the outline where it was.
        if (stage == 2 && !point.inq_is_set() && !previous_drag_point.inq_is_set() && curve_set_mean.inq_no_elements() == 0) {
            overlay->end_drag();
            return true;
        }
        if (point.inq_is_set()) {
            if (local_drag_flag) {
                // Each move bends the curve set as it was at the drag's start.
                if (curve_set_mean.inq_no_elements() == 0)
                    curve_set_mean = positioner->inq_gaussian().inq_mean();
                else
                    positioner->set_mean(curve_set_mean);
                KYBodyModeBase* tools_mode = main ? qobject_cast<KYBodyModeBase*>(main->inq_mode(QStringLiteral("EDIT_TOOLS"))) : nullptr;
                auto* tools = qobject_cast<KYBodyModeEditBase*>(tools_mode);
                const double radius = tools ? tools->inq_local_curve_brush_size_in_pixels() : 0.0;
                positioner->set_image_point(point, curve, 1, 2, nullptr, radius);
                report("LocalCurveSet", {{"CurveNo", number}, {"x", point.x}, {"y", point.y}, {"radius", radius}});
            } else {
                if (previous_drag_point.inq_is_set())
                    positioner->remove_image_point(previous_drag_point, curve);
                positioner->set_image_point(point, curve, 1, 2, nullptr, 0.0);
                previous_drag_point = point;
                report("CurveSet", {{"CurveNo", number}, {"x", point.x}, {"y", point.y}});
            }
            if (body_model_warper && project->inq_image_data())
                body_model_warper->warp_curves(project->inq_image_data()->inq_original_image_rect(), models, set);
        }
        if (stage == 2) {
            curve_set_mean = VArray();
            if (body_model_warper)
                body_model_warper->reset_warp();
            if (main && main->inq_undo_stack())
                main->inq_undo_stack()->push(new CommandShapeMoveCurve(this));
            overlay->end_drag();
            return true;
        }
    }
    update_skeleton_curves_sliders_and_draw();
    return true;
}

bool KYBodyModeEditShape::constrain_skeleton_position(int stage)
{
    if (!skeleton_overlay)
        return false;
    BodySculpting::Skeleton* warped = session ? session->inq_current_skeleton_warped() : nullptr;
    if (stage == 0 && skeleton_overlay->inq_highlit()) {
        take_snapshot();
        if (body_model_warper)
            body_model_warper->reset_warp();
        skeleton_drag_moved = false;
        return false;
    }
    if (!skeleton_overlay->dragging || !warped)
        return false;
    const int vertex = skeleton_overlay->hit_vertex;
    if (vertex < 0 || vertex >= static_cast<int>(skeleton_overlay->skeleton.inq_no_vertices()) ||
        vertex >= static_cast<int>(warped->inq_no_vertices()))
        return false;
    const VPoint2D p = skeleton_overlay->skeleton.inq_vertex_position(vertex);
    const VPoint2D now = warped->inq_vertex_position(vertex);
    const bool moved_now = std::hypot(p.x - now.x, p.y - now.y) > 1.0;
    if (stage == 1) {
        if (!moved_now)
            return false;
        warp_curves_from_skeleton_movement(vertex, p);
        skeleton_drag_moved = true;
        update_skeleton_curves_sliders_and_draw();
    } else {
        // The release compares with the joint at the press: the last move
        // has already put the warped joint where the pointer is.
        const BodySculpting::Skeleton* start = nullptr;
        const int person = session->inq_current_body_index();
        if (warped_models_snapshot && person >= 0 &&
            static_cast<unsigned int>(person) < warped_models_snapshot->inq_no_body_models())
            start = warped_models_snapshot->inq_body_model(static_cast<unsigned int>(person))->inq_skeleton();
        const VPoint2D from = start && vertex < static_cast<int>(start->inq_no_vertices())
                                  ? start->inq_vertex_position(vertex)
                                  : now;
        if (std::hypot(p.x - from.x, p.y - from.y) <= 1.0) {
            // Back where it started: no command; a body moved on the way
            // goes back to the press's state.
            if (skeleton_drag_moved && warped_models_snapshot && inq_project()) {
                inq_project()->set_warped_body_models(*warped_models_snapshot);
                update_skeleton_curves_sliders_and_draw();
            }
            skeleton_drag_moved = false;
            return false;
        }
        // The joint goes where it was let go, however little that is from
        // the last move.
        if (p.x != now.x || p.y != now.y)
            warp_curves_from_skeleton_movement(vertex, p);
        skeleton_drag_moved = false;
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->push(new CommandShapeMoveSkeleton(this, vertex, p));
    }
    if (session)
        session->set_modified(true);
    return true;
}

void KYBodyModeEditShape::warp_curves_from_skeleton_movement(int vertex, const VPoint2D& position)
{
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!project || !warped || !warped->inq_skeleton())
        return;
    warped->inq_skeleton()->set_vertex_position_pinned(vertex, position);
    for (unsigned int k = 0; k < warped->inq_no_curve_sets(); ++k)
        if (BodySculpting::BodyCurveSet* set = warped->inq_curve_set(k))
            if (set->inq_curve_positioner())
                set->inq_curve_positioner()->update_curve_set();
    BodySculpting::BodyCurveSet* limb = warped->inq_curve_set_from_vertex(vertex);
    if (limb && body_model_warper && project->inq_image_data())
        body_model_warper->warp_curves(project->inq_image_data()->inq_original_image_rect(),
                                       project->inq_warped_body_models(), limb);
}

void KYBodyModeEditShape::mouse_press(QMouseEvent* event)
{
    local_drag_flag = event->button() == Qt::RightButton || (event->modifiers() & Qt::ShiftModifier);
    if (constrain_curve_position(0) || constrain_skeleton_position(0))
        draw();
    KYBodyModeEditBase::mouse_press(event);
}

void KYBodyModeEditShape::mouse_move(QMouseEvent* event)
{
    if (constrain_curve_position(1) || constrain_skeleton_position(1))
        draw();
    KYBodyModeEditBase::mouse_move(event);
}

void KYBodyModeEditShape::mouse_release(QMouseEvent* event)
{
    local_drag_flag = event->button() == Qt::RightButton || (event->modifiers() & Qt::ShiftModifier);
    if ((constrain_curve_position(2) || constrain_skeleton_position(2)) && session)
        session->set_modified(true);
}

void KYBodyModeEditShape::mouse_release_right(QMouseEvent* event)
{
    mouse_release(event);
}

void KYBodyModeEditShape::mouse_double_click(QMouseEvent*)
{
    for (size_t i = 0; i < curve_overlays.size(); ++i) {
        KYBodyDrawCurveSpline* overlay = curve_overlays[i];
        if (!overlay->m_visible || !overlay->inq_dragging())
            continue;
        const int number = inq_models_curve_index(inq_overlay_curve(i));
        if (number >= 0 && overlay->drag_position.inq_is_set() && main && main->inq_undo_stack())
            main->inq_undo_stack()->push(new CommandShapeConstrainCurve(this, overlay->drag_position, number));
        return;
    }
}

bool KYBodyModeEditShape::tree_fits_person() const
{
    const KYBodySliderBase* root = slider_control->inq_root();
    BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    if (!root || !model || !slider_control->vectoriser)
        return false;
    const int length = slider_control->vectoriser->inq_body_model_vector_length(model);
    if (!slider_tree_arrays_agree(root))
        return false;
    for (const KYBodySliderBase* child : root->inq_children())
        if (child->element_mask.inq_no_elements() != 0 &&
            static_cast<int>(child->element_mask.inq_no_elements()) != length)
            return false;
    return true;
}

bool KYBodyModeEditShape::init()
{
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!project || !model || !warped)
        return false;
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (warper && warper->inq_warp_parameter_interface())
        slider_control->mls_weight_parameter =
            warper->inq_warp_parameter_interface()->inq_mls_weight_function_parameter();
    // A tree read from a project that does not fit this person (another
    // curve table, a damaged file) would break every move: build anew.
    if (slider_control->inq_initialised() && !tree_fits_person()) {
        VWarn("KYBodyModeEditShape::init -- the stored sliders do not fit the person; building them again\n");
        slider_control->initialised_flag = false;
    }
    if (!slider_control->inq_initialised()) {
        KYBodyModalDlg* dialog = main ? main->inq_modal_dlg() : nullptr;
        if (dialog)
            dialog->show_dialog(VString(QCoreApplication::translate("KYBodyModeEditShape", "analyzing shape")), 50.0);
        const VRect picture =
            project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
        // The initialisation's parallel loops read both persons' curve
        // frames, which are computed on first use: compute them here, on
        // one thread, so the loops only read.
        for (BodySculpting::BodyModel* person : {model, warped})
            for (BodySculpting::BodyCurve* curve : person->inq_curves())
                curve->inq_bone_y(0.0);
        // Building the tree tries sliders on the warped body and lays its
        // curves out again from its shape vector afterwards, which is not
        // exactly the body it was (a stored or dragged body is no slider
        // vector): the warped persons are put back as they were.
        std::unique_ptr<BodyModels> kept(project->inq_warped_body_models()
                                             ? project->inq_warped_body_models()->clone_to_new_without_skin_map()
                                             : nullptr);
        slider_control->init(model, warped, picture, warper);
        if (kept) {
            project->set_warped_body_models(*kept);
            warped = session->inq_current_body_model_warped();
        }
        if (dialog)
            dialog->hide_dialog();
    }
    {
        BusyGuard busy(this);
        // Sliders read with the project keep the values stored with its body;
        // the interface is told them.
        if (slider_control->inq_values_from_stream()) {
            current_shape_vector = slider_control->vectoriser->inq_body_model_vector(warped);
            slider_control->announce_slider_values();
        } else {
            current_shape_vector = slider_control->update_sliders_from_model(warped);
        }
    }
    return slider_control->inq_initialised();
}

bool KYBodyModeEditShape::reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                                    bool curves_changed, bool occlusions_changed)
{
    if (face_changed || gender_changed || skeleton_changed || curves_changed || occlusions_changed)
        reset();
    return init();
}

void KYBodyModeEditShape::slider_changed(QString slider_name, double slider_value)
{
    if (slider_name == QLatin1String("default") || !slider_control->inq_initialised())
        return;
    // A value arriving while a change is processed, or while the native
    // side sets the sliders, makes no command.
    if (inq_busy())
        return;
    BusyGuard busy(this);
    QCoreApplication::processEvents();
    KYBodySliderBase* slider = slider_control->inq_slider(VString(slider_name));
    if (slider && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandShapeMoveSlider(this, slider, slider_value));
}

void KYBodyModeEditShape::reset_slider(QString slider_name)
{
    if (!slider_control->inq_initialised() || inq_busy())
        return;
    KYBodySliderBase* slider = slider_control->inq_slider(VString(slider_name));
    if (!slider)
        return;
    if (!slider->inq_children().empty() && slider->element_mask.inq_no_elements() != 0) {
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->push(new CommandShapeResetMaskSliders(this, slider->element_mask));
        return;
    }
    slider_changed(slider_name, 0.5);
}

void KYBodyModeEditShape::preview_slider(QString slider_name)
{
    if (slider_name == QLatin1String("exited")) {
        show_curves_flag = false;
        for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
            overlay->m_visible = false;
            overlay->reset_opacity();
            overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        }
        show_face_flag = false;
    } else if (slider_name == QLatin1String("stretch neck") || slider_name == QLatin1String("translate face")) {
        show_face_flag = true;
    } else if (slider_control->inq_initialised()) {
        show_curves_flag = true;
        BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
        const std::vector<VArray> opacities =
            model ? slider_control->inq_curve_opacity(VString(slider_name), model) : std::vector<VArray>();
        for (size_t i = 0; i < curve_overlays.size(); ++i) {
            curve_overlays[i]->m_visible = true;
            curve_overlays[i]->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_PREVIEW_SLIDER);
            if (i < opacities.size())
                curve_overlays[i]->set_opacity(opacities[i]);
        }
    }
    draw();
}

void KYBodyModeEditShape::update_curves_warp_and_draw()
{
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (draw_warped && warped)
        slider_control->set_model_curves(warped, VArray(current_shape_vector));
    update_canvas_image();
    draw();
}

void KYBodyModeEditShape::update_sliders_from_shape_vector(const VArray& shape, const VArray& mask)
{
    BusyGuard busy(this);
    slider_control->update_sliders_from_shape_vector(shape, mask);
}

void KYBodyModeEditShape::update_sliders_from_warped_model()
{
    BodySculpting::BodyModel* warped = session ? session->inq_current_body_model_warped() : nullptr;
    if (!warped)
        return;
    BusyGuard busy(this);
    current_shape_vector = slider_control->update_sliders_from_model(warped);
}

void KYBodyModeEditShape::update_skeleton_curves_sliders_and_draw()
{
    update_sliders_from_warped_model();
    update_canvas_image();
    draw();
}

void KYBodyModeEditShape::set_section_on_from_qml(bool section_on)
{
    if (inq_busy())
        return;
    if (section_on == section_on_flag)
        return;
    if (session && session->inq_file_is_open() && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandWarpingModesSectionOnOff(this, section_on));
    section_on_flag = section_on;
}

void KYBodyModeEditShape::key_press(QKeyEvent* event)
{
    if (event->key() == Qt::Key_R && section_on_flag && !inq_busy() && session && session->inq_file_is_open() &&
        main && main->inq_undo_stack()) {
        main->inq_undo_stack()->push(new CommandWarpingModesSectionOnOff(this, false));
        draw();
    }
    KYBodyModeEditBase::key_press(event);
}
