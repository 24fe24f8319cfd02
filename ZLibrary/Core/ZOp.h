// One undoable operation of a ZOpStack.
//
// An op carries a user-operation name only when it ends a user operation;
// ops inside a user operation have an empty name.
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZOp
{
public:
    ZOp() = default;
    ZOp(const ZOp& o);
    virtual ~ZOp();

    ZOp& operator=(const ZOp& o);

    virtual void redo_op(void* context) = 0;
    virtual void undo_op(void* context) = 0;
    // A new heap copy of this op, owned by the caller.
    virtual ZOp* clone_op() const = 0;

    void set_userop_name(const ZString& name);
    const ZString& inq_userop_name() const { return userop_name; }
    bool is_userop_end() const { return userop_name.strlen() > 0; }

private:
    ZString userop_name;
};
