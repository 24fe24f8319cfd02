// ConstraintCompositePatchListener: told which sub-patch of a composite
// patch was added, removed or (de)selected. Listeners are not owned.
#pragma once

// Gives a composite patch's observers one callback per event, each handing over the composite and
// the sub-patch concerned. All the bodies are empty, so a listener overrides just the events it
// needs.
class ConstraintBrushPatch;
class ConstraintCompositePatch;
class ConstraintLinePatch;
class ConstraintPatchBase;

class ConstraintCompositePatchListener
{
public:
    virtual ~ConstraintCompositePatchListener() = default;
    virtual void line_patch_added(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
    {
        (void)composite;
        (void)line;
    }
    // The line is destroyed once the listeners have been told, so use the pointer during the call
    // and don't store it.
    virtual void line_patch_removed(ConstraintCompositePatch* composite, ConstraintLinePatch* line)
    {
        (void)composite;
        (void)line;
    }
    virtual void brush_patch_added(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush)
    {
        (void)composite;
        (void)brush;
    }
    virtual void brush_patch_removed(ConstraintCompositePatch* composite, ConstraintBrushPatch* brush)
    {
        (void)composite;
        (void)brush;
    }
    virtual void patch_selected_changed(ConstraintCompositePatch* composite, ConstraintPatchBase* patch)
    {
        (void)composite;
        (void)patch;
    }
};
