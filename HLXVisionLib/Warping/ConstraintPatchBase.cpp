/*
 * Holds the selection flag and change listeners shared by the patch classes, and answers hit and
 * overlap questions through the virtual inq_region and inq_contours, so the results follow each
 * patch's current shape.
 */
#include "HLXVisionLib/Warping/ConstraintPatchBase.h"

#include "HLXVisionLib/Warping/ConstraintPatchChangeListener.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

void ConstraintPatchBase::set_selected(bool value)
{
    if (value == selected)
        return;
    selected = value;
    notify_patch_selected_changed();
}

void ConstraintPatchBase::toggle_selected()
{
    selected = !selected;
    notify_patch_selected_changed();
}

void ConstraintPatchBase::add_patch_change_listener(ConstraintPatchChangeListener* listener)
{
    // Duplicates are kept: a listener added twice is called twice, and each removal takes out one
    // entry.
    change_listeners.push_back(listener);
}

void ConstraintPatchBase::remove_patch_change_listener(ConstraintPatchChangeListener* listener)
{
    const auto it = std::find(change_listeners.begin(), change_listeners.end(), listener);
    if (it != change_listeners.end())
        change_listeners.erase(it);
}

void ConstraintPatchBase::notify_patch_changed()
{
    // Iterates over a copy, so a callback may add or remove listeners without invalidating the
    // loop. One removed midway is still called in this round and must stay alive until it ends.
    const std::vector<ConstraintPatchChangeListener*> listeners = change_listeners;
    for (ConstraintPatchChangeListener* l : listeners)
        l->patch_changed(this);
}

void ConstraintPatchBase::notify_patch_selected_changed()
{
    const std::vector<ConstraintPatchChangeListener*> listeners = change_listeners;
    for (ConstraintPatchChangeListener* l : listeners)
        l->patch_selected_changed(this);
}

bool ConstraintPatchBase::region_contains(QPointF p) const
{
    const double x = std::trunc(p.x());
    const double y = std::trunc(p.y());
    // Negative, non-finite and huge positions lie outside every mask.
    if (!(x >= 0.0 && y >= 0.0 && x < 4294967295.0 && y < 4294967295.0))
        return false;
    // The range check has to come before these casts, since converting an out-of-range double to
    // unsigned is undefined. The row comes first: (12.9, 3.2) reads row 3, column 12.
    return inq_region().inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0) != 0;
}

bool ConstraintPatchBase::overlaps(const VContour& contour) const
{
    for (const VContour& mine : inq_contours())
        if (mine.inq_polygons_overlap(contour))
            return true;
    return false;
}

bool ConstraintPatchBase::overlaps(const ConstraintPatchBase* other) const
{
    if (!other)
        return false;
    for (const VContour& theirs : other->inq_contours())
        if (overlaps(theirs))
            return true;
    return false;
}
