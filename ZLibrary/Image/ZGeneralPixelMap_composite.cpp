// Straight-alpha compositing of maps and colours onto ZGeneralPixelMap,
// directly, through a grey mask, and the fixed 8-bit translucent "over".
//
// All per-pixel work is unsigned integer arithmetic; opacity, colour and
// format choices are made once per call. The rectangle composites divide by
// 256 (a shift) where the blend towards an opaque destination is taken, and
// by the full-scale value elsewhere; stored pictures depend on both.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZRGBColour.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// Sample access of the two four-sample integer formats.
struct Bgra8
{
    // Both the largest sample and the alpha that means opaque. At 16 bits the largest sum of two
    // weighted samples is 65535 * 65535 = 4294836225, which still fits in uint32_t, so the blends
    // need no wider type as long as their weights total at most M.
    static const uint32_t M = 255u;
    // Used in place of a division by M in the blends towards an opaque destination. It divides by
    // M + 1, so 255 over 255 comes out as 65025 >> 8 = 254.
    static const int shift = 8;
    static const int bpp = 4;
    // The index counts samples, not bytes, in the order blue, green, red, alpha. Loops over 0..2
    // therefore leave the alpha alone.
    static uint32_t ld(const unsigned char* p, int i) { return p[i]; }
    // The cast keeps the low byte, so v must not exceed M. The blends ensure this by using weights
    // whose sum is never more than their divisor.
    static void st(unsigned char* p, int i, uint32_t v) { p[i] = (unsigned char)v; }
};
struct Bgra16
{
    static const uint32_t M = 65535u;
    static const int shift = 16;
    static const int bpp = 8;
    // Samples are two bytes wide here, so the alpha, sample 3, lies at byte 6.
    static uint32_t ld(const unsigned char* p, int i) { return ld16(p + 2 * i); }
    static void st(unsigned char* p, int i, uint32_t v) { st16(p + 2 * i, v); }
};

// Opacity to the factor ceil(opacity * 256 - 0.5), held within 0..256.
int opacity_factor(double opacity)
{
    // Halves go down: opacity 0.5 gives ceil(127.5) = 128, while 1/512 gives ceil(0.0) = 0.
    // Anything above 255.5/256, about 0.998, already yields 256, which the map composites treat as
    // full opacity.
    const double k = std::ceil(opacity * 256.0 - 0.5);
    // Written as a negated comparison so that a NaN opacity also ends as 0.
    if (!(k > 0.0))
        return 0;
    // The range test has to come before the cast, because converting a double that int cannot hold
    // is undefined.
    return k >= 256.0 ? 256 : int(k);
}

// Unit value to a sample of full scale max: 0 for c <= 0 or not a number,
// else min(ceil(c * max - 0.5), max).
inline uint32_t unit_to_sample(double c, uint32_t max)
{
    if (!(c > 0.0))
        return 0;
    // A half step goes down here too: 0.5 at full scale 255 gives ceil(127.0) = 127, and 1.0 gives
    // ceil(254.5) = 255.
    const double v = std::ceil(c * double(max) - 0.5);
    return v >= double(max) ? max : uint32_t(v);
}

// Map, colour and mask composites share this one warning number, so it does not tell which of them
// was called.
void warn_illegal()
{
    ZProgramErrorOutput::do_warn("Illegal pixel type", k_source, 3310);
}

// Counts the floating formats as having alpha. composite_through_mask relies on that to return
// silently for a source without alpha, yet warn about a floating one.
bool has_alpha(zpixelformat_t f)
{
    return f == zpf_bgra8 || f == zpf_bgra16 || f == zpf_bgraf || f == zpf_bgrad;
}

// Makes the same split for masks: usable_mask refuses a mask of several samples silently, but
// warns about the floating grey formats.
bool one_sample(zpixelformat_t f)
{
    return f == zpf_y8 || f == zpf_y16 || f == zpf_yf || f == zpf_yd;
}

// ---- Map over map, same format -------------------------------------------------

