// Ordering of document entries: by name, byte-wise.
#pragma once

class ZKV;

struct ZKVSorter
{
    bool operator()(ZKV const* a, ZKV const* b) const;
};
