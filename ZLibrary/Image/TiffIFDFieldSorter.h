// TiffIFDFieldSorter: orders directory entries by ascending tag.
#pragma once

#include "ZLibrary/Image/TiffIFDEntry.h"

struct TiffIFDFieldSorter
{
    bool operator()(const TiffIFDEntry* a, const TiffIFDEntry* b) const { return a->tag < b->tag; }
};
