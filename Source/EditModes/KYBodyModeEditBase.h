// KYBodyModeEditBase: the common base of the right-canvas edit sections
// ("EDIT_SHAPE", "EDIT_TOOLS", "EDIT_FACE", "EDIT_SKIN", "EDIT_PICTURE",
// "EDIT_CONSTRAINTS"). Their left mode is an "EDIT_VIEW" unless the section
// has a companion of its own.
//
// Entering a section prepares the project for editing (warped models,
// the warper's weight, displayed picture sizes, curve visibility and bone
// validity), and post_initialise autosaves at most once per threshold.
// The right canvas carries one outline overlay per body curve slot (18),
// the skeleton joints and the face box, and in developer mode the warp
// mesh; "S", "C" and "M" toggle them. Return or Enter held shows the
// unretouched picture. In developer mode "W" puts the full-resolution
// warped photograph on the debug display (HLXVisionLib::VDisplay).
//
// The before/after animation: start_animation and stop_animation switch it
// and tell the interface (setAnimating on the signal hub); while it plays
// the mode neither renders its canvas picture nor updates its overlays.
// Every push, undo or redo on the controller's undo stack, every mouse
// press and every key but "A" and Control stops it.
//
// busy_flag counts nested busy sections (initialisation, a change being
// processed, the native side setting the QML controls); hold it through a
// BusyGuard so an inner helper never clears an outer section's flag. QML
// calls arriving while it is set are dropped by the derived modes.
#pragma once

#include "HLXVisionLib/Image/VImage.h"
#include "Source/Modes/KYBodyModeBase.h"

#include <vector>

class KYBodyDrawCurveSpline;
class KYBodyDrawFace;
class KYBodyDrawSkeletonEdit;
class KYBodyDrawWarpAndPhotometricAnimation;
class VQMeshDraw;

namespace BodySculpting {
class BodyModelWarper;
class ImageManipulator;
}

class KYBodyModeEditBase : public KYBodyModeBase
{
    Q_OBJECT

public:
    // Holds the mode busy for its scope; nests.
    class BusyGuard
    {
    public:
        explicit BusyGuard(KYBodyModeEditBase* mode) : mode(mode) { ++mode->busy_depth; }
        ~BusyGuard() { --mode->busy_depth; }
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;

    private:
        KYBodyModeEditBase* mode;
    };

    explicit KYBodyModeEditBase(KYBodyMain* main);
    ~KYBodyModeEditBase() override;

    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void key_release(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    // Nothing while the animation runs; else the base's.
    void update_canvas_image() override;
    void draw() override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // Autosaves the project when the autosave is older than its threshold.
    void post_initialise() override;
    void initialise_associated_left_mode() override;

    virtual void start_animation();
    bool inq_animation_running() const;
    KYBodyDrawWarpAndPhotometricAnimation* inq_animation() const { return animation; }

    // The outlines of the current person's warped curves: each overlay takes
    // its curve's spline and stays visible only while it was, the curve is
    // visible and its bone valid and inside the photograph; layered by the
    // bone priorities so front bones paint over back ones. All hidden while
    // show_curves_flag is clear.
    virtual void draw_curves();
    // draw_curves, then only the curves of the warped model's curve set.
    void draw_one_curve_set(int curve_set);
    void draw_skeleton();
    void draw_face();
    void draw_mesh();

    // The whole photograph through the warp as it stands, at full
    // resolution: a copy of level 0 of the project's unwarped mip-map with
    // the original mip-map warped into it over the copy's rectangle (no
    // whole-picture adjustments or retexturing). Empty, with a warning,
    // before a picture and a warper exist.
    HLXVisionLib::VImage inq_high_res_warped_image();
    // In developer mode, the key "W": the high-resolution warped image on
    // the debug display (written to the log folder while it is on).
    void show_high_res_warped_image();

    void add_curves(KYBodyCanvasController* controller);
    void add_skeleton(KYBodyCanvasController* controller);
    void add_face(KYBodyCanvasController* controller);

    // Switches the mode's section: with the mode busy, tells the QML
    // header through setSectionOn (so its echo, arriving while busy, pushes
    // nothing), then records the flag.
    virtual void set_section_on(bool section_on);
    // The name the QML section goes by on the signal hub; the mode's
    // handle unless the section has a name of its own.
    virtual QString inq_section_handle() const { return inq_handle(); }
    // The radius in picture pixels over which a local outline drag bends
    // the curve: the tools section's brush gives it; sections without one
    // have none (0, the drag pins the curve to the point).
    virtual double inq_local_curve_brush_size_in_pixels() { return 0.0; }

    bool inq_busy() const { return busy_depth > 0; }
    bool inq_section_on() const { return section_on_flag; }
    const std::vector<KYBodyDrawCurveSpline*>& inq_curve_overlays() const { return curve_overlays; }
    KYBodyDrawSkeletonEdit* inq_skeleton_overlay() const { return skeleton_overlay; }
    KYBodyDrawFace* inq_face_overlay() const { return face_overlay; }
    VQMeshDraw* inq_mesh_overlay() const { return mesh_overlay; }
    bool inq_show_skeleton() const { return show_skeleton_flag; }
    bool inq_show_curves() const { return show_curves_flag; }
    bool inq_show_face() const { return show_face_flag; }
    bool inq_show_mesh() const { return show_mesh_flag; }
    bool inq_cursor_pushed() const { return cursor_pushed_flag; }

    // The number of body curve slots, and the edge colour of each slot's
    // outline.
    static constexpr int no_curve_overlays = 18;
    static int curve_overlay_colour_index(int overlay);

public slots:
    void stop_animation();

protected:
    BodySculpting::ImageManipulator* image_manipulator = nullptr;
    BodySculpting::BodyModelWarper* body_model_warper = nullptr;
    std::vector<KYBodyDrawCurveSpline*> curve_overlays;
    KYBodyDrawSkeletonEdit* skeleton_overlay = nullptr;
    KYBodyDrawFace* face_overlay = nullptr;
    VQMeshDraw* mesh_overlay = nullptr;
    bool show_skeleton_flag = true;
    bool show_curves_flag = true;
    bool show_face_flag = false;
    bool objects_added_flag = false;
    // Busy from construction until the end of the first initialise_mode.
    int busy_depth = 1;
    bool section_on_flag = true;
    bool show_mesh_flag = false;

private:
    KYBodyDrawWarpAndPhotometricAnimation* animation;
    bool cursor_pushed_flag = false;
    bool entered_once = false;
};
