/*
 * Draws and edits line patches through a working copy that the view and handles are bound to; the
 * result goes to the interface on release. A non-null working_line is what makes the tool editing.
 * During an edit model_line and composite are set if the copy stands for a line of the model, and
 * null if the line is newly drawn. The model's selection signals lead to initialise and finalise,
 * and patch_changed passes changes on from either line.
 */
#include "Source/ConstrainedWarping/ConstraintModeLine.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchEndHandleView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchStartHandleView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchWidthHandleView.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <QMouseEvent>

#include <algorithm>

using HLXVisionLib::VPoint2D;

const QString ConstraintModeLine::NAME = QStringLiteral("line");

ConstraintModeLine::ConstraintModeLine(ConstrainedWarpingInterface* i) : ConstraintMode(NAME, i)
{
    ConstrainedRegionsModel* model = interface->inq_regions_model();
    connect(model, &ConstrainedRegionsModel::line_patch_added_to_selection, this,
            &ConstraintModeLine::handle_line_patch_added_to_selection);
    connect(model, &ConstrainedRegionsModel::line_patch_removed_from_selection, this,
            &ConstraintModeLine::handle_line_patch_removed_from_selection);
}

ConstraintModeLine::~ConstraintModeLine()
{
    finalise();
}

bool ConstraintModeLine::delete_permitted() const
{
    // Outside an edit the handle list is empty, so deletion is permitted.
    for (const ConstraintLinePatchHandleView* h : handles)
        if (h->is_dragging())
            return false;
    return true;
}

QPointF ConstraintModeLine::restrict_point(QPointF p) const
{
    // This is a copy, so growing it leaves the manager's rectangle unchanged.
    HLXVisionLib::VRect r = interface->inq_warp_constraint_manager_interface()->inq_image_rect();
    r.dilate(interface->inq_config()->inq_maximum_line_width() / 2.0);
    // For an image starting at 0 and a largest line width of 20, x = -25 becomes -10.
    const double x = p.x() < r.inq_min_x() ? r.inq_min_x() : std::min(p.x(), r.inq_max_x());
    const double y = p.y() < r.inq_min_y() ? r.inq_min_y() : std::min(p.y(), r.inq_max_y());
    return QPointF(x, y);
}

// The kind is 0 for a press, 1 for a move and anything else for a release.
bool ConstraintModeLine::offer(QPointF p, QMouseEvent* event, int kind)
{
    // Qt mouse events start out accepted, so the flag is cleared first; after the call it then
    // tells whether a handle took the event.
    event->setAccepted(false);
    // A handle may end the edit (and so the handle list) while it works.
    const std::vector<ConstraintLinePatchHandleView*> list = handles;
    for (ConstraintLinePatchHandleView* h : list) {
        if (kind == 0)
            h->mouse_press(p, event);
        else if (kind == 1)
            h->mouse_move(p, event);
        else
            h->mouse_release(p, event);
        if (event->isAccepted())
            return true;
        // Once the edit has ended, finalise() has deleted the handles that the copied list still
        // points to, so none of them may be called.
        if (!is_editing())
            break;
    }
    return false;
}

void ConstraintModeLine::mouse_press(QPointF point, QMouseEvent* event)
{
    const QPointF p = restrict_point(point);
    if (is_editing()) {
        interface->show_mouse_text(tr("Hold shift while dragging<br/>to create a gap").toStdString());
        if (offer(p, event, 0))
            return;
        // A press on the line's own body keeps the edit going.
        if (working_line->region_contains(p))
            return;
        // Unselecting the model line makes the model signal its removal from the selection, and
        // that slot ends the edit. This press starts no new line; only a later one can.
        if (model_line)
            model_line->set_selected(false);
        return;
    }
    const double width = interface->inq_config()->inq_minimum_line_width();
    // The new line starts with both ends on the press point and gets its length from the drag that
    // follows.
    working_line = new ConstraintLinePatch(VPoint2D(p.x(), p.y()), VPoint2D(p.x(), p.y()), width, {});
    working_line->add_patch_change_listener(this);
    show_working_line();
    add_handles();
    interface->show_mouse_text(tr("Hold shift while dragging<br/>to create a gap").toStdString());
    // The same press is passed on to the new handles, so the drag starts without a second click.
    offer(p, event, 0);
    emit linePatchStarted();
}

void ConstraintModeLine::mouse_move(QPointF point, QMouseEvent* event)
{
    if (is_editing())
        offer(restrict_point(point), event, 1);
}

