// The compound command against Qt's own parent-child commands: a QUndoCommand
// parent redoes its children in order and undoes them in reverse, and the
// compound must record the same sequence; it also owns its commands.
#include "Source/Services/ZQCompoundUndoCommand.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Journal
{
    std::vector<std::string> calls;
    int destroyed = 0;
};

class RecordingCommand : public QUndoCommand
{
public:
    RecordingCommand(Journal* j, std::string n, QUndoCommand* parent = nullptr)
        : QUndoCommand(parent), journal(j), name(std::move(n))
    {
    }
    ~RecordingCommand() override { ++journal->destroyed; }
    void redo() override { journal->calls.push_back("redo " + name); }
    void undo() override { journal->calls.push_back("undo " + name); }

private:
    Journal* journal;
    std::string name;
};

std::vector<std::string> qt_parent_sequence(int n)
{
    Journal j;
    QUndoStack stack;
    auto* parent = new QUndoCommand();
    for (int i = 0; i < n; ++i)
        new RecordingCommand(&j, std::to_string(i), parent);
    stack.push(parent);  // redo
    stack.undo();
    stack.redo();
    stack.undo();
    return j.calls;
}

}  // namespace

TEST(ZQCompoundUndoCommand, RecordsTheSequenceOfQtParentCommands)
{
    for (int n : {0, 1, 3, 5}) {
        Journal j;
        std::vector<QUndoCommand*> list;
        for (int i = 0; i < n; ++i)
            list.push_back(new RecordingCommand(&j, std::to_string(i)));
        QUndoStack stack;
        stack.push(new ZQCompoundUndoCommand(list));
        stack.undo();
        stack.redo();
        stack.undo();
        EXPECT_EQ(j.calls, qt_parent_sequence(n)) << n << " commands";
        EXPECT_EQ(j.calls.size(), static_cast<size_t>(4 * n));
    }
}

TEST(ZQCompoundUndoCommand, OwnsItsCommandsAndDropsNullEntries)
{
    Journal j;
    {
        ZQCompoundUndoCommand c({new RecordingCommand(&j, "a"), nullptr, new RecordingCommand(&j, "b")});
        EXPECT_EQ(c.inq_command_count(), 2);
        c.redo();
        c.undo();
        EXPECT_EQ(j.calls, (std::vector<std::string>{"redo a", "redo b", "undo b", "undo a"}));
        EXPECT_EQ(j.destroyed, 0);
    }
    EXPECT_EQ(j.destroyed, 2);
}

TEST(ZQCompoundUndoCommand, NestedCompoundsKeepTheOrder)
{
    Journal j;
    auto* inner = new ZQCompoundUndoCommand({new RecordingCommand(&j, "b"), new RecordingCommand(&j, "c")});
    ZQCompoundUndoCommand outer({new RecordingCommand(&j, "a"), inner, new RecordingCommand(&j, "d")});
    outer.redo();
    outer.undo();
    EXPECT_EQ(j.calls, (std::vector<std::string>{"redo a", "redo b", "redo c", "redo d", "undo d", "undo c",
                                                 "undo b", "undo a"}));
}
