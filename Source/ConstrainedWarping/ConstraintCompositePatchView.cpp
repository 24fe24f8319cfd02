/*
 * Builds one view per sub-patch and passes add, remove and zero on to them, handling only the
 * bounding box itself. The listener callbacks keep the set of views equal to the set of
 * sub-patches, and the canvas member tells them whether a new view has to be shown at once.
 * Changes inside a sub-patch are left to that sub-patch's own view.
 */
#include "Source/ConstrainedWarping/ConstraintCompositePatchView.h"

#include "Source/Canvas/VQContourDraw.h"
#include "Source/ConstrainedWarping/ConstraintBrushPatchView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchView.h"

ConstraintCompositePatchView::ConstraintCompositePatchView(ConstrainedWarpingInterface* i, ConstraintCompositePatch* p)
    : ConstraintPatchListeningView<ConstraintCompositePatch>(i, p)
{
    line_views.reserve(p->inq_line_patch_count());
    if (p->has_brush_patch())
        brush_view = new ConstraintBrushPatchView(interface, p->inq_brush_patch());
    for (int j = 0; j < p->inq_line_patch_count(); ++j) {
        ConstraintLinePatch* line = p->inq_line_patch(j);
        line_views.insert(line, new ConstraintLinePatchView(interface, line));
    }
    // Registered after the loop above has made views for the lines already present; from here on
    // the callbacks report the changes.
    p->add_composite_patch_listener(this);
    create_box();
}

ConstraintCompositePatchView::~ConstraintCompositePatchView()
{
    // Unregistering comes first, so that no callback can reach sub-views that are being deleted.
    patch->remove_composite_patch_listener(this);
    delete brush_view;
    qDeleteAll(line_views);
    destroy(box);
}

void ConstraintCompositePatchView::create_box()
{
    box = new VQContourDraw(QColor(127, 127, 0, 255));
    box->m_hit_enabled = false;
    box->set_layer(4);
    // The box exists even while unselected and its contour is kept up to date, so a selection
    // change only has to flip m_visible.
    box->m_visible = patch->is_selected();
    update_box();
}

void ConstraintCompositePatchView::update_box()
{
    if (box)
        box->set_contour(patch->inq_bounding_box().inq_contour());
}

void ConstraintCompositePatchView::add_patch_draw_items(VQCanvas* c)
{
    if (brush_view)
        brush_view->add_draw_items(c);
    for (ConstraintLinePatchView* v : line_views)
        v->add_draw_items(c);
    // Zeroing cleared the pointer, so the box is built again here; the sub-views survive zeroing
    // and restore their own drawables.
    if (!box)
        create_box();
    put_on(c, box);
}

void ConstraintCompositePatchView::remove_patch_draw_items()
{
    if (brush_view)
        brush_view->remove_draw_items();
    for (ConstraintLinePatchView* v : line_views)
        v->remove_draw_items();
    take_off(box);
}

void ConstraintCompositePatchView::zero_patch_draw_items()
{
    if (brush_view)
        brush_view->zero_draw_items();
    for (ConstraintLinePatchView* v : line_views)
        v->zero_draw_items();
    box = nullptr;
}

void ConstraintCompositePatchView::patch_changed(ConstraintPatchBase* p)
{
    (void)p;
    update_box();
}

void ConstraintCompositePatchView::patch_selected_changed(ConstraintPatchBase* p)
{
    (void)p;
    if (box)
        box->m_visible = patch->is_selected();
}

void ConstraintCompositePatchView::brush_patch_added(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush)
{
    (void)composite;
    delete brush_view;
    brush_view = new ConstraintBrushPatchView(interface, brush);
    // With no canvas the view just waits for the next add_patch_draw_items().
    if (canvas)
        brush_view->add_draw_items(canvas);
}

void ConstraintCompositePatchView::brush_patch_removed(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush)
{
    (void)composite;
    (void)brush;
    if (!brush_view)
        return;
    brush_view->remove_draw_items();
    delete brush_view;
    // Cleared because the add, remove and zero methods test this pointer before using it.
    brush_view = nullptr;
}

void ConstraintCompositePatchView::line_patch_added(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
{
    (void)composite;
    auto* view = new ConstraintLinePatchView(interface, line);
    // A line reported twice replaces its view instead of leaking the old one; for a new line this
    // deletes null, which does nothing.
    delete line_views.value(line, nullptr);
    line_views.insert(line, view);
    if (canvas)
        view->add_draw_items(canvas);
}

void ConstraintCompositePatchView::line_patch_removed(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
{
    (void)composite;
    // take() also drops the hash entry, so no later loop meets the deleted view; an unknown line
    // yields null.
    ConstraintLinePatchView* view = line_views.take(line);
    if (!view)
        return;
    view->remove_draw_items();
    delete view;
}
