// ZRMemoryPos: a value snapshot of a ZRMemory position, to return to with
// ZRMemory::seek.
#pragma once

#include "ZLibrary/Core/ZDataList.h"

class ZRMemory;

class ZRMemoryPos
{
public:
    explicit ZRMemoryPos(const ZRMemory& stream);

    // Advances the snapshot by n bytes across chunks. The caller checks that
    // the bytes exist; a snapshot cannot move past the end (reported).
    ZRMemoryPos& operator+=(int n);
    // Same chunk cursor and index.
    bool operator==(const ZRMemoryPos& o) const;
    bool operator!=(const ZRMemoryPos& o) const { return !(*this == o); }

    long long inq_offset() const { return offset; }

private:
    friend class ZRMemory;

    const ZRMemory* stream;
    ZDataList::iterator cursor;
    const unsigned char* chunk;
    int chunk_len;
    int index;
    long long offset;
    long long line;
};
