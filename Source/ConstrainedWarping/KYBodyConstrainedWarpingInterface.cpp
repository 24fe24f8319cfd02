#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceWrappingCommand.h"

#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <QUndoStack>

KYBodyConstrainedWarpingInterface::KYBodyConstrainedWarpingInterface(QObject* parent,
                                                                     ConstrainedWarpingInterfaceConfig* config,
                                                                     KYBodyMain* main,
                                                                     KYBodyModeEditConstraintsMarkup* mode)
    : ConstrainedWarpingInterface(parent, config), main(main), mode(mode)
{
}

void KYBodyConstrainedWarpingInterface::push_command(QUndoCommand* command)
{
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->push(command);
    else
        delete command;
}

QUndoCommand* KYBodyConstrainedWarpingInterface::create_wrapping_command(QUndoCommand* command)
{
    return new KYBodyConstrainedWarpingInterfaceWrappingCommand(this, command, mode);
}

QObject* KYBodyConstrainedWarpingInterface::inq_region(int index)
{
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = inq_warp_constraint_manager_interface();
    if (!constraints || index < 0 || index >= constraints->inq_no_constraints()) {
        qWarning("KYBodyConstrainedWarpingInterface::inq_region -- no region %d", index);
        return nullptr;
    }
    if (region_drawings.size() < static_cast<size_t>(constraints->inq_no_constraints()))
        region_drawings.resize(static_cast<size_t>(constraints->inq_no_constraints()));
    QPointer<DrawConstraintRegion>& drawing = region_drawings[static_cast<size_t>(index)];
    if (drawing && drawing->inq_constraint() != constraints->inq_constraint(index)) {
        delete drawing.data();
        drawing.clear();
    }
    if (!drawing)
        drawing = create_draw_region(index);
    return drawing.data();
}

void KYBodyConstrainedWarpingInterface::set_selection_constraint_type(QString type)
{
    qWarning("KYBodyConstrainedWarpingInterface::set_selection_constraint_type -- one constraint type only, "
             "\"%s\" changes nothing",
             qPrintable(type));
}
