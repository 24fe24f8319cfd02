#include "Source/Services/ZQCompoundUndoCommand.h"

ZQCompoundUndoCommand::ZQCompoundUndoCommand(std::vector<QUndoCommand*> list)
{
    commands.reserve(list.size());
    for (QUndoCommand* c : list)
        if (c)
            commands.push_back(c);
}

ZQCompoundUndoCommand::~ZQCompoundUndoCommand()
{
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        delete *it;
}

void ZQCompoundUndoCommand::redo()
{
    for (QUndoCommand* c : commands)
        c->redo();
}

void ZQCompoundUndoCommand::undo()
{
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        (*it)->undo();
}
