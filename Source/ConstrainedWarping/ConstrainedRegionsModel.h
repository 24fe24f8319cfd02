// ConstrainedRegionsModel: the warp fixer's selectable view of the
// constraint regions. It keeps no list of its own: region i is constraint i
// of the installed editing interface's manager (the image-border region
// included, counted but not viewable), and its composite patch is that
// region's patch. The model listens to every region's composite patch and
// turns patch events into signals.
//
// Installing an interface processes every region as added (listeners
// registered, composite_patch_added, then region_selection_changed when the
// composite is selected, then line_patch_added_to_selection per selected
// line in line order); uninstalling mirrors it and ends with
// composite_patch_removed. Without an interface every query answers
// nothing (0, null, -1, empty lists) and every edit does nothing.
//
// Index arguments are not validated: callers pass indices the model itself
// answered. GUI thread only; every signal is emitted synchronously.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatchListener.h"
#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <QObject>
#include <QPointF>

#include <memory>
#include <vector>

class ConstraintCompositePatch;
class ConstraintLinePatch;
class ConstraintPatchBase;

namespace HLXVisionLib {
class VWarpConstraintManagerInterfaceBase;
}

class ConstrainedRegionsModel : public QObject,
                                public ConstraintPatchChangeListener,
                                public ConstraintCompositePatchListener
{
    Q_OBJECT

public:
    explicit ConstrainedRegionsModel(QObject* parent = nullptr);
    ~ConstrainedRegionsModel() override;

    // A different pointer uninstalls the old one and installs the new one;
    // the same pointer again does nothing.
    void set_warp_constraint_manager_interface(HLXVisionLib::VWarpConstraintManagerInterfaceBase* manager_interface);
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* inq_warp_constraint_manager_interface() const
    {
        return manager_interface;
    }
    void install();
    void uninstall();
    // The manager interface is gone while its regions (held by the caller)
    // still live: the model forgets the interface first and stops
    // listening to those regions' patches, without asking the interface.
    void abandon(const std::vector<std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>>& regions);

    Q_INVOKABLE int inq_region_count() const;
    Q_INVOKABLE int inq_selected_composite_patch_count() const;
    ConstraintCompositePatch* inq_composite_patch(int index) const;

    void add_region(std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> region);
    void insert_region(int index, std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> region);
    void remove_region(int index);

    int inq_composite_patch_index(const ConstraintCompositePatch* composite) const;
    int inq_composite_patch_index(const QPointF& point) const;
    ConstraintCompositePatch* inq_composite_patch(const QPointF& point) const;
    std::vector<int> inq_indices(const ConstraintPatchBase* patch) const;
    std::vector<int> inq_indices(const HLXVisionLib::VContour& contour) const;
    std::vector<int> inq_selected_indices() const;
    void set_selected_indices(const std::vector<int>& indices);
    void deselect_all();
    bool is_viewable(int index) const;
    // A new composite patch over the interface's image rectangle; the
    // caller owns it.
    ConstraintCompositePatch* create_composite_patch() const;

    // --- Listener callbacks ------------------------------------------------------
    void patch_changed(ConstraintPatchBase* patch) override;
    void patch_selected_changed(ConstraintPatchBase* patch) override;
    void line_patch_added(ConstraintCompositePatch* composite, ConstraintLinePatch* line) override;
    void line_patch_removed(ConstraintCompositePatch* composite, ConstraintLinePatch* line) override;
    void patch_selected_changed(ConstraintCompositePatch* composite, ConstraintPatchBase* patch) override;

signals:
    void composite_patch_added(ConstraintCompositePatch* composite_patch);
    void composite_patch_removed(ConstraintCompositePatch* composite_patch);
    void line_patch_added_to_selection(ConstraintCompositePatch* composite_patch, ConstraintLinePatch* line_patch);
    void line_patch_removed_from_selection(ConstraintCompositePatch* composite_patch, ConstraintLinePatch* line_patch);
    void region_selection_changed();

private:
    void process_region_added(const HLXVisionLib::VConstrainedWarpRegionBase* region);
    void process_region_removed(const HLXVisionLib::VConstrainedWarpRegionBase* region);

    HLXVisionLib::VWarpConstraintManagerInterfaceBase* manager_interface = nullptr;
};
