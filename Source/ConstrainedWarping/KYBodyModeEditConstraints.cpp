/*
 * Runs the warp fixer's right-hand canvas and joins the QML section, the image warper and the
 * markup mode on the left canvas. Calls from QML go to the markup mode, the patch controller or
 * straight to the warper's parameters; signals from the controller and the constraint manager come
 * back here and lead to a new render or a changed section state. The warper is looked up on each
 * use and may be absent: parameter getters then return fixed defaults and the setters do nothing.
 * Patch edits and section changes are bracketed by the recalculating overlay, shown first and
 * hidden after the render.
 */
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/ConstrainedWarping/CommandConstraintsSectionOnOff.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <cmath>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// The controller exists from construction on, so the other methods use it without a null check.
// The markup mode is made later and handed to it in initialise_associated_left_mode.
KYBodyModeEditConstraints::KYBodyModeEditConstraints(KYBodyMain* main)
    : KYBodyModeEditBase(main), constrained_warping_interface(new KYBodyConstrainedWarpingInterface(this, main))
{
    draw_warped = true;
}

KYBodyModeEditConstraintsMarkup* KYBodyModeEditConstraints::inq_markup_mode() const
{
    // Null until initialise_associated_left_mode has run, which is why the QML setters below test
    // the result.
    return qobject_cast<KYBodyModeEditConstraintsMarkup*>(left_mode);
}

void KYBodyModeEditConstraints::initialise_associated_left_mode()
{
    // Both init and reinitialise_if_necessary come through here. Returning early keeps the
    // connections single: a second pass would make another markup mode and connect the
    // controller's signals again, so each patch edit would render twice.
    if (left_mode)
        return;
    auto* markup = new KYBodyModeEditConstraintsMarkup(main, constrained_warping_interface);
    left_mode = markup;
    constrained_warping_interface->set_markup_mode(markup);
    connect(markup, &KYBodyModeEditConstraintsMarkup::auto_constraint_threshold_changed, this,
            &KYBodyModeEditConstraints::setAutoConstraintThreshold);
    // The started signal and the changed signal work as a pair: the first puts up the overlay, the
    // second renders and takes it down.
    connect(constrained_warping_interface, &ConstrainedWarpingInterface::constraints_calculation_started, this,
            &KYBodyModeEditConstraints::show_recalculating_dialog_box);
    connect(constrained_warping_interface, &ConstrainedWarpingInterface::constraints_changed, this,
            &KYBodyModeEditConstraints::constraints_changed);
    // The count carried by the signal is dropped; a listener reads the current one through
    // inq_constraint_count.
    connect(constrained_warping_interface, &ConstrainedWarpingInterface::constraint_count_changed, this,
            [this](int) { emit constraintCountChanged(); });
    connect(markup, &KYBodyModeEditConstraintsMarkup::setCurrentToolRadius, this,
            &KYBodyModeEditConstraints::setCurrentToolRadius);
}

BodySculpting::ImageWarper* KYBodyModeEditConstraints::inq_image_warper() const
{
    // Without a project the manipulator is not consulted at all, even if main could give one.
    BodySculpting::ImageManipulator* manipulator = main && inq_project() ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_image_warper() : nullptr;
}

BodySculpting::WarpParameterInterface* KYBodyModeEditConstraints::inq_warp_parameters() const
{
    BodySculpting::ImageWarper* warper = inq_image_warper();
    // The raw pointer is borrowed from the handle the warper returns. Use it within the call and
    // look it up again next time instead of storing it.
    return warper ? warper->inq_warp_parameter_interface().get() : nullptr;
}

// --- Entering, preparing, resetting ----------------------------------------------------------

void KYBodyModeEditConstraints::initialise_mode(const VString& handle)
{
    KYBodyModeEditBase::initialise_mode(handle);
    // Both flags are cleared after the base class's entry, so whatever it set for them gives way
    // to a plain picture.
    show_skeleton_flag = false;
    show_curves_flag = false;
    BodySculpting::ImageWarper* warper = inq_image_warper();
    // The mode can be entered again and again. UniqueConnection makes the repeat add nothing for
    // the same manager, while a different manager still gets its connection.
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints =
            warper ? warper->inq_warp_constraint_manager_interface() : nullptr)
        connect(constraints, &BodySculpting::ImageWarpConstraintManagerInterface::warp_constraint_manager_changed,
                this, &KYBodyModeEditConstraints::handle_warp_constraint_manager_changed, Qt::UniqueConnection);
    if (main && main->inq_signals()) {
        emit main->inq_signals()->gotoQMLEditMode(QStringLiteral("EDIT_CONSTRAINTS"));
        // QML's border switch is set from the warper's present state; with no warper it is told
        // false.
        BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
        emit setFixBorders(parameters ? parameters->inq_border_constraint_on() : false);
    }
}

