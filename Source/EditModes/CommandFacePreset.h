// CommandFacePreset: one preset of the face section's list applied to the
// subject's face (the session's current subject when the command is made).
// It keeps a snapshot of every control of that face from before; redo
// applies the preset again through the presets manager, undo puts the
// snapshot back exactly. The QML sliders follow both. Never merges; reports
// nothing.
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Source/EditModes/KYBodyEditCommand.h"

#include <QString>

class KYBodyModeEditFace;

class CommandFacePreset : public KYBodyEditCommand
{
public:
    CommandFacePreset(KYBodyModeEditFace* mode, const QString& preset_name);

    void redo() override;
    void undo() override;

    const QString& inq_preset_name() const { return preset_name; }
    // Whether the last redo applied the preset.
    bool inq_applied() const { return applied; }

private:
    KYBodyModeEditFace* face_mode;
    QString preset_name;
    KYSimpleFaceEditor::ControlsSnapshot before;
    bool applied = false;
};
