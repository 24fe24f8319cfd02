// KYBodyCanvasController: the application's canvas controller. It hands
// every event of its canvas to the current mode of that canvas (the main
// controller's inq_mode_for_controller: the main mode for the right canvas,
// the left mode for the left one, the navigator mode for the navigator),
// runs the drawables' hit and drag steps, pans all views together while the
// pointer is dragged with Ctrl held, turns touch pans and pinches into view
// changes and offers the zoom operations.
//
// Mode calls are skipped while the canvas has no mode. Views changed here
// go through the view manager, so the three canvases stay in step. A pan or
// pinch on a canvas with no view (an item of no size) changes nothing.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "Source/Canvas/VQCanvasController.h"

class KYBodyImageCanvas;
class KYBodyMain;
class KYBodyModeBase;

class KYBodyCanvasController : public VQCanvasController
{
public:
    KYBodyCanvasController(KYBodyMain* main, KYBodyImageCanvas* image_canvas);
    ~KYBodyCanvasController() override;

    // The view bounds become the picture rectangle, fitted; the display
    // objects are built again.
    void new_image(const HLXVisionLib::VRect& picture);
    void update_display_objects();
    // Deletes every drawable of the canvas, then the mode's own.
    void clear_display_objects();
    // The mode's overlays while a project is open; else a dark fill.
    void add_display_objects();
    void update_canvas();

    // --- Zoom ---------------------------------------------------------------------
    void zoom_to_rect(const HLXVisionLib::VRect& r);
    void animate_to_rect(const HLXVisionLib::VRect& r);
    void zoom_fit();
    // s widget pixels per picture pixel about the current view's centre.
    void zoom_to_scale(double s);
    // The same with the picture item's pixmap size for the widget's.
    void zoom_to_image_scale(double s);
    void zoom_by(double f);
    void center_canvas();

    void set_pan_enabled(bool enabled) { pan_enabled = enabled; }
    bool inq_pan_enabled() const { return pan_enabled; }
    bool inq_panning() const { return pan_start_point.set_flag; }
    KYBodyMain* inq_main() const { return main; }
    KYBodyImageCanvas* inq_image_canvas() const { return image_canvas; }
    // The mode of this controller's canvas, null when none.
    KYBodyModeBase* inq_mode() const;

    // --- Canvas events -------------------------------------------------------------
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void panEvent(HLXVisionLib::VPoint2D delta) override;
    void pinchZoomEvent(HLXVisionLib::VPoint2D centre, double factor) override;
    void viewBoundsChange() override;
    // The view manager's running animation ends at its target.
    void end_shared_view_animation() override;

private:
    // Widget pixels per canvas unit, 0 when the canvas has no usable view.
    double inq_scale() const;
    void set_shared_view(const HLXVisionLib::VRect& r);
    // s widget pixels per picture pixel for a widget of w x h.
    void zoom_to_image_size_scale(double w, double h, double s);
    void push_cursor(Qt::CursorShape shape);
    void restore_cursor();

    KYBodyMain* main;
    KYBodyImageCanvas* image_canvas;
    HLXVisionLib::VPoint2D pan_start_point;
    HLXVisionLib::VRect pan_start_view_rect;
    bool pan_enabled = true;
};
