/*
 * Computes the shape vector for a slider value once, at construction, and afterwards only switches
 * between the recorded states. Redo and undo each set the vector, update the sliders under the
 * moved slider's mask, then settle the offsets and line search, and warp and draw last. The
 * offsets after the move are known only once the first redo has updated the sliders.
 */
#include "Source/EditModes/CommandShapeMoveSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderControl.h"

using HLXVisionLib::VString;

CommandShapeMoveSlider::CommandShapeMoveSlider(KYBodyModeEditShape* mode, KYBodySliderBase* slider, double value)
    : KYBodyEditCommand(mode), shape_mode(mode), slider(slider)
{
    old_shape_vector = mode->inq_current_shape_vector();
    auto* as_compound = dynamic_cast<KYBodySliderCompound*>(slider);
    compound = as_compound != nullptr;
    // The search pair is read on both sides of update_shape_vector_from_slider, so a change made
    // by that call ends up in new_search while old_search keeps the earlier pair.
    if (compound)
        old_search = {as_compound->search_start_vector, as_compound->search_direction};
    new_shape_vector = slider->update_shape_vector_from_slider(old_shape_vector, value);
    if (compound)
        new_search = {as_compound->search_start_vector, as_compound->search_direction};
    old_offsets = mode->inq_slider_control()->inq_offset_vector();
    mark_modified();
    // The record is "Slider" and the name run together: "Sliderslim".
    report(VString("Slider") + slider->name, {{"SliderVal", value}});
}

int CommandShapeMoveSlider::id() const
{
    return kCommandShapeMoveSlider;
}

void CommandShapeMoveSlider::set_search(const Search& search) const
{
    // The flag comes from the constructor's dynamic_cast, which is what makes the static_cast
    // below valid.
    if (!compound)
        return;
    auto* as_compound = static_cast<KYBodySliderCompound*>(slider);
    as_compound->search_start_vector = search.start;
    as_compound->search_direction = search.direction;
}

void CommandShapeMoveSlider::redo()
{
    shape_mode->set_current_shape_vector(new_shape_vector);
    shape_mode->update_sliders_from_shape_vector(new_shape_vector, slider->element_mask);
    // The first run records the offsets the update produced; later runs force the same ones back.
    if (new_offsets_recorded) {
        shape_mode->inq_slider_control()->set_offset_vector(new_offsets);
    } else {
        new_offsets = shape_mode->inq_slider_control()->inq_offset_vector();
        new_offsets_recorded = true;
    }
    set_search(new_search);
    shape_mode->update_curves_warp_and_draw();
    set_warping_sections_on(true);
}

void CommandShapeMoveSlider::undo()
{
    shape_mode->set_current_shape_vector(old_shape_vector);
    shape_mode->update_sliders_from_shape_vector(old_shape_vector, slider->element_mask);
    shape_mode->inq_slider_control()->set_offset_vector(old_offsets);
    set_search(old_search);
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
    // The old vector, offsets and search stay, so after moves A to B and B to C undo returns to A.
    // The recorded flag travels with the offsets, as it tells redo whether they can be used.
    new_shape_vector = move->new_shape_vector;
    new_offsets = move->new_offsets;
    new_offsets_recorded = move->new_offsets_recorded;
    new_search = move->new_search;
    return true;
}
