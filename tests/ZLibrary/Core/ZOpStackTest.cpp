/*
 * Drives the undo/redo stack with ops that write their id into a caller-supplied log and keep a
 * shared count of live instances, so replay order and ownership can both be checked. A user
 * operation is a run of ops closed by a named one, and undo and redo move the cursor across one
 * such run per call. The fixture's counter and log sit outside the stacks under test, which lets a
 * test look at them after a stack is gone.
 */
#include "ZLibrary/Core/ZOpStack.h"
#include "ZLibrary/Core/ZOp.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/ZLibrary/Core/WarnSinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs "u<id>" / "r<id>" into the context (a std::vector<std::string>).
class LogOp : public ZOp
{
public:
    // Both constructors count up and the destructor counts down, so *live equals the number of ops
    // that exist, clones included.
    explicit LogOp(int id, int* live) : id(id), live(live) { ++*live; }
    LogOp(const LogOp& o) : ZOp(o), id(o.id), live(o.live) { ++*live; }
    ~LogOp() override { --*live; }

    void redo_op(void* context) override { log(context, "r"); }
    void undo_op(void* context) override { log(context, "u"); }
    // Goes through the copy constructor, so the clone shares the counter and takes over the state
    // held in the ZOp base, such as the user operation name.
    ZOp* clone_op() const override { return new LogOp(*this); }

    int id;

private:
    void log(void* context, const char* what)
    {
        // The cast is unchecked: the context given to undo() or redo() must point to exactly this
        // vector type. The entry is prefix plus id, for example "u3".
        static_cast<std::vector<std::string>*>(context)->push_back(what + std::to_string(id));
    }
    int* live;
};

using kycoretest::SinkGuard;
using kycoretest::WarnSink;

std::string name_of(const ZString* s)
{
    // Keeps a missing name ("<null>") distinguishable from an empty one ("") in the comparisons.
    if (!s)
        return "<null>";
    return s->strlen() ? std::string(static_cast<const char*>(*s)) : std::string();
}

class ZOpStackTest : public ::testing::Test
{
protected:
    // Adds an op; names it when name is not empty.
    void add(ZOpStack& st, int id, const char* name = "")
    {
        // The stack takes ownership of the op, so the tests do not delete what they add.
        st.add(new LogOp(id, &live));
        // An op left unnamed does not close a user operation; it is undone and redone together
        // with the next named op.
        if (*name)
            st.set_userop(ZString(name));
    }

    // A fixture member, so it outlives the stacks local to a test body, whose ops still decrement
    // it while being destroyed.
    int live = 0;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(ZOpStackTest, EmptyStack)
{
    ZOpStack st;
    EXPECT_FALSE(st.inq_can_undo());
    EXPECT_FALSE(st.inq_can_redo());
    EXPECT_EQ(st.get_next_undo_name(), nullptr);
    EXPECT_EQ(st.get_next_redo_name(), nullptr);
    // With no ops, undo and redo must leave the log untouched instead of reaching for an op.
    st.undo(&log);
    st.redo(&log);
    st.set_userop(ZString("x"));  // nothing to name
    EXPECT_EQ(st.inq_n_ops(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ZOpStackTest, UndoAndRedoWholeUserOperations)
{
    ZOpStack st;
    // Gives two user operations: op 1 alone as "first", and ops 2 and 3 together as "second".
    add(st, 1, "first");
    add(st, 2);
    add(st, 3, "second");
    EXPECT_TRUE(st.inq_can_undo());
    EXPECT_FALSE(st.inq_can_redo());
    EXPECT_EQ(name_of(st.get_next_undo_name()), "second");

    // Undo runs backwards from op 3 and stops in front of op 1, because the name on op 1 marks the
    // end of the previous user operation.
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u3", "u2"}));
    EXPECT_EQ(st.inq_n_applied(), 1);
    EXPECT_EQ(name_of(st.get_next_undo_name()), "first");
    EXPECT_EQ(name_of(st.get_next_redo_name()), "second");
    EXPECT_TRUE(st.inq_can_redo());

    log.clear();
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u1"}));
    EXPECT_FALSE(st.inq_can_undo());
    EXPECT_EQ(st.get_next_undo_name(), nullptr);
    EXPECT_EQ(name_of(st.get_next_redo_name()), "first");

    log.clear();
    st.undo(&log);  // at the first op: nothing
    EXPECT_TRUE(log.empty());

    st.redo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"r1"}));
    log.clear();
    // Redo runs forward up to and including the next named op, so op 2 is followed by op 3.
    st.redo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"r2", "r3"}));
    EXPECT_FALSE(st.inq_can_redo());
    log.clear();
    st.redo(&log);
    EXPECT_TRUE(log.empty());
}

