// ConstraintBrushPatchView: a brush patch's mask in the base colour, more
// opaque while the patch is selected; follows every change of the patch.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchListeningView.h"

#include "HLXVisionLib/Warping/ConstraintBrushPatch.h"

class VQPaletteRegionDraw;

class ConstraintBrushPatchView : public ConstraintPatchListeningView<ConstraintBrushPatch>
{
    Q_OBJECT

public:
    ConstraintBrushPatchView(ConstrainedWarpingInterface* interface, ConstraintBrushPatch* patch);
    ~ConstraintBrushPatchView() override;

    void add_patch_draw_items(VQCanvas* canvas) override;
    void remove_patch_draw_items() override;
    void zero_patch_draw_items() override;
    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;
    using ConstraintPatchViewBase::patch_selected_changed;

    VQPaletteRegionDraw* inq_region_draw() const { return region_draw; }

private:
    void refresh();

    VQPaletteRegionDraw* region_draw = nullptr;
};
