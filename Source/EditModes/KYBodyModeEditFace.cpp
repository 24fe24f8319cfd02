/*
 * Runs the face section: slider, checkbox, preset and on/off calls from QML become engine settings
 * for the session's current body, and the result is drawn on the right canvas. Slider moves,
 * presets and section switches go through commands on the undo stack, while checkboxes act
 * directly. After a change, update_control_values reads the engine back and sends the values to
 * QML under a BusyGuard, so the echo pushes no new command. The engine is looked up afresh through
 * inq_face_manipulator on each use and may be null. Per-subject value arrays are kept here so a
 * subject's settings can be stored and put back.
 */
#include "Source/EditModes/KYBodyModeEditFace.h"

#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/CommandFaceMoveSlider.h"
#include "Source/EditModes/CommandFacePreset.h"
#include "Source/EditModes/CommandFaceSectionOnOff.h"
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTransform>
#include <QUndoStack>

#include <cmath>

using BodySculpting::FaceManipulator;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// The saved values are indexed by subject. The size given here is only a start, since
// set_saved_control_values grows the list for a higher subject.
KYBodyModeEditFace::KYBodyModeEditFace(KYBodyMain* main) : KYBodyModeEditBase(main)
{
    init_controls_name_id_map();
    saved_control_values.resize(no_controls);
}

// QML knows a slider by its name, the engine by its id. The map is ordered by name, and that order
// is also the layout of the arrays from inq_all_ky_control_values: "around eyes" is element 0,
// "forehead" 1, "jaw" 2. Adding or renaming a key shifts the positions, so arrays taken under
// another set of names no longer fit.
void KYBodyModeEditFace::init_controls_name_id_map()
{
    controls_name_id_map = {
        {QStringLiteral("shape"), 1961},
        {QStringLiteral("jaw"), 1257},
        {QStringLiteral("forehead"), 1258},
        {QStringLiteral("widen eyes"), 1259},
        {QStringLiteral("smile"), s_smile_id},
        {QStringLiteral("smooth skin"), 1001},
        {QStringLiteral("around eyes"), 1910},
        {QStringLiteral("lighting contrast"), 1967},
        {QStringLiteral("modeling light"), 1968},
        {QStringLiteral("smokey eyes"), 1974},
    };
}

// --- Subject and engine --------------------------------------------------------------

int KYBodyModeEditFace::inq_subject() const
{
    // Without a session the answer is -1, which subject_is_person turns down.
    return session ? session->inq_current_body_index() : -1;
}

// Null until there is a main object, a project and an image manipulator, so each caller tests the
// result.
FaceManipulator* KYBodyModeEditFace::inq_face_manipulator() const
{
    BodySculpting::ImageManipulator* manipulator = main && inq_project() ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_face_manipulator() : nullptr;
}

// Guards the paths that would change a person's settings. With two body models, subjects 0 and 1
// pass; -1 and 2 give the warning, which names the calling method.
bool KYBodyModeEditFace::subject_is_person(const char* caller) const
{
    const BodySculpting::BodyModelProject* project = inq_project();
    const int subject = inq_subject();
    if (project && subject >= 0 && static_cast<unsigned int>(subject) < project->inq_no_body_models())
        return true;
    VWarn("KYBodyModeEditFace::%s -- subject %d is not a person of the photograph; nothing changes\n", caller,
          subject);
    return false;
}

// --- Controls ----------------------------------------------------------------------------

namespace {

// The id of the name in the map; -1, with the warning, for a name it has not.
int id_in(const std::map<QString, int>& map, const QString& name, const char* warning)
{
    const auto it = map.find(name);
    if (it == map.end()) {
        VWarn(warning);
        return -1;
    }
    return it->second;
}

}  // namespace

// An unknown name gives -1, which the caller must test before using it as an engine id.
int KYBodyModeEditFace::inq_slider_id(const QString& name) const
{
    return id_in(controls_name_id_map, name, "KYBodyModelEditFace::inq_slider_id- Invalid slider name\n");
}

int KYBodyModeEditFace::inq_checkbox_id(const QString& name) const
{
    return id_in(checkbox_name_id_map, name, "KYBodyModelEditFace::inq_checkbox_id - Invalid checkbox name\n");
}

// The engine is asked by id alone and answers for its current subject, so set_current_subject has
// to come first, as in update_control_values.
int KYBodyModeEditFace::inq_ky_slider_value(int id) const
{
    FaceManipulator* face = inq_face_manipulator();
    return face ? face->inq_slider_value(id) : 0;
}