template <class T>
void composite_same(ZGeneralPixelMap& dst, const ZGeneralPixelMap& src, const ZIntRect& r,
                    const ZIntVector2& o, int k, bool opaque_dst)
{
    const uint32_t M = T::M;
    const int cols = r.x1 - r.x0;
    // At k = 256 the source alpha is used unchanged and opaque pixels are copied. At k = 255 an
    // opaque 8-bit pixel is already blended, with x = 65025 >> 8 = 254.
    const bool full = k >= 256;
    const uint32_t uk = uint32_t(k);
    for (int j = 0; j < r.y1 - r.y0; ++j) {
        const unsigned char* s = src.inq_pixel(r.x0, r.y0 + j);
        unsigned char* d = dst.inq_pixel(o.x, o.y + j);
        for (int i = 0; i < cols; ++i, s += T::bpp, d += T::bpp) {
            const uint32_t sA = T::ld(s, 3);
            if (full && sA == M) {
                // An opaque source pixel is copied whatever lies under it:
                // the run of them at once.
                int n = 1;
                // The bound is tested first, so the scan for the run never reads an alpha beyond
                // the clipped row.
                while (i + n < cols && T::ld(s + n * T::bpp, 3) == M)
                    ++n;
                std::memcpy(d, s, std::size_t(n) * T::bpp);
                // The loop header adds the last step. For a run of 5 pixels, i, s and d move by 4
                // here and by 1 there.
                i += n - 1;
                s += (n - 1) * T::bpp;
                d += (n - 1) * T::bpp;
                continue;
            }
            const uint32_t dA = T::ld(d, 3);
            uint32_t x;
            bool lerp;
            if (full) {
                if (opaque_dst) {
                    // This skip is needed for the result, not just for speed: with x = 0 the shift
                    // would turn a destination sample of 200 into (200 * 255) >> 8 = 199.
                    if (sA == 0)
                        continue;
                    if (sA == M) {
                        std::memcpy(d, s, T::bpp);
                        continue;
                    }
                    lerp = true;
                } else {
                    // An empty destination takes the source pixel whole, alpha included. Because
                    // this test precedes the one for sA == 0, a transparent source pixel also
                    // replaces the colour samples of an empty destination.
                    if (sA == M || dA == 0) {
                        std::memcpy(d, s, T::bpp);
                        continue;
                    }
                    if (sA == 0)
                        continue;
                    lerp = dA == M;
                }
                x = sA;
            } else {
                // Scales the alpha by k / 256, rounding down. At k = 128 an alpha of 255 gives 127
                // and an alpha of 1 gives 0, which must be skipped for the same reason as a
                // transparent pixel above.
                x = (sA * uk) >> 8;
                if (x == 0)
                    continue;
                // An empty destination needs no case of its own here: the general branch then has
                // w = 0 and outA = x, so the source colour comes out exactly, with alpha x.
                lerp = opaque_dst || dA == M;
            }
            // The alpha is not written in this branch, because the destination is opaque or is to
            // be treated as such.
            if (lerp) {
                for (int c = 0; c < 3; ++c)
                    T::st(d, c, (T::ld(d, c) * (M - x) + T::ld(s, c) * x) >> T::shift);
            } else {
                // x is at least 1 here, and outA is at least x, so the divisions below cannot be
                // by zero. With dA = 128 and x = 128, outA = 255 - 16129 / 255 = 255 - 63 = 192.
                const uint32_t outA = M - ((M - dA) * (M - x)) / M;
                // The share of the destination, rounded down; in the example 16256 / 255 = 63. In
                // outA the same share is rounded up, so w + x stays within outA and the quotient
                // within M. A source sample of 255 over 0 becomes 32640 / 192 = 170.
                const uint32_t w = (dA * (M - x)) / M;
                for (int c = 0; c < 3; ++c)
                    T::st(d, c, (T::ld(d, c) * w + T::ld(s, c) * x) / outA);
                T::st(d, 3, outA);
            }
        }
    }
}

