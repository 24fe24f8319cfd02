#include "ZLibrary/Core/ZKVSorter.h"

#include "ZLibrary/Core/ZKV.h"

bool ZKVSorter::operator()(ZKV const* a, ZKV const* b) const
{
    return a->inq_name() < b->inq_name();
}
