/*
 * Forwards region edits and queries to the manager and converts what happens to the composite
 * patches into Qt signals. Regions enter through process_region_added and leave through
 * process_region_removed, whether one is edited or a whole manager is swapped, so listener
 * registration and announcements stay paired. Selection is not stored here: it is read from the
 * patches each time. Slots run inside the edit that triggered them, so the order of statements in
 * the edit methods decides what a slot sees.
 */
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

using HLXVisionLib::VConstrainedWarpRegionBase;
using HLXVisionLib::VContour;

ConstrainedRegionsModel::ConstrainedRegionsModel(QObject* parent) : QObject(parent) {}

ConstrainedRegionsModel::~ConstrainedRegionsModel()
{
    // The patches outlive the model: they must forget it first.
    uninstall();
    manager_interface = nullptr;
}

void ConstrainedRegionsModel::set_warp_constraint_manager_interface(
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* value)
{
    if (value == manager_interface)
        return;
    // The order matters: uninstall walks the regions through manager_interface, so it needs the
    // old pointer, and install needs the new one.
    uninstall();
    manager_interface = value;
    install();
}

void ConstrainedRegionsModel::install()
{
    // Without an interface the count is 0, so the loop body does not reach the null pointer;
    // uninstall relies on the same rule.
    for (int i = 0; i < inq_region_count(); ++i)
        process_region_added(manager_interface->inq_constraint(i).get());
}

void ConstrainedRegionsModel::uninstall()
{
    for (int i = 0; i < inq_region_count(); ++i)
        process_region_removed(manager_interface->inq_constraint(i).get());
}

void ConstrainedRegionsModel::abandon(const std::vector<std::shared_ptr<VConstrainedWarpRegionBase>>& regions)
{
    // Cleared before the loop because the removal signals run slots at once; a slot that queries
    // the model then gets an empty answer instead of a call into the manager.
    manager_interface = nullptr;
    for (const std::shared_ptr<VConstrainedWarpRegionBase>& region : regions)
        process_region_removed(region.get());
}

int ConstrainedRegionsModel::inq_region_count() const
{
    return manager_interface ? manager_interface->inq_no_constraints() : 0;
}

int ConstrainedRegionsModel::inq_selected_composite_patch_count() const
{
    int n = 0;
    for (int i = 0; i < inq_region_count(); ++i) {
        const ConstraintCompositePatch* c = inq_composite_patch(i);
        if (c && c->is_selected())
            ++n;
    }
    return n;
}

ConstraintCompositePatch* ConstrainedRegionsModel::inq_composite_patch(int index) const
{
    if (!manager_interface)
        return nullptr;
    const auto region = manager_interface->inq_constraint(index);
    return region ? region->inq_composite_patch() : nullptr;
}

void ConstrainedRegionsModel::add_region(std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    if (!manager_interface || !region)
        return;
    // The manager takes the region before it is announced, so a slot of composite_patch_added can
    // already look up its index.
    manager_interface->add_constraint(region);
    process_region_added(region.get());
}

void ConstrainedRegionsModel::insert_region(int index, std::shared_ptr<VConstrainedWarpRegionBase> region)
{
    if (!manager_interface || !region)
        return;
    manager_interface->insert_constraint(index, region);
    process_region_added(region.get());
}

void ConstrainedRegionsModel::remove_region(int index)
{
    if (!manager_interface)
        return;
    // This shared pointer keeps the region alive after the manager drops it;
    // process_region_removed still reads its patch. By the time the signals go out, the region no
    // longer counts and later indices have moved down by one.
    const std::shared_ptr<VConstrainedWarpRegionBase> region = manager_interface->inq_constraint(index);
    manager_interface->remove_constraint(index);
    process_region_removed(region.get());
}

int ConstrainedRegionsModel::inq_composite_patch_index(const ConstraintCompositePatch* composite) const
{
    // Compares addresses, not contents, so an equal copy of a patch is not found.
    for (int i = 0; i < inq_region_count(); ++i)
        if (inq_composite_patch(i) == composite)
            return i;
    return -1;
}

int ConstrainedRegionsModel::inq_composite_patch_index(const QPointF& point) const
{
    for (int i = 0; i < inq_region_count(); ++i) {
        const ConstraintCompositePatch* c = inq_composite_patch(i);
        // Where regions overlap, the lowest index wins.
        if (c && c->region_contains(point))
            return i;
    }
    return -1;
}

ConstraintCompositePatch* ConstrainedRegionsModel::inq_composite_patch(const QPointF& point) const
{
    const int i = inq_composite_patch_index(point);
    return i < 0 ? nullptr : inq_composite_patch(i);
}

std::vector<int> ConstrainedRegionsModel::inq_indices(const ConstraintPatchBase* patch) const
{
    std::vector<int> out;
    for (int i = 0; i < inq_region_count(); ++i) {
        const ConstraintCompositePatch* c = inq_composite_patch(i);
        if (c && c->overlaps(patch))
            out.push_back(i);
    }
    return out;
}