// ---- 8-bit map over a 16-bit map ------------------------------------------------

void composite_8_on_16(ZGeneralPixelMap& dst, const ZGeneralPixelMap& src, const ZIntRect& r,
                       const ZIntVector2& o, int k, bool opaque_dst)
{
    const int cols = r.x1 - r.x0;
    const bool full = k >= 256;
    const uint32_t uk = uint32_t(k);
    for (int j = 0; j < r.y1 - r.y0; ++j) {
        const unsigned char* s = src.inq_pixel(r.x0, r.y0 + j);
        unsigned char* d = dst.inq_pixel(o.x, o.y + j);
        for (int i = 0; i < cols; ++i, s += 4, d += 8) {
            // The source alpha stays on the scale 0..255 while dA is on 0..65535, so the two are
            // tested against different constants for opaque.
            const uint32_t sA = s[3];
            const uint32_t dA = ld16(d + 6);
            uint32_t x;
            bool lerp;
            bool copy = false;
            if (full) {
                if (opaque_dst) {
                    if (sA == 0)
                        continue;
                    // A flag instead of an immediate memcpy, because the samples must be widened
                    // on the way.
                    copy = sA == 255;
                    lerp = true;
                } else {
                    copy = sA == 255 || dA == 0;
                    if (!copy && sA == 0)
                        continue;
                    lerp = dA == 65535;
                }
                x = sA;
            } else {
                x = (sA * uk) >> 8;
                if (x == 0)
                    continue;
                lerp = opaque_dst || dA == 65535;
            }
            if (copy) {
                // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 128 becomes
                // 32896 and 255 becomes 65535.
                for (int c = 0; c < 4; ++c)
                    st16(d + 2 * c, s[c] * 257u);
            } else if (lerp) {
                // The weights total 255 but the shift divides by 256, as in the 8-bit blend: 65535
                // over 65535 gives 65279. Weights of 8 bits with samples of 16 keep the sum below
                // 2^24.
                for (int c = 0; c < 3; ++c)
                    st16(d + 2 * c, (ld16(d + 2 * c) * (255u - x) + s[c] * 257u * x) >> 8);
            } else {
                // Both terms weighted on the 16-bit scale: the source by its
                // alpha widened to x * 257, the destination by w.
                const uint32_t outA = 65535u - ((65535u - dA) * (255u - x)) / 255u;
                // With dA = 32768 and x = 128, outA is 65535 - 16319 = 49216, w is 16319 and xs is
                // 32896. The weights total 49215, within outA, so the quotient cannot exceed
                // 65535.
                const uint32_t w = (dA * (255u - x)) / 255u;
                const uint64_t xs = uint64_t(x) * 257u;
                for (int c = 0; c < 3; ++c) {
                    const uint64_t sum = uint64_t(ld16(d + 2 * c)) * w + uint64_t(s[c]) * 257u * xs;
                    st16(d + 2 * c, uint32_t(sum / outA));
                }
                st16(d + 6, outA);
            }
        }
    }
}

// ---- Colour over a rectangle ------------------------------------------------------

template <class T>
void composite_colour(ZGeneralPixelMap& dst, const ZIntRect& r, const ZRGBColour& colour,
                      uint32_t A)
{
    const uint32_t M = T::M;
    const uint32_t C[3] = {unit_to_sample(colour.blue, M), unit_to_sample(colour.green, M),
                           unit_to_sample(colour.red, M)};
    // The colour's share is the same for all pixels, so it is multiplied out once. Together with
    // keep times a destination sample it is at most M * M, which fits at both depths.
    const uint32_t CA[3] = {C[0] * A, C[1] * A, C[2] * A};
    // The caller must pass A in 1..M. A larger A would wrap this subtraction round, and A = 0
    // would make the shift lower the samples instead of leaving them.
    const uint32_t keep = M - A;
    for (int y = r.y0; y < r.y1; ++y) {
        unsigned char* d = dst.inq_pixel(r.x0, y);
        for (int i = r.x0; i < r.x1; ++i, d += T::bpp) {
            // The colour samples are blended by A alone, without looking at the destination's
            // alpha.
            for (int c = 0; c < 3; ++c)
                T::st(d, c, (CA[c] + T::ld(d, c) * keep) >> T::shift);
            // Here the division is by M, so an opaque destination stays exactly opaque. An alpha
            // of 64 under A = 128 becomes 255 - (127 * 191) / 255 = 255 - 95 = 160.
            T::st(d, 3, M - (keep * (M - T::ld(d, 3))) / M);
        }
    }
}

