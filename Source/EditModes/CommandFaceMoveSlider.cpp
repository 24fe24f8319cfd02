/*
 * Moves one face control between two engine values fixed at construction, rendering after each
 * change; only a merge alters the later value.
 */
#include "Source/EditModes/CommandFaceMoveSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditFace.h"

// The old value is read from the mode here, so the command must be built before the engine value
// changes.
CommandFaceMoveSlider::CommandFaceMoveSlider(KYBodyModeEditFace* mode, int control_id, double position)
    : KYBodyEditCommand(mode),
      face_mode(mode),
      control_id(control_id),
      old_value(mode->inq_ky_slider_value(control_id)),
      new_value(mode->inq_transform_slider_value(control_id, position))
{
    mark_modified();
    report("FaceSlider", {{"slider_id", static_cast<double>(control_id)}, {"value", position}});
}

int CommandFaceMoveSlider::id() const
{
    return kCommandFaceMoveSlider;
}

void CommandFaceMoveSlider::redo()
{
    face_mode->set_ky_slider_value(control_id, new_value);
    face_mode->render_and_display_ky_effects();
    face_mode->set_section_on(true);
}

void CommandFaceMoveSlider::undo()
{
    face_mode->set_ky_slider_value(control_id, old_value);
    face_mode->render_and_display_ky_effects();
    face_mode->set_section_on(section_was_on);
}

bool CommandFaceMoveSlider::mergeWith(const QUndoCommand* other)
{
    if (other->id() != kCommandFaceMoveSlider)
        return false;
    const auto* move = static_cast<const CommandFaceMoveSlider*>(other);
    if (move->control_id != control_id)
        return false;
    // old_value stays as it was, so moves from 10 to 20 and 20 to 35 merge into 10 to 35, and one
    // undo returns to 10.
    new_value = move->new_value;
    return true;
}
