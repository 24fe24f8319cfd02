// Counted array of run-length masks with deep copies.
#pragma once

#include "ZLibrary/Geometry/ZRunLengthMask.h"

class ZRunLengthMaskArray
{
public:
    ZRunLengthMaskArray() = default;
    // n masks without runs.
    explicit ZRunLengthMaskArray(int n);
    ZRunLengthMaskArray(ZRunLengthMaskArray const& o);
    ZRunLengthMaskArray& operator=(ZRunLengthMaskArray const& o);
    ~ZRunLengthMaskArray();

    // n masks; the first min(old count, n) keep their runs.
    void resize(int n);

    int inq_size() const { return count; }
    ZRunLengthMask& operator[](int i) { return masks[i]; }
    ZRunLengthMask const& operator[](int i) const { return masks[i]; }

private:
    int count = 0;
    ZRunLengthMask* masks = nullptr;
};
