// KYBodyModeEditConstraintsMarkup: the left-canvas companion of the warp fixer ("EDIT_CONSTRAINTS_MARKUP").
//
// It shows the unwarped photograph in grey and hands every pointer and key
// event to the warp fixer's controller, whose tools paint and edit the
// patches on this canvas. Its init() runs the background analysis (the
// photograph's straight lines, the hand and foot contours, the persons'
// constraints) once per reset(); entering the mode again does not repeat
// it, so the persons' constraints are never added twice.
//
// The inside-body map: height rows by width columns of the photograph, 1
// inside every person's body polygons grown by 1.2 pixels and on the
// one-pixel frame of the image, 0 elsewhere. It is made again on every
// entry and whenever the skeleton, curves or occlusions change; the
// controller uses it as its brush exclusion mask, and the line estimator
// (sharing it, never copying it) as its exclusion mask.
//
// The automatic-constraint threshold: the QML slider value s in [0, 1]
// maps to the manager's threshold t = (1 - s) / 10, with s = 0 meaning the
// default 10000 (no automatic constraints); t is rounded to single
// precision as the stored value is.
#pragma once

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Modes/KYBodyModeBase.h"

#include <memory>

namespace BodySculpting {
class ImageWarpConstraintManagerInterface;
class ImageWarper;
}

class KYBodyConstrainedWarpingInterface;

class KYBodyModeEditConstraintsMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    static constexpr double DEFAULT_AUTO_CONSTRAINT_THRESHOLD = 10000.0;

    KYBodyModeEditConstraintsMarkup(KYBodyMain* main, KYBodyConstrainedWarpingInterface* interface = nullptr);
    ~KYBodyModeEditConstraintsMarkup() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS_MARKUP"); }
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void key_release(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void draw() override;
    // The base's, and the background analysis is due again.
    void reset() override;
    // The background analysis unless it ran since the last reset; the view
    // rectangle is forgotten. True.
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;

    // The image warper's constraint manager interface; null without a
    // picture and person.
    BodySculpting::ImageWarpConstraintManagerInterface* inq_warp_constraint_manager_interface() const;

    void calculate_inside_body_polygon_map();
    // An empty image before the first computation or without a picture.
    const HLXVisionLib::VImage& inq_inside_body_map() const;
    bool inq_background_analysed() const { return background_analysed_flag; }
    KYBodyConstrainedWarpingInterface* inq_constrained_warping_interface() const
    {
        return constrained_warping_interface;
    }

    static double inq_transform_constraint_threshold_value(double slider_value);
    static double inq_normalised_constraint_threshold_value(double threshold);
    // An undoable threshold change when it differs from the manager's.
    Q_INVOKABLE void set_auto_constraint_threshold(double slider_value);
    // The threshold's undo step: the manager takes it and estimates the
    // automatic regions afresh (on the estimate's thread).
    void apply_command(double threshold);
    // The regions and the estimator as an undo step keeps and restores them.
    BodySculpting::AutomaticConstraintWorker::State inq_constraint_state() const;
    void restore_constraint_state(const BodySculpting::AutomaticConstraintWorker::State& state);
    // Steps that reshape the body: their end asks for an estimate.
    static bool s_is_shape_edit(int command_id);
    // An estimate once no pointer button is held (the next event-loop turn
    // or the release).
    void shape_edit_made();
    // Only redraws the left canvas.
    void set_tool_radius(const QString& tool_name, double radius);
    void set_current_tool(const QString& tool_name);

signals:
    void constraints_changed();
    void auto_constraint_threshold_changed(double slider_value);
    void setCurrentToolRadius(double value_from_core);

protected slots:
    void auto_constraint_threshold_changed_slot(double threshold);
    void update_markup_canvas();
    void undo_index_changed(int index);
    void request_automatic_constraints();
    void lines_detected();
    // The regions of an estimate or a restore: the warp fixer's drawings
    // and the right canvas follow.
    void show_automatic_constraints();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BodySculpting::ImageWarper* inq_image_warper() const;
    // The manager's threshold signal to this mode, once per manager.
    void connect_manager(BodySculpting::ImageWarpConstraintManagerInterface* constraints);

    // A map with the rows [row_lo, row_hi) and columns [col_lo, col_hi)
    // its contours may have painted (zero elsewhere but the frame).
    struct PaintedMap {
        std::shared_ptr<HLXVisionLib::VImage> map;
        int row_lo = 0, row_hi = 0, col_lo = 0, col_hi = 0;
    };
    // The map in use (shared with the line estimator) and the one before.
    PaintedMap inside_body, spare_body;
    KYBodyConstrainedWarpingInterface* constrained_warping_interface;
    bool background_analysed_flag = false;
    // A shape edit was made since the last reset; one awaits its estimate.
    bool shape_edited = false;
    bool estimate_due = false;
    bool estimate_scheduled = false;
    bool watching_release = false;
};
