// ConstraintPatchChangeListener: told by a constraint patch after it has
// rebuilt its mask and outlines, and when its selection changes. Listeners
// are not owned by the patches they watch.
#pragma once

class ConstraintPatchBase;

class ConstraintPatchChangeListener
{
public:
    virtual ~ConstraintPatchChangeListener() = default;
    virtual void patch_changed(ConstraintPatchBase* patch) { (void)patch; }
    virtual void patch_selected_changed(ConstraintPatchBase* patch) { (void)patch; }
};
