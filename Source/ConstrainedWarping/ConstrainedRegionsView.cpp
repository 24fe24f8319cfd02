/*
 * Keeps a hash from composite patch to its view in step with the model's add and remove signals,
 * and passes canvas requests on to those views. The patch pointer serves as key only, and the hash
 * owns the views.
 */
#include "Source/ConstrainedWarping/ConstrainedRegionsView.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstraintCompositePatchView.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

ConstrainedRegionsView::ConstrainedRegionsView(ConstrainedWarpingInterface* i, ConstrainedRegionsModel* model)
    : ConstraintPatchView<ConstrainedRegionsModel>(i, model)
{
    for (int r = 0; r < model->inq_region_count(); ++r) {
        ConstraintCompositePatch* composite = model->inq_composite_patch(r);
        if (composite && model->is_viewable(r) && !composite->is_empty() && !views.contains(composite))
            views.insert(composite, new ConstraintCompositePatchView(interface, composite));
    }
    // Direct connections run the slots inside the model's signal, so a view is gone before the
    // code that removed its patch continues.
    connect(model, &ConstrainedRegionsModel::composite_patch_added, this,
            &ConstrainedRegionsView::handle_composite_patch_added, Qt::DirectConnection);
    connect(model, &ConstrainedRegionsModel::composite_patch_removed, this,
            &ConstrainedRegionsView::handle_composite_patch_removed, Qt::DirectConnection);
}

ConstrainedRegionsView::~ConstrainedRegionsView()
{
    // Deletes the views without detaching their drawings here;
    // ConstrainedWarpingInterface::delete_regions_view removes or zeroes them beforehand.
    qDeleteAll(views);
}

void ConstrainedRegionsView::add_patch_draw_items(VQCanvas* c)
{
    for (ConstraintCompositePatchView* v : views)
        v->add_draw_items(c);
}

void ConstrainedRegionsView::remove_patch_draw_items()
{
    for (ConstraintCompositePatchView* v : views)
        v->remove_draw_items();
}

void ConstrainedRegionsView::zero_patch_draw_items()
{
    for (ConstraintCompositePatchView* v : views)
        v->zero_draw_items();
}

void ConstrainedRegionsView::handle_composite_patch_added(ConstraintCompositePatch* composite)
{
    if (!composite)
        return;
    auto* view = new ConstraintCompositePatchView(interface, composite);
    // A composite announced again replaces its view; take empties the entry, so the old drawings
    // leave the canvas before the new ones arrive.
    if (ConstraintCompositePatchView* old = views.take(composite)) {
        old->remove_draw_items();
        delete old;
    }
    views.insert(composite, view);
    // With no canvas yet the view just waits in the hash until add_patch_draw_items is called.
    if (canvas)
        view->add_draw_items(canvas);
}

void ConstrainedRegionsView::handle_composite_patch_removed(ConstraintCompositePatch* composite)
{
    // take yields null for a composite without a view, such as one skipped by the constructor for
    // being empty.
    ConstraintCompositePatchView* view = views.take(composite);
    if (!view)
        return;
    view->remove_draw_items();
    delete view;
}
