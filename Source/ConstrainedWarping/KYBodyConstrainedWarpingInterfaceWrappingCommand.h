// KYBodyConstrainedWarpingInterfaceWrappingCommand: the application's step
// around one warp-fixer patch command. Each redo and undo marks the project
// modified; the first redo records the photograph's tool-brush offsets, and
// undo puts them back after the curves are re-applied, so undoing a patch
// edit made after a tools stroke restores the offsets of the edit's time.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceWrappingCommand.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

class KYBodyModeEditConstraintsMarkup;

namespace BodySculpting {
class ImageWarper;
}

class KYBodyConstrainedWarpingInterfaceWrappingCommand : public ConstrainedWarpingInterfaceWrappingCommand
{
public:
    KYBodyConstrainedWarpingInterfaceWrappingCommand(ConstrainedWarpingInterface* interface, QUndoCommand* command,
                                                     KYBodyModeEditConstraintsMarkup* mode);

    void initialise() override;
    void post_undo() override;
    void post_redo() override;

    const HLXVisionLib::VPoint2DVec& inq_brush_offsets_snapshot() const { return brush_offsets_snapshot; }

private:
    BodySculpting::ImageWarper* inq_image_warper() const;
    void mark_modified() const;

    KYBodyModeEditConstraintsMarkup* mode;
    HLXVisionLib::VPoint2DVec brush_offsets_snapshot;
};
