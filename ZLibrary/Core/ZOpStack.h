// Undo/redo history of ZOp objects, grouped into named user operations.
//
// A user operation is a run of ops whose last op carries a non-empty name;
// undo and redo move over whole user operations. The stack owns its ops.
#pragma once

#include "ZLibrary/Core/ZString.h"

#include <list>

class ZOp;

class ZOpStack
{
public:
    ZOpStack();
    ZOpStack(const ZOpStack& o);
    ~ZOpStack();

    // Deletes the own ops and appends a clone of each op of o, keeping o's
    // redo position.
    ZOpStack& operator=(const ZOpStack& o);

    // Takes ownership of an op the caller has already applied; discards
    // everything that could have been redone.
    void add(ZOp* op);
    // Names the last op, closing the user operation; nothing on an empty stack.
    void set_userop(const ZString& name);

    bool inq_can_undo() const;
    bool inq_can_redo() const;

    void undo(void* context);
    void redo(void* context);

    // Name of the user operation that undo / redo would handle, or null.
    const ZString* get_next_undo_name() const;
    const ZString* get_next_redo_name() const;

    void delete_ops();

    int inq_n_ops() const { return static_cast<int>(ops.size()); }
    // Number of ops before the redo position (the applied ones).
    int inq_n_applied() const;

private:
    std::list<ZOp*> ops;
    std::list<ZOp*>::iterator cursor;
};
