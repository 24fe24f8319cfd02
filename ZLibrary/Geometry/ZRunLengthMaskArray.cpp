/*
 * Owns a heap array of masks together with its count. An empty array holds a null pointer, and a
 * negative count is reported and treated as 0.
 */
#include "ZLibrary/Geometry/ZRunLengthMaskArray.h"

#include <algorithm>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

namespace {

int checked_count(int n)
{
    if (n >= 0)
        return n;
    ZProgramErrorOutput::do_warn(ZUString("Negative mask count."), "ZRunLengthMaskArray", 12);
    return 0;
}

}  // namespace

// count is declared before masks and so is initialised first; the allocation relies on this,
// because it reads the checked value.
ZRunLengthMaskArray::ZRunLengthMaskArray(int n)
    : count(checked_count(n)), masks(count > 0 ? new ZRunLengthMask[count] : nullptr)
{
}

ZRunLengthMaskArray::ZRunLengthMaskArray(ZRunLengthMaskArray const& o)
    : count(o.count), masks(o.count > 0 ? new ZRunLengthMask[o.count] : nullptr)
{
    for (int i = 0; i < count; ++i)
        masks[i] = o.masks[i];
}

ZRunLengthMaskArray& ZRunLengthMaskArray::operator=(ZRunLengthMaskArray const& o)
{
    if (this == &o)
        return *this;
    // The new array is filled before the old one is deleted, so a failed allocation leaves this
    // object unchanged.
    ZRunLengthMask* nm = o.count > 0 ? new ZRunLengthMask[o.count] : nullptr;
    for (int i = 0; i < o.count; ++i)
        nm[i] = o.masks[i];
    delete[] masks;
    masks = nm;
    count = o.count;
    return *this;
}

ZRunLengthMaskArray::~ZRunLengthMaskArray()
{
    delete[] masks;
}

// Kept masks are moved, not copied. References obtained through operator[] are invalid afterwards,
// even when n equals the old count.
void ZRunLengthMaskArray::resize(int n)
{
    n = checked_count(n);
    ZRunLengthMask* nm = n > 0 ? new ZRunLengthMask[n] : nullptr;
    for (int i = 0; i < std::min(count, n); ++i)
        nm[i] = std::move(masks[i]);
    delete[] masks;
    masks = nm;
    count = n;
}