int KYBodyModeEditFace::inq_default_ky_slider_value(int id) const
{
    FaceManipulator* face = inq_face_manipulator();
    return face ? face->inq_default_slider_value(id) : 0;
}

// The controls are refreshed even when there is no engine; the QML sliders then go to 0.
void KYBodyModeEditFace::set_ky_slider_value(int id, int value)
{
    if (FaceManipulator* face = inq_face_manipulator())
        face->set_slider_value(inq_subject(), id, value);
    update_control_values();
}

// The smile slider reaches three times the engine's stated maximum: a maximum of 100 gives a top
// of 300. Both conversions below use this top, so they stay inverse to each other.
int KYBodyModeEditFace::inq_top_value(int id) const
{
    FaceManipulator* face = inq_face_manipulator();
    const int max = face ? face->inq_slider_max(id) : 0;
    return id == s_smile_id ? 3 * max : max;
}

// Maps a QML position, 0 at the minimum and 1 at the top, to an engine value. With a range of 0 to
// 100, 0.5 gives 50, or 150 for the smile. The cast drops the fraction, so 0.257 gives 25 and the
// slider then comes back at 0.25.
int KYBodyModeEditFace::inq_transform_slider_value(int id, double position) const
{
    FaceManipulator* face = inq_face_manipulator();
    if (!face)
        return 0;
    // Converting a NaN or an infinity to int is undefined in C++, so the engine's present value is
    // returned instead.
    if (!std::isfinite(position)) {
        VWarn("KYBodyModeEditFace::inq_transform_slider_value -- position is not a number; the value stays\n");
        return face->inq_slider_value(id);
    }
    const int min = face->inq_slider_min(id);
    const double value = (inq_top_value(id) - min) * position + min;
    return static_cast<int>(value);
}

// The inverse of inq_transform_slider_value: a smile value of 150 with a range of 0 to 100 gives
// 150 / 300 = 0.5.
double KYBodyModeEditFace::inq_normalised_slider_value(int id) const
{
    FaceManipulator* face = inq_face_manipulator();
    if (!face)
        return 0.0;
    const int min = face->inq_slider_min(id);
    const int span = inq_top_value(id) - min;
    // An engine control without a range shows at its start.
    if (span == 0)
        return 0.0;
    return static_cast<double>(face->inq_slider_value(id) - min) / span;
}

// Packs the sliders in map order, then the checkboxes as 0 or 1. With defaults asked for, each
// checkbox is 0. Without an engine the array keeps its full length and holds zeros.
VArrayInt KYBodyModeEditFace::inq_all_ky_control_values(bool defaults) const
{
    FaceManipulator* face = inq_face_manipulator();
    std::vector<int> values;
    for (const auto& control : controls_name_id_map) {
        if (!face)
            values.push_back(0);
        else
            values.push_back(defaults ? face->inq_default_slider_value(control.second)
                                      : face->inq_slider_value(control.second));
    }
    for (const auto& box : checkbox_name_id_map)
        values.push_back(!defaults && face && face->inq_checkbox_value(box.second) ? 1 : 0);
    return VArrayInt(values);
}

// Reads the layout written by inq_all_ky_control_values, so both must walk the two maps in the
// same order. Elements beyond the needed number are ignored.
void KYBodyModeEditFace::set_all_ky_control_values(const VArrayInt& values)
{
    const size_t needed = controls_name_id_map.size() + checkbox_name_id_map.size();
    // An entry that was never filled (the section not switched off for the
    // subject) leaves the subject's values as they are.
    if (values.inq_no_elements() < needed) {
        update_control_values();
        return;
    }
    FaceManipulator* face = inq_face_manipulator();
    if (face) {
        // Held while the values go in one by one, so a QML slider call arriving halfway is dropped
        // and pushes no command on a half-restored state.
        BusyGuard busy(this);
        const int subject = inq_subject();
        const int* v = values.inq_data_ptr();
        size_t i = 0;
        for (const auto& control : controls_name_id_map)
            face->set_slider_value(subject, control.second, v[i++]);
        for (const auto& box : checkbox_name_id_map)
            face->set_checkbox_value(subject, box.second, v[i++] > 0);
    }
    update_control_values();
}

