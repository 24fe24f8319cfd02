// VMeshTriangle: a triangle of a mesh as three indices into its points.
#pragma once

#include <cstdint>

namespace HLXVisionLib {

struct VMeshTriangle
{
    VMeshTriangle() = default;
    VMeshTriangle(int32_t a, int32_t b, int32_t c) : i0(a), i1(b), i2(c) {}
    bool operator==(const VMeshTriangle& t) const { return i0 == t.i0 && i1 == t.i1 && i2 == t.i2; }

    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
};

}  // namespace HLXVisionLib
