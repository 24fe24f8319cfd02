/*
 * Shows the photograph with its global adjustments applied on the fly and turns slider and section
 * changes into undo commands. A slider change travels from QML to slider_changed(), into a
 * command, then through update_parameter_value() to the global effects, the canvas and back to the
 * QML slider. BusyGuard covers that whole path, so the returning echo is dropped. The adjustments
 * must be in the picture exactly once: either baked into the retextured picture or added by
 * update_canvas_image(). effects_baked_flag records a bake that the next canvas update has to
 * undo.
 */
#include "Source/EditModes/KYBodyModeEditPicture.h"

#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/CommandPictureMoveSlider.h"
#include "Source/EditModes/CommandPictureSectionOnOff.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QRect>
#include <QUndoStack>

#include <cmath>

using BodySculpting::AdjustmentType;
using BodySculpting::ImageGlobalEffects;
using BodySculpting::ImageGlobalEffectsParameters;
using BodySculpting::ImageManipulator;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The section's slider names by adjustment code.
const char* const slider_names[BodySculpting::s_no_adjustment_types] = {
    "temperature", "tint",      "exposure", "auto_levels",       "contrast",   "vibrance",
    "saturation",  "grayscale", "sepia",    "exposure_recovery", "fill_light", "blacks"};

// The names in the order a name is looked up.
const AdjustmentType lookup_order[BodySculpting::s_no_adjustment_types] = {
    BodySculpting::adjustment_auto_levels, BodySculpting::adjustment_contrast,
    BodySculpting::adjustment_exposure,    BodySculpting::adjustment_temperature,
    BodySculpting::adjustment_tint,        BodySculpting::adjustment_vibrance,
    BodySculpting::adjustment_saturation,  BodySculpting::adjustment_grayscale,
    BodySculpting::adjustment_sepia,       BodySculpting::adjustment_exposure_recovery,
    BodySculpting::adjustment_fill_light,  BodySculpting::adjustment_blacks};

// The photometric pipeline from the original with the skin retexturing and
// the face, the adjustments as asked.
void rebuild_retextured(ImageManipulator* manipulator, bool adjustments)
{
    // A null manipulator is accepted, so callers pass the result of project_manipulator() without
    // a test.
    if (manipulator)
        manipulator->apply_photometric_pipeline_to_original_image(true, true, adjustments, 0);
}

}  // namespace

KYBodyModeEditPicture::KYBodyModeEditPicture(KYBodyMain* main) : KYBodyModeEditBase(main)
{
    // update_canvas_image() adds the adjustments only to the warped picture, so the mode starts
    // with that one.
    draw_warped = true;
}

KYBodyModeEditPicture::~KYBodyModeEditPicture() = default;

// --- Names ------------------------------------------------------------------------

AdjustmentType KYBodyModeEditPicture::inq_adjustment_type(const QString& name)
{
    // lookup_order sets only the order of the search; slider_names is indexed by the code itself.
    // The names are all different, so the order does not change the result.
    for (AdjustmentType type : lookup_order)
        if (name == QLatin1String(slider_names[type]))
            return type;
    return BodySculpting::adjustment_auto_levels;
}

QString KYBodyModeEditPicture::inq_slider_name(AdjustmentType type)
{
    // Guards the table access, as codes can come from a cast integer: 0 gives "temperature", 11
    // gives "blacks", 12 and -1 give an empty name.
    if (type < 0 || type >= BodySculpting::s_no_adjustment_types)
        return QString();
    return QLatin1String(slider_names[type]);
}

// --- The manipulator ------------------------------------------------------------------

ImageManipulator* KYBodyModeEditPicture::project_manipulator() const
{
    return main && inq_project() ? main->inq_image_manipulator() : nullptr;
}

ImageGlobalEffects* KYBodyModeEditPicture::inq_global_effects() const
{
    // The pointer cached on entry marks that the mode has been entered; the
    // controller's own is used, since closing a project replaces it.
    if (!image_manipulator)
        return nullptr;
    // Asked for anew on each call, so callers should not keep the returned effects across anything
    // that may close the project.
    ImageManipulator* manipulator = project_manipulator();
    return manipulator ? manipulator->inq_image_global_effects() : nullptr;
}

// --- Entering and leaving -------------------------------------------------------------

