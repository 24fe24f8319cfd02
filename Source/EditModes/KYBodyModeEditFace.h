// KYBodyModeEditFace: the face-retouch section ("EDIT_FACE", right canvas,
// the QML context property "face_mode"), with the face markup on the left
// canvas ("EDIT_FACE_MARKUP"). Ten face controls drive the face editor of
// the current subject through the image manipulator's face manipulator; a
// QML slider change becomes one CommandFaceMoveSlider (a whole drag of one
// control merges into one command). Switching the section off sets every
// control of the subject to the engine's default and keeps the subject's
// values, which switching it on again brings back.
//
// A value array of this mode holds one engine value per control in the
// order of the control names (QString's <), then one entry (1 or 0) per
// check box; the system has no face check boxes.
//
// Presets: a list under the sliders (SectionFace.qml) of "Reset to
// Original" and the global presets the face editor shows for the subject's
// face (KYSimpleFaceEditor::inq_face_section_presets); choosing one pushes
// one CommandFacePreset, whose undo puts every control of the subject back
// exactly.
//
// QML calls arriving while the mode is busy are dropped: a change being
// processed, or the native side itself setting the QML sliders (their
// echoes). GUI thread only.
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace BodySculpting {
class FaceManipulator;
}

class KYBodyModeEditFace : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    // Engine control ids of the two controls with a rule of their own.
    static constexpr int s_smile_id = 1801;
    static constexpr int no_controls = 10;

    explicit KYBodyModeEditFace(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_FACE"); }
    // The QML section's name on the signal hub.
    QString inq_section_handle() const override { return QStringLiteral("face"); }
    // Hides the "Face not frontal" box, then the base's.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    // "Markup" on the left, "After" on the right, in the section colour.
    void set_left_right_canvas_titles() override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    // "R" redraws (and does nothing else); every other key is the base's.
    void key_press(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    // Enables the section again and forgets the view.
    void reset() override;
    // Finds the faces; a photograph without a usable face disables the
    // section. False only without a face manipulator.
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    // The right canvas only while a tutorial runs, else both.
    HLXVisionLib::VString inq_default_canvas_visibility() const override;
    // The view manager's bounds around the current face.
    HLXVisionLib::VRect inq_default_view_rect() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // The face markup, whose render_face() renders this mode's canvas.
    void initialise_associated_left_mode() override;
    // The base's switch, then the markup's points shown or hidden with it.
    void set_section_on(bool section_on) override;

    // --- Controls -----------------------------------------------------------------
    // The engine id of a control or check box name; -1 (with a warning) for
    // an unknown one.
    int inq_slider_id(const QString& name) const;
    int inq_checkbox_id(const QString& name) const;
    int inq_ky_slider_value(int id) const;
    int inq_default_ky_slider_value(int id) const;
    // The subject's control to an engine value; the QML sliders follow.
    void set_ky_slider_value(int id, int value);
    // The engine value of a QML position in [0, 1]: (max - min) v + min,
    // truncated, with three times the maximum for "smile".
    int inq_transform_slider_value(int id, double position) const;
    // Its inverse for display, of the current value.
    double inq_normalised_slider_value(int id) const;
    // Every control's value (the engine defaults when defaults is set).
    HLXVisionLib::VArrayInt inq_all_ky_control_values(bool defaults) const;
    // Every control of the subject from the array, then the QML sliders;
    // no rendering. An array without an entry per control changes nothing.
    void set_all_ky_control_values(const HLXVisionLib::VArrayInt& values);
    // Every QML slider and check box from the subject's values.
    void update_control_values();

    // The values the subject had when the section was last switched off;
    // empty when it never was (or for a subject below 0).
    HLXVisionLib::VArrayInt inq_saved_control_values(int subject) const;
    // Grows the table to cover the subject; nothing for a subject below 0.
    void set_saved_control_values(int subject, const HLXVisionLib::VArrayInt& values);

    // The session's current subject, or -1.
    int inq_subject() const;
    // The image manipulator's face manipulator, or null.
    BodySculpting::FaceManipulator* inq_face_manipulator() const;
    const std::map<QString, int>& inq_controls_name_id_map() const { return controls_name_id_map; }

    // --- Presets --------------------------------------------------------------
    // The names of the subject's preset list; empty without a face.
    Q_INVOKABLE QStringList inq_preset_names();
    // One CommandFacePreset for a name of the list while a file is open
    // and the mode is not busy; a name not in the list pushes nothing
    // (with a warning).
    Q_INVOKABLE void preset_chosen(QString preset_name);
    // Every control of the subject's face; null controls without one.
    KYSimpleFaceEditor::ControlsSnapshot inq_face_controls_snapshot();
    // The named preset applied to the subject's face; false (nothing
    // applied, with a warning) for a name not in its list or a preset that
    // fails to read. The QML sliders follow; no rendering.
    bool apply_face_preset(const QString& name);
    // The subject's controls back to the snapshot; the QML sliders follow.
    bool restore_face_controls(const KYSimpleFaceEditor::ControlsSnapshot& snapshot);

    Q_INVOKABLE void slider_changed(QString slider_name, double value);
    Q_INVOKABLE void checkbox_changed(QString checkbox_name, bool checked);
    // The header's on/off button and the "Face not frontal" box: one
    // section switch while a file is open and the mode is not busy (asking
    // for the state the section is in pushes nothing); the flag takes the
    // asked state in every case.
    Q_INVOKABLE void set_section_on_from_qml(bool section_on);

signals:
    void setSlider(QString slider_name_from_core, double slider_value_from_core);
    void setCheckbox(QString checkbox_name_from_core, bool checkbox_value_from_core);

private slots:
    // The subject's face effects over the current view into the warped
    // picture, shown on the canvas; only when ready to draw.
    void render_and_display_ky_effects();

private:
    friend class CommandFaceMoveSlider;
    friend class CommandFaceSectionOnOff;
    friend class CommandFacePreset;
    // The face editor with the subject's face selected; null without one.
    KYSimpleFaceEditor* subject_face_editor();

    void init_controls_name_id_map();
    // Whether the subject is one of the photograph's persons; else warns
    // in the caller's name.
    bool subject_is_person(const char* caller) const;
    // The largest engine value a QML position of 1 reaches.
    int inq_top_value(int id) const;

    std::map<QString, int> controls_name_id_map;
    std::map<QString, int> checkbox_name_id_map;
    std::vector<HLXVisionLib::VArrayInt> saved_control_values;
};