bool KYBodyModeEditConstraints::init()
{
    if (main && main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(
            QCoreApplication::translate("KYBodyModeEditConstraints", "analyzing background").toStdString(), 75.0);
    initialise_associated_left_mode();
    // Border fixing is turned on in the warper and then reported to QML by the signal, because the
    // setter itself does not emit it.
    set_fix_borders(true);
    emit setFixBorders(true);
    previous_view_rect = VRect();
    return left_mode ? left_mode->init() : true;
}

void KYBodyModeEditConstraints::reset()
{
    if (left_mode)
        left_mode->reset();
    previous_view_rect = VRect();
}

bool KYBodyModeEditConstraints::reinitialise_if_necessary(bool face_changed, bool gender_changed,
                                                          bool skeleton_changed, bool curves_changed,
                                                          bool occlusions_changed)
{
    // Creating the markup mode first guarantees that left_mode is not null in the call below. The
    // answer returned is the markup mode's own.
    initialise_associated_left_mode();
    return left_mode->reinitialise_if_necessary(face_changed, gender_changed, skeleton_changed, curves_changed,
                                                occlusions_changed);
}

VString KYBodyModeEditConstraints::inq_default_canvas_visibility() const
{
    return VString("BOTH_CANVASES");
}

VRect KYBodyModeEditConstraints::inq_default_view_rect() const
{
    return main && main->inq_view_manager() ? main->inq_view_manager()->inq_picture_bounds() : VRect();
}

void KYBodyModeEditConstraints::set_left_right_canvas_titles()
{
    if (!main || !main->inq_signals())
        return;
    emit main->inq_signals()->setLeftRightCanvasTitleText(
        QCoreApplication::translate("KYBodyModeEditConstraints", "Patches", "Noun"),
        QCoreApplication::translate("KYBodyModeEditConstraints", "After"));
    const QColor colour = KYBodyColorDefs().inq_section_color(VString(inq_handle()));
    emit main->inq_signals()->setLeftRightCanvasTitleBackgroundColor(colour.name());
}

// --- Right-canvas display ----------------------------------------------------------------------

void KYBodyModeEditConstraints::add_display_objects(KYBodyCanvasController* controller)
{
    hint_label = new VQLabelHTMLDraw(false, 128, HLXVisionLib::VRgb(KYBodyColorDefs().inq_background_color()));
    const QString text = QStringLiteral("<font color=\"white\">") +
                         QCoreApplication::translate("KYBodyModeEditConstraints", "Create patches on the left canvas.") +
                         QStringLiteral("<br/>") +
                         QCoreApplication::translate("KYBodyModeEditConstraints", "View the results here.") +
                         QStringLiteral("</font>");
    hint_label->set_text(VString(text));
    hint_label->m_visible = true;
    hint_label->set_layer(1000);
    if (drawing_canvas)
        drawing_canvas->add(hint_label);
    KYBodyModeEditBase::add_display_objects(controller);
}

void KYBodyModeEditConstraints::clear_display_objects()
{
    // The pointer is forgotten once the base class has cleared the canvas. Until
    // add_display_objects makes a new label, the pointer events here find null and leave it alone.
    KYBodyModeEditBase::clear_display_objects();
    hint_label = nullptr;
}

void KYBodyModeEditConstraints::mouse_move(QMouseEvent* event)
{
    // The label is placed in canvas coordinates, hence the conversion of the event's position.
    if (hint_label && drawing_canvas && event) {
        const QPointF p = drawing_canvas->inq_canvas_position(event);
        hint_label->set_position(HLXVisionLib::VPoint2D(p.x(), p.y()));
    }
    draw();
}

void KYBodyModeEditConstraints::mouse_press(QMouseEvent* event)
{
    // A press here stops the before/after animation like any other, and
    // otherwise only asks for the explanation.
    KYBodyModeEditBase::mouse_press(event);
    if (main && main->inq_signals())
        emit main->inq_signals()->showWarpFixerRightCanvasDialog();
}

void KYBodyModeEditConstraints::enter_event(QEvent*)
{
    if (hint_label)
        hint_label->m_visible = true;
    draw();
}

void KYBodyModeEditConstraints::leave_event(QEvent*)
{
    // The label is hidden and not removed, so enter_event only has to make it visible again.
    if (hint_label)
        hint_label->m_visible = false;
    draw();
}

void KYBodyModeEditConstraints::key_press(QKeyEvent* event)
{
    if (!event)
        return;
    if (left_mode) {
        left_mode->key_press(event);
        // A key the left side took (a zoom key, a tool key) is not handled a
        // second time: the zoom keys would zoom twice.
        if (event->isAccepted())
            return;
    }
    // Reached only when there is no left mode or it left the event unaccepted.
    KYBodyModeEditBase::key_press(event);
}

void KYBodyModeEditConstraints::render_and_repaint()
{
    // The image is made before the repaint is asked for; the other way round the canvas could show
    // the previous warp.
    update_canvas_image();
    draw();
}

// --- Recalculation -------------------------------------------------------------------------

void KYBodyModeEditConstraints::show_recalculating_dialog_box()
{
    if (!main)
        return;
    // The wait cursor stays until hide_recalculating_dialog_box restores the original one, so a
    // path that shows the overlay must also reach the hide.
    if (main->inq_cursor())
        main->inq_cursor()->push_cursor(Qt::WaitCursor);
    if (main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(
            QCoreApplication::translate("KYBodyModeEditConstraints", "recalculating").toStdString(), -1.0);
}

void KYBodyModeEditConstraints::hide_recalculating_dialog_box()
{
    if (!main)
        return;
    if (main->inq_modal_dlg())
        main->inq_modal_dlg()->hide_dialog();
    if (main->inq_cursor())
        main->inq_cursor()->restore_original_cursor();
}

void KYBodyModeEditConstraints::constraints_changed()
{
    // Rendering comes before hiding, so the overlay stays up until the new picture is ready.
    render_and_repaint();
    hide_recalculating_dialog_box();
}

// --- Section -------------------------------------------------------------------------------

void KYBodyModeEditConstraints::set_section_on_from_qml(bool on)
{
    // QUndoStack::push runs the command's redo at once, so the section change has already been
    // made when push returns. While the mode is busy or no picture is open, nothing goes on the
    // stack and only the flag below changes.
    if (!inq_busy() && main && main->inq_session() && main->inq_session()->inq_file_is_open() &&
        main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandConstraintsSectionOnOff(this, on));
    section_on_flag = on;
}

void KYBodyModeEditConstraints::apply_section_on_changes(bool on)
{
    show_recalculating_dialog_box();
    // The manager is switched before the render, so that the new picture is warped with it. The
    // argument asks for the null manager, hence the negation: on = false passes true.
    if (BodySculpting::ImageWarper* warper = inq_image_warper())
        warper->set_null_warp_constraint_manager(!on);
    set_section_on(on);
    render_and_repaint();
    hide_recalculating_dialog_box();
}

// The section state is read back from the manager and not toggled, so a signal that repeats the
// present state changes nothing. The null manager in use means off.
void KYBodyModeEditConstraints::handle_warp_constraint_manager_changed()
{
    BodySculpting::ImageWarper* warper = inq_image_warper();
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints =
            warper ? warper->inq_warp_constraint_manager_interface() : nullptr)
        set_section_on(!constraints->inq_use_null());
}

// --- QML calls -----------------------------------------------------------------------------

void KYBodyModeEditConstraints::set_auto_constraint_threshold(double value)
{
    if (KYBodyModeEditConstraintsMarkup* markup = inq_markup_mode())
        markup->set_auto_constraint_threshold(value);
}

void KYBodyModeEditConstraints::set_tool_radius(QString tool_name, double radius)
{
    if (KYBodyModeEditConstraintsMarkup* markup = inq_markup_mode())
        markup->set_tool_radius(tool_name, radius);
}

void KYBodyModeEditConstraints::set_tool(QString tool_name)
{
    if (KYBodyModeEditConstraintsMarkup* markup = inq_markup_mode())
        markup->set_current_tool(tool_name);
}

double KYBodyModeEditConstraints::inq_mls_weight_parameter()
{
    // With no warper the result is 0.0, and 1.0 from inq_mls_max_weight. Neither marks an error,
    // so a caller cannot tell these defaults from a stored value.
    BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
    return parameters ? parameters->inq_mls_weight_function_parameter() : 0.0;
}

void KYBodyModeEditConstraints::set_mls_weight_parameter(double value_from_qml)
{
    // A NaN or infinite value from QML is dropped and the earlier parameter kept. A finite one is
    // passed on unchanged, and no render follows.
    if (BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters())
        if (std::isfinite(value_from_qml))
            parameters->set_mls_weight_function_parameter(value_from_qml);
}

double KYBodyModeEditConstraints::inq_mls_max_weight()
{
    BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
    return parameters ? parameters->inq_mls_max_weight() : 1.0;
}

void KYBodyModeEditConstraints::set_mls_max_weight(double value_from_qml)
{
    if (BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters())
        if (std::isfinite(value_from_qml))
            parameters->set_mls_max_weight(value_from_qml);
}

void KYBodyModeEditConstraints::set_fix_borders(bool value_from_qml)
{
    BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
    if (!parameters)
        return;
    // The parameter is stored even while no canvas is attached; only the render is skipped then.
    // This lets init call the method early.
    parameters->set_border_constraint_on(value_from_qml);
    if (canvas)
        render_and_repaint();
}

void KYBodyModeEditConstraints::set_control_value(QString control_name, double value_from_qml)
{
    BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
    // A value that is not finite ends the whole call, so it causes no render either.
    if (!parameters || !std::isfinite(value_from_qml))
        return;
    // The slider and the spin box are two views of one parameter, so both names lead to the same
    // setter.
    if (control_name == QLatin1String("borders_constraint_strength_slider") ||
        control_name == QLatin1String("borders_constraint_strength_spin"))
        parameters->set_borders_control_spacing_prop(value_from_qml);
    else if (control_name == QLatin1String("borders_constraint_stickiness_slider"))
        parameters->set_borders_inertia_prop(value_from_qml);
    if (control_name.contains(QLatin1String("slider")))
        render_and_repaint();
}

double KYBodyModeEditConstraints::inq_control_value(QString control_name)
{
    BodySculpting::WarpParameterInterface* parameters = inq_warp_parameters();
    if (!parameters)
        return 0.0;
    if (control_name == QLatin1String("borders_constraint_strength_slider") ||
        control_name == QLatin1String("borders_constraint_strength_spin"))
        return parameters->inq_borders_control_spacing_prop();
    if (control_name == QLatin1String("borders_constraint_stickiness_slider"))
        return parameters->inq_borders_inertia_prop();
    const bool strength = control_name == QLatin1String("constraints_strength_slider") ||
                          control_name == QLatin1String("constraints_strength_spin");
    const bool stickiness = control_name == QLatin1String("constraints_stickiness_slider") ||
                            control_name == QLatin1String("constraints_stickiness_spin");
    // An unknown name reads as 0.0, the same answer as with no warper.
    if (!strength && !stickiness)
        return 0.0;
    // The mean over the selected regions; the slider's centre with none.
    const QList<int> selected = constrained_warping_interface->inq_selected_region_indices();
    if (selected.isEmpty())
        return 0.5;
    // With two selected regions of strength 0.2 and 0.6 the sum is 0.8 and the mean 0.4. The list
    // is not empty here, so the division is never by zero.
    double sum = 0.0;
    for (int i : selected)
        sum += strength ? constrained_warping_interface->inq_constraint_strength(i)
                        : constrained_warping_interface->inq_constraint_stickiness(i);
    const double mean = sum / selected.size();
    // One NaN or infinite value among the regions makes the whole mean non-finite; the control
    // then gets its centre, 0.5.
    return std::isfinite(mean) ? mean : 0.5;
}

int KYBodyModeEditConstraints::inq_constraint_count() const
{
    // The controller is asked directly, so this does not depend on the markup mode having been
    // created.
    return constrained_warping_interface->inq_constraint_count();
}
