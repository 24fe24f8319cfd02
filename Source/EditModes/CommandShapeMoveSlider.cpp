#include "Source/EditModes/CommandShapeMoveSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"

using HLXVisionLib::VString;

CommandShapeMoveSlider::CommandShapeMoveSlider(KYBodyModeEditShape* mode, KYBodySliderBase* slider, double value)
    : KYBodyEditCommand(mode), shape_mode(mode), slider(slider)
{
    old_shape_vector = mode->inq_current_shape_vector();
    new_shape_vector = slider->update_shape_vector_from_slider(old_shape_vector, value);
    old_offsets = mode->inq_slider_control()->inq_offset_vector();
    mark_modified();
    // The record is "Slider" and the name run together: "Sliderslim".
    report(VString("Slider") + slider->name, {{"SliderVal", value}});
}

int CommandShapeMoveSlider::id() const
{
    return kCommandShapeMoveSlider;
}

void CommandShapeMoveSlider::redo()
{
    shape_mode->set_current_shape_vector(new_shape_vector);
    shape_mode->update_sliders_from_shape_vector(new_shape_vector, slider->element_mask);
    if (new_offsets_recorded) {
        shape_mode->inq_slider_control()->set_offset_vector(new_offsets);
    } else {
        new_offsets = shape_mode->inq_slider_control()->inq_offset_vector();
        new_offsets_recorded = true;
    }
    shape_mode->update_curves_warp_and_draw();
    set_warping_sections_on(true);
}

void CommandShapeMoveSlider::undo()
{
    shape_mode->set_current_shape_vector(old_shape_vector);
    shape_mode->update_sliders_from_shape_vector(old_shape_vector, slider->element_mask);
    shape_mode->inq_slider_control()->set_offset_vector(old_offsets);
    shape_mode->update_curves_warp_and_draw();
    set_warping_sections_on(section_was_on);
}

bool CommandShapeMoveSlider::mergeWith(const QUndoCommand* other)
{
    if (other->id() != id())
        return false;
    const auto* move = static_cast<const CommandShapeMoveSlider*>(other);
    if (move->slider != slider)
        return false;
    new_shape_vector = move->new_shape_vector;
    new_offsets = move->new_offsets;
    new_offsets_recorded = move->new_offsets_recorded;
    return true;
}
