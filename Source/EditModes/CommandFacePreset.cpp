/*
 * Applies a preset by name and undoes it from a snapshot taken at construction, before the first
 * redo.
 */
#include "Source/EditModes/CommandFacePreset.h"

#include "Source/EditModes/KYBodyModeEditFace.h"

CommandFacePreset::CommandFacePreset(KYBodyModeEditFace* mode, const QString& name)
    : KYBodyEditCommand(mode), face_mode(mode), preset_name(name), before(mode->inq_face_controls_snapshot())
{
    mark_modified();
}

void CommandFacePreset::redo()
{
    // When this yields false, the render and the section switch still follow.
    applied = face_mode->apply_face_preset(preset_name);
    face_mode->render_and_display_ky_effects();
    face_mode->set_section_on(true);
}

void CommandFacePreset::undo()
{
    face_mode->restore_face_controls(before);
    face_mode->render_and_display_ky_effects();
    face_mode->set_section_on(section_was_on);
}
