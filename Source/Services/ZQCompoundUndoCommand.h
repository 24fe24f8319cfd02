// ZQCompoundUndoCommand: several undo commands pushed as one step. It owns
// the commands it is given (null entries are dropped); redo runs them in
// the order given, undo in the reverse order. An empty compound is a valid
// step that changes nothing.
#pragma once

#include <QUndoCommand>

#include <vector>

class ZQCompoundUndoCommand : public QUndoCommand
{
public:
    explicit ZQCompoundUndoCommand(std::vector<QUndoCommand*> commands);
    ~ZQCompoundUndoCommand() override;
    ZQCompoundUndoCommand(const ZQCompoundUndoCommand&) = delete;
    ZQCompoundUndoCommand& operator=(const ZQCompoundUndoCommand&) = delete;

    void redo() override;
    void undo() override;

    int inq_command_count() const { return static_cast<int>(commands.size()); }
    QUndoCommand* inq_command(int index) const { return commands.at(static_cast<size_t>(index)); }

private:
    std::vector<QUndoCommand*> commands;
};
