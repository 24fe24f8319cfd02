// KYBodyDrawBrushCursor: what the circle and square brush cursors share. The
// cursor puts one drawable on its mode's canvas and moves, sizes, fades and
// hides it; the drawable paints itself. The brush size is a fraction of the
// face width of the project's first body model, so one size gives the same
// brush relative to the face in every photograph (1 picture pixel without a
// body model). A size change while the pointer is away from the canvas
// shows the outline at the canvas centre and fades it out within a second.
//
// The drawable belongs to the canvas once added; clear_display_object only
// forgets it, and the cursor deletes nothing but its time line. The
// operations that move or show the outline need the drawable, that is a
// call between add_display_object and clear_display_object. GUI thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QObject>

class QKeyEvent;
class QMouseEvent;
class QTimeLine;
class VQCursorDraw;
class KYBodyModeBase;

class KYBodyDrawBrushCursor : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyDrawBrushCursor(KYBodyModeBase* mode);
    ~KYBodyDrawBrushCursor() override;

    KYBodyDrawBrushCursor(const KYBodyDrawBrushCursor&) = delete;
    KYBodyDrawBrushCursor& operator=(const KYBodyDrawBrushCursor&) = delete;

    // Creates the drawable and adds it to the mode's canvas (nothing without
    // a canvas).
    void add_display_object();
    void clear_display_object();
    // The brush radius in picture pixels.
    double inq_brush_size_in_pixels();
    HLXVisionLib::VPoint2D inq_cursor_position() const;
    double inq_cursor_size() { return cursor_size; }
    void set_cursor_size(double size, bool pointer_in_canvas);
    void set_cursor_size_in_pixels(double pixels, bool pointer_in_canvas);
    void set_inner_radius(double ratio);
    void set_position(const HLXVisionLib::VPoint2D& point);
    void mouse_move(QMouseEvent* event);
    void mouse_release(QMouseEvent* event);
    void key_press(QKeyEvent* event);
    void enter_event();
    void leave_event();
    void set_visible(bool visible);
    bool inq_visible() const;
    const QTimeLine* inq_fade_timeline() const { return fade_timeline; }

public slots:
    void fade_cursor_update(qreal value);
    void set_invisible();

public:
    double cursor_size = 0.5;

protected:
    // The drawable of the kind, black, of the radius, at full alpha.
    virtual VQCursorDraw* create_draw(double radius) = 0;
    virtual void forget_draw() = 0;
    virtual void set_draw_inner(double ratio) = 0;
    // The alpha the outline has while it follows the pointer.
    virtual int inq_follow_alpha() const { return 255; }

    QTimeLine* fade_timeline;
    KYBodyModeBase* mode;
    VQCursorDraw* draw_object = nullptr;

private:
    double inq_face_width() const;
    // Shows a hidden outline at the canvas centre and starts the fade.
    void show_at_centre_if_hidden(bool was_visible);
};