// Brings the QML controls in line with the engine. The guard covers the signals, so a
// slider_changed they set off returns at once and does not become an undo step.
void KYBodyModeEditFace::update_control_values()
{
    BusyGuard busy(this);
    FaceManipulator* face = inq_face_manipulator();
    // Must precede the reads below, which ask the engine by control id only; otherwise they could
    // show another person's values.
    if (face)
        face->set_current_subject(inq_subject(), false);
    for (const auto& control : controls_name_id_map)
        emit setSlider(control.first, inq_normalised_slider_value(control.second));
    for (const auto& box : checkbox_name_id_map)
        emit setCheckbox(box.first, face && face->inq_checkbox_value(box.second));
}

// A subject with nothing stored yields an empty array, which set_all_ky_control_values takes as
// "leave the values alone".
VArrayInt KYBodyModeEditFace::inq_saved_control_values(int subject) const
{
    if (subject < 0 || static_cast<size_t>(subject) >= saved_control_values.size())
        return VArrayInt();
    return saved_control_values[static_cast<size_t>(subject)];
}

// Storing for subject 12 in a list of 10 grows it to 13; the entries skipped over stay unfilled. A
// negative subject is ignored.
void KYBodyModeEditFace::set_saved_control_values(int subject, const VArrayInt& values)
{
    if (subject < 0)
        return;
    if (static_cast<size_t>(subject) >= saved_control_values.size())
        saved_control_values.resize(static_cast<size_t>(subject) + 1);
    saved_control_values[static_cast<size_t>(subject)] = values;
}

// --- QML calls --------------------------------------------------------------------------

KYSimpleFaceEditor* KYBodyModeEditFace::subject_face_editor()
{
    // The engine and its editor are tested first, so the warning about the subject appears only
    // when both exist.
    FaceManipulator* face = inq_face_manipulator();
    if (!face || !face->inq_face_editor() || !subject_is_person("subject_face_editor"))
        return nullptr;
    // The editor is handed out only after the engine has switched to the current subject. Even a
    // plain query such as inq_preset_names therefore changes the engine's current subject.
    face->set_current_subject(inq_subject(), true);
    return face->inq_face_editor();
}

QStringList KYBodyModeEditFace::inq_preset_names()
{
    QStringList names;
    if (KYSimpleFaceEditor* editor = subject_face_editor())
        for (const auto& p : editor->inq_face_section_presets())
            names.push_back(p->inq_name());
    return names;
}

// The busy test has to come before the guard, because the guard itself makes inq_busy true.
void KYBodyModeEditFace::preset_chosen(QString preset_name)
{
    if (inq_busy())
        return;
    BusyGuard busy(this);
    if (!session || !session->inq_file_is_open() || !main || !main->inq_undo_stack())
        return;
    // A name may come from a list built for another person, so it is checked against the presets
    // of the present subject before a command exists.
    if (!inq_preset_names().contains(preset_name)) {
        VWarn("KYBodyModeEditFace::preset_chosen -- \"%s\" is not among the subject's presets\n",
              preset_name.toUtf8().constData());
        return;
    }
    // QUndoStack::push takes ownership of the command and calls its redo at once, here still
    // inside the guard.
    main->inq_undo_stack()->push(new CommandFacePreset(this, preset_name));
}

// Without an editor the snapshot is a default-constructed one.
KYSimpleFaceEditor::ControlsSnapshot KYBodyModeEditFace::inq_face_controls_snapshot()
{
    KYSimpleFaceEditor* editor = subject_face_editor();
    return editor ? editor->inq_controls_snapshot() : KYSimpleFaceEditor::ControlsSnapshot();
}

// The controls are refreshed on failure too, so QML shows what the engine really holds. Nothing is
// rendered here; that is left to the caller.
bool KYBodyModeEditFace::apply_face_preset(const QString& name)
{
    KYSimpleFaceEditor* editor = subject_face_editor();
    const bool ok = editor && editor->apply_face_section_preset(name);
    update_control_values();
    return ok;
}

// The counterpart of inq_face_controls_snapshot, with the same refresh on success and failure as
// apply_face_preset.
bool KYBodyModeEditFace::restore_face_controls(const KYSimpleFaceEditor::ControlsSnapshot& snapshot)
{
    KYSimpleFaceEditor* editor = subject_face_editor();
    const bool ok = editor && editor->restore_controls(snapshot);
    update_control_values();
    return ok;
}

void KYBodyModeEditFace::slider_changed(QString slider_name, double value)
{
    if (inq_busy())
        return;
    BusyGuard busy(this);
    // Pending events run with the guard already held, so further slider calls among them are
    // dropped. The subject is checked afterwards because those events may have changed it.
    QCoreApplication::processEvents();
    if (!subject_is_person("slider_changed"))
        return;
    const int id = inq_slider_id(slider_name);
    // The command receives the raw position; inq_transform_slider_value turns such a position into
    // an engine value.
    if (id != -1 && main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandFaceMoveSlider(this, id, value));
}

