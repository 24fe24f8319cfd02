// KYBodyModeMarkupViewMaybeAdjust: the body-fitting stage
// ("MARKUP_VIEW_MAYBE_ADJUST", right canvas, QML "view_maybe_adjust_mode").
// After the gender choice it fits the subject's whole body with the body
// estimator behind the progress estimate, then shows the fitted curves over
// the dimmed picture with the finish-markup dialog: accept leaves markup
// through "MARKUP_VIEW", modify goes to the skeleton stage.
//
// Threads: its initialiser is threaded. On the worker run only the
// estimator's calls (preprocess, find_body, the curve fit), the tutorial's
// override read and the copy of the fitted model; everything that touches
// the project, the canvases, the undo stack or the hub runs on the GUI
// thread, before and after, in that order.
//
// No fit is made without an estimator (a missed face was confirmed, or no
// networks are installed) or once the skeleton stage has been visited; a
// fit that gives no model or throws warns once and keeps the current
// model. In every case the joints are pinned, the validity updated and the
// dialog shown.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include <functional>
#include <memory>
#include <vector>

class KYBodyDrawCurveSpline;
class KYBodyDrawSkeletonEdit;

namespace BodySculpting {
class BodyModel;
}

class KYBodyModeMarkupViewMaybeAdjust : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupViewMaybeAdjust(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"); }
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    // Prints "Mouse pressed " and does nothing else.
    void mouse_press(QMouseEvent* event) override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    // Return: move_to_edit; Space: the curve stage; else the zoom keys.
    void key_press(QKeyEvent* event) override;
    void draw() override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    KYBodyModeInitialiser* create_initialiser() override;
    virtual void draw_curves();

    void fit_body_model();
    // While a tutorial of session type 1 runs, its prepared model file
    // replaces the fit; a missing or unreadable file leaves the fit.
    void handle_tutorial_override_model(std::shared_ptr<BodySculpting::BodyModel> model);
    void add_curves(KYBodyCanvasController* controller);

    bool inq_show_curves() const { return show_curves; }
    void set_show_curves(bool value) { show_curves = value; }
    bool inq_show_skeleton() const { return show_skeleton; }
    void set_show_skeleton(bool value) { show_skeleton = value; }
    const std::vector<KYBodyDrawCurveSpline*>& inq_curve_overlays() const { return curve_overlays; }
    KYBodyDrawSkeletonEdit* inq_skeleton_overlay() const { return skeleton_overlay; }
    // Whether the last initialisation fitted a model and installed it.
    bool inq_fitted() const { return fitted; }
    // How often the one-in-four draw for the session-data record fell.
    int inq_session_records_requested() const { return session_records_requested; }

    // The curve overlays' bones, by overlay index (the body model's curve
    // order).
    static int inq_overlay_bone(int overlay);

    // Runs f on the GUI thread (at once when called there), waiting for it.
    static void run_on_gui_thread(const std::function<void()>& f);

public slots:
    void move_to_edit();
    void go_to_next_mode();

    // Shared with "MARKUP_VIEW": the one-in-four draw (VRandUniform) that
    // asks for a session-data record, and the reset of the body-shape
    // changes when the user had edited and then changed the markup.
    static bool draw_session_record();
    static void reset_edits_if_markup_changed(KYBodySession* session);

private:
    // The estimator's fit on the worker; null (warned) when it gives no model
    // or throws. Inputs read on the GUI thread beforehand.
    std::unique_ptr<BodySculpting::BodyModel> run_fit();
    // The fitted model takes the current model's face, head joints and skin
    // map and becomes the project's person (GUI thread).
    void install_fitted_model(BodySculpting::BodyModel* model);
    // Pins, validity, bone order, the dialog (GUI thread).
    void finish_fit();

    std::vector<KYBodyDrawCurveSpline*> curve_overlays;
    KYBodyDrawSkeletonEdit* skeleton_overlay = nullptr;
    bool show_curves = true;
    bool show_skeleton = true;
    bool fitted = false;
    int session_records_requested = 0;
};
