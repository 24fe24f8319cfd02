// Comparison of two maps and per-sample arithmetic on ZGeneralPixelMap:
// tolerant equality, mostly-equal with an allowance of differing pixels, the
// mean squared difference, scaling, masking, and wrapping and saturating sums
// and differences.
//
// The sums and differences run over whole rows 16 bytes at a time and take
// single samples for the rest of a row and wherever the two rows share
// memory, so that a map combined with a wrap of itself gives the same result
// as a sample-by-sample walk.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// ---- Comparison helpers ---------------------------------------------------------------

inline int grey_at(const unsigned char* row, int x, bool wide)
{
    // Undoes the widening by 257 and rounds down: 65535 becomes 255, 51400 becomes 200 and 256
    // becomes 0.
    return wide ? int(ld16(row + 2 * x)) / 257 : int(row[x]);
}

// Colour sample c of pixel x in 8-bit units (16-bit samples / 257).
inline int colour8_at(const unsigned char* row, int x, int c, bool wide)
{
    return wide ? int(ld16(row + 8 * x + 2 * c)) / 257 : int(row[4 * x + c]);
}

// ---- Row kernels ---------------------------------------------------------------------

enum op_t { op_add, op_sub, op_adds, op_subs };

// Tests two half-open ranges of n bytes; identical rows overlap, ranges that merely touch do not.
// The addresses are compared as integers, since ordering pointers into different arrays has no
// defined result.
inline bool overlaps(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + n && y < x + n;
}

// d[i] = d[i] op s[i] over n bytes.
void row8(unsigned char* d, const unsigned char* s, std::size_t n, op_t op)
{
    // Shared by both loops: the single-sample loop goes on where the blocks stopped, or does the
    // whole row if no block was processed.
    std::size_t i = 0;
#if defined(__SSE2__)
    // A block reads all its source bytes before it writes, while the single loop sees its own
    // earlier results. Example: with s one byte before d and the memory 1, 1, 1, 1, a sample walk
    // adds to 2, 3, 4, whereas a block would give 2, 2, 2.
    if (!overlaps(d, s, n)) {
        for (; i + 16 <= n; i += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i r;
            switch (op) {
            case op_add: r = _mm_add_epi8(a, b); break;
            case op_sub: r = _mm_sub_epi8(a, b); break;
            case op_adds: r = _mm_adds_epu8(a, b); break;
            default: r = _mm_subs_epu8(a, b); break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
        }
    }
#endif
    for (; i < n; ++i) {
        const int a = d[i], b = s[i];
        int r;
        // With 200 and 100 the wrapping sum is 300 - 256 = 44 and the saturating one 255; for 100
        // - 200 they are 156 and 0. This must agree with the vector cases above, or pixels at the
        // end of a row would differ from the rest.
        switch (op) {
        case op_add: r = a + b; break;
        case op_sub: r = a - b; break;
        case op_adds: r = std::min(a + b, 255); break;
        default: r = std::max(a - b, 0); break;
        }
        d[i] = (unsigned char)(r & 0xFF);
    }
}

// The same over n 16-bit samples (wrapping only).
void row16(unsigned char* d, const unsigned char* s, std::size_t n, op_t op)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // n counts samples here, while overlaps() expects bytes.
    if (!overlaps(d, s, 2 * n)) {
        for (; i + 8 <= n; i += 8) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
            // Any op other than op_add is taken as a subtraction, so saturating ops must not be
            // passed in; combine_wrapping() is the caller and hands on only op_add and op_sub.
            __m128i r = op == op_add ? _mm_add_epi16(a, b) : _mm_sub_epi16(a, b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), r);
        }
    }
#endif
    for (; i < n; ++i) {
        const uint32_t a = ld16(d + 2 * i), b = ld16(s + 2 * i);
        // The sum may need a 17th bit and the difference may wrap in 32 bits; only the low 16 bits
        // matter. For 5 - 10 they are 65531, the same as in the vector loop.
        st16(d + 2 * i, op == op_add ? a + b : a - b);
    }
}

bool wrapping_format(zpixelformat_t f)
{
    return f == zpf_y8 || f == zpf_bgra8 || f == zpf_y16 || f == zpf_bgra16;
}

}  // namespace

// ---- Comparison ------------------------------------------------------------------------

