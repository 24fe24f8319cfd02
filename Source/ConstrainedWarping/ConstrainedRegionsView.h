// ConstrainedRegionsView: one composite patch view per region of the
// regions model on the warp fixer's canvas. Built from the viewable,
// non-empty regions; a composite patch the model announces later gets a
// view at once (whatever it holds), and one the model removes loses it.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchView.h"

#include <QHash>

class ConstrainedRegionsModel;
class ConstraintCompositePatch;
class ConstraintCompositePatchView;

class ConstrainedRegionsView : public ConstraintPatchView<ConstrainedRegionsModel>
{
    Q_OBJECT

public:
    ConstrainedRegionsView(ConstrainedWarpingInterface* interface, ConstrainedRegionsModel* model);
    ~ConstrainedRegionsView() override;

    ConstraintCompositePatchView* inq_composite_patch_view(ConstraintCompositePatch* composite) const
    {
        return views.value(composite, nullptr);
    }
    int inq_view_count() const { return views.size(); }

    void add_patch_draw_items(VQCanvas* canvas) override;
    void remove_patch_draw_items() override;
    void zero_patch_draw_items() override;

public slots:
    void handle_composite_patch_added(ConstraintCompositePatch* composite_patch);
    void handle_composite_patch_removed(ConstraintCompositePatch* composite_patch);

private:
    QHash<ConstraintCompositePatch*, ConstraintCompositePatchView*> views;
};
