// CommandShapeMoveSkeleton: one drag of a joint in the shape section. The
// mode has already moved the joint and its limb's curves at the release;
// like an outline drag the command keeps the warped persons from the press
// and from the release, with the slider tree's offsets of each, and puts
// one or the other back (the sliders then follow the body); it reports the
// joint's move itself.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/CommandShapeMoveCurve.h"

class CommandShapeMoveSkeleton : public CommandShapeMoveCurve
{
public:
    CommandShapeMoveSkeleton(KYBodyModeEditShape* mode, int vertex, const HLXVisionLib::VPoint2D& position);

    void redo() override;
    int id() const override;

    int inq_vertex() const { return vertex; }

private:
    int vertex;
};
