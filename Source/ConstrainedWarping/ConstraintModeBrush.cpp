/*
 * Turns one press, drag and release into a single brush patch command, with a stroke drawing as
 * the live preview. A press creates the stroke, handle_point paints each dab and gathers region
 * indices in a set, and the release reads the painted mask back, clears the gesture and pushes the
 * command. The painting flag marks a gesture in progress, while busy keeps new gestures out during
 * the push. The stroke_on_canvas flag records whether the stroke was handed to a canvas.
 */
#include "Source/ConstrainedWarping/ConstraintModeBrush.h"

#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

#include <QMouseEvent>

#include <algorithm>
#include <vector>

const QString ConstraintModeBrush::NAME = QStringLiteral("brush");

ConstraintModeBrush::ConstraintModeBrush(ConstrainedWarpingInterface* i) : ConstraintModeCursorBase(NAME, i)
{
    // The radius is held by the interface, so a change made anywhere comes back through this
    // signal and reaches both the cursor and a running stroke.
    connect(interface, &ConstrainedWarpingInterface::brush_radius_changed, this,
            &ConstraintModeCursorBase::cursor_changed);
}

ConstraintModeBrush::~ConstraintModeBrush()
{
    drop_stroke();
}

double ConstraintModeBrush::inq_brush_radius() const
{
    return interface->inq_brush_radius();
}

void ConstraintModeBrush::set_brush_radius(double radius)
{
    interface->set_brush_radius(radius);
}

void ConstraintModeBrush::handle_brush_radius_changed()
{
    if (painting && stroke)
        stroke->set_brush_radius(inq_brush_radius());
}

void ConstraintModeBrush::drop_stroke()
{
    if (!stroke)
        return;
    // The stroke is deleted here only when release_from_canvas() returns true; otherwise the
    // pointer is just forgotten.
    if (stroke->release_from_canvas())
        delete stroke;
    stroke = nullptr;
    stroke_on_canvas = false;
}

void ConstraintModeBrush::zero_draw_items()
{
    ConstraintModeCursorBase::zero_draw_items();
    // A stroke on the canvas is forgotten without a delete. One that never reached a canvas keeps
    // its pointer, so that drop_stroke() can still free it.
    if (stroke_on_canvas)
        stroke = nullptr;
    stroke_on_canvas = false;
    painting = false;
}

void ConstraintModeBrush::reset()
{
    // The touched set keeps its indices here; the next press clears it.
    painting = false;
    interface->reset_exclusion_mask();
    drop_stroke();
}

void ConstraintModeBrush::handle_point(QPointF p)
{
    // The dab paints only when its circle reaches the image. The index
    // map covers the image but is empty while the manager holds no region,
    // so the bounds come from the image rectangle.
    const HLXVisionLib::VRect& image = interface->inq_warp_constraint_manager_interface()->inq_image_rect();
    const double r = stroke->inq_brush_radius();
    const double w = static_cast<int>(image.width);
    const double h = static_cast<int>(image.height);
    // Clamping gives the image point nearest to p, with the image starting at (0, 0). For a width
    // of 100 and r = 5, a point at x = 103 level with the image has dx = 3 and paints (9 <= 25),
    // while x = 106 does not (36 > 25).
    const double nx = std::max(0.0, std::min(p.x(), w));
    const double ny = std::max(0.0, std::min(p.y(), h));
    const double dx = p.x() - nx;
    const double dy = p.y() - ny;
    if (w > 0 && h > 0 && dx * dx + dy * dy <= r * r) {
        stroke->draw_at_point(p);
        interface->update_canvas();
    }
    ConstrainedRegionsModel* model = interface->inq_regions_model();
    const int i = model->inq_composite_patch_index(p);
    if (i != -1) {
        model->inq_composite_patch(i)->set_selected(true);
        touched.insert(i);
    }
}

void ConstraintModeBrush::mouse_press(QPointF point, QMouseEvent* event)
{
    (void)event;
    if (busy)
        return;
    stroke_type = interface->inq_default_constraint_type();
    // Where the stroke starts decides what its brush protects: the mask is
    // settled before the brush takes it, and the rest of the stroke keeps it.
    interface->update_exclusion_mask(point);
    VQBrushDraw* fresh = interface->create_new_brush(stroke_type, interface->inq_use_exclusion_mask());
    // Drops a stroke left by an earlier press that had no release.
    drop_stroke();
    stroke = fresh;
    touched.clear();
    if (VQCanvas* canvas = interface->inq_canvas()) {
        canvas->add(stroke);
        stroke_on_canvas = true;
    }
    // The press point is painted at once, so a click without any movement still leaves a dab.
    handle_point(point);
    painting = true;
    interface->show_mouse_text(tr("Hold shift while dragging<br/>to pause painting").toStdString());
}

void ConstraintModeBrush::mouse_move(QPointF point, QMouseEvent* event)
{
    ConstraintModeCursorBase::mouse_move(point, event);
    if (!busy && painting && stroke && event->modifiers() == Qt::NoModifier)
        handle_point(point);
}

void ConstraintModeBrush::mouse_release(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
    if (busy)
        return;
    interface->hide_mouse_text();
    if (!painting || !stroke)
        return;
    // The mask must be taken before reset(), which drops the stroke it is read from.
    const HLXVisionLib::VCharCompressedArray mask = stroke->inq_char_compressed_brush_map();
    const std::vector<int> indices(touched.begin(), touched.end());
    reset();
    // While the command is pushed, a press or release that arrives returns early and a move only
    // updates the cursor.
    busy = true;
    interface->push_wrapped_command(new CommandAddBrushPatch(interface, indices, mask));
    busy = false;
    emit brushPatchCreated();
}
