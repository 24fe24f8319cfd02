/*
 * Adds an id and a report to the curve drag command, whose constructor and undo do the capturing
 * and restoring. Redo ends curve drags too, which the base does only in undo.
 */
#include "Source/EditModes/CommandShapeMoveSkeleton.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"

CommandShapeMoveSkeleton::CommandShapeMoveSkeleton(KYBodyModeEditShape* mode, int vertex,
                                                   const HLXVisionLib::VPoint2D& position)
    : CommandShapeMoveCurve(mode), vertex(vertex)
{
    report("MoveSkeleton", {{"vertex", vertex}, {"x", position.x}, {"y", position.y}});
}

int CommandShapeMoveSkeleton::id() const
{
    return kCommandShapeMoveSkeleton;
}

void CommandShapeMoveSkeleton::redo()
{
    CommandShapeMoveCurve::redo();
    shape_mode->end_curve_drags();
}
