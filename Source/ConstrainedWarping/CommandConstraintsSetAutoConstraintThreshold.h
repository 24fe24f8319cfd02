// CommandConstraintsSetAutoConstraintThreshold: one change of the automatic
// constraint threshold as an undo step; consecutive changes merge into one
// step that keeps the first old value.
#pragma once

#include <QUndoCommand>

class KYBodyModeEditConstraintsMarkup;

class CommandConstraintsSetAutoConstraintThreshold : public QUndoCommand
{
public:
    CommandConstraintsSetAutoConstraintThreshold(KYBodyModeEditConstraintsMarkup* mode, double value);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

    double inq_old_value() const { return old_value; }
    double inq_new_value() const { return new_value; }

private:
    KYBodyModeEditConstraintsMarkup* mode;
    double old_value;
    double new_value;
};
