// KYBodyModeEditTools: the shape tools section ("EDIT_TOOLS", right canvas,
// the QML section "shape tools", context property tools_mode). Nine tools:
//
//   0 "bulge_buster"     straightens a small bulge of the outline (preview)
//   1 "drag"             MeshBrushWarpMove        5 "drag rigid"  MeshBrushWarpMoveRigid
//   2 "expand"           MeshBrushWarpDilate      7 "contract"    MeshBrushWarpContract
//   4 "repair"           MeshBrushRigidRevert     8 "revert"      MeshBrushRevert
//   3 "edit body"        drags a body curve or a joint of the warped body
//   6 "edit body local"  drags a body curve locally under the square cursor
//
// Opposite tools (right button or Shift, back on release): drag and drag
// rigid, expand and contract, edit body and edit body local, repair and
// revert; the bulge buster has none. A brush stroke from press to release
// is one merged CommandToolsWarp; while the button is held the press time
// line adds a step every 20 ms (drag rigid only after 200 ms). Curve and
// joint drags move the warped body for feedback and push one command at the
// release.
//
// Radii are in face widths of the project's first body model (the circle
// cursor's brush size); the bulge search radius uses the current person's
// face. QML calls arriving while the mode is busy (the native side setting
// the QML controls) are dropped. GUI thread only.
#pragma once

#include "BodySculpting/Model/BulgesEstimator.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QTimeLine;
class KYBodyDrawBulgeBusterPreview;
class KYBodyDrawCircleCursor;
class KYBodyDrawSquareCursor;
class KYBodyModeEditShape;

namespace BodySculpting {
class BodyModels;
}