// ---- Through a mask ---------------------------------------------------------------

// A sample of a grey mask at the depth of the path (T).
template <class T> inline uint32_t mask_sample(const unsigned char* p, bool mask16)
{
    // Narrowing drops the low byte, so 16-bit mask values from 65280 up all carry the full weight
    // 255. Widening by 257 takes 255 to 65535. Either way 0 and full scale are reached exactly,
    // which the tests for them in composite_map_mask depend on.
    if (T::M == 255u)
        return mask16 ? (ld16(p) >> 8) : p[0];
    return mask16 ? ld16(p) : p[0] * 257u;
}

// A colour sample of the source at the depth of the path (T).
template <class T> inline uint32_t source_sample(const unsigned char* p, int c, bool src16)
{
    if (T::M == 255u)
        return src16 ? (ld16(p + 2 * c) >> 8) : p[c];
    return src16 ? ld16(p + 2 * c) : p[c] * 257u;
}

// One row of the common pairings (source and mask of this map's depth). The
// blend (s * w + d * (M - w)) / M gives d for w = 0 and s for w = M exactly,
// so the row runs without per-pixel branches.
template <bool invert>
void mask_row8(const unsigned char* s, const unsigned char* m, unsigned char* d, int cols)
{
    // 16-bit lanes: s * w + d * (255 - w) <= 65025, and for such x,
    // (x + 1 + (x >> 8)) >> 8 is x / 255 exactly. The alpha byte takes the
    // weight 0, which leaves it as it is.
    for (int i = 0; i < cols; ++i) {
        // An inverted mask sample of 0 becomes the weight 255, so the source then shows where the
        // mask is black.
        const uint16_t w = uint16_t(invert ? 255u - m[i] : m[i]);
        for (int c = 0; c < 4; ++c) {
            const uint16_t wc = c < 3 ? w : uint16_t(0);
            const uint16_t x = uint16_t(s[4 * i + c] * wc + d[4 * i + c] * (255u - wc));
            d[4 * i + c] = (unsigned char)((x + 1u + (x >> 8)) >> 8);
        }
    }
}

// Source and destination both have eight bytes per pixel here, so one offset serves both. The
// weights w and k total 65535, which keeps the sum within uint32_t. The alpha is not visited.
template <bool invert>
void mask_row16(const unsigned char* s, const unsigned char* m, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i) {
        const uint32_t mv = ld16(m + 2 * i);
        const uint32_t w = invert ? 65535u - mv : mv;
        const uint32_t k = 65535u - w;
        for (int c = 0; c < 3; ++c) {
            const int at = 8 * i + 2 * c;
            st16(d + at, (ld16(s + at) * w + ld16(d + at) * k) / 65535u);
        }
    }
}

