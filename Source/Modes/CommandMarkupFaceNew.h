// CommandMarkupFaceNew: adds a body model for a found face (the subject)
// and moves the QML markup to the gender choice. The project may refuse
// the face (a zero-sized box, a face already there): the command then
// changes nothing, marks itself obsolete so that the undo stack drops it,
// and its undo deletes nothing. Never merges.
#pragma once

#include "HLXFaceLib/Detection/VFaceResult.h"

#include <QUndoCommand>

class KYBodyModeMarkupFace;

namespace BodySculpting {
class BodyModelProject;
}

class CommandMarkupFaceNew : public QUndoCommand
{
public:
    // Marks the session modified.
    CommandMarkupFaceNew(KYBodyModeMarkupFace* mode, BodySculpting::BodyModelProject* project,
                         const HLXFaceLib::VFaceResult& face);

    void redo() override;
    void undo() override;

    bool inq_added() const { return added; }

private:
    KYBodyModeMarkupFace* mode;
    BodySculpting::BodyModelProject* project;
    HLXFaceLib::VFaceResult face;
    // The body model the last redo added, and its index.
    bool added = false;
    int added_index = -1;
};