// No command is pushed, so the change is not an undo step; engine, controls and picture are
// updated here directly.
void KYBodyModeEditFace::checkbox_changed(QString checkbox_name, bool checked)
{
    BusyGuard busy(this);
    const int id = inq_checkbox_id(checkbox_name);
    if (id == -1)
        return;
    if (FaceManipulator* face = inq_face_manipulator())
        face->set_checkbox_value(inq_subject(), id, checked);
    update_control_values();
    render_and_display_ky_effects();
}

void KYBodyModeEditFace::set_section_on_from_qml(bool section_on)
{
    // A second "off" would keep the defaults as the subject's values.
    if (!inq_busy() && section_on != section_on_flag && session && session->inq_file_is_open() && main &&
        main->inq_undo_stack() && subject_is_person("set_section_on_from_qml"))
        main->inq_undo_stack()->push(new CommandFaceSectionOnOff(this, section_on));
    // Recorded even when no command was pushed, so an echo arriving while the mode is busy still
    // leaves the flag equal to the QML switch.
    section_on_flag = section_on;
}

void KYBodyModeEditFace::set_section_on(bool section_on)
{
    KYBodyModeEditBase::set_section_on(section_on);
    // The cast gives null when there is no left mode yet or it is of another type, and the markup
    // step is then skipped.
    if (auto* markup = qobject_cast<KYBodyModeEditFaceMarkup*>(left_mode))
        markup->set_face_features_visibility(section_on);
}

// --- Rendering ---------------------------------------------------------------------------

void KYBodyModeEditFace::render_and_display_ky_effects()
{
    if (!ready_to_draw)
        return;
    BodySculpting::BodyModelProject* project = inq_project();
    BodySculpting::ImageManipulator* manipulator = main && project ? main->inq_image_manipulator() : nullptr;
    if (!manipulator || !project->inq_image_data())
        return;
    const VRect view = drawing_canvas ? drawing_canvas->inq_view_rect() : VRect();
    // The effects are applied before the warped image is fetched for the canvas; the other order
    // would show the picture from before the change. Without a drawing canvas the view is a
    // default rectangle.
    manipulator->apply_ky_effects_for_display(view, inq_subject());
    set_pixmap(project->inq_image_data()->inq_p_warped_image(), project->inq_image_data()->inq_device_pixel_ratio());
    if (canvas)
        canvas->update(QRect());
}

// --- Life of the mode ------------------------------------------------------------------

bool KYBodyModeEditFace::init()
{
    if (KYBodyModalDlg* dialog = main ? main->inq_modal_dlg() : nullptr)
        dialog->show_dialog(VString(QCoreApplication::translate("KYBodyModeEditFace", "analyzing face")), 60.0);
    FaceManipulator* face = inq_face_manipulator();
    if (!face)
        return false;
    // The points are searched for before the editor is asked whether it is initialised, as that
    // answer decides between switching the section on and disabling it.
    face->find_all_face_points();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (face->inq_ky_face_editor_initialised()) {
        {
            // Keeps the echo of setSectionOn from pushing an on/off command. The scope closes
            // before the point signals go out, so their receivers do not find the mode busy on
            // this account.
            BusyGuard busy(this);
            if (hub)
                emit hub->setSectionOn(inq_section_handle(), true);
        }
        emit face->original_ky_points_changed();
        emit face->warped_ky_points_changed();
    } else if (hub) {
        // With no initialised editor the section is disabled, yet the method still returns true:
        // false means only that there is no engine.
        emit hub->setSectionEnabled(inq_section_handle(), false);
    }
    previous_view_rect = VRect();
    return true;
}

// Only the first two flags matter. A change of face or gender first resets, which enables the
// section again, and init then disables it anew if the editor is not initialised. init runs in
// either case.
bool KYBodyModeEditFace::reinitialise_if_necessary(bool face_changed, bool gender_changed, bool, bool, bool)
{
    if (face_changed || gender_changed)
        reset();
    return init();
}

void KYBodyModeEditFace::reset()
{
    // Lifts the disabling that an earlier init may have done.
    if (main && main->inq_signals())
        emit main->inq_signals()->setSectionEnabled(inq_section_handle(), true);
    previous_view_rect = VRect();
    KYBodyModeBase::reset();
}

