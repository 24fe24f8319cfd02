// Helpers shared by the blurs of ZPixelMapBlur: kernel weights, the tent of
// a mask value and the row loops of the separable passes.
#pragma once

#include <cmath>
#include <cstdint>

namespace zblur {

// trunc(exp(-1.5 d^2 / r^2) * scale), as a double (the callers pick the
// integer type the value fits).
inline double kernel_value(long long d, double r, double scale)
{
    double dd = double(d) * double(d);
    return std::trunc(std::exp((-1.5 * dd) / (r * r)) * scale);
}
inline uint32_t kernel_weight(long long d, double r, double scale)
{
    return uint32_t(kernel_value(d, r, scale));
}

// Weight of an 8-bit mask value: mid-grey weighs most.
inline int tent(int m) { return m < 127 ? m : 256 - m; }

// acc[i] += w * s[i] for i < n.
void accumulate(uint32_t* acc, const uint8_t* s, int n, uint32_t w);
void accumulate(uint32_t* acc, const uint16_t* s, int n, uint32_t w);
// Over npix four-sample pixels: pixels of alpha 0 add nothing; the others
// add w times their first three samples and w itself in the alpha lane.
void accumulate_masked(uint32_t* acc, const uint8_t* s, int npix, uint32_t w);
void accumulate_masked(uint32_t* acc, const uint16_t* s, int npix, uint32_t w);
// out[i] = (acc[i] + (round ? d / 2 : 0)) / d, exactly as unsigned integer
// division; d = 0 copies keep[i] instead.
void divide(const uint32_t* acc, uint8_t* out, int n, uint32_t d, bool round, const uint8_t* keep);
void divide(const uint32_t* acc, uint16_t* out, int n, uint32_t d, bool round,
            const uint16_t* keep);

}  // namespace zblur
