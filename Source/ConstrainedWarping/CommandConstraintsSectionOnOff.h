// CommandConstraintsSectionOnOff: switching the warp fixer's section on or
// off as one undo step; it never merges.
#pragma once

#include <QUndoCommand>

class KYBodyModeEditConstraints;

class CommandConstraintsSectionOnOff : public QUndoCommand
{
public:
    CommandConstraintsSectionOnOff(KYBodyModeEditConstraints* mode, bool on);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

private:
    KYBodyModeEditConstraints* mode;
    bool on;
};
