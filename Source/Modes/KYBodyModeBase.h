// KYBodyModeBase: the base of every interaction mode (markup stages,
// navigator, null modes, edit sections). While active a mode is bound to
// one of the three canvas items, receives that canvas's pointer, wheel and
// key input from the canvas controller, renders the picture the canvas
// shows and owns the overlays it adds to the canvas.
//
// Life of a mode: inactive (no canvas) -> begin_mode (bound to its canvas,
// modeStarting) -> display objects added by the canvas controller
// (ready_to_draw) -> end_mode (modeEnding, display objects cleared, view
// rectangle and canvas visibility remembered) -> inactive. The main
// controller owns the modes and switches them.
//
// A right mode has one associated left mode, created on first need and
// owned by it: its own companion, else a null mode of the left canvas. It
// is begun and ended together with the right mode.
//
// GUI thread, except initialise_mode of a mode whose initialiser is threaded
// (the body fit), which runs on the initialiser's thread; the base's part of
// it hands everything that touches the canvases, the overlay, the cursor or
// the hub to the GUI thread and waits.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "Source/Modes/KYImageType.h"

#include <QObject>
#include <QString>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class VQCanvas;
class ZGeneralPixelMap;

class KYBodyCanvas;
class KYBodyCanvasController;
class KYBodyMain;
class KYBodyModeInitialiser;
class KYBodySession;

namespace BodySculpting {
class BodyModelProject;
}

