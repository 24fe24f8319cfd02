// ConstraintPatchViewBase: the base of every view that shows a constraint
// patch on the warp fixer's canvas. A view creates its drawings (never
// hit-testable: the tools do their own hit tests), puts them on a canvas
// with add_draw_items and takes them off with remove_draw_items; once the
// canvas has destroyed everything on it, zero_draw_items makes a view that
// was on it forget its drawings, and the next add_draw_items creates them
// anew (a view already taken off keeps its own).
//
// Patch colours: s_base_color with alpha 130 when selected, 80 otherwise.
#pragma once

#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"

#include <QColor>
#include <QObject>
#include <QPointF>

class ConstrainedWarpingInterface;
class QMouseEvent;
class VQCanvas;
class VQDraw;

class ConstraintPatchViewBase : public QObject, public ConstraintPatchChangeListener
{
    Q_OBJECT

public:
    static const QColor s_base_color;

    explicit ConstraintPatchViewBase(ConstrainedWarpingInterface* interface);
    ~ConstraintPatchViewBase() override;

    virtual void mouse_press(QPointF point, QMouseEvent* event);
    virtual void mouse_move(QPointF point, QMouseEvent* event);
    virtual void mouse_release(QPointF point, QMouseEvent* event);
    virtual void add_patch_draw_items(VQCanvas* canvas) = 0;
    virtual void remove_patch_draw_items() = 0;
    virtual void zero_patch_draw_items() = 0;
    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;

    void add_draw_items(VQCanvas* canvas);
    void remove_draw_items();
    void zero_draw_items();
    VQCanvas* inq_canvas() const { return canvas; }
    ConstrainedWarpingInterface* inq_interface() const { return interface; }

    static int inq_alpha(bool selected) { return selected ? 130 : 80; }
    static const QColor& inq_color(bool selected);
    static QColor create_color(bool selected);

signals:
    void patch_selected_changed();

protected:
    // Puts the drawing on the canvas (when there is one).
    static void put_on(VQCanvas* canvas, VQDraw* draw);
    // Takes the drawing off its canvas; the view keeps it.
    static void take_off(VQDraw* draw);
    // Takes the drawing off its canvas and destroys it; the pointer is
    // cleared.
    template <typename T>
    static void destroy(T*& draw)
    {
        destroy_draw(draw);
        draw = nullptr;
    }

    ConstrainedWarpingInterface* interface;
    VQCanvas* canvas = nullptr;

private:
    static void destroy_draw(VQDraw* draw);
};
