// KYBodyModeEditConstraints: the warp fixer ("EDIT_CONSTRAINTS", right canvas): patches that hold parts of the photograph in place while the body is warped, drawn on the left canvas ("EDIT_CONSTRAINTS_MARKUP").
//
// The right canvas shows the warped result without skeleton or curves
// (the edit keys bring them back) and a hint that follows the pointer; a
// press there only asks the interface to explain where patches are made.
// The mode owns the warp fixer's controller (QML's
// constrained_warping_interface) and hands the controls of the warp's
// borders and patches to the section.
//
// Its section ("constraints") switches every constraint on or off: off, the
// warp runs on an empty constraint manager, so the body is warped as if no
// patch existed, while the patches themselves are kept for a later "on".
//
// Control names, exact and case-sensitive: "borders_constraint_strength_slider"
// (or "..._spin"), "borders_constraint_stickiness_slider",
// "constraints_strength_slider" / "..._spin" and "constraints_stickiness_slider"
// / "..._spin" (the mean over the selected regions, 0.5 with none selected).
// Setting a name that contains "slider" renders the right canvas again; the
// "_spin" names change the value without repainting.
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyConstrainedWarpingInterface;
class KYBodyModeEditConstraintsMarkup;
class VQLabelHTMLDraw;

namespace BodySculpting {
class ImageWarper;
class WarpParameterInterface;
}

class KYBodyModeEditConstraints : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditConstraints(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS"); }
    QString inq_section_handle() const override { return QStringLiteral("constraints"); }
    void set_left_right_canvas_titles() override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void reset() override;
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    HLXVisionLib::VString inq_default_canvas_visibility() const override;
    HLXVisionLib::VRect inq_default_view_rect() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // Creates the markup mode once, with its connections.
    void initialise_associated_left_mode() override;

    KYBodyModeEditConstraintsMarkup* inq_markup_mode() const;
    VQLabelHTMLDraw* inq_hint_label() const { return hint_label; }

    // --- QML ---------------------------------------------------------------------------
    Q_INVOKABLE void set_auto_constraint_threshold(double value);
    Q_INVOKABLE void set_tool_radius(QString tool_name, double radius);
    Q_INVOKABLE void set_tool(QString tool_name);
    // The QML header's switch: with the mode not busy and a picture open,
    // an undoable section change; the flag follows in every case.
    Q_INVOKABLE void set_section_on_from_qml(bool on);
    Q_INVOKABLE double inq_mls_weight_parameter();
    Q_INVOKABLE void set_mls_weight_parameter(double value_from_qml);
    Q_INVOKABLE double inq_mls_max_weight();
    Q_INVOKABLE void set_mls_max_weight(double value_from_qml);
    Q_INVOKABLE void set_fix_borders(bool value_from_qml);
    Q_INVOKABLE void set_control_value(QString control_name, double value_from_qml);
    Q_INVOKABLE double inq_control_value(QString control_name);
    Q_INVOKABLE KYBodyConstrainedWarpingInterface* inq_constrained_warping_interface() const
    {
        return constrained_warping_interface;
    }
    Q_INVOKABLE int inq_constraint_count() const;

    // The section change itself (the undo command's redo, and undo with
    // the opposite): the warp uses the real or the empty constraint manager
    // and the right canvas is rendered again.
    void apply_section_on_changes(bool on);
    void hide_recalculating_dialog_box();

signals:
    void setAutoConstraintThreshold(double slider_value_from_core);
    void setFixBorders(bool bool_value_from_core);
    void setCurrentToolRadius(double value_from_core);
    void setControlValue(QString control_name, double value_from_core);
    void constraintCountChanged();

public slots:
    // The warped picture rendered again after a patch edit.
    void constraints_changed();
    // The wait cursor and the "recalculating" overlay while the warp is
    // solved again.
    void show_recalculating_dialog_box();
    // The section follows the manager's choice of the empty set.
    void handle_warp_constraint_manager_changed();

private:
    BodySculpting::ImageWarper* inq_image_warper() const;
    BodySculpting::WarpParameterInterface* inq_warp_parameters() const;
    // update_canvas_image and a repaint of the right canvas.
    void render_and_repaint();

    KYBodyConstrainedWarpingInterface* constrained_warping_interface;
    VQLabelHTMLDraw* hint_label = nullptr;
};
