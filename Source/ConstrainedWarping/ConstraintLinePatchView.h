// ConstraintLinePatchView: a line patch as the dark red outline of the
// whole line (gaps included) and, per constrained piece between the gaps, a
// pair of polygons in the patch colour: an outline (layer 2) and a
// patterned fill (layer 1). Follows every change of the line; pieces that
// disappear take their pair off the canvas.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchListeningView.h"

#include "HLXVisionLib/Warping/ConstraintLinePatch.h"

#include <vector>

class VQContourDraw;
class VQPolygonDraw;

class ConstraintLinePatchView : public ConstraintPatchListeningView<ConstraintLinePatch>
{
    Q_OBJECT

public:
    ConstraintLinePatchView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* patch);
    ~ConstraintLinePatchView() override;

    void add_patch_draw_items(VQCanvas* canvas) override;
    void remove_patch_draw_items() override;
    void zero_patch_draw_items() override;
    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;
    using ConstraintPatchViewBase::patch_selected_changed;

    VQContourDraw* inq_outline() const { return outline; }
    const std::vector<VQPolygonDraw*>& inq_segment_outlines() const { return segment_outlines; }
    const std::vector<VQPolygonDraw*>& inq_segment_fills() const { return segment_fills; }

private:
    void create_outline();
    void update();

    VQContourDraw* outline = nullptr;
    std::vector<VQPolygonDraw*> segment_outlines;
    std::vector<VQPolygonDraw*> segment_fills;
};
