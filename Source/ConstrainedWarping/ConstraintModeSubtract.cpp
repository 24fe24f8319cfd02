/*
 * Erases from brush patches during a drag by working on copies, and hands the resulting masks to
 * the interface on release. The first time the circle overlaps a region's brush patch,
 * working_copy makes a copy with its own view and takes the region's normal view off the canvas;
 * later moves clear more of that same copy. The touched set and the two containers are keyed by
 * region index, filled together and emptied together. Both reset and zero_draw_items end the
 * gesture, but only reset puts the normal views back.
 */
#include "Source/ConstrainedWarping/ConstraintModeSubtract.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsView.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstraintBrushPatchView.h"
#include "Source/ConstrainedWarping/ConstraintCompositePatchView.h"

#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <vector>

using HLXVisionLib::VCharCompressedArray;

const QString ConstraintModeSubtract::NAME = QStringLiteral("subtract");

ConstraintModeSubtract::ConstraintModeSubtract(ConstrainedWarpingInterface* i) : ConstraintModeCursorBase(NAME, i)
{
    copies.reserve(8);
    copy_views.reserve(8);
    connect(interface, &ConstrainedWarpingInterface::eraser_radius_changed, this,
            &ConstraintModeCursorBase::cursor_changed);
}

ConstraintModeSubtract::~ConstraintModeSubtract()
{
    // The views go first, since they were built on the copies.
    qDeleteAll(copy_views);
    qDeleteAll(copies);
}

double ConstraintModeSubtract::inq_brush_radius() const
{
    return interface->inq_eraser_radius();
}

void ConstraintModeSubtract::set_brush_radius(double radius)
{
    interface->set_eraser_radius(radius);
}

namespace {

// The view that shows region i's own brush patch, or null.
ConstraintBrushPatchView* own_brush_view(ConstrainedWarpingInterface* interface, int index)
{
    ConstrainedRegionsView* regions = interface->inq_regions_view();
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!regions || !composite)
        return nullptr;
    ConstraintCompositePatchView* view = regions->inq_composite_patch_view(composite);
    return view ? view->inq_brush_patch_view() : nullptr;
}

}  // namespace

ConstraintBrushPatch* ConstraintModeSubtract::working_copy(int index)
{
    // Returning the same copy lets the erased discs add up over the drag.
    if (touched.count(index))
        return copies.value(index, nullptr);
    // Left on the canvas, the region's own view would still show the parts erased from the copy.
    if (ConstraintBrushPatchView* own = own_brush_view(interface, index))
        own->remove_draw_items();
    touched.insert(index);
    // The region must have a brush patch; mouse_move() checks this before calling.
    ConstraintBrushPatch* copy = interface->inq_regions_model()->inq_composite_patch(index)->inq_brush_patch()->create_copy();
    copies.insert(index, copy);
    auto* view = new ConstraintBrushPatchView(interface, copy);
    copy_views.insert(index, view);
    if (interface->inq_canvas())
        view->add_draw_items(interface->inq_canvas());
    return copy;
}

void ConstraintModeSubtract::mouse_press(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
    // Nothing is erased until the first move. A click without movement leaves touched empty, and
    // the release then passes on empty lists.
    erasing = true;
}

void ConstraintModeSubtract::mouse_move(QPointF point, QMouseEvent* event)
{
    ConstraintModeCursorBase::mouse_move(point, event);
    if (!erasing)
        return;
    // VCircle puts its outline points at half its radius: the circle is
    // built twice as large, so that the erased disc is the one the cursor
    // shows.
    const HLXVisionLib::VContour circle =
        HLXVisionLib::VCircle(HLXVisionLib::VPoint2D(point.x(), point.y()), 2.0 * inq_brush_radius())
            .inq_contour(CIRCLE_POINTS);
    ConstrainedRegionsModel* model = interface->inq_regions_model();
    const HLXVisionLib::VRect& image = interface->inq_warp_constraint_manager_interface()->inq_image_rect();
    // The mask is made at the first overlap and shared by the other regions hit in the same move,
    // so a move that hits nothing builds none.
    bool mask_made = false;
    VCharCompressedArray mask;
    for (int i = 0; i < model->inq_region_count(); ++i) {
        ConstraintCompositePatch* composite = model->inq_composite_patch(i);
        if (!composite || !composite->has_brush_patch())
            continue;
        // The test uses the model's patch, which stays whole during the drag, and not the partly
        // erased copy.
        if (!composite->inq_brush_patch()->overlaps(circle))
            continue;
        ConstraintBrushPatch* copy = working_copy(i);
        if (!mask_made) {
            mask = VCharCompressedArray(image);
            // The value 255 marks the disc that clear_region() takes out of each copy.
            circle.update_inside_map(&mask, 255);
            mask_made = true;
        }
        copy->clear_region(mask);
    }
}

void ConstraintModeSubtract::mouse_release(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
    if (!erasing)
        return;
    // The set is in ascending order and the masks follow it, so entries pair up by position: after
    // touching 5 and then 2, indices is {2, 5} and masks[0] belongs to region 2.
    const std::vector<int> indices(touched.begin(), touched.end());
    std::vector<VCharCompressedArray> masks;
    masks.reserve(indices.size());
    for (int i : indices)
        masks.push_back(copies.value(i)->inq_region());
    // This deletes the copies, so the masks have to be collected before it. It also puts the
    // regions' own views back before the patches are updated.
    reset();
    interface->update_brush_patches(indices, masks);
    interface->reset_exclusion_mask();
}

void ConstraintModeSubtract::zero_draw_items()
{
    ConstraintModeCursorBase::zero_draw_items();
    // The views give up their draw items before they are deleted, so that only the view objects
    // are freed here.
    for (ConstraintBrushPatchView* view : copy_views)
        view->zero_draw_items();
    qDeleteAll(copy_views);
    qDeleteAll(copies);
    copy_views.clear();
    copies.clear();
    touched.clear();
    erasing = false;
}

void ConstraintModeSubtract::reset()
{
    erasing = false;
    for (int i : touched) {
        // The lookup gives null when the region has no view, and there is then nothing to put
        // back.
        if (ConstraintBrushPatchView* own = own_brush_view(interface, i))
            if (interface->inq_canvas())
                own->add_draw_items(interface->inq_canvas());
        // Taking the entry out of the container leaves no pointer to the deleted view behind. A
        // missing entry gives null and is skipped.
        if (ConstraintBrushPatchView* view = copy_views.take(i)) {
            view->remove_draw_items();
            delete view;
        }
        delete copies.take(i);
    }
    touched.clear();
    copies.clear();
    copy_views.clear();
}
