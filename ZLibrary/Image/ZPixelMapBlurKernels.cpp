// Row loops of the separable blurs. They are written so that the compiler
// vectorises them; on x86-64 a second, AVX2 build of each is chosen at load
// time when the processor has it. Both builds compute the same integers.
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"

#include <cstring>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZBLUR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZBLUR_CLONES
#endif

namespace zblur {

namespace {

template <class T> inline void accumulate_t(uint32_t* __restrict acc, const T* __restrict s, int n,
                                            uint32_t w)
{
    for (int i = 0; i < n; ++i)
        acc[i] += w * uint32_t(s[i]);
}

template <class T>
inline void accumulate_masked_t(uint32_t* __restrict acc, const T* __restrict s, int npix,
                                uint32_t w)
{
    for (int p = 0; p < npix; ++p) {
        uint32_t m = s[4 * p + 3] != 0 ? w : 0u;
        acc[4 * p + 0] += m * uint32_t(s[4 * p + 0]);
        acc[4 * p + 1] += m * uint32_t(s[4 * p + 1]);
        acc[4 * p + 2] += m * uint32_t(s[4 * p + 2]);
        acc[4 * p + 3] += m;
    }
}

// floor((v + 0.5) / d) through the reciprocal is exact here: the quotient
// is at most 65535 and d below 2^32, so the rounding error stays far below
// the distance 0.5 / d to the next integer.
template <class T>
inline void divide_t(const uint32_t* __restrict acc, T* __restrict out, int n, uint32_t d,
                     bool round, const T* __restrict keep)
{
    if (d == 0) {
        std::memcpy(out, keep, size_t(n) * sizeof(T));
        return;
    }
    const double inv = 1.0 / double(d);
    const uint32_t add = round ? d / 2 : 0u;
    for (int i = 0; i < n; ++i) {
        uint32_t v = acc[i] + add;
        // Unsigned to double through the signed conversion, exactly.
        double dv = double(int32_t(v ^ 0x80000000u)) + 2147483648.0;
        out[i] = T(int32_t((dv + 0.5) * inv));
    }
}

}  // namespace

ZBLUR_CLONES void accumulate(uint32_t* acc, const uint8_t* s, int n, uint32_t w)
{
    accumulate_t(acc, s, n, w);
}
ZBLUR_CLONES void accumulate(uint32_t* acc, const uint16_t* s, int n, uint32_t w)
{
    accumulate_t(acc, s, n, w);
}
ZBLUR_CLONES void accumulate_masked(uint32_t* acc, const uint8_t* s, int npix, uint32_t w)
{
    accumulate_masked_t(acc, s, npix, w);
}
ZBLUR_CLONES void accumulate_masked(uint32_t* acc, const uint16_t* s, int npix, uint32_t w)
{
    accumulate_masked_t(acc, s, npix, w);
}
ZBLUR_CLONES void divide(const uint32_t* acc, uint8_t* out, int n, uint32_t d, bool round,
                         const uint8_t* keep)
{
    divide_t(acc, out, n, d, round, keep);
}
ZBLUR_CLONES void divide(const uint32_t* acc, uint16_t* out, int n, uint32_t d, bool round,
                         const uint16_t* keep)
{
    divide_t(acc, out, n, d, round, keep);
}

}  // namespace zblur