TEST_F(ZOpStackTest, ContextIsPassedUnchanged)
{
    ZOpStack st;
    add(st, 7, "a");
    std::vector<std::string> other;
    st.undo(&other);
    st.redo(&other);
    EXPECT_EQ(other, (std::vector<std::string>{"u7", "r7"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(ZOpStackTest, AddAfterUndoDiscardsRedoTail)
{
    ZOpStack st;
    add(st, 1, "a");
    add(st, 2);
    add(st, 3, "b");
    st.undo(&log);
    EXPECT_EQ(live, 3);
    // Adding drops the undone ops 2 and 3 before the new one counts: 3 live - 2 + 1 = 2.
    add(st, 4, "c");
    EXPECT_EQ(live, 2);
    EXPECT_EQ(st.inq_n_ops(), 2);
    EXPECT_FALSE(st.inq_can_redo());
    EXPECT_EQ(name_of(st.get_next_undo_name()), "c");
    log.clear();
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u4"}));
    log.clear();
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u1"}));
}

TEST_F(ZOpStackTest, SetUseropNamesLastOp)
{
    ZOpStack st;
    add(st, 1);
    add(st, 2);
    // The name goes to the op added last, which makes ops 1 and 2 one user operation.
    st.set_userop(ZString("both"));
    EXPECT_EQ(name_of(st.get_next_undo_name()), "both");
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u2", "u1"}));
    EXPECT_EQ(name_of(st.get_next_redo_name()), "both");
}

TEST_F(ZOpStackTest, InvalidUndoListIsReported)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    ZOpStack st;
    add(st, 1, "a");
    add(st, 2);  // unnamed op on top
    // The op just below the cursor should carry the name of the next undo. Op 2 has none, so the
    // query returns null and warns.
    EXPECT_EQ(st.get_next_undo_name(), nullptr);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(sink.last_file, "ZOpStack");
    EXPECT_EQ(sink.last_line, 221);
    EXPECT_EQ(sink.last_text, "invalid undo list");

    // Undo still works: back to the named op.
    st.undo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"u2"}));
    st.undo(&log);
    // Redo tail with a named op at its end is fine.
    EXPECT_EQ(name_of(st.get_next_redo_name()), "a");
    EXPECT_EQ(sink.count, 1);
    st.redo(&log);  // r1, stops at the named op
    // Only op 2 is left to redo and it has no name, so the search reaches the end of the list and
    // warns a second time.
    EXPECT_EQ(st.get_next_redo_name(), nullptr);
    EXPECT_EQ(sink.count, 2);
    EXPECT_EQ(sink.last_line, 239);
    log.clear();
    st.redo(&log);  // runs to the end without a named op
    EXPECT_EQ(log, (std::vector<std::string>{"r2"}));
    EXPECT_FALSE(st.inq_can_redo());
}

TEST_F(ZOpStackTest, NullOpIsRefused)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    ZOpStack st;
    add(st, 1, "a");
    st.undo(&log);
    // The null check has to come before the redo tail is discarded, or a refused add would still
    // destroy op 1.
    st.add(nullptr);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(st.inq_n_ops(), 1);
    EXPECT_TRUE(st.inq_can_redo());  // the redo tail was kept
}

