/*
 * Keeps applied and undone ops in one list, split by a cursor: ops before it are applied, ops from
 * it onward can be redone. undo and redo run ops and move the cursor without changing the list,
 * while add cuts off the redoable tail first.
 */
#include "ZLibrary/Core/ZOpStack.h"

#include "ZLibrary/Core/ZOp.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <iterator>

ZOpStack::ZOpStack() : cursor(ops.end())
{
}

ZOpStack::ZOpStack(const ZOpStack& o) : cursor(ops.end())
{
    *this = o;
}

ZOpStack::~ZOpStack()
{
    delete_ops();
}

ZOpStack& ZOpStack::operator=(const ZOpStack& o)
{
    if (this == &o)
        return *this;
    delete_ops();
    cursor = ops.end();
    bool cursor_placed = false;
    for (auto it = o.ops.begin(); it != o.ops.end(); ++it) {
        ops.push_back((*it)->clone_op());
        // The cursor has to point into this list, so it is set to the clone just appended. If o's
        // cursor is at its end, no element matches and the end is used.
        if (it == o.cursor) {
            cursor = std::prev(ops.end());
            cursor_placed = true;
        }
    }
    if (!cursor_placed)
        cursor = ops.end();
    return *this;
}

void ZOpStack::add(ZOp* op)
{
    if (!op) {
        ZProgramErrorOutput::do_warn(ZUString("null op"), "ZOpStack", 120);
        return;
    }
    while (cursor != ops.end()) {
        delete *cursor;
        cursor = ops.erase(cursor);
    }
    ops.push_back(op);
    cursor = ops.end();
}

void ZOpStack::set_userop(const ZString& name)
{
    if (ops.empty())
        return;
    ops.back()->set_userop_name(name);
}

bool ZOpStack::inq_can_undo() const
{
    return !ops.empty() && cursor != ops.begin();
}

bool ZOpStack::inq_can_redo() const
{
    return cursor != ops.end();
}

void ZOpStack::undo(void* context)
{
    if (ops.empty() || cursor == ops.begin())
        return;
    // With ops A, B (named), C, D (named) all applied, this undoes D, then C, and stops because B
    // ends the user operation before.
    for (;;) {
        --cursor;
        (*cursor)->undo_op(context);
        if (cursor == ops.begin())
            break;
        if ((*std::prev(cursor))->is_userop_end())
            break;
    }
}

void ZOpStack::redo(void* context)
{
    while (cursor != ops.end()) {
        ZOp* op = *cursor;
        op->redo_op(context);
        // Moves on only after redo_op returns, so an op that throws still counts as not applied.
        ++cursor;
        if (op->is_userop_end())
            break;
    }
}

const ZString* ZOpStack::get_next_undo_name() const
{
    if (ops.empty() || cursor == ops.begin())
        return nullptr;
    const ZOp* before = *std::prev(cursor);
    // The op before the cursor should close a user operation; after an add without set_userop it
    // does not, and the result is a warning and null. The returned pointer refers into the op and
    // dies with it.
    if (before->is_userop_end())
        return &before->inq_userop_name();
    ZProgramErrorOutput::do_warn(ZUString("invalid undo list"), "ZOpStack", 221);
    return nullptr;
}

const ZString* ZOpStack::get_next_redo_name() const
{
    if (cursor == ops.end())
        return nullptr;
    // The name sits on the last op of a user operation, so the search runs forward from the
    // cursor.
    for (auto it = cursor; it != ops.end(); ++it) {
        if ((*it)->is_userop_end())
            return &(*it)->inq_userop_name();
    }
    ZProgramErrorOutput::do_warn(ZUString("invalid undo list"), "ZOpStack", 239);
    return nullptr;
}

void ZOpStack::delete_ops()
{
    for (ZOp* op : ops)
        delete op;
    ops.clear();
    cursor = ops.end();
}

int ZOpStack::inq_n_applied() const
{
    return static_cast<int>(std::distance(ops.cbegin(), std::list<ZOp*>::const_iterator(cursor)));
}
