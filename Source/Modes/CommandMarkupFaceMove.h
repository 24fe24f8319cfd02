// CommandMarkupFaceMove: a drag of the subject's face box. It stores the
// old and new face rectangles, pins the forehead and chin joints at the
// middles of the box's top and bottom edges and lets the skeleton
// positioner place the others. Successive drags merge into one step until
// the one made on mouse release (final). Identifier 1.
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"

#include <QUndoCommand>

class KYBodyModeMarkupFace;

namespace BodySculpting {
class BodyModelProject;
}

class CommandMarkupFaceMove : public QUndoCommand
{
public:
    static constexpr int s_id = 1;

    // Marks the session modified.
    CommandMarkupFaceMove(KYBodyModeMarkupFace* mode, BodySculpting::BodyModelProject* project,
                          const HLXVisionLib::VRect& new_rect, int body_index, bool final);

    void redo() override;
    void undo() override;
    int id() const override { return s_id; }
    bool mergeWith(const QUndoCommand* other) override;

    BodySculpting::BodyModelProject* project;
    int body_index;
    HLXVisionLib::VRect old_rect;
    HLXVisionLib::VRect new_rect;
    KYBodyModeMarkupFace* mode;
    bool face_changed_before = false;
    bool face_changed_after = false;
    bool final = false;

private:
    void apply(const HLXVisionLib::VRect& rect, bool face_changed);
};