TEST_F(ZOpStackTest, DeleteOpsAndDestructorReleaseEverything)
{
    {
        ZOpStack st;
        add(st, 1, "a");
        add(st, 2, "b");
        EXPECT_EQ(live, 2);
        st.delete_ops();
        EXPECT_EQ(live, 0);
        EXPECT_FALSE(st.inq_can_undo());
        EXPECT_FALSE(st.inq_can_redo());
        // The stack stays usable after delete_ops(); these two ops are left for its destructor.
        add(st, 3, "c");
        add(st, 4, "d");
    }
    EXPECT_EQ(live, 0);
}

TEST_F(ZOpStackTest, AssignmentClonesOpsAndCursor)
{
    ZOpStack src;
    add(src, 1, "a");
    add(src, 2);
    add(src, 3, "b");
    add(src, 4, "c");
    src.undo(&log);  // cursor on op 4
    src.undo(&log);  // cursor on op 2

    ZOpStack dst;
    add(dst, 9, "old");
    EXPECT_EQ(live, 5);
    // Assignment releases op 9 and clones four ops: 5 - 1 + 4 = 8 live.
    dst = src;
    EXPECT_EQ(live, 8);
    EXPECT_EQ(dst.inq_n_ops(), 4);
    EXPECT_EQ(dst.inq_n_applied(), 1);
    EXPECT_EQ(name_of(dst.get_next_undo_name()), "a");
    EXPECT_EQ(name_of(dst.get_next_redo_name()), "b");

    log.clear();
    // Moves the cursor of the copy alone; src must still report one applied op afterwards.
    dst.redo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"r2", "r3"}));
    // The source is independent of the copy.
    EXPECT_EQ(src.inq_n_applied(), 1);
}

TEST_F(ZOpStackTest, CopyWithCursorAtEndKeepsItAtEnd)
{
    ZOpStack src;
    add(src, 1, "a");
    add(src, 2, "b");
    ZOpStack dst;
    // Nothing is undone here, so no op marks the cursor position, yet the copy must still count
    // both ops as applied.
    dst = src;
    EXPECT_FALSE(dst.inq_can_redo());
    EXPECT_EQ(dst.inq_n_applied(), 2);
    EXPECT_EQ(name_of(dst.get_next_undo_name()), "b");
}

TEST_F(ZOpStackTest, CopyConstructionIsDeep)
{
    auto* src = new ZOpStack;
    add(*src, 1, "a");
    add(*src, 2, "b");
    src->undo(&log);
    ZOpStack copy(*src);
    // Deleting the source first shows that the copy holds its own ops: the two still alive are the
    // clones.
    delete src;
    EXPECT_EQ(live, 2);
    log.clear();
    copy.redo(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"r2"}));
}

TEST_F(ZOpStackTest, SelfAssignmentKeepsOps)
{
    ZOpStack st;
    add(st, 1, "a");
    add(st, 2, "b");
    st.undo(&log);
    ZOpStack& alias = st;
    // Both sides are the same object. An assignment that released its ops before cloning would
    // have nothing left to copy.
    st = alias;
    EXPECT_EQ(live, 2);
    EXPECT_EQ(st.inq_n_ops(), 2);
    EXPECT_EQ(st.inq_n_applied(), 1);
}

TEST(ZOp, CopyKeepsUseropName)
{
    int live = 0;
    LogOp a(1, &live);
    a.set_userop_name(ZString("move"));
    EXPECT_TRUE(a.is_userop_end());
    // The caller owns the clone, hence the delete below.
    ZOp* b = a.clone_op();
    EXPECT_EQ(name_of(&b->inq_userop_name()), "move");
    delete b;
    LogOp c(2, &live);
    EXPECT_FALSE(c.is_userop_end());
}