bool KYBodyModeEditPicture::init()
{
    if (main && main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(VString(tr("analyzing image")), 70);
    ImageManipulator* manipulator = project_manipulator();
    return manipulator && manipulator->init_image_global_effects();
}

VRect KYBodyModeEditPicture::inq_default_view_rect() const
{
    return main && main->inq_view_manager() ? main->inq_view_manager()->inq_picture_bounds() : VRect();
}

void KYBodyModeEditPicture::initialise_mode(const VString& handle)
{
    KYBodyModeEditBase::initialise_mode(handle);
    show_skeleton_flag = false;
    show_curves_flag = false;
    if (main && main->inq_signals())
        emit main->inq_signals()->gotoQMLEditMode(inq_handle());
    // Takes out the adjustments that end_mode() baked in earlier; left there, they would be
    // applied a second time by update_canvas_image().
    rebuild_retextured(project_manipulator(), false);
    // The picture was just rebuilt without the adjustments.
    effects_baked_flag = false;
    // Setting the QML sliders makes them report back through slider_changed(); the guard keeps
    // those reports from becoming undo steps.
    BusyGuard busy(this);
    set_sliders_to_parameters_values();
}

bool KYBodyModeEditPicture::end_mode(const VString& next_mode)
{
    // Without a canvas there is no layout to pass on, and the adjustments are not baked in either.
    if (!canvas)
        return KYBodyModeEditBase::end_mode(next_mode);
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    // Refreshes the stored layout from the view manager, so that the sections below receive the
    // one in use now.
    if (views)
        canvas_visibility = views->inq_canvas_visibility();
    // The next editing section opens with the same layout; the
    // constraints and skin sections take it over only when both canvases
    // show.
    const VString visibility = inq_canvas_visibility();
    const bool both = visibility == VString("BOTH_CANVASES");
    for (const char* name : {"EDIT_TOOLS", "EDIT_SHAPE", "EDIT_CONSTRAINTS", "EDIT_SKIN"}) {
        const QString handle = QLatin1String(name);
        // When only one canvas shows, just EDIT_TOOLS and EDIT_SHAPE take the layout over; the
        // other two keep their own.
        if (!both && (handle == QLatin1String("EDIT_CONSTRAINTS") || handle == QLatin1String("EDIT_SKIN")))
            continue;
        // qobject_cast gives null for a missing mode or one of another type, and that handle is
        // then skipped.
        if (auto* mode = main ? qobject_cast<KYBodyModeBase*>(main->inq_mode(handle)) : nullptr)
            mode->set_canvas_visibility(visibility);
    }
    // Must come before the base ends the mode, since the modes that follow add no adjustments of
    // their own and rely on the retextured picture.
    rebuild_retextured(project_manipulator(), true);
    return KYBodyModeEditBase::end_mode(next_mode);
}

void KYBodyModeEditPicture::add_display_objects(KYBodyCanvasController*)
{
    // The flag goes first, because update_canvas_image() returns at once while it is down.
    set_ready_to_draw_flag(true);
    update_canvas_image();
}

void KYBodyModeEditPicture::key_press(QKeyEvent* event)
{
    KYBodyModeEditBase::key_press(event);
}

void KYBodyModeEditPicture::start_animation()
{
    rebuild_retextured(project_manipulator(), true);
    // Tells the first warped canvas update after the animation to rebuild without the adjustments.
    // Updates during the animation return early, so the baked picture stays in place until it
    // ends.
    effects_baked_flag = true;
    KYBodyModeEditBase::start_animation();
}

// --- The canvas -----------------------------------------------------------------------

void KYBodyModeEditPicture::update_canvas_image()
{
    if (!ready_to_draw || !canvas || !drawing_canvas || inq_animation_running())
        return;
    // The unwarped photograph is shown without the adjustments.
    if (!draw_warped) {
        // Returns before the baked flag is looked at, so a pending rebuild waits until the warped
        // picture is shown again.
        KYBodyModeEditBase::update_canvas_image();
        return;
    }
    ImageManipulator* manipulator = project_manipulator();
    if (!manipulator)
        return;
    // The rebuild has to precede the rendering below, or the picture would already hold the
    // adjustments when they are added. Clearing the flag limits the costly pipeline run to one per
    // bake.
    if (effects_baked_flag) {
        rebuild_retextured(manipulator, false);
        effects_baked_flag = false;
    }
    ZGeneralPixelMap* picture = render_canvas_image();
    if (!picture)
        return;
    // Only the visible part is adjusted, so a change of view needs another pass through this
    // method.
    manipulator->apply_image_global_effects_for_display(picture, drawing_canvas->inq_view_rect());
    const BodySculpting::BodyModelProject* project = inq_project();
    // Falls back to 1 when the project or its image data is absent.
    const double ratio =
        project && project->inq_image_data() ? project->inq_image_data()->inq_device_pixel_ratio() : 1.0;
    set_pixmap(picture, ratio);
}

// --- QML ------------------------------------------------------------------------------

void KYBodyModeEditPicture::slider_changed(QString slider_name, double value)
{
    if (inq_busy())
        return;
    // Catches NaN and infinities before they can reach the effects or the undo history.
    if (!std::isfinite(value)) {
        VWarn("KYBodyModeEditPicture::slider_changed -- the value of \"%s\" is not a number; nothing changes\n",
              slider_name.toUtf8().constData());
        return;
    }
    // Must be in place before processEvents(): the events handled there may include further slider
    // changes, which inq_busy() then turns away.
    BusyGuard busy(this);
    QCoreApplication::processEvents();
    const AdjustmentType type = inq_adjustment_type(slider_name);
    // Looked up after processEvents(), since a handled event may have changed what is open.
    ImageGlobalEffects* effects = inq_global_effects();
    if (!effects || !main || !main->inq_undo_stack())
        return;
    // Read before the push, because QUndoStack::push() runs the command's redo at once and the old
    // position would be lost for undo.
    const double old_position = effects->inq_parameter_slider(type);
    main->inq_undo_stack()->push(new CommandPictureMoveSlider(this, type, old_position, value));
}

void KYBodyModeEditPicture::set_section_on_from_qml(bool section_on)
{
    // Asking for the state already in force pushes nothing: an "off" while
    // off would keep the default set in place of the user's adjustments.
    if (!inq_busy() && section_on != section_on_flag && session && session->inq_file_is_open() &&
        inq_global_effects() && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandPictureSectionOnOff(this, section_on));
    // Comes after the comparison above, which needs the previous state. It also runs when nothing
    // is pushed, for example while busy or with no file open, so the flag still follows the
    // button.
    section_on_flag = section_on;
}

// --- The commands' steps -----------------------------------------------------------------

void KYBodyModeEditPicture::update_parameter_value(AdjustmentType type, double position)
{
    // Undo and redo can come here without slider_changed() and its guard, so the step takes its
    // own to have the setSlider echo below dropped.
    BusyGuard busy(this);
    if (ImageGlobalEffects* effects = inq_global_effects())
        effects->set_parameter_slider(type, position);
    // Without a canvas the new value is still stored and the slider still follows; only the
    // drawing is left out.
    if (canvas) {
        update_canvas_image();
        canvas->update(QRect());
    }
    emit setSlider(inq_slider_name(type), position);
}

void KYBodyModeEditPicture::update_parameters_values(const ImageGlobalEffectsParameters& parameters)
{
    BusyGuard busy(this);
    ImageGlobalEffects* effects = inq_global_effects();
    // A caller may pass the effects' own parameter set to refresh the display; the address test
    // then skips setting it onto itself, while canvas and sliders are still updated.
    if (effects && &effects->inq_parameters() != &parameters)
        effects->set_parameters(parameters);
    if (canvas) {
        update_canvas_image();
        canvas->update(QRect());
    }
    set_sliders_to_parameters_values();
}

void KYBodyModeEditPicture::set_sliders_to_parameters_values()
{
    const ImageGlobalEffects* effects = inq_global_effects();
    // Before the mode is entered, or without a project, the QML sliders keep their positions.
    if (!effects)
        return;
    // Held across the whole loop, so no echo of one slider can push a command while the others
    // still wait for their values.
    BusyGuard busy(this);
    for (int code = 0; code < BodySculpting::s_no_adjustment_types; ++code) {
        const auto type = static_cast<AdjustmentType>(code);
        emit setSlider(inq_slider_name(type), effects->inq_parameter_slider(type));
    }
}