void KYBodyModeEditFace::initialise_mode(const VString& handle)
{
    KYBodyModeEditBase::initialise_mode(handle);
    // Cleared after the base has initialised and before draw below, so this section opens without
    // skeleton, curves or face box.
    show_skeleton_flag = false;
    show_curves_flag = false;
    show_face_flag = false;
    if (KYBodySignals* hub = main ? main->inq_signals() : nullptr) {
        emit hub->gotoQMLEditMode(inq_handle());
        emit hub->showFaceNotFrontalCheckbox(true);
    }
    const int subject = inq_subject();
    // The original picture gets its photometric pass before the face effects are rendered and
    // shown below.
    if (image_manipulator)
        image_manipulator->apply_photometric_pipeline_to_original_image(true, false, true, subject);
    if (FaceManipulator* face = inq_face_manipulator())
        face->set_current_subject(subject, false);
    render_and_display_ky_effects();
    update_control_values();
    draw();
    if (canvas)
        canvas->update(QRect());
}

bool KYBodyModeEditFace::end_mode(const VString& next_mode)
{
    // Takes back the checkbox that initialise_mode put up.
    if (main && main->inq_signals())
        emit main->inq_signals()->showFaceNotFrontalCheckbox(false);
    return KYBodyModeEditBase::end_mode(next_mode);
}

void KYBodyModeEditFace::set_left_right_canvas_titles()
{
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (!hub)
        return;
    // "Noun" is the disambiguation argument of translate; it is part of the lookup, so changing it
    // loses existing translations of "Markup".
    emit hub->setLeftRightCanvasTitleText(QCoreApplication::translate("KYBodyModeEditFace", "Markup", "Noun"),
                                          QCoreApplication::translate("KYBodyModeEditFace", "After"));
    emit hub->setLeftRightCanvasTitleBackgroundColor(KYBodyColorDefs().inq_section_color(VString(inq_handle())).name());
}

void KYBodyModeEditFace::add_display_objects(KYBodyCanvasController* controller)
{
    KYBodyModeEditBase::add_display_objects(controller);
    // Comes after the base has added its overlays, and does nothing until the mode is ready to
    // draw.
    render_and_display_ky_effects();
}

void KYBodyModeEditFace::initialise_associated_left_mode()
{
    // Runs once, and only for the right canvas; a second call keeps the existing companion.
    if (left_mode || image_type != RIGHT_IMAGE)
        return;
    auto* markup = new KYBodyModeEditFaceMarkup(main);
    left_mode = markup;
    // When the markup on the left asks for a new face, this mode renders it on the right.
    connect(markup, &KYBodyModeEditFaceMarkup::render_face, this, &KYBodyModeEditFace::render_and_display_ky_effects);
}

// Without a session both canvases are shown.
VString KYBodyModeEditFace::inq_default_canvas_visibility() const
{
    return VString(session && session->using_tutorial() ? "RIGHT_CANVAS_ONLY" : "BOTH_CANVASES");
}

VRect KYBodyModeEditFace::inq_default_view_rect() const
{
    return main && main->inq_view_manager() ? main->inq_view_manager()->inq_face_bounds() : VRect();
}

// --- Input ---------------------------------------------------------------------------------

void KYBodyModeEditFace::mouse_move(QMouseEvent*) {}

// The empty handlers here replace the inherited ones, so these events cause no overlay work in
// this section.
void KYBodyModeEditFace::mouse_double_click(QMouseEvent*) {}

void KYBodyModeEditFace::mouse_release(QMouseEvent*) {}

void KYBodyModeEditFace::enter_event(QEvent*) {}

// R redraws the overlays and is used up here; other keys go on to the base.
void KYBodyModeEditFace::key_press(QKeyEvent* event)
{
    if (event && event->key() == Qt::Key_R) {
        draw();
        if (canvas)
            canvas->update(QRect());
        return;
    }
    KYBodyModeEditBase::key_press(event);
}

void KYBodyModeEditFace::leave_event(QEvent* event)
{
    const QTransform identity;
    // Clears any highlight left under the cursor. The skeleton overlay may not exist yet, and an
    // empty curve list simply skips the loop.
    if (skeleton_overlay)
        skeleton_overlay->unhit(identity);
    for (KYBodyDrawCurveSpline* overlay : curve_overlays)
        overlay->unhit(identity);
    draw();
    if (canvas)
        canvas->update(QRect());
    // Calls KYBodyModeBase directly, so KYBodyModeEditBase::leave_event does not run for this
    // section.
    KYBodyModeBase::leave_event(event);
}
