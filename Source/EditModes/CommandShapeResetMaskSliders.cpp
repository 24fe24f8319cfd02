/*
 * Builds a shape vector that mixes the unedited body with the current one by mask, then switches
 * between the two vectors and their offsets. Everything but new_offsets is settled in the
 * constructor; the first redo records those from the updated tree, and later ones write them back.
 */
#include "Source/EditModes/CommandShapeResetMaskSliders.h"

#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Sliders/KYBodySliderControl.h"

using HLXVisionLib::VArray;

CommandShapeResetMaskSliders::CommandShapeResetMaskSliders(KYBodyModeEditShape* mode, const VArray& mask)
    : KYBodyEditCommand(mode), shape_mode(mode), mask(mask)
{
    old_shape_vector = mode->inq_current_shape_vector();
    old_offsets = mode->inq_slider_control()->inq_offset_vector();
    KYBodySliderControl* control = mode->inq_slider_control();
    BodySculpting::BodyModel* model = mode->inq_session() ? mode->inq_session()->inq_current_body_model() : nullptr;
    // Stays empty without a body model or vectoriser, so the size check below normally fails and
    // the old vector is kept.
    const VArray unedited =
        model && control->vectoriser ? control->vectoriser->inq_body_model_vector(model) : VArray();
    if (unedited.inq_no_elements() == old_shape_vector.inq_no_elements() &&
        mask.inq_no_elements() == old_shape_vector.inq_no_elements()) {
        // With mask (1, 0), unedited (5, 6) and old (7, 8) the result is (5, 8). The elementwise
        // products need all three vectors to have the same length.
        new_shape_vector = unedited.inq_pointwise_multiply(mask) +
                           old_shape_vector.inq_pointwise_multiply(mask.inq_logical_not());
    } else {
        VWarn("CommandShapeResetMaskSliders -- the mask does not fit the shape vector; nothing is reset\n");
        new_shape_vector = old_shape_vector;
    }
    mark_modified();
}

int CommandShapeResetMaskSliders::id() const
{
    return kCommandShapeResetMaskSliders;
}

void CommandShapeResetMaskSliders::redo()
{
    KYBodySliderControl* control = shape_mode->inq_slider_control();
    // The masked offsets are reset before the update, so that the sliders are not derived with the
    // old ones still in place.
    control->reset_offset_vector(mask);
    shape_mode->set_current_shape_vector(new_shape_vector);
    shape_mode->update_sliders_from_shape_vector(new_shape_vector, mask);
    if (new_offsets_recorded) {
        control->set_offset_vector(new_offsets);
    } else {
        new_offsets = control->inq_offset_vector();
        new_offsets_recorded = true;
    }
    shape_mode->update_curves_warp_and_draw();
    shape_mode->set_section_on(true);
}

void CommandShapeResetMaskSliders::undo()
{
    KYBodySliderControl* control = shape_mode->inq_slider_control();
    shape_mode->set_current_shape_vector(old_shape_vector);
    // The old offsets under the mask go back first, so the slider update works with the offsets
    // that belong to the old vector.
    control->set_offset_vector(old_offsets, mask);
    shape_mode->update_sliders_from_shape_vector(old_shape_vector, mask);
    // The update re-derives offsets outside the mask too: put them all back.
    control->set_offset_vector(old_offsets);
    shape_mode->update_curves_warp_and_draw();
    shape_mode->set_section_on(section_was_on);
}
