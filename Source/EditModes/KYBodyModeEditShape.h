// KYBodyModeEditShape: the body-shape section ("EDIT_SHAPE", right canvas):
// the shape sliders drive the warp of the subject. A QML slider change
// becomes one CommandShapeMoveSlider on the main undo stack, whose redo
// moves the shape vector, sets every slider from it, moves the warped
// body's curves and repaints the warped picture. The outlines and the
// skeleton show only while the pointer is over the right canvas.
//
// QML calls (the context property "shape_mode") arriving while the mode is
// busy are dropped: a change already being processed, or the native side
// itself setting the QML sliders (every helper that sets sliders holds the
// busy guard, so the sliders' echoes never push commands).
//
// On the canvas the user drags an outline (pinned to the pointer, or with
// the right button or Shift bent locally over the tools brush's radius) or
// a joint; each drag moves the warped body at once for feedback and pushes
// one command at the release, which takes its state before from the
// snapshot of the warped persons made at the press. A double click while
// dragging an outline pins it to the point.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <initializer_list>
#include <memory>
#include <utility>

class KYBodySliderControl;

namespace BodySculpting {
class BodyCurve;
class BodyModels;
}

class KYBodyModeEditShape : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditShape(KYBodyMain* main);
    ~KYBodyModeEditShape() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_SHAPE"); }
    // The QML section's name on the signal hub.
    QString inq_section_handle() const override { return QStringLiteral("shape sliders"); }
    // Hides the skeleton and every outline.
    void leave_event(QEvent* event) override;
    // Shows the skeleton and every outline again, in the edit look.
    void enter_event(QEvent* event) override;
    // The body's bounds on the canvas; empty without a person.
    HLXVisionLib::VRect inq_default_view_rect() const override;
    // Forgets the tree (it is built again on the next init) and the view.
    void reset() override;
    // Builds the tree when there is none (or the one there does not fit the
    // person's shape vector), then sets every slider from the warped body.
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // Folds the outline pins into the curves, hands the tools section this
    // section's view and the other sections its canvas layout.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;

    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void mouse_release_right(QMouseEvent* event) override;

    // The drags, by stage (0 press, 1 move, 2 release); true when the event
    // was theirs.
    bool constrain_curve_position(int stage);
    bool constrain_skeleton_position(int stage);
    // The current person's joint to the position (pinned), its curve sets
    // laid out again and the set of the joint's limb warped to follow.
    void warp_curves_from_skeleton_movement(int vertex, const HLXVisionLib::VPoint2D& position);
    // The warped persons become a copy of models and the tree's offsets
    // offsets (when not empty); the sliders follow the body, the canvas
    // repaints.
    void restore_warped_models(const BodySculpting::BodyModels& models, const HLXVisionLib::VArray& offsets);
    // Every outline forgets its drag.
    void end_curve_drags();
    // The warped persons at the last press on an outline or a joint (or at
    // the entry); null before.
    const BodySculpting::BodyModels* inq_warped_models_snapshot() const { return warped_models_snapshot.get(); }
    bool inq_local_drag() const { return local_drag_flag; }

    Q_INVOKABLE void slider_changed(QString slider_name, double slider_value);
    Q_INVOKABLE void preview_slider(QString slider_name);
    Q_INVOKABLE void reset_slider(QString slider_name);
    // The header's on/off button. While a file is open and the mode is not
    // busy, a change of the section's state pushes one switch of both
    // warping sections; asking for the state the section is already in
    // pushes nothing (an "off" while off would save the unwarped body as
    // the user's warp).
    Q_INVOKABLE void set_section_on_from_qml(bool section_on);
    // "R" switches the warping sections off (when they are on).
    void key_press(QKeyEvent* event) override;

    // The user's warp while the warping sections are off: the brush
    // offsets, the warped models and the tree's offsets that an "on" puts
    // back. Snapshots are shared, never changed.
    struct SavedWarp
    {
        HLXVisionLib::VPoint2DVec brush_offsets;
        std::shared_ptr<const BodySculpting::BodyModels> models;
        HLXVisionLib::VArray slider_offsets;
    };
    const SavedWarp& inq_saved_warp() const { return saved_warp; }
    void set_saved_warp(const SavedWarp& warp) { saved_warp = warp; }

    // The warped body follows current_shape_vector; the canvas repaints.
    void update_curves_warp_and_draw();
    // Every slider from the shape (the masked form when mask is not empty),
    // busy meanwhile.
    void update_sliders_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask);
    // current_shape_vector and every slider from the warped body, busy
    // meanwhile.
    void update_sliders_from_warped_model();
    void update_skeleton_curves_sliders_and_draw();

    KYBodySliderControl* inq_slider_control() const { return slider_control.get(); }
    const HLXVisionLib::VArray& inq_current_shape_vector() const { return current_shape_vector; }
    void set_current_shape_vector(const HLXVisionLib::VArray& shape) { current_shape_vector = shape; }

private:
    // The tree's masks have the length of the person's shape vector.
    bool tree_fits_person() const;
    void take_snapshot();
    // The curve overlay i shows: the current person's curve i.
    BodySculpting::BodyCurve* inq_overlay_curve(size_t i) const;
    // Its number in the list of every person's curves.
    int inq_models_curve_index(const BodySculpting::BodyCurve* curve) const;
    // A record to the session-data collector.
    void report(const char* record, std::initializer_list<std::pair<const char*, double>> parameters) const;

    std::unique_ptr<KYBodySliderControl> slider_control;
    HLXVisionLib::VArray current_shape_vector;
    SavedWarp saved_warp;
    // A local drag's curve set mean at its start; empty otherwise.
    HLXVisionLib::VArray curve_set_mean;
    // The last point an ordinary outline drag pinned; unset at a press.
    HLXVisionLib::VPoint2D previous_drag_point;
    std::unique_ptr<BodySculpting::BodyModels> warped_models_snapshot;
    // The last press or release was with the right button or Shift.
    bool local_drag_flag = false;
    // The joint drag has moved the warped body since the press.
    bool skeleton_drag_moved = false;
    HLXVisionLib::VTimer drag_timer;
    int drag_updates = 0;
};