bool ZGeneralPixelMap::is_same_as(const ZGeneralPixelMap* other, int tolerance) const
{
    // No map to compare with means not the same, whereas two maps of equal size with no pixels to
    // compare count as the same below.
    if (other == nullptr)
        return false;
    if (other->width != width || other->height != height)
        return false;
    if (height <= 0 || width <= 0 || data == nullptr || other->data == nullptr)
        return true;
    const zpixelformat_t a = pixelformat, b = other->pixelformat;
    // Depths may be mixed within grey or within colour, so an 8-bit map can be compared with its
    // 16-bit version.
    const bool grey_pair = (a == zpf_y8 || a == zpf_y16) && (b == zpf_y8 || b == zpf_y16);
    const bool colour_pair =
        (a == zpf_bgra8 || a == zpf_bgra16) && (b == zpf_bgra8 || b == zpf_bgra16);
    // A pair such as grey against colour is not compared, and the answer is then true; a caller
    // who cares about the format has to check it separately.
    if (!grey_pair && !colour_pair)
        return true;
    const bool wa = a == zpf_y16 || a == zpf_bgra16;
    const bool wb = b == zpf_y16 || b == zpf_bgra16;
    // Two 16-bit colour maps are compared at full depth against tolerance
    // x 257; every other pair in 8-bit units.
    const bool deep = a == zpf_bgra16 && b == zpf_bgra16;
    // Widened before the multiplication so that a large tolerance cannot overflow. Tolerance 2
    // allows a difference of 514 between 16-bit samples, and 515 fails.
    const int64_t tol_deep = int64_t(tolerance) * 257;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        const unsigned char* q = other->inq_row(y);
        for (int x = 0; x < width; ++x) {
            if (grey_pair) {
                if (std::abs(grey_at(p, x, wa) - grey_at(q, x, wb)) > tolerance)
                    return false;
            } else if (deep) {
                // Alpha is left out, here and in the 8-bit branch: maps that differ only in
                // transparency are the same.
                for (int c = 0; c < 3; ++c)
                    if (std::llabs(int64_t(ld16(p + 8 * x + 2 * c)) -
                                   int64_t(ld16(q + 8 * x + 2 * c))) > tol_deep)
                        return false;
            } else {
                for (int c = 0; c < 3; ++c)
                    if (std::abs(colour8_at(p, x, c, wa) - colour8_at(q, x, c, wb)) > tolerance)
                        return false;
            }
        }
    }
    return true;
}

bool ZGeneralPixelMap::is_mostly_same_as(const ZGeneralPixelMap* other, int tolerance,
                                         double fraction) const
{
    if (other == nullptr)
        return false;
    // Stricter than is_same_as(): the formats have to be equal, so each pixel is compared within a
    // single depth.
    if (other->width != width || other->height != height || other->pixelformat != pixelformat)
        return false;
    if (height < 1 || width < 1 || data == nullptr || other->data == nullptr)
        return true;
    const zpixelformat_t f = pixelformat;
    if (f != zpf_y8 && f != zpf_y16 && f != zpf_bgra8 && f != zpf_bgra16)
        return true;
    // The allowance n; up to n + 1 differing pixels still pass. Kept in
    // double so that any fraction is safe.
    const double n = std::trunc(double(int64_t(width) * int64_t(height)) * fraction);
    // Example: a map of 10 x 10 with fraction 0.25 has n = 25, so 26 differing pixels still pass
    // and the 27th ends the walk with false.
    const double limit = n + 1.0;
    const int64_t tol_deep = int64_t(tolerance) * 257;
    double count = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        const unsigned char* q = other->inq_row(y);
        for (int x = 0; x < width; ++x) {
            // Counts pixels and not samples: the colour loops stop at the first channel beyond the
            // tolerance, so a pixel adds at most one.
            bool differs = false;
            switch (f) {
            case zpf_y8:
            case zpf_y16:
                differs = std::abs(grey_at(p, x, f == zpf_y16) - grey_at(q, x, f == zpf_y16)) >
                          tolerance;
                break;
            case zpf_bgra8:
                for (int c = 0; c < 3 && !differs; ++c)
                    differs = std::abs(int(p[4 * x + c]) - int(q[4 * x + c])) > tolerance;
                break;
            default:
                for (int c = 0; c < 3 && !differs; ++c)
                    differs = std::llabs(int64_t(ld16(p + 8 * x + 2 * c)) -
                                         int64_t(ld16(q + 8 * x + 2 * c))) > tol_deep;
                break;
            }
            if (differs) {
                count += 1.0;
                // Written as a negation so that a NaN fraction fails at the first differing pixel
                // instead of letting any number pass.
                if (!(count <= limit))
                    return false;
            }
        }
    }
    return true;
}

