// ConstraintCompositePatchView: a region's composite patch on the canvas:
// its brush patch view, one line patch view per line, and a yellow-brown
// bounding box shown while the composite patch is selected. Sub-patches
// added or removed later get or lose their views at once.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchListeningView.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatchListener.h"

#include <QHash>

class ConstraintBrushPatchView;
class ConstraintLinePatchView;
class VQContourDraw;

class ConstraintCompositePatchView : public ConstraintPatchListeningView<ConstraintCompositePatch>,
                                     public ConstraintCompositePatchListener
{
    Q_OBJECT

public:
    ConstraintCompositePatchView(ConstrainedWarpingInterface* interface, ConstraintCompositePatch* patch);
    ~ConstraintCompositePatchView() override;

    void add_patch_draw_items(VQCanvas* canvas) override;
    void remove_patch_draw_items() override;
    void zero_patch_draw_items() override;
    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;
    using ConstraintPatchViewBase::patch_selected_changed;
    void brush_patch_added(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush) override;
    void brush_patch_removed(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush) override;
    void line_patch_added(ConstraintCompositePatch* composite, ConstraintLinePatch* line) override;
    void line_patch_removed(ConstraintCompositePatch* composite, ConstraintLinePatch* line) override;

    ConstraintBrushPatchView* inq_brush_patch_view() const { return brush_view; }
    ConstraintLinePatchView* inq_line_patch_view(ConstraintLinePatch* line) const { return line_views.value(line); }
    VQContourDraw* inq_bounding_box_draw() const { return box; }

private:
    void create_box();
    void update_box();

    ConstraintBrushPatchView* brush_view = nullptr;
    QHash<ConstraintLinePatch*, ConstraintLinePatchView*> line_views;
    VQContourDraw* box = nullptr;
};
