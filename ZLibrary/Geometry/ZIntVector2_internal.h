// Integer helpers shared by the integer geometry sources: 32-bit arithmetic
// that wraps instead of overflowing, and a saturating double to int
// conversion.
#pragma once

#include <climits>

namespace zintgeom {

inline int wrap_add(int a, int b) { return int(unsigned(a) + unsigned(b)); }
inline int wrap_sub(int a, int b) { return int(unsigned(a) - unsigned(b)); }
inline int wrap_mul(int a, int b) { return int(unsigned(a) * unsigned(b)); }
inline int wrap_shl(int a, int n) { return int(unsigned(a) << n); }

// Truncation toward zero; beyond the int range the value saturates and NaN
// gives 0.
inline int saturate_to_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return int(v);
}

}  // namespace zintgeom
