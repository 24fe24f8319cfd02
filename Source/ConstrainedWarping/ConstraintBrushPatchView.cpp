/*
 * Shows the patch's region through a single drawable that is created on the first add and reused
 * after a remove. Both change callbacks end in refresh(), which passes region and alpha again.
 */
#include "Source/ConstrainedWarping/ConstraintBrushPatchView.h"

#include "Source/Canvas/VQPaletteRegionDraw.h"

ConstraintBrushPatchView::ConstraintBrushPatchView(ConstrainedWarpingInterface* i, ConstraintBrushPatch* p)
    : ConstraintPatchListeningView<ConstraintBrushPatch>(i, p)
{
}

ConstraintBrushPatchView::~ConstraintBrushPatchView()
{
    destroy(region_draw);
}

void ConstraintBrushPatchView::refresh()
{
    // Null before the first add and after zeroing; a change is then skipped, as the next add reads
    // the patch's current state.
    if (region_draw)
        region_draw->set_palette_region(patch->inq_region(), s_base_color,
                                        static_cast<unsigned char>(inq_alpha(patch->is_selected())));
}

void ConstraintBrushPatchView::add_patch_draw_items(VQCanvas* c)
{
    if (!region_draw) {
        region_draw = new VQPaletteRegionDraw(patch->inq_region(), s_base_color,
                                              static_cast<unsigned char>(inq_alpha(patch->is_selected())));
        region_draw->m_hit_enabled = false;
        region_draw->set_layer(0);
    }
    put_on(c, region_draw);
}

void ConstraintBrushPatchView::remove_patch_draw_items()
{
    take_off(region_draw);
}

void ConstraintBrushPatchView::zero_patch_draw_items()
{
    // Forgets the drawable without destroying it, so the next add builds a new one.
    region_draw = nullptr;
}

void ConstraintBrushPatchView::patch_changed(ConstraintPatchBase* p)
{
    (void)p;
    refresh();
}

void ConstraintBrushPatchView::patch_selected_changed(ConstraintPatchBase* p)
{
    (void)p;
    refresh();
}