// T is the depth of the destination; source and mask are brought to it sample by sample. The mask
// alone gives the weight: the source's alpha is not read and the destination's is not written. The
// same r indexes source and mask, so the caller must have checked that they are of equal size.
template <class T>
void composite_map_mask(ZGeneralPixelMap& dst, const ZGeneralPixelMap& src,
                        const ZGeneralPixelMap& mask, const ZIntRect& r, const ZIntVector2& o,
                        bool invert)
{
    const uint32_t M = T::M;
    const bool same_depth = T::M == 255u
                                ? (src.pixelformat == zpf_bgra8 && mask.pixelformat == zpf_y8)
                                : (src.pixelformat == zpf_bgra16 && mask.pixelformat == zpf_y16);
    if (same_depth) {
        typedef void (*row_t)(const unsigned char*, const unsigned char*, unsigned char*, int);
        const row_t row = T::M == 255u ? (invert ? mask_row8<true> : mask_row8<false>)
                                       : (invert ? mask_row16<true> : mask_row16<false>);
        for (int j = 0; j < r.y1 - r.y0; ++j)
            row(src.inq_pixel(r.x0, r.y0 + j), mask.inq_pixel(r.x0, r.y0 + j),
                dst.inq_pixel(o.x, o.y + j), r.x1 - r.x0);
        return;
    }
    // From here on the source or the mask, or both, differ in depth from the destination, so they
    // advance by their own pixel sizes.
    const bool src16 = src.pixelformat == zpf_bgra16;
    const bool mask16 = mask.pixelformat == zpf_y16;
    const int sbpp = src.bytes_per_pixel;
    const int mbpp = mask.bytes_per_pixel;
    const int cols = r.x1 - r.x0;
    for (int j = 0; j < r.y1 - r.y0; ++j) {
        const unsigned char* s = src.inq_pixel(r.x0, r.y0 + j);
        const unsigned char* m = mask.inq_pixel(r.x0, r.y0 + j);
        unsigned char* d = dst.inq_pixel(o.x, o.y + j);
        for (int i = 0; i < cols; ++i, s += sbpp, m += mbpp, d += T::bpp) {
            uint32_t w = mask_sample<T>(m, mask16);
            if (invert)
                w = M - w;
            // This skip and the copy below only save work: for w = 0 and w = M the exact division
            // gives the destination or the source sample anyway.
            if (w == 0)
                continue;
            if (w == M) {
                for (int c = 0; c < 3; ++c)
                    T::st(d, c, source_sample<T>(s, c, src16));
                continue;
            }
            for (int c = 0; c < 3; ++c)
                T::st(d, c, (source_sample<T>(s, c, src16) * w + T::ld(d, c) * (M - w)) / M);
        }
    }
}

template <class T>
void composite_colour_mask(ZGeneralPixelMap& dst, const ZRGBColour& colour,
                           const ZGeneralPixelMap& mask, const ZIntRect& r, const ZIntVector2& o,
                           bool invert)
{
    const uint32_t M = T::M;
    const uint32_t C[3] = {unit_to_sample(colour.blue, M), unit_to_sample(colour.green, M),
                           unit_to_sample(colour.red, M)};
    const uint32_t A = unit_to_sample(colour.alpha, M);
    const bool mask16 = mask.pixelformat == zpf_y16;
    const int mbpp = mask.bytes_per_pixel;
    const int cols = r.x1 - r.x0;
    for (int j = 0; j < r.y1 - r.y0; ++j) {
        const unsigned char* m = mask.inq_pixel(r.x0, r.y0 + j);
        unsigned char* d = dst.inq_pixel(o.x, o.y + j);
        for (int i = 0; i < cols; ++i, m += mbpp, d += T::bpp) {
            uint32_t v = mask_sample<T>(m, mask16);
            if (invert)
                v = M - v;
            // The colour's alpha scales the mask: 128 with A = 128 gives w = 16384 / 255 = 64, and
            // a colour sample of 200 over 100 becomes 31900 / 255 = 125. A transparent colour
            // gives w = 0 and leaves the samples unchanged, so no early exit is needed.
            const uint32_t w = (v * A) / M;
            for (int c = 0; c < 3; ++c)
                T::st(d, c, (C[c] * w + T::ld(d, c) * (M - w)) / M);
        }
    }
}

// The checks the mask of either mask composite must pass; false (after a
// warning where one is due) when nothing is to be done.
bool usable_mask(const ZGeneralPixelMap& mask)
{
    // Comes first so that an unknown format value is warned about; one_sample would turn it away
    // silently.
    if (!ZGeneralPixelMap::inq_pixelformat_valid(mask.pixelformat)) {
        warn_illegal();
        return false;
    }
    if (!one_sample(mask.pixelformat))
        return false;
    if (mask.pixelformat != zpf_y8 && mask.pixelformat != zpf_y16) {
        ZProgramErrorOutput::do_warn("Unsupported image types", k_source, 3480);
        return false;
    }
    return true;
}