void ConstraintModeLine::mouse_release(QPointF point, QMouseEvent* event)
{
    if (!is_editing())
        return;
    // A release that no handle accepts changes nothing, and the edit goes on.
    if (!offer(restrict_point(point), event, 2))
        return;
    if (model_line) {
        interface->update_line_patch(composite, model_line, working_line);
    } else {
        // The copy has to be made before finalise() deletes working_line. As model_line is null
        // here, finalise() unselects nothing.
        ConstraintLinePatch* copy = working_line->create_copy();
        finalise();
        copy->set_selected(true);
        interface->add_line_patch(copy);
        emit linePatchCreated();
    }
    interface->hide_mouse_text();
}

void ConstraintModeLine::show_working_line()
{
    working_view = new ConstraintLinePatchView(interface, working_line);
    if (interface->inq_canvas())
        working_view->add_draw_items(interface->inq_canvas());
}

void ConstraintModeLine::add_handles()
{
    auto* end = new ConstraintLinePatchEndHandleView(interface, working_line);
    auto* start = new ConstraintLinePatchStartHandleView(interface, working_line);
    // The order matters because offer() stops at the first handle that accepts. On a new line the
    // start and end handles share one point, and the end handle must be asked first to get the
    // drag.
    handles = {end, start, new ConstraintLinePatchWidthHandleView(interface, working_line, true),
               new ConstraintLinePatchWidthHandleView(interface, working_line, false)};
    connect(end, &ConstraintLinePatchEndPointBaseHandleView::gapStarted, this, &ConstraintModeLine::linePatchPaused);
    connect(start, &ConstraintLinePatchEndPointBaseHandleView::gapStarted, this, &ConstraintModeLine::linePatchPaused);
    if (interface->inq_canvas())
        for (ConstraintLinePatchHandleView* h : handles)
            h->add_draw_items(interface->inq_canvas());
    interface->update_canvas();
}

void ConstraintModeLine::handle_line_patch_added_to_selection(ConstraintCompositePatch* c, ConstraintLinePatch* line)
{
    // The signal also arrives while another tool is in use, and must not open an edit then.
    if (active)
        initialise(c, line);
}

void ConstraintModeLine::handle_line_patch_removed_from_selection(ConstraintCompositePatch* c,
                                                                  ConstraintLinePatch* line)
{
    (void)c;
    if (active && line && line == model_line)
        finalise();
}

void ConstraintModeLine::initialise(ConstraintCompositePatch* c, ConstraintLinePatch* line)
{
    if (!line || line == model_line)
        return;
    // Ends any earlier edit and unselects its line, so at most one line is edited at a time.
    finalise();
    model_line = line;
    composite = c;
    model_line->add_patch_change_listener(this);
    working_line = line->create_copy();
    // Done before the listener is attached, so this change cannot reach patch_changed().
    working_line->set_selected(false);
    working_line->add_patch_change_listener(this);
    show_working_line();
    add_handles();
}

void ConstraintModeLine::finalise()
{
    if (!is_editing())
        return;
    // Forget the model line before it is unselected: the model's signal
    // for that unselection then finds nothing left to end.
    ConstraintLinePatch* line = model_line;
    model_line = nullptr;
    composite = nullptr;
    if (line) {
        // With the listener gone first, the unselection below does not come back through
        // patch_changed().
        line->remove_patch_change_listener(this);
        line->set_selected(false);
    }
    // The handles and the view were built on working_line, so they go before it is deleted.
    for (ConstraintLinePatchHandleView* h : handles) {
        h->remove_draw_items();
        delete h;
    }
    handles.clear();
    if (working_view) {
        working_view->remove_draw_items();
        delete working_view;
        working_view = nullptr;
    }
    delete working_line;
    working_line = nullptr;
}

void ConstraintModeLine::zero_draw_items()
{
    // The edit itself survives: the lines, handles and view stay, and only their draw items are
    // given up.
    for (ConstraintLinePatchHandleView* h : handles)
        h->zero_draw_items();
    if (working_view)
        working_view->zero_draw_items();
}

void ConstraintModeLine::patch_changed(ConstraintPatchBase* patch)
{
    if (!patch)
        return;
    // As the working line changes, the regions it now meets become the selection.
    if (patch == working_line) {
        ConstrainedRegionsModel* model = interface->inq_regions_model();
        model->set_selected_indices(model->inq_indices(working_line));
        return;
    }
    // The model line was changed from elsewhere, so the copy follows it. If that update reports
    // working_line in turn, the branch above handles it and never writes to model_line, so the two
    // cannot loop.
    if (is_editing() && patch == model_line)
        working_line->update(model_line);
}

void ConstraintModeLine::reset()
{
    if (is_editing()) {
        // An edit of a model line falls back to the model's values and stays open, while a new
        // line is discarded.
        if (model_line)
            working_line->update(model_line);
        else
            finalise();
    }
    for (ConstraintLinePatchHandleView* h : handles)
        h->reset();
}

void ConstraintModeLine::mode_ended()
{
    ConstraintMode::mode_ended();
    // A new line that was not released yet is discarded here without reaching the interface.
    finalise();
}
