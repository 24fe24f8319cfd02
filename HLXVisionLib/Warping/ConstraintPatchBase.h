// ConstraintPatchBase: a user-drawn piece of a warp constraint (a brushed
// mask, a line band, or a group of them). Every patch keeps an 8-bit mask
// over the image (255 inside) and its outline contours; listeners hear about
// changes in registration order, over a copy of the list taken before the
// first call, so they may register or unregister while being told.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"

#include <QPointF>

#include <vector>

class ConstraintPatchChangeListener;

class ConstraintPatchBase
{
public:
    ConstraintPatchBase() = default;
    // A copy carries the selection, never the listeners.
    ConstraintPatchBase(const ConstraintPatchBase& other) : selected(other.selected) {}
    ConstraintPatchBase& operator=(const ConstraintPatchBase& other)
    {
        selected = other.selected;
        return *this;
    }
    virtual ~ConstraintPatchBase() = default;

    virtual const HLXVisionLib::VCharCompressedArray& inq_region() const = 0;
    virtual HLXVisionLib::VRect inq_bounding_box() const = 0;
    virtual std::vector<HLXVisionLib::VContour> inq_contours() const = 0;

    bool is_selected() const { return selected; }
    // Notifies only when the value changes.
    void set_selected(bool value);
    // Always notifies.
    void toggle_selected();

    // Appended without a check for duplicates; removal takes the first
    // occurrence and ignores absent listeners.
    void add_patch_change_listener(ConstraintPatchChangeListener* listener);
    void remove_patch_change_listener(ConstraintPatchChangeListener* listener);
    void notify_patch_changed();
    void notify_patch_selected_changed();

    // The mask at row floor(y), column floor(x) (truncated toward zero) is
    // not 0; outside the mask's region of interest nothing is contained.
    bool region_contains(QPointF p) const;
    // Some outline of this patch overlaps the contour (polygon overlap).
    bool overlaps(const HLXVisionLib::VContour& contour) const;
    bool overlaps(const ConstraintPatchBase* other) const;

    const std::vector<ConstraintPatchChangeListener*>& inq_patch_change_listeners() const { return change_listeners; }

private:
    std::vector<ConstraintPatchChangeListener*> change_listeners;
    bool selected = false;
};
