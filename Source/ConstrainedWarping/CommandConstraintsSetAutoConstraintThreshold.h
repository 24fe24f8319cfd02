// CommandConstraintsSetAutoConstraintThreshold: one change of the automatic
// constraint threshold as an undo step; consecutive changes merge into one
// step that keeps the first old value. Redo gives the mode the new value,
// which estimates the automatic regions afresh; undo puts the regions and
// the estimator back as they were before the step, byte for byte.
#pragma once

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"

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
    // The regions and the estimator before the step.
    BodySculpting::AutomaticConstraintWorker::State before;
};
