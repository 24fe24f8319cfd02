// ConstrainedWarpingInterfaceCommand: the base of the warp fixer's undo
// commands. Each command records what it needs to undo at its first redo
// (initialise()), not when it is built: a command inside a compound sees
// the state the earlier commands of the compound left. Nothing merges.
#pragma once

#include <QUndoCommand>

class ConstrainedWarpingInterface;

class ConstrainedWarpingInterfaceCommand : public QUndoCommand
{
public:
    explicit ConstrainedWarpingInterfaceCommand(ConstrainedWarpingInterface* interface);
    ~ConstrainedWarpingInterfaceCommand() override;

    void undo() override;
    void redo() override;

    virtual void initialise() = 0;
    virtual void redo_command() = 0;
    virtual void undo_command() = 0;

    ConstrainedWarpingInterface* inq_interface() const { return interface; }
    bool is_initialised() const { return initialised_flag; }

protected:
    ConstrainedWarpingInterface* interface;

private:
    bool initialised_flag = false;
};
