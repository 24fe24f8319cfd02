// KYBodyConstrainedWarpingInterface: the warp fixer's controller inside the
// application. Patch commands go onto the main controller's undo stack,
// each wrapped in the application's step (modified flag, tool-brush
// offsets); QML reads a selected region's drawing through inq_region.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include <QPointer>

class DrawConstraintRegion;
class KYBodyMain;
class KYBodyModeEditConstraintsMarkup;

class KYBodyConstrainedWarpingInterface : public ConstrainedWarpingInterface
{
    Q_OBJECT

public:
    KYBodyConstrainedWarpingInterface(QObject* parent, ConstrainedWarpingInterfaceConfig* config, KYBodyMain* main,
                                      KYBodyModeEditConstraintsMarkup* mode);

    void push_command(QUndoCommand* command) override;
    QUndoCommand* create_wrapping_command(QUndoCommand* command) override;

    // Region index's drawing (a child of this object, made again when the
    // manager's region at that index changed); null with a warning for an
    // index the manager does not have.
    Q_INVOKABLE QObject* inq_region(int index);
    // The application has one constraint type: nothing to change.
    Q_INVOKABLE void set_selection_constraint_type(QString type);

private:
    KYBodyMain* main;
    KYBodyModeEditConstraintsMarkup* mode;
    std::vector<QPointer<DrawConstraintRegion>> region_drawings;
};
