/*
 * Copying an op carries its name over, so the copy closes a user operation too.
 */
#include "ZLibrary/Core/ZOp.h"

ZOp::ZOp(const ZOp& o) : userop_name(o.userop_name)
{
}

ZOp::~ZOp() = default;

ZOp& ZOp::operator=(const ZOp& o)
{
    if (this != &o)
        userop_name = o.userop_name;
    return *this;
}

void ZOp::set_userop_name(const ZString& name)
{
    userop_name = name;
}
