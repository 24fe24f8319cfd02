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

namespace zblur {

// Convolution of 8-bit rows through tap pointers: for i < n,
// out[i] = (sum_k w[k] * src[k][i] + (round ? d / 2 : 0)) / d, truncating;
// with keep_alpha every fourth sample (i % 4 == 3) is centre[i] instead,
// and d = 0 copies centre. out must not overlap any src row.
void convolve8(const uint8_t* const* src, const uint32_t* w, int ntaps, int n, uint32_t d,
               bool round, uint8_t* out, const uint8_t* centre, bool keep_alpha);
// The same over npix four-sample pixels, leaving out taps of alpha 0 and
// dividing each pixel by its own weight total; a centre pixel of alpha 0 is
// copied, and alpha is always the centre's.
void convolve8_masked(const uint8_t* const* src, const uint32_t* w, int ntaps, int npix,
                      uint8_t* out, const uint8_t* centre);

// Pixels prepared for convolve8_premasked: (B, G, R, 1) for pixels whose
// alpha is not 0, (0, 0, 0, 0) for the others.
void premask8(const uint8_t* s, uint8_t* out, int npix);
// convolve8_masked over rows prepared by premask8: the alpha lane of the
// sums is the weight total of each pixel. centre holds the unprepared
// centre pixels.
void convolve8_premasked(const uint8_t* const* src, const uint32_t* w, int ntaps, int npix,
                         uint8_t* out, const uint8_t* centre);

// Whether the processor-specific builds of the loops above are used (when
// the processor has them); for comparing both in tests.
void set_simd_enabled(bool on);
bool inq_simd_active();

}  // namespace zblur