const char* const k_transulcent_error =
    "composite_transulcent not implemented for non 8888 or different sized images";

}  // namespace

// ---- Map composites ---------------------------------------------------------------

void ZGeneralPixelMap::composite(const ZGeneralPixelMap* source, double opacity)
{
    // Has to be tested here although composite_rect tests it again, because inq_irect is called
    // through the pointer before that.
    if (source == nullptr) {
        ZProgramErrorOutput::do_warn("No source pixel map", k_source, 3400);
        return;
    }
    composite_rect(source, source->inq_irect(), ZIntVector2(0, 0), opacity);
}

void ZGeneralPixelMap::composite_offset(const ZGeneralPixelMap* source, const ZIntVector2& offset,
                                        double opacity)
{
    if (source == nullptr) {
        ZProgramErrorOutput::do_warn("No source pixel map", k_source, 3401);
        return;
    }
    composite_rect(source, source->inq_irect(), offset, opacity);
}

void ZGeneralPixelMap::composite_rect(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                      const ZIntVector2& offset, double opacity)
{
    if (source == nullptr) {
        ZProgramErrorOutput::do_warn("No source pixel map", k_source, 3402);
        return;
    }
    const int k = opacity_factor(opacity);
    const zpixelformat_t sf = source->pixelformat;
    const zpixelformat_t df = pixelformat;
    int path;  // 8, 16, or 816 for an 8-bit source on a 16-bit map
    if (sf == df) {
        // Between equal formats, zero opacity returns before the format is looked at, so nothing
        // is warned about. An unsupported mixture of formats warns below whatever the opacity.
        if (k <= 0)
            return;
        // Formats without alpha are left alone silently, the floating ones with alpha are reported
        // as unsupported, and any other value as illegal.
        switch (df) {
        case zpf_bgra8:
            path = 8;
            break;
        case zpf_bgra16:
            path = 16;
            break;
        case zpf_y8:
        case zpf_y16:
        case zpf_rgb16:
        case zpf_bgrx8:
        case zpf_yf:
        case zpf_yd:
            return;
        case zpf_bgraf:
        case zpf_bgrad:
            ZProgramErrorOutput::do_warn("Unsupported image types", k_source, 3420);
            return;
        default:
            warn_illegal();
            return;
        }
    } else if (df == zpf_bgra16 && sf == zpf_bgra8) {
        if (k <= 0)
            return;
        // The one mixture supported; a 16-bit source on an 8-bit map takes the warning below.
        path = 816;
    } else {
        ZProgramErrorOutput::do_warn("Unsupported image types", k_source, 3421);
        return;
    }

    // Clipping works on copies, since the parameters are const. The row loops index with r and o
    // and test no bounds, so nothing may be drawn when clip_copy_rect returns false.
    ZIntRect r = rect;
    ZIntVector2 o = offset;
    if (!clip_copy_rect(source, this, r, o, 1, 1))
        return;
    if (data == nullptr || source->data == nullptr)
        return;
    // With this flag the destination counts as opaque whatever its stored alpha. Blended pixels
    // then keep that alpha, while source pixels copied whole bring their own.
    const bool opaque_dst = (flags & flag_colour_only) != 0;
    if (path == 8)
        composite_same<Bgra8>(*this, *source, r, o, k, opaque_dst);
    else if (path == 16)
        composite_same<Bgra16>(*this, *source, r, o, k, opaque_dst);
    else
        composite_8_on_16(*this, *source, r, o, k, opaque_dst);
}

// ---- Colour composites ------------------------------------------------------------

void ZGeneralPixelMap::composite(const ZRGBColour& colour, double opacity)
{
    composite_rect(colour, inq_irect(), opacity);
}

