/*
 * Reaches the image warper through the markup mode afresh on each call, so the command holds no
 * pointer to it and leaves the offsets alone when a link of that chain is null. The snapshot taken
 * by initialise is what post_undo later writes back.
 */
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceWrappingCommand.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/Session/KYBodySession.h"

KYBodyConstrainedWarpingInterfaceWrappingCommand::KYBodyConstrainedWarpingInterfaceWrappingCommand(
    ConstrainedWarpingInterface* interface, QUndoCommand* command, KYBodyModeEditConstraintsMarkup* mode)
    : ConstrainedWarpingInterfaceWrappingCommand(interface, command), mode(mode)
{
}

BodySculpting::ImageWarper* KYBodyConstrainedWarpingInterfaceWrappingCommand::inq_image_warper() const
{
    KYBodyMain* main = mode ? mode->inq_main() : nullptr;
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_image_warper() : nullptr;
}

void KYBodyConstrainedWarpingInterfaceWrappingCommand::mark_modified() const
{
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void KYBodyConstrainedWarpingInterfaceWrappingCommand::initialise()
{
    if (BodySculpting::ImageWarper* warper = inq_image_warper())
        brush_offsets_snapshot = warper->inq_image_meshes().inq_brush_offsets();
}

void KYBodyConstrainedWarpingInterfaceWrappingCommand::post_redo()
{
    mark_modified();
}

void KYBodyConstrainedWarpingInterfaceWrappingCommand::post_undo()
{
    mark_modified();
    BodySculpting::ImageWarper* warper = inq_image_warper();
    // An empty snapshot means that initialise found no warper or that there were no offsets then.
    // Neither the curves nor the offsets are touched in that case.
    if (!warper || brush_offsets_snapshot.inq_no_points() == 0)
        return;
    // The offsets go in last, so that the snapshot's values are the ones left in the meshes
    // whatever re-applying the curves did to them.
    warper->apply_curve_transformation();
    warper->inq_image_meshes().set_brush_offsets(brush_offsets_snapshot, true);
}
