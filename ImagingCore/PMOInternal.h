// PMOInternal: a pixel-map operation. It turns a rectangle of one or more
// input maps into pixels of one or more output maps and can be called on
// independent row bands of that rectangle, one thread per band.
//
// apply(inputs, rects, outputs, offset, second_offset, band):
// - inputs: the input maps; which entries an operation reads is its own
//   (an entry it does not read may be null);
// - rects: one rectangle per input, in that input's own coordinates (right
//   and bottom exclusive): rects[0] is the region to process, rects[1] where
//   that region lies in inputs[1], and so on;
// - outputs: outputs[0] receives the result of rects[0], input pixel (x, y)
//   landing at (x - rects[0].x0 + offset.x, y - rects[0].y0 + offset.y);
// - second_offset: the position of a second output, for operations that
//   place one;
// - band: 0 .. n - 1 for one band of a runner, -1 for a whole region handed
//   over outside any band. Operations keep their scratch state per band.
//
// The base holds no state. The reserved hooks and queries keep their places
// in the interface with the defaults below; nothing calls them.
//
// An operation is called from several threads at once, one band per call:
// its members are read-only during apply, except the scratch of its band,
// and every call writes only the rows of its own band.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

class ZGeneralPixelMap;

class PMOInternal
{
public:
    PMOInternal() = default;
    PMOInternal(const PMOInternal&) = delete;
    PMOInternal& operator=(const PMOInternal&) = delete;
    virtual ~PMOInternal();

    // The operation itself; the base does nothing.
    virtual void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
                       ZIntVector2& second_offset, int band);

    virtual void reserved_hook_1() {}
    virtual void reserved_hook_2() {}
    virtual void reserved_hook_3() {}
    virtual bool reserved_query_4() const { return true; }
    virtual int reserved_query_5() const { return 1; }
    virtual bool reserved_query_6() const { return true; }
};
