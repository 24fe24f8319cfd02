// The warp fixer's command base: what a command needs for its undo is
// recorded at its first redo, not when it is built, so a command inside a
// compound sees the state the compound's earlier commands left; later
// redos do not record again, and undo runs the command's own undo.
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

namespace {

// A command over a shared integer: its redo adds step, its undo puts back
// the value initialise() recorded; every call is logged.
class AddCommand : public ConstrainedWarpingInterfaceCommand
{
public:
    AddCommand(int* v, int s, std::vector<std::string>* l, const char* n)
        : ConstrainedWarpingInterfaceCommand(nullptr), value(v), step(s), log(l), name(n)
    {
    }
    void initialise() override
    {
        recorded = *value;
        log->push_back(name + " initialise " + std::to_string(*value));
    }
    void redo_command() override
    {
        *value = recorded + step;
        log->push_back(name + " redo");
    }
    void undo_command() override
    {
        *value = recorded;
        log->push_back(name + " undo");
    }

    int* value;
    int step;
    std::vector<std::string>* log;
    std::string name;
    int recorded = -1;
};

}  // namespace

TEST(ConstrainedWarpingInterfaceCommandTest, RecordsAtTheFirstRedoOnly)
{
    int value = 5;
    std::vector<std::string> log;
    auto* command = new AddCommand(&value, 3, &log, "a");
    EXPECT_FALSE(command->is_initialised());
    EXPECT_EQ(command->inq_interface(), nullptr);
    EXPECT_EQ(command->id(), -1);  // never merges
    value = 10;  // a change after the command was built and before its push
    QUndoStack stack;
    stack.push(command);
    EXPECT_TRUE(command->is_initialised());
    EXPECT_EQ(value, 13);
    stack.undo();
    EXPECT_EQ(value, 10);
    value = 100;  // what the undo restores stays the first recording
    stack.redo();
    EXPECT_EQ(value, 13);
    stack.undo();
    EXPECT_EQ(value, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"a initialise 10", "a redo", "a undo", "a redo", "a undo"}));
}

// Two commands in one compound: the second records the value the first's
// redo left, and the compound's undo runs them backwards.
TEST(ConstrainedWarpingInterfaceCommandTest, ACommandInACompoundSeesTheEarlierCommandsState)
{
    int value = 1;
    std::vector<std::string> log;
    struct Compound : QUndoCommand
    {
        Compound(int* v, std::vector<std::string>* l)
        {
            first = new AddCommand(v, 10, l, "first");
            second = new AddCommand(v, 100, l, "second");
        }
        ~Compound() override
        {
            delete first;
            delete second;
        }
        void redo() override
        {
            first->redo();
            second->redo();
        }
        void undo() override
        {
            second->undo();
            first->undo();
        }
        AddCommand* first;
        AddCommand* second;
    };
    auto* compound = new Compound(&value, &log);
    QUndoStack stack;
    stack.push(compound);
    EXPECT_EQ(value, 111);
    EXPECT_EQ(compound->second->recorded, 11);
    stack.undo();
    EXPECT_EQ(value, 1);
    stack.redo();
    EXPECT_EQ(value, 111);
    EXPECT_EQ(log, (std::vector<std::string>{"first initialise 1", "first redo", "second initialise 11", "second redo",
                                             "second undo", "first undo", "first redo", "second redo"}));
}
