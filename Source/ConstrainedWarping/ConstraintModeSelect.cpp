/*
 * Selects regions and their patches by click or rubber band, and forwards pointer events to the
 * line tool while that tool is editing. The line tool is started and ended together with this
 * mode, so a line patch selected here can open an edit there, and later events then take the
 * forwarding path. One band drawing serves successive drags, with band_on_canvas telling whether
 * the destructor must delete it. A cancelled drag returns to the indices in selection_before.
 */
#include "Source/ConstrainedWarping/ConstraintModeSelect.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstraintModeLine.h"

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

using HLXVisionLib::VPoint2D;

const QString ConstraintModeSelect::NAME = QStringLiteral("select");

ConstraintModeSelect::ConstraintModeSelect(ConstrainedWarpingInterface* i, ConstraintModeLine* line)
    : ConstraintMode(NAME, i), line_tool(line)
{
    create_band();
}

ConstraintModeSelect::~ConstraintModeSelect()
{
    if (!band_on_canvas)
        delete band;
}

void ConstraintModeSelect::create_band()
{
    band = new VQPolygonDraw(QColor(127, 0, 0, 255));
    band->set_layer(6);
}

void ConstraintModeSelect::zero_draw_items()
{
    line_tool->zero_draw_items();
    // A band on the canvas is left to the canvas and replaced by a new one; otherwise the present
    // band is kept.
    if (band_on_canvas)
        create_band();
    band_on_canvas = false;
    rubber_band = false;
}

void ConstraintModeSelect::mode_started()
{
    ConstraintMode::mode_started();
    // The line tool ignores selection signals unless it is active, so it has to run alongside this
    // mode.
    line_tool->mode_started();
}

void ConstraintModeSelect::mode_ended()
{
    ConstraintMode::mode_ended();
    line_tool->mode_ended();
}

bool ConstraintModeSelect::delete_permitted() const
{
    if (line_tool->is_editing())
        return line_tool->delete_permitted();
    return !rubber_band;
}

void ConstraintModeSelect::reset()
{
    if (line_tool->is_editing()) {
        line_tool->reset();
        return;
    }
    if (band_on_canvas && band->inq_canvas())
        band->inq_canvas()->remove(band);
    band_on_canvas = false;
    interface->update_canvas();
    // The old selection comes back only if the drag is still running; mouse_release() clears the
    // flag first to keep the new one.
    if (rubber_band)
        interface->inq_regions_model()->set_selected_indices(selection_before);
    rubber_band = false;
}

void ConstraintModeSelect::mouse_press(QPointF p, QMouseEvent* event)
{
    if (line_tool->is_editing()) {
        line_tool->mouse_press(p, event);
        return;
    }
    ConstrainedRegionsModel* model = interface->inq_regions_model();
    const int i = model->inq_composite_patch_index(p);
    if (i == -1) {
        // Must be saved before deselect_all() empties the selection.
        selection_before = model->inq_selected_indices();
        model->deselect_all();
        // Both corners lie on the press point, which also replaces the outline left from the
        // previous drag.
        band->set_contour(HLXVisionLib::VRect(VPoint2D(p.x(), p.y()), VPoint2D(p.x(), p.y())).inq_contour());
        anchor = p;
        if (VQCanvas* canvas = interface->inq_canvas()) {
            canvas->add(band);
            band_on_canvas = true;
        }
        interface->update_canvas();
        rubber_band = true;
        return;
    }
    ConstraintCompositePatch* composite = model->inq_composite_patch(i);
    // The first click selects the whole region and a second one goes down to the patch under the
    // pointer. The brush patch is tried first, so it wins where a line crosses it. If no patch
    // contains the point, the region stays selected.
    if (!composite->is_selected()) {
        composite->set_selected(true);
    } else if (composite->has_brush_patch() && composite->inq_brush_patch()->region_contains(p)) {
        composite->inq_brush_patch()->set_selected(true);
        composite->set_selected(false);
    } else {
        for (int j = 0; j < composite->inq_line_patch_count(); ++j) {
            ConstraintLinePatch* line = composite->inq_line_patch(j);
            if (line->region_contains(p)) {
                line->set_selected(true);
                composite->set_selected(false);
                // Where lines overlap, the one with the lowest index is taken.
                break;
            }
        }
    }
    interface->update_canvas();
}

void ConstraintModeSelect::select_in_band(QPointF q)
{
    const HLXVisionLib::VContour contour =
        HLXVisionLib::VRect(VPoint2D(anchor.x(), anchor.y()), VPoint2D(q.x(), q.y())).inq_contour();
    band->set_contour(contour);
    interface->update_canvas();
    ConstrainedRegionsModel* model = interface->inq_regions_model();
    // The selection is replaced on each move, so a region that the shrinking band no longer meets
    // is unselected again.
    model->set_selected_indices(model->inq_indices(contour));
}

void ConstraintModeSelect::mouse_move(QPointF q, QMouseEvent* event)
{
    if (line_tool->is_editing()) {
        line_tool->mouse_move(q, event);
        return;
    }
    if (rubber_band)
        select_in_band(q);
}

void ConstraintModeSelect::mouse_release(QPointF q, QMouseEvent* event)
{
    if (line_tool->is_editing()) {
        line_tool->mouse_release(q, event);
        return;
    }
    if (!rubber_band)
        return;
    // Applies the release position too, which may differ from that of the last move.
    select_in_band(q);
    rubber_band = false;
    reset();
}