void ZGeneralPixelMap::composite_rect(const ZRGBColour& colour, const ZIntRect& rect,
                                      double opacity)
{
    if (!inq_pixelformat_valid(pixelformat)) {
        warn_illegal();
        return;
    }
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;  // no alpha, or samples no blend is defined for
    // Full opacity goes to fill_rect with the colour as given, its alpha not multiplied in. A NaN
    // opacity fails this test and ends below as A = 0, drawing nothing.
    if (opacity >= 1.0) {
        fill_rect(colour, rect);
        return;
    }
    ZIntRect r = rect;
    r.set_intersection(inq_irect());
    if (r.inq_is_empty() || r.y1 <= r.y0 || r.x1 <= r.x0 || data == nullptr)
        return;
    // The product is rounded to float before it becomes a sample. Keeping it in double could move
    // a value that lies close to a half step to the neighbouring sample.
    const float a = float(double(colour.alpha) * opacity);
    if (pixelformat == zpf_bgra8) {
        const uint32_t A = unit_to_sample(a, 255u);
        // composite_colour must not run with A = 0, as its shift would lower a sample of 200 to
        // 199.
        if (A != 0)
            composite_colour<Bgra8>(*this, r, colour, A);
    } else {
        const uint32_t A = unit_to_sample(a, 65535u);
        if (A != 0)
            composite_colour<Bgra16>(*this, r, colour, A);
    }
}

// ---- Mask composites --------------------------------------------------------------

void ZGeneralPixelMap::composite_through_mask(const ZGeneralPixelMap* source,
                                              const ZGeneralPixelMap* mask, bool invert)
{
    composite_through_mask(source, mask, ZIntVector2(0, 0), invert);
}

void ZGeneralPixelMap::composite_through_mask(const ZGeneralPixelMap* source,
                                              const ZGeneralPixelMap* mask,
                                              const ZIntVector2& offset, bool invert)
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16) {
        ZProgramErrorOutput::do_warn("Unsupported image type", k_source, 3440);
        return;
    }
    if (source == nullptr || mask == nullptr) {
        ZProgramErrorOutput::do_warn("No source or mask pixel map", k_source, 3441);
        return;
    }
    // Needed because one rectangle, clipped against the source, is used to index the mask as well.
    if (source->width != mask->width || source->height != mask->height)
        return;
    if (!inq_pixelformat_valid(source->pixelformat)) {
        warn_illegal();
        return;
    }
    if (!has_alpha(source->pixelformat))
        return;
    if (!usable_mask(*mask))
        return;
    if (source->pixelformat != zpf_bgra8 && source->pixelformat != zpf_bgra16) {
        ZProgramErrorOutput::do_warn("Unsupported image types", k_source, 3442);
        return;
    }
    ZIntRect r = source->inq_irect();
    ZIntVector2 o = offset;
    if (!clip_copy_rect(source, this, r, o, 1, 1))
        return;
    if (data == nullptr || source->data == nullptr || mask->data == nullptr)
        return;
    // The destination decides the depth of the arithmetic; source and mask may each be of either
    // depth.
    if (pixelformat == zpf_bgra16)
        composite_map_mask<Bgra16>(*this, *source, *mask, r, o, invert);
    else
        composite_map_mask<Bgra8>(*this, *source, *mask, r, o, invert);
}

void ZGeneralPixelMap::composite_through_mask(const ZRGBColour& colour,
                                              const ZGeneralPixelMap* mask, bool invert)
{
    composite_through_mask(colour, mask, ZIntVector2(0, 0), invert);
}

