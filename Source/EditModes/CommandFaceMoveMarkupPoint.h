// CommandFaceMoveMarkupPoint: one drag of one face point on the face
// markup. Redo puts the point at its new place in the face editor, gives the
// corrected face mesh to the body model's face and to the warp's protected
// face region, and renders the face again under the wait cursor and the
// "recalculating" overlay; undo does the same with the old place and then
// puts back the brush offsets the meshes had when the drag began. Never
// merges; reports nothing.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <QUndoCommand>

class KYBodyModeEditFaceMarkup;

class CommandFaceMoveMarkupPoint : public QUndoCommand
{
public:
    CommandFaceMoveMarkupPoint(KYBodyModeEditFaceMarkup* mode, const HLXVisionLib::VPoint2D& old_position,
                               const HLXVisionLib::VPoint2D& new_position, int point);

    void redo() override;
    void undo() override;
    int id() const override;

    int inq_point() const { return point; }
    const HLXVisionLib::VPoint2D& inq_old_position() const { return old_position; }
    const HLXVisionLib::VPoint2D& inq_new_position() const { return new_position; }

private:
    // The point to the position, the face constraint updated, the points
    // and canvas redrawn; with restore_offsets the warp is recomputed and
    // the recorded brush offsets put back before the face renders.
    void apply(const HLXVisionLib::VPoint2D& position, bool restore_offsets);

    KYBodyModeEditFaceMarkup* mode;
    HLXVisionLib::VPoint2D old_position;
    HLXVisionLib::VPoint2D new_position;
    int point;
    HLXVisionLib::VPoint2DVec brush_offsets;
};
