// B3ModeEditor: the base of the engine's edit modes other than the normal
// one (the hair comb). Besides the render interface it takes the image and
// mask it edits, the engine's parameters, selection changes, and keeps a
// has-changes flag that tells the engine there is something to apply.
//
// Owned by the engine and deleted through this class's virtual destructor.
#pragma once

#include "Beautifier/Engine/BaseB3ModeEditor.h"

class ZGeneralPixelMap;

class B3ModeEditor : public BaseB3ModeEditor
{
public:
    B3ModeEditor() = default;
    virtual ~B3ModeEditor();
    B3ModeEditor(const B3ModeEditor&) = delete;
    B3ModeEditor& operator=(const B3ModeEditor&) = delete;

    virtual void intialise(ZGeneralPixelMap* image, ZGeneralPixelMap* mask, double one_cm_in_pixels) = 0;
    virtual void set_mask_display(bool) {}
    virtual void set_original_image(ZGeneralPixelMap* image, ZGeneralPixelMap* mask) = 0;
    virtual void set_params(double* params, bool section_enabled) = 0;
    virtual void selection_changed(ZIntRect area, ZGeneralPixelMap* mask) = 0;
    virtual void force_update() = 0;
    virtual bool inq_is_initialised() const = 0;
    virtual bool inq_params_have_effect() const = 0;
    virtual bool inq_has_changes() const { return has_changes; }
    virtual void set_has_changes(bool on) { has_changes = on; }

private:
    bool has_changes = false;
};