void ZGeneralPixelMap::composite_through_mask(const ZRGBColour& colour,
                                              const ZGeneralPixelMap* mask,
                                              const ZIntVector2& offset, bool invert)
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16) {
        ZProgramErrorOutput::do_warn("Unsupported image type", k_source, 3460);
        return;
    }
    if (mask == nullptr) {
        ZProgramErrorOutput::do_warn("No mask pixel map", k_source, 3461);
        return;
    }
    // A colour has no size of its own, so the mask is held to the size of this map, even when an
    // offset then moves part of it outside.
    if (mask->width != width || mask->height != height)
        return;
    if (!usable_mask(*mask))
        return;
    ZIntRect r = mask->inq_irect();
    ZIntVector2 o = offset;
    if (!clip_copy_rect(mask, this, r, o, 1, 1))
        return;
    if (data == nullptr || mask->data == nullptr)
        return;
    if (pixelformat == zpf_bgra16)
        composite_colour_mask<Bgra16>(*this, colour, *mask, r, o, invert);
    else
        composite_colour_mask<Bgra8>(*this, colour, *mask, r, o, invert);
}

// ---- Translucent composite ----------------------------------------------------------

void ZGeneralPixelMap::composite_transulcent(ZGeneralPixelMap* source)
{
    // Unlike the other composites, this one throws on unsuitable input instead of warning. The
    // null test stands first because the later ones read through source.
    if (source == nullptr || pixelformat != zpf_bgra8 || source->pixelformat != zpf_bgra8 ||
        width != source->width || height != source->height)
        throw std::runtime_error(k_transulcent_error);
    if (data == nullptr || source->data == nullptr)
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = source->inq_row(y);
        unsigned char* d = inq_row(y);
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            const uint32_t sA = s[3];
            const uint32_t dA = d[3];
            if (sA == 0)
                continue;
            // Transparent source pixels have been skipped already, so here, unlike in
            // composite_same, they do not replace the colour of an empty destination.
            if (sA == 255 || dA == 0) {
                std::memcpy(d, s, 4);
                continue;
            }
            // Both alphas are nonzero here, so outA is at least 1. With both at 128 it is 255 - 63
            // = 192.
            const uint32_t outA = 255u - ((255u - sA) * (255u - dA)) / 255u;
            // A sample of 200 over 100 at those alphas gives (1625600 / 255 + 25600) / 192 = 31974
            // / 192 = 166. This divides by 255 where composite_same shifts, so 255 over an opaque
            // 255 stays 255; the two are not interchangeable.
            for (int c = 0; c < 3; ++c)
                d[c] = (unsigned char)((((255u - sA) * d[c] * dA) / 255u + s[c] * sA) / outA);
            d[3] = (unsigned char)outA;
        }
    }
}

void ZGeneralPixelMap::composite_transulcent(ZGeneralPixelMap* source, ZIntVector2 offset)
{
    // The other overload makes this test too, but source->width is read before it is reached.
    if (source == nullptr)
        throw std::runtime_error(k_transulcent_error);
    // The source's rectangle at the offset, cut to this map.
    const long long l = std::max<long long>(offset.x, 0);
    const long long t = std::max<long long>(offset.y, 0);
    // The sum is taken in long long, as offset plus width can exceed int. For a source 10 wide at
    // offset -3 on a map 20 wide, the overlap is 0..7.
    const long long rr = std::min<long long>((long long)offset.x + source->width, width);
    const long long bb = std::min<long long>((long long)offset.y + source->height, height);
    ZGeneralPixelMap here;
    ZGeneralPixelMap there;
    if (l < rr && t < bb) {
        const ZIntRect inter{ZIntVector2(int(l), int(t)), ZIntVector2(int(rr), int(bb))};
        here.wrap(this, inter);
        // Moves the overlap back into the source's coordinates, 3..10 in the example, so both
        // wraps have the same size, as the call below demands. Negating the offset cannot
        // overflow: at INT_MIN no width reaches the map and this branch is not taken.
        there.wrap(source, inter.get_translated(ZIntVector2(-offset.x, -offset.y)));
    } else {
        // Without an overlap, wraps of size 0 by 0 still carry both pixel formats, so an
        // unsuitable format throws even when there is nothing to draw.
        here.wrap(0, 0, data, bytes_per_row, pixelformat, false);
        there.wrap(0, 0, source->data, source->bytes_per_row, source->pixelformat, false);
    }
    here.composite_transulcent(&there);
}