class KYBodyModeBase : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyModeBase(KYBodyMain* main);
    // Deletes the associated left mode and the initialiser.
    ~KYBodyModeBase() override;

    KYBodyModeBase(const KYBodyModeBase&) = delete;
    KYBodyModeBase& operator=(const KYBodyModeBase&) = delete;

    // --- Overridable -------------------------------------------------------------
    virtual QString inq_handle() const = 0;
    // Unbinds the canvas and remembers view and visibility; true, doing
    // nothing, while inactive. With a left mode its result is returned.
    virtual bool end_mode(const HLXVisionLib::VString& next_mode);
    // The "before"/"after" titles and the section colour on the hub.
    virtual void set_left_right_canvas_titles();
    virtual void add_display_objects(KYBodyCanvasController* controller);
    virtual void clear_display_objects();
    virtual void mouse_move(QMouseEvent* event);
    virtual void mouse_press(QMouseEvent* event);
    virtual void mouse_double_click(QMouseEvent* event);
    virtual void mouse_press_alt(QMouseEvent* event);
    virtual void mouse_release(QMouseEvent* event);
    virtual void mouse_release_right(QMouseEvent* event);
    // The zoom keys: "+"/"=" in, "-"/"_" out, "1" the picture, "2" the body
    // and "3" the face (those two not in "MARKUP_FACE"); others are ignored.
    virtual void key_press(QKeyEvent* event);
    virtual void key_release(QKeyEvent* event);
    // Gives the keyboard focus back to the QML window.
    virtual void leave_event(QEvent* event);
    virtual void enter_event(QEvent* event);
    // Zooms all canvases by 1 + 0.02 * delta / -120: one notch forward, 0.98.
    virtual void wheel_moved(QWheelEvent* event);
    // Renders the picture of the canvas kind for the current view, dims it
    // when greyscale is set and hands it to the canvas item.
    virtual void update_canvas_image();
    // Fits the rectangle to the canvas size and zooms the canvas to it.
    virtual void change_bounds(const HLXVisionLib::VRect& rect);
    virtual HLXVisionLib::VRect inq_view_rect() const;
    virtual void draw();
    // Forgets the remembered view and visibility (the project was closed).
    virtual void reset();
    virtual bool init();
    virtual bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                           bool curves_changed, bool occlusions_changed);
    virtual HLXVisionLib::VString inq_default_canvas_visibility() const;
    virtual HLXVisionLib::VRect inq_default_view_rect() const;
    // Binds the canvas of the kind and begins the left mode.
    virtual void initialise_mode(const HLXVisionLib::VString& handle);
    virtual void post_initialise();
    // A right mode without a left mode gets a null mode of the left canvas.
    virtual void initialise_associated_left_mode();
    // A synchronous initialiser for this mode.
    virtual KYBodyModeInitialiser* create_initialiser();

    // --- Non-virtual -------------------------------------------------------------
    void set_ready_to_draw_flag(bool ready) { ready_to_draw = ready; }
    bool inq_ready_to_draw() const { return ready_to_draw; }
    BodySculpting::BodyModelProject* inq_project() const;
    // Runs initialise_mode through the initialiser (created on first use),
    // then post_initialise.
    void begin_mode(const HLXVisionLib::VString& handle);
    // The picture for the canvas kind, or null (nothing to show, the canvas
    // hidden): no greyscale, nothing shown.
    ZGeneralPixelMap* render_canvas_image();
    // Dims and desaturates the part of the map the view shows (alpha kept).
    void convert_to_grayscale(ZGeneralPixelMap* image) const;
    // The same on the rows [row_begin, row_end) and columns [col_begin,
    // col_end) of the map, clipped to it.
    static void convert_to_grayscale(ZGeneralPixelMap* image, int col_begin, int col_end, int row_begin,
                                     int row_end);
    void set_pixmap(ZGeneralPixelMap* image, double device_pixel_ratio);
    void reset_canvas_visibility() { canvas_visibility = HLXVisionLib::VString(); }
    // Another mode may hand this one the layout it opens with.
    void set_canvas_visibility(const HLXVisionLib::VString& visibility) { canvas_visibility = visibility; }
    HLXVisionLib::VString inq_canvas_visibility();
    // Another mode may hand this one the view it opens with.
    void set_previous_view_rect(const HLXVisionLib::VRect& rect) { previous_view_rect = rect; }
    // The view the mode had when last ended, else its default view, else
    // (logged as "<handle> empty") the current view.
    HLXVisionLib::VRect inq_previous_view_rect() const;
    // Null unless a right mode; else the left mode, created first if need be.
    KYBodyModeBase* inq_associated_left_mode();
    // Puts the system pointer over a picture point of the mode's canvas.
    void move_mouse(HLXVisionLib::VPoint2D image_point);
    // While a tutorial runs: the drawing "instructions.svg" beside the
    // session's file (its variant for the interface language when there is
    // one) stretched over the picture on the drawing canvas, under every
    // overlay.
    void add_tutorial_instructions_to_canvas();

    KYBodyMain* inq_main() const { return main; }
    KYBodySession* inq_session() const { return session; }
    KYBodyCanvas* inq_canvas() const { return canvas; }
    VQCanvas* inq_drawing_canvas() const { return drawing_canvas; }
    KYImageType inq_image_type() const { return image_type; }
    bool inq_draw_warped() const { return draw_warped; }
    void set_draw_warped(bool warped) { draw_warped = warped; }
    bool inq_greyscale() const { return greyscale; }
    void set_greyscale(bool grey) { greyscale = grey; }
    KYBodyModeInitialiser* inq_initialiser() const { return initialiser; }

signals:
    void modeStarting();
    void modeEnding();

protected:
    // The first part of initialise_mode, always on the GUI thread: binds the
    // canvas of the kind (and, for a right mode, its visibility and titles)
    // and creates the left mode.
    void bind_canvas();

    // For right modes with a companion of their own: creates it as the left
    // mode unless there is one.
    template <typename LeftMode>
    void create_left_mode()
    {
        if (image_type == RIGHT_IMAGE && !left_mode)
            left_mode = new LeftMode(main);
    }

    KYBodyMain* main;
    KYBodyCanvas* canvas = nullptr;
    VQCanvas* drawing_canvas = nullptr;
    KYBodySession* session;
    KYImageType image_type = RIGHT_IMAGE;
    bool draw_warped = false;
    KYBodyModeBase* left_mode = nullptr;
    HLXVisionLib::VRect previous_view_rect;
    HLXVisionLib::VString canvas_visibility;
    bool ready_to_draw = false;
    bool greyscale = false;
    KYBodyModeInitialiser* initialiser = nullptr;
};
