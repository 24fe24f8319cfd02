// CommandShapeMoveSlider: one move of one shape slider (a whole drag, as
// following moves of the same slider merge into it). Redo sets the mode's
// shape vector, every slider from it and the warped body; undo the same
// with the vector from before the drag. The tree's whole offset vector is
// recorded too and put back after the sliders are updated, so offsets the
// update derives outside the moved slider's mask do not survive an undo.
// A compound slider's stored line-search start and direction are recorded
// likewise, so undoing a compound move leaves them as they were before it.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditShape;
class KYBodySliderBase;

class CommandShapeMoveSlider : public KYBodyEditCommand
{
public:
    CommandShapeMoveSlider(KYBodyModeEditShape* mode, KYBodySliderBase* slider, double value);

    void redo() override;
    void undo() override;
    int id() const override;
    // Another move of the same slider: its state after becomes this one's.
    bool mergeWith(const QUndoCommand* other) override;

    KYBodySliderBase* inq_slider() const { return slider; }
    const HLXVisionLib::VArray& inq_old_shape_vector() const { return old_shape_vector; }
    const HLXVisionLib::VArray& inq_new_shape_vector() const { return new_shape_vector; }

private:
    KYBodyModeEditShape* shape_mode;
    KYBodySliderBase* slider;
    HLXVisionLib::VArray old_shape_vector;
    HLXVisionLib::VArray new_shape_vector;
    HLXVisionLib::VArray old_offsets;
    HLXVisionLib::VArray new_offsets;
    bool new_offsets_recorded = false;
    // Line-search state of a compound slider before and after the move.
    struct Search
    {
        HLXVisionLib::VArray start;
        HLXVisionLib::VArray direction;
    };
    void set_search(const Search& search) const;
    bool compound = false;
    Search old_search;
    Search new_search;
};