double ZGeneralPixelMap::inq_ms_diff(const ZGeneralPixelMap* other) const
{
    // 0 is also the answer for a null map or a map that is not 8-bit grey, so it does not by
    // itself show that two maps are equal.
    if (pixelformat != zpf_y8 || other == nullptr)
        return 0.0;
    if (other->pixelformat != zpf_y8 || other->width != width || other->height != height) {
        ZProgramErrorOutput::do_warn("Compared pixel maps differ in size or format", k_source, 7310);
        return 0.0;
    }
    // A map without pixels has no difference (rather than 0 / 0).
    if (!has_rows(this) || other->data == nullptr)
        return 0.0;
    uint64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        const unsigned char* q = other->inq_row(y);
        for (int x = 0; x < width; ++x) {
            const int d = int(q[x]) - int(p[x]);
            // A square is at most 65025, and the 64-bit sum has room for any map. Example:
            // differences of 3, -1, 0 and 0 in a 2 x 2 map give 10 / 4 = 2.5.
            sum += uint64_t(d * d);
        }
    }
    return double(sum) / (double(width) * double(height));
}

// ---- Scaling and masking ---------------------------------------------------------------

void ZGeneralPixelMap::scale_values(double factor)
{
    // 16-bit colour maps are not served and stay unchanged, without a warning.
    if (pixelformat != zpf_y8 && pixelformat != zpf_bgra8 && pixelformat != zpf_y16)
        return;
    if (!has_rows(this))
        return;
    const double max = pixelformat == zpf_y16 ? 65535.0 : 255.0;
    // Rounds toward zero and stops at full scale: in 8 bits 3 * 0.5 gives 1 and 200 * 1.5 gives
    // 255.
    auto scaled = [factor, max](uint32_t v) -> uint32_t {
        const double r = std::trunc(double(v) * factor);
        // A negative factor (or not a number) gives 0 rather than a wrapped
        // sample.
        if (!(r > 0.0))
            return 0;
        // The limit is tested before the conversion, because casting a double beyond the integer's
        // range is undefined; an infinite product also ends at max.
        return r >= max ? uint32_t(max) : uint32_t(r);
    };
    for (int y = 0; y < height; ++y) {
        unsigned char* p = inq_row(y);
        switch (pixelformat) {
        case zpf_y8:
            for (int x = 0; x < width; ++x)
                p[x] = (unsigned char)scaled(p[x]);
            break;
        case zpf_bgra8:
            // Three samples of each four are scaled; alpha keeps its value.
            for (int x = 0; x < width; ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    p[c] = (unsigned char)scaled(p[c]);
            break;
        default:
            for (int x = 0; x < width; ++x)
                st16(p + 2 * x, scaled(ld16(p + 2 * x)));
            break;
        }
    }
}

// Multiplies a grey map by a colour mask, reading only the first sample (blue) of each mask pixel
// as a factor from 0 to 1. Full scale leaves a sample unchanged, 0 clears it, and the result is
// rounded down.
void ZGeneralPixelMap::multiply_values(const ZGeneralPixelMap* mask)
{
    if (mask == nullptr)
        return;
    const zpixelformat_t mf = mask->pixelformat;
    // An 8-bit map takes only an 8-bit mask, a 16-bit map takes either depth. Other pairs return
    // without a warning or a change.
    const bool served = (pixelformat == zpf_y16 && (mf == zpf_bgra8 || mf == zpf_bgra16)) ||
                        (pixelformat == zpf_y8 && mf == zpf_bgra8);
    if (!served || !has_rows(this))
        return;
    // A larger mask is accepted; its top-left part is used and the rest ignored.
    if (mask->width < width || mask->height < height || mask->data == nullptr) {
        ZProgramErrorOutput::do_warn("Mask smaller than the pixel map", k_source, 7330);
        return;
    }
    const int mbpp = mask->bytes_per_pixel;
    for (int y = 0; y < height; ++y) {
        unsigned char* p = inq_row(y);
        const unsigned char* m = mask->inq_row(y);
        if (pixelformat == zpf_y8) {
            for (int x = 0; x < width; ++x)
                p[x] = (unsigned char)(uint32_t(p[x]) * m[x * mbpp] / 255u);
        } else if (mf == zpf_bgra8) {
            // An 8-bit factor is divided by 255 even though the map has 16 bits: 1000 with mask
            // value 128 gives 128000 / 255 = 501. The largest product, 65535 * 255, fits easily in
            // 32 bits.
            for (int x = 0; x < width; ++x)
                st16(p + 2 * x, ld16(p + 2 * x) * m[x * mbpp] / 255u);
        } else {
            for (int x = 0; x < width; ++x)
                st16(p + 2 * x, uint32_t(uint64_t(ld16(p + 2 * x)) * ld16(m + x * mbpp) / 65535u));
        }
    }
}

// ---- Wrapping sums and differences -----------------------------------------------------

namespace {

// Combines the part of other that starts at offset into this map from its top-left corner on; the
// offset moves the source, not the target. Samples that other does not reach keep their values.
void combine_wrapping(ZGeneralPixelMap* self, const ZGeneralPixelMap* other,
                      const ZIntVector2& offset, op_t op)
{
    // The row kernels work on raw samples and convert nothing, so the two formats must be equal.
    if (other == nullptr || other->pixelformat != self->pixelformat)
        return;
    if (!wrapping_format(self->pixelformat))
        return;
    if (offset.x < 0 || offset.y < 0) {
        ZProgramErrorOutput::do_warn("Negative offset into the other pixel map", k_source, 7350);
        return;
    }
    if (!has_rows(self) || other->data == nullptr)
        return;
    // Computed in 64 bits, since the difference may go negative for a large offset. Example: a map
    // 100 wide and another 80 wide with offset.x = 30 give min(100, 50) = 50 columns.
    const int64_t rows = std::min<int64_t>(self->height, int64_t(other->height) - offset.y);
    const int64_t cols = std::min<int64_t>(self->width, int64_t(other->width) - offset.x);
    if (rows <= 0 || cols <= 0)
        return;
    const bool wide = self->inq_bytes_per_sample() == 2;
    // Counts the alpha samples too, so in colour maps alpha is added or subtracted and wraps like
    // the colours.
    const std::size_t samples = std::size_t(cols) * std::size_t(self->inq_samples_per_pixel());
    // Rows run from top to bottom, so if the maps share memory a later row may read what an
    // earlier one wrote.
    for (int64_t y = 0; y < rows; ++y) {
        unsigned char* d = self->inq_row(int(y));
        const unsigned char* s = other->inq_pixel(offset.x, int(y) + offset.y);
        if (wide)
            row16(d, s, samples, op);
        else
            row8(d, s, samples, op);
    }
}

// Here the offset is a position in this map and other is read from its own top-left corner, the
// reverse of combine_wrapping(). Only the 8-bit formats are served, since row16() has no
// saturating form.
void combine_saturated(ZGeneralPixelMap* self, const ZGeneralPixelMap* other, ZIntVector2 offset,
                       op_t op)
{
    if (other == nullptr || other->pixelformat != self->pixelformat)
        return;
    if (self->pixelformat != zpf_y8 && self->pixelformat != zpf_bgra8)
        return;
    if (!has_rows(self) || other->data == nullptr)
        return;
    // A negative offset is moved to 0 without skipping any of other: (-5, 3) acts as (0, 3).
    offset.x = std::max(offset.x, 0);
    offset.y = std::max(offset.y, 0);
    const int64_t rows = std::min<int64_t>(int64_t(self->height) - offset.y, other->height);
    const int64_t cols = std::min<int64_t>(int64_t(self->width) - offset.x, other->width);
    if (rows <= 0 || cols <= 0)
        return;
    // In these formats a sample is one byte, so bytes per row equal the samples row8() counts.
    // Alpha is included and saturates too.
    const std::size_t n = std::size_t(cols) * std::size_t(self->bytes_per_pixel);
    for (int64_t y = 0; y < rows; ++y)
        row8(self->inq_pixel(offset.x, int(y) + offset.y), other->inq_row(int(y)), n, op);
}

}  // namespace

// The top-left corners coincide, and the maps may differ in size; only the common area changes.
// Adding a map to itself doubles its samples modulo their range.
void ZGeneralPixelMap::add(const ZGeneralPixelMap* other)
{
    combine_wrapping(this, other, ZIntVector2(0, 0), op_add);
}

void ZGeneralPixelMap::add(const ZGeneralPixelMap* other, const ZIntVector2& offset)
{
    combine_wrapping(this, other, offset, op_add);
}

void ZGeneralPixelMap::subtract(const ZGeneralPixelMap* other)
{
    combine_wrapping(this, other, ZIntVector2(0, 0), op_sub);
}

// The order is this map minus other, with offset choosing where reading starts in other. Adding
// the same part again restores the samples exactly, because both operations wrap, provided the
// maps do not share memory.
void ZGeneralPixelMap::subtract(const ZGeneralPixelMap* other, const ZIntVector2& offset)
{
    combine_wrapping(this, other, offset, op_sub);
}

// Sums stop at 255, so unlike add() this loses information and cannot be undone by subtracting.
void ZGeneralPixelMap::add_offset_saturated(const ZGeneralPixelMap* other, ZIntVector2 offset)
{
    combine_saturated(this, other, offset, op_adds);
}

// Takes other away from this map at offset; results below 0 become 0.
void ZGeneralPixelMap::sub_offset_saturated(const ZGeneralPixelMap* other, ZIntVector2 offset)
{
    combine_saturated(this, other, offset, op_subs);
}