std::vector<int> ConstrainedRegionsModel::inq_indices(const VContour& contour) const
{
    std::vector<int> out;
    for (int i = 0; i < inq_region_count(); ++i) {
        const ConstraintCompositePatch* c = inq_composite_patch(i);
        if (c && c->overlaps(contour))
            out.push_back(i);
    }
    return out;
}

std::vector<int> ConstrainedRegionsModel::inq_selected_indices() const
{
    // Indices come out in ascending order, which split_selected_composite_patches depends on when
    // it walks the list backwards.
    std::vector<int> out;
    for (int i = 0; i < inq_region_count(); ++i) {
        const ConstraintCompositePatch* c = inq_composite_patch(i);
        if (c && c->is_selected())
            out.push_back(i);
    }
    return out;
}

void ConstrainedRegionsModel::set_selected_indices(const std::vector<int>& indices)
{
    if (!manager_interface)
        return;
    // Clearing first makes the list a replacement for the old selection, not an addition to it.
    deselect_all();
    for (int i : indices)
        if (ConstraintCompositePatch* c = inq_composite_patch(i))
            c->set_selected(true);
}

void ConstrainedRegionsModel::deselect_all()
{
    for (int i = 0; i < inq_region_count(); ++i)
        if (ConstraintCompositePatch* c = inq_composite_patch(i))
            c->set_selected(false);
}

bool ConstrainedRegionsModel::is_viewable(int index) const
{
    if (!manager_interface)
        return false;
    const auto region = manager_interface->inq_constraint(index);
    // Type 2 is the one type held back from view; a null region is not viewable either.
    return region && region->inq_warp_constraint_type() != 2;
}

ConstraintCompositePatch* ConstrainedRegionsModel::create_composite_patch() const
{
    return new ConstraintCompositePatch(manager_interface ? manager_interface->inq_image_rect()
                                                          : HLXVisionLib::VRect());
}

void ConstrainedRegionsModel::process_region_added(const VConstrainedWarpRegionBase* region)
{
    ConstraintCompositePatch* composite = region ? region->inq_composite_patch() : nullptr;
    if (!composite)
        return;
    // Listening starts before the announcement, so a change made by a slot of
    // composite_patch_added is already heard.
    composite->add_patch_change_listener(this);
    composite->add_composite_patch_listener(this);
    emit composite_patch_added(composite);
    // A patch that arrives already selected has no change to report, so its selection is announced
    // here, and likewise for its lines below.
    if (composite->is_selected())
        emit region_selection_changed();
    for (int j = 0; j < composite->inq_line_patch_count(); ++j) {
        ConstraintLinePatch* line = composite->inq_line_patch(j);
        if (line->is_selected())
            emit line_patch_added_to_selection(composite, line);
    }
}

void ConstrainedRegionsModel::process_region_removed(const VConstrainedWarpRegionBase* region)
{
    ConstraintCompositePatch* composite = region ? region->inq_composite_patch() : nullptr;
    if (!composite)
        return;
    // Listening stops first, so whatever slots do to the patch during the removal does not come
    // back as callbacks.
    composite->remove_patch_change_listener(this);
    composite->remove_composite_patch_listener(this);
    // After remove_region a recount in a slot already excludes this patch. During uninstall the
    // manager still holds it, so the recount includes it.
    if (composite->is_selected())
        emit region_selection_changed();
    for (int j = 0; j < composite->inq_line_patch_count(); ++j) {
        ConstraintLinePatch* line = composite->inq_line_patch(j);
        if (line->is_selected())
            emit line_patch_removed_from_selection(composite, line);
    }
    // Comes last so that receivers can still use what they keep for this composite while its lines
    // leave the selection.
    emit composite_patch_removed(composite);
}

// Required by the listener interface; a change of content alone raises no signal from the model.
void ConstrainedRegionsModel::patch_changed(ConstraintPatchBase* patch)
{
    (void)patch;
}

// This overload reports on the composite patch itself; the two-argument one below reports on a
// patch inside a composite.
void ConstrainedRegionsModel::patch_selected_changed(ConstraintPatchBase* patch)
{
    (void)patch;
    emit region_selection_changed();
}

void ConstrainedRegionsModel::line_patch_added(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
{
    if (line && line->is_selected())
        emit line_patch_added_to_selection(composite, line);
}

void ConstrainedRegionsModel::line_patch_removed(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
{
    if (line && line->is_selected())
        emit line_patch_removed_from_selection(composite, line);
}

void ConstrainedRegionsModel::patch_selected_changed(ConstraintCompositePatch* composite, ConstraintPatchBase* patch)
{
    // The cast also gives null for a null patch, so anything but a line ends here without a
    // signal.
    auto* line = dynamic_cast<ConstraintLinePatch*>(patch);
    if (!line)
        return;
    if (line->is_selected())
        emit line_patch_added_to_selection(composite, line);
    else
        emit line_patch_removed_from_selection(composite, line);
}
