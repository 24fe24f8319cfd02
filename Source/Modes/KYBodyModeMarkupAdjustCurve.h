// KYBodyModeMarkupAdjustCurve: the curve markup stage ("MARKUP_ADJUST_CURVE",
// right canvas): the outline curves of the subject are checked and adjusted
// set by set, in the order right arm, left arm, right leg, left leg, spine.
// The photograph is shown in grey under the coloured curves. Dragging a
// curve handle pulls its curve through the pointer, clamped to the handle's
// possible region (CommandAdjustCurveMoveHandle); dragging a joint grip
// moves the skeleton joint and, on release, refits the body part's curves
// (CommandAdjustCurveMoveVertex). Every drag is one undo step. After the
// spine the stage hands over to the overlap stage when body parts overlap
// (or the markup tutorial runs), else to the markup review; before the
// right arm it goes back to the skeleton stage. Exposed to QML as
// "markup_adjust_curve_mode" and "adjust_curve_mode".
//
// The overlays belong to the canvas; the stage keeps plain pointers and
// forgets all of them when the canvas is cleared; everything that would
// use them does nothing until they exist again. GUI thread only.
#pragma once

#include "Source/Modes/KYBodyMarkupCurveHandle.h"
#include "Source/Modes/KYBodyModeBase.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <array>
#include <vector>

class KYBodyDrawAdjustCurveBone;
class KYBodyDrawCurveHandle;
class KYBodyDrawCurveRegion;
class KYBodyDrawCurveSpline;
class VQLabelHTMLDraw;

namespace BodySculpting {
class BodyCurveSet;
class Skeleton;
}  // namespace BodySculpting

namespace HLXVisionLib {
class VArray;
}

class KYBodyModeMarkupAdjustCurve : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupAdjustCurve(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_ADJUST_CURVE"); }
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void draw() override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;

signals:
    void curveEdited();

public:
    Q_INVOKABLE void setCurrentCurveSet(int curve_set);
    Q_INVOKABLE void nextCurveSet() { goto_next_curve_set(); }
    Q_INVOKABLE void prevCurveSet() { goto_prev_curve_set(); }

    // Tells the QML curve widget the body's gender and the current set.
    void update_curve_widget();
    // Animates the view to the current set's joints (a square, doubled).
    void zoom_to_curve_set();
    void goto_next_curve_set();
    void goto_prev_curve_set();
    void draw_curves();
    void draw_bone();
    void draw_possible_region();
    void draw_handles();
    // The dragged grip's index, -1 when none.
    int inq_curve_handle_being_dragged() const;
    int inq_bone_handle_being_dragged() const;
    // The mean of the joints of the set's bones; unset (0, 0) without bones.
    HLXVisionLib::VPoint2D inq_curve_set_position(int curve_set) const;
    // Refits curve set s to the present skeleton; a limb set refits the
    // spine after it.
    void update_curve_set_after_bone_move(int s);
    // A bone is valid exactly when its foreshortening factor exceeds 0.3.
    void set_bone_validity_from_foreshortening();
    // Each bone with a factor is valid exactly when its factor exceeds 0.3
    // (one seen end-on is hidden and skipped).
    static void set_bone_validity(BodySculpting::Skeleton* skeleton, const HLXVisionLib::VArray& factors);

    // Curve set s (by default the current one) of the current body model;
    // null without one.
    BodySculpting::BodyCurveSet* inq_current_set() const { return inq_set(current_curve_set); }
    BodySculpting::BodyCurveSet* inq_set(int s) const;
    // Copies set into curve set s, keeping its body model.
    void set_set(int s, const BodySculpting::BodyCurveSet& set);

    static const std::array<int, 5> curve_set_order;

    std::vector<KYBodyDrawCurveSpline*> curve_overlays;
    std::array<KYBodyDrawCurveSpline*, 2> spine_overlays{{nullptr, nullptr}};
    KYBodyDrawCurveRegion* region_overlay = nullptr;
    VQLabelHTMLDraw* hover_label = nullptr;
    KYBodyDrawAdjustCurveBone* bone_overlay = nullptr;
    std::vector<KYBodyDrawCurveHandle*> joint_handles;
    std::vector<KYBodyDrawCurveHandle*> curve_handle_overlays;
    std::vector<KYBodyMarkupCurveHandle> curve_handles;
    int current_curve_set = 0;
    HLXVisionLib::VRect zoom_rect;
    bool show_possible_region = false;
    bool left_for_overlaps = false;
    bool left_for_review = false;

private:
    // The display objects exist and may be drawn.
    bool inq_display_ready() const { return ready_to_draw && bone_overlay != nullptr; }
    // The step shared by every change of the current set.
    void enter_curve_set();
    // One pointer step; final on release.
    void drag_step(QMouseEvent* event, bool final_step);
    void switch_right_mode(const QString& name);
};