class KYBodyModeEditTools : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    enum Tool : int {
        TOOL_BULGE_BUSTER = 0,
        TOOL_DRAG = 1,
        TOOL_EXPAND = 2,
        TOOL_CURVES = 3,
        TOOL_REPAIR = 4,
        TOOL_DRAG_RIGID = 5,
        TOOL_CURVES_LOCAL = 6,
        TOOL_CONTRACT = 7,
        TOOL_REVERT = 8
    };
    static constexpr int no_tools = 9;
    // Curve and joint drag stages.
    enum Stage : int { STAGE_PRESS = 0, STAGE_MOVE = 1, STAGE_RELEASE = 2 };

    explicit KYBodyModeEditTools(KYBodyMain* main);
    ~KYBodyModeEditTools() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_TOOLS"); }
    QString inq_section_handle() const override { return QStringLiteral("shape tools"); }

    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void mouse_release_right(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void key_release(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void change_bounds(const HLXVisionLib::VRect& rect) override;
    void draw() override;
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    // The body's bounds on the canvas; empty without a person.
    HLXVisionLib::VRect inq_default_view_rect() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // The base's outlines; with the bulge buster's preview shown, none
    // inside its square.
    void draw_curves() override;

    // --- Queries ---------------------------------------------------------------------
    // The radius (face widths) of the current tool; 0 for a number above 8.
    double inq_brush_size() const;
    double inq_current_tool_strength() const;
    // (0.15 + 0.03 radius[0]) times the current person's face width; 0
    // without a person.
    double inq_bulge_search_radius() const;
    // 50 without a body model, else the square cursor's size in pixels.
    double inq_local_curve_brush_size_in_pixels();
    int inq_current_tool() const { return current_tool; }
    double inq_tool_radius(int tool) const;
    double inq_tool_strength(int tool) const;
    // The QML identifier of a tool number ("" for none).
    static QString inq_tool_name(int tool);
    // The tool's analytics name ("" for the curve tools).
    static QString inq_tool_analytics_name(int tool);
    // The tool a right press or Shift switches to; the same tool for the
    // bulge buster.
    static int inq_opposite_tool(int tool);
    static bool inq_is_brush_tool(int tool);

    KYBodyDrawCircleCursor* inq_circle_cursor() const { return circle_cursor; }
    KYBodyDrawSquareCursor* inq_square_cursor() const { return square_cursor; }
    KYBodyDrawBulgeBusterPreview* inq_bulge_preview() const { return bulge_preview; }
    QTimeLine* inq_press_timeline() const { return press_timeline; }
    // The estimator over the current project.
    BodySculpting::BulgesEstimator* inq_bulge_estimator();
    KYBodyModeEditShape* inq_shape_mode() const { return shape_mode; }
    // The warped models when the present curve or joint drag began (the
    // "before" of its command); null before the first drag.
    const BodySculpting::BodyModels* inq_drag_start_models() const { return drag_start_models.get(); }
    const HLXVisionLib::VPoint2D& inq_previous_brush_point() const { return previous_brush_point; }
    bool inq_stored_show_curves() const { return stored_show_curves; }
    bool inq_stored_show_skeleton() const { return stored_show_skeleton; }
    bool inq_left_button_down() const { return left_button_down; }
    bool inq_right_button_down() const { return right_button_down; }
    bool inq_shift_down() const { return shift_down; }
    // Brush steps pushed since the last press.
    int inq_no_stroke_steps() const { return stroke_steps; }
    // The circle cursor's brush radius in pixels.
    double inq_brush_radius_in_pixels();
    // Where the brush acts: the circle cursor's position, else the last
    // pointer position.
    HLXVisionLib::VPoint2D inq_brush_centre() const;

    // Moves the current warped skeleton's joint to the position (pinned),
    // brings every curve set up to date and warps the curves of the joint's
    // curve set.
    void warp_curves_from_skeleton_movement(int vertex, HLXVisionLib::VPoint2D position);

    // The curve drag: stage press, move or release, global or local; true
    // when a curve moved.
    bool constrain_curve_position(int stage, bool local);
    // The joint drag; true when a joint moved.
    bool constrain_skeleton_position(int stage);

signals:
    void setCurrentToolRadius(double value_from_core);
    void setCurrentToolStrength(double value_from_core);
    void setToolStrength(QString brush_name_from_core, double brush_strength_from_core);
    void setToolRadius(QString brush_name_from_core, double brush_radius_from_core);
    void nextTool();
    void updateLiteMode();
    void setCurrentTool(QString tool_name_from_core);
    void curveMoved();
    void dragToolUsed();
    void dragRigidToolUsed();
    void expandToolUsed();
    void contractToolused();
    void revertToolUsed();
    void repairToolUsed();
    void bulgeBusterToolUsed();

public slots:
    void mouse_pressed_update(qreal val);
    void set_curves_tool();
    void set_curves_local_tool();
    void set_drag_tool();
    void set_expand_tool();
    void set_contract_tool();
    void set_repair_tool();
    void set_revert_tool();
    void set_bulge_buster_tool();
    void set_drag_rigid_tool();
    // The header's on/off button: by the shape section's rules (not busy, a
    // file open, a change of state) one switch of both warping sections.
    void set_section_on_from_qml(bool section_on);
    void set_brush_size_from_qml(double brush_size);
    void set_tool_strength_from_qml(double tool_strength);

private:
    // The brush tools and the bulge buster: their overlays, cursors hidden,
    // the tool set, the curve constraints folded in and the warper's curves
    // dirty.
    void choose_brush_tool(int tool);
    // The curves and the skeleton shown or not, the curve overlays with
    // the curves.
    void show_overlays(bool curves, bool skeleton);
    // The overlays a tool shows when chosen.
    void show_tool_overlays(int tool);
    // The overlays and cursors the current tool's choice shows, on new display objects.
    void show_current_tool_overlays();
    // The brush cursors and the bulge preview off the canvas.
    void hide_brush_cursors();
    // The warper's curves marked for recomputing, then the canvas drawn.
    void draw_with_curves_dirty();
    void change_to_opposite_tool();
    // A CommandToolsWarp from the previous brush point; first starts a
    // stroke.
    void push_warp_step(bool first);
    void stop_press_timeline();
    // Emits the tool's used signal and reports it to the analytics.
    void report_tool_used();
    // The face width of the current person (0 without one).
    double current_face_width() const;
    void keep_drag_start_models();
    void mark_modified() const;
    void refresh_and_draw();
    // One record of the session data.
    void report(const char* record, const std::vector<std::pair<const char*, double>>& values) const;
    // The event's picture position; not set without a canvas.
    HLXVisionLib::VPoint2D pointer_position(QMouseEvent* event) const;

    KYBodyDrawCircleCursor* circle_cursor;
    KYBodyDrawSquareCursor* square_cursor;
    KYBodyDrawBulgeBusterPreview* bulge_preview;
    QTimeLine* press_timeline;
    std::array<double, no_tools> tool_radius;
    std::array<double, no_tools> tool_strength;
    HLXVisionLib::VArray local_curve_mean;
    BodySculpting::BulgesEstimator bulge_estimator;
    KYBodyModeEditShape* shape_mode = nullptr;
    std::shared_ptr<const BodySculpting::BodyModels> drag_start_models;
    int current_tool = TOOL_BULGE_BUSTER;
    HLXVisionLib::VPoint2D press_point;
    HLXVisionLib::VPoint2D previous_brush_point;
    HLXVisionLib::VPoint2D bulge_press_point;
    // The last image point given to a curve-set positioner in a global
    // curve drag.
    HLXVisionLib::VPoint2D previous_curve_point;
    bool left_button_down = false;
    bool right_button_down = false;
    bool shift_down = false;
    bool moved = false;
    // The display choices the curve tools restore; "C" toggles the curves'.
    bool stored_show_curves = true;
    bool stored_show_skeleton = true;
    bool pointer_in_canvas = false;
    // The joint of the present joint drag has been moved.
    bool joint_moved = false;
    HLXVisionLib::VPoint2D pointer_point;
    int stroke_steps = 0;
};
