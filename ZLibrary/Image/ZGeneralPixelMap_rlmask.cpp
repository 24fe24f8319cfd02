// Run-length masks of ZGeneralPixelMap pixels: the mask of the
// non-transparent pixels, composites restricted to a mask, and the copy of
// masked pixels to and from vectors of 16-bit samples (byte x 16).
//
// Masks index pixels row-major (row * width + column) with runs continuing
// across row ends. The walks go run by run: outside runs only move the
// position, inside runs are handled as one stretch per row they touch, so the
// cost follows the number of runs and the inside length, not the map size.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

using namespace ZGeneralPixelMapInternal;

namespace {

typedef long long ll;

// Tests width and height ahead of the buffer, so an empty map counts as having no pixels even if
// memory is attached. The encoder and the composites call it before they touch a row.
bool has_pixels(const ZGeneralPixelMap& m)
{
    return m.width > 0 && m.height > 0 && m.data != nullptr;
}

// ---- Encoding the non-transparent pixels -------------------------------------------

// Appends the runs of a row-major walk; with out null only counts them.
class RunWriter
{
public:
    // The entry array is borrowed and must have room for the full count. The usual way is to run
    // the same walk twice, first with null to learn the count, then with an array of at least that
    // size.
    explicit RunWriter(short* out) : m_out(out) {}

    // Entries alternate outside, inside, outside and so on, starting with outside, so parity alone
    // tells the kind. A walk that begins inside therefore first writes a 0 for the empty outside
    // run: inside, inside, outside gives 0, 2, 1.
    void pixel(bool inside)
    {
        if (inside != m_inside) {
            put(m_run);
            m_inside = inside;
            m_run = 1;
        } else if (m_run == ZRunLengthMask::max_run) {
            // A run at the limit is closed and followed by a 0 of the opposite kind, which keeps
            // the parity intact. With a limit M, a run of M + 5 becomes M, 0, 5. The split waits
            // for the next pixel, so a run of exactly M is written as one entry.
            put(ZRunLengthMask::max_run);
            put(0);
            m_run = 1;
        } else {
            ++m_run;
        }
    }
    // A stretch of n pixels of one kind.
    void pixels(bool inside, ll n)
    {
        if (n <= 0)
            return;
        // The first pixel goes through pixel(), which settles a change of kind or a full run. From
        // here on the current run has the right kind and the rest can be added as lengths.
        pixel(inside);
        --n;
        while (n > 0) {
            // The room left before the entry limit. Adding at most this much keeps m_run within
            // max_run, so the narrowing to short in put() loses nothing.
            ll room = ZRunLengthMask::max_run - m_run;
            if (room == 0) {
                pixel(inside);  // writes max_run, 0 and restarts at 1
                --n;
                continue;
            }
            ll k = std::min(room, n);
            m_run += int(k);
            n -= k;
        }
    }
    // Writes the last run; returns the entry count.
    ll finish()
    {
        // The open run has not been written yet, so leaving out this call would drop the tail of
        // the walk. A walk without pixels still yields one entry, a 0.
        put(m_run);
        return m_count;
    }

private:
    void put(int v)
    {
        // The count advances with or without an array, which is what makes the counting pass and
        // the writing pass agree.
        if (m_out)
            m_out[m_count] = short(v);
        ++m_count;
    }

    short* m_out;
    ll m_count = 0;
    bool m_inside = false;
    int m_run = 0;
};

// Non-zero alpha of one pixel; true for formats without alpha.
template <int Bytes, int Offset> bool alpha_set(const unsigned char* p)
{
    for (int i = 0; i < Bytes; ++i)
        if (p[Offset + i] != 0)
            return true;
    return false;
}

// Each row is cut into stretches of one kind, handed over whole.
template <class Pred> ll encode_rows(const ZGeneralPixelMap& m, short* out, Pred pred)
{
    RunWriter w(out);
    const int bpp = m.bytes_per_pixel;
    for (int y = 0; y < m.height; ++y) {
        const unsigned char* p = m.inq_row(y);
        int x = 0;
        while (x < m.width) {
            const bool kind = pred(p + std::ptrdiff_t(x) * bpp);
            // The pixel at x has been classified already, so the scan starts one further on. Each
            // stretch then has at least one pixel and the outer loop always advances.
            int e = x + 1;
            while (e < m.width && pred(p + std::ptrdiff_t(e) * bpp) == kind)
                ++e;
            w.pixels(kind, e - x);
            x = e;
        }
    }
    return w.finish();
}

// Runs of the non-transparent pixels into out (counted only when null).
ll encode_ntp(const ZGeneralPixelMap& m, short* out)
{
    if (!has_pixels(m)) {
        RunWriter w(out);
        return w.finish();
    }
    switch (m.pixelformat) {
    case zpf_bgra8:
        return encode_rows(m, out, [](const unsigned char* p) { return p[3] != 0; });
    case zpf_bgra16:
        return encode_rows(m, out, alpha_set<2, 6>);
    case zpf_bgraf:
        return encode_rows(m, out, alpha_set<4, 12>);
    case zpf_bgrad:
        return encode_rows(m, out, alpha_set<8, 24>);
    // Formats not listed above are treated as fully inside, without reading any pixel. The runs
    // are a leading 0 and then width * height, split where it exceeds the entry limit.
    default: {
        RunWriter w(out);
        w.pixels(true, ll(m.width) * m.height);
        return w.finish();
    }
    }
}

// ---- Walking a mask -------------------------------------------------------------------

// Checks a mask over `count` pixels: no negative run and, when `strict`,
// no inside pixel at or beyond count. The inside length goes to *inside.
bool check_mask(const ZRunLengthMask& mask, ll count, bool strict, ll* inside, int line)
{
    const ZShortVectorN& r = mask.inq_runs();
    ll pos = 0, in = 0, end = 0;
    for (int k = 0; k < r.inq_size(); ++k) {
        const int len = r[k];
        if (len < 0) {
            ZProgramErrorOutput::do_warn("Run-length mask holds a negative run", k_source, line);
            return false;
        }
        // Summed in 64 bits, as many short runs together can exceed an int.
        pos += len;
        if (k % 2 == 1 && len > 0) {
            in += len;
            // Remembers the end of the last non-empty inside run. Trailing outside runs may pass
            // the end of the map without failing the strict test, because no pixel is taken from
            // them.
            end = pos;
        }
    }
    if (strict && end > count) {
        ZProgramErrorOutput::do_warn("Run-length mask reaches beyond the pixel map", k_source,
                                     line + 1);
        return false;
    }
    *inside = in;
    return true;
}

// Calls f(row, column, n) for every stretch of inside pixels within one row
// of a map of the given width, in mask order, up to pixel index `limit`.
// Inside runs joined by zero-length outside runs form one stretch.
template <class F> void for_inside_stretches(const ZRunLengthMask& mask, int width, ll limit, F f)
{
    if (width <= 0 || limit <= 0)
        return;
    const ZShortVectorN& r = mask.inq_runs();
    const int nr = r.inq_size();
    ll pos = 0;
    int k = 0;
    while (k < nr && pos < limit) {
        if (k % 2 == 0) {
            pos += r[k];
            ++k;
            continue;
        }
        // Gather the inside stretch starting at pos.
        ll len = r[k];
        ++k;
        // Takes back the splits made at the entry limit: the inside runs 10, 0, 5 become one
        // stretch of 15. The bound on k + 1 makes sure an inside entry follows the zero.
        while (k + 1 < nr && r[k] == 0) {
            len += r[k + 1];
            k += 2;
        }
        ll start = pos;
        pos += len;
        if (start >= limit)
            break;
        // Cuts a stretch that crosses the limit. Callers pass width * height as the limit, so the
        // row computed below stays under the height and fits an int.
        len = std::min(len, limit - start);
        int row = int(start / width);
        int col = int(start % width);
        while (len > 0) {
            // Only the first piece of a stretch can start at a column other than 0; later pieces
            // start at the row's left edge and take up to a full width.
            const int n = int(std::min<ll>(len, width - col));
            f(row, col, n);
            len -= n;
            ++row;
            col = 0;
        }
    }
}

// ---- Composite rows ----------------------------------------------------------------

void composite_row8(unsigned char* d, const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        const uint32_t a = s[3];
        if (a == 0)
            continue;
        // Opaque pixels are copied, not blended: the shift divides by 256 while the weights add up
        // to 255, so 255 would come out as 254.
        if (a == 255u) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        } else {
            const uint32_t k = 255u - a;
            d[0] = (unsigned char)((d[0] * k + s[0] * a) >> 8);
            d[1] = (unsigned char)((d[1] * k + s[1] * a) >> 8);
            d[2] = (unsigned char)((d[2] * k + s[2] * a) >> 8);
        }
        d[3] = 255;
    }
}

// Same steps as the 8-bit row, with samples going through ld16 and st16 because the byte pointers
// carry no alignment promise.
void composite_row16(unsigned char* d, const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i, d += 8, s += 8) {
        const uint32_t a = ld16(s + 6);
        if (a == 0)
            continue;
        if (a == 65535u) {
            std::memcpy(d, s, 6);
        } else {
            const uint32_t k = 65535u - a;
            // The weights add up to 65535, so the sum is at most 65535 * 65535 = 4294836225, which
            // still fits 32 unsigned bits.
            for (int c = 0; c < 3; ++c)
                st16(d + 2 * c, (ld16(d + 2 * c) * k + ld16(s + 2 * c) * a) >> 16);
        }
        st16(d + 6, 65535u);
    }
}

typedef void (*composite_row_t)(unsigned char*, const unsigned char*, int);

// The shared body of the 8- and 16-bit mask composites.
void mask_composite_impl(ZGeneralPixelMap& dst, const ZGeneralPixelMap* src,
                         const ZRunLengthMask& mask, const ZIntRect& rect_in,
                         const ZIntVector2& offset_in, zpixelformat_t format,
                         composite_row_t row_op, int line)
{
    if (src == nullptr)
        return;
    if (dst.pixelformat != format || src->pixelformat != format) {
        ZProgramErrorOutput::do_warn("Mask composite needs two maps of its format", k_source, line);
        return;
    }
    if (!has_pixels(dst) || !has_pixels(*src))
        return;
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    // Works on local copies, as the caller's rectangle and offset are const. The edges L, T, R and
    // B are read after this call, and the walk below relies on it to keep both maps' pixel
    // accesses in bounds.
    if (!ZGeneralPixelMap::clip_copy_rect(src, &dst, rect, offset, 1, 1))
        return;
    const ll count = ll(src->width) * src->height;
    ll inside = 0;
    // Beyond the source the mask has nothing to intersect with; only a
    // malformed mask is refused.
    if (!check_mask(mask, count, false, &inside, line + 1))
        return;
    const int L = rect.x0, T = rect.y0, R = rect.x1, B = rect.y1;
    // The source width turns mask indices into rows and columns, so the mask has to be made for a
    // map of that width. Each stretch is then cut to the rectangle before a row operation sees it.
    for_inside_stretches(mask, src->width, count, [&](int y, int c, int n) {
        if (y < T || y >= B)
            return;
        const int c0 = std::max(c, L);
        const int c1 = std::min(c + n, R);
        if (c1 <= c0)
            return;
        const unsigned char* s = src->inq_pixel(c0, y);
        // Moves from source to destination coordinates: with L = 10 and offset.x = 3, source
        // column 12 lands in column 5.
        unsigned char* d = dst.inq_pixel(c0 - L + offset.x, y - T + offset.y);
        row_op(d, s, c1 - c0);
    });
}

}  // namespace

// ---- The mask of the non-transparent pixels ----------------------------------------

int ZGeneralPixelMap::find_ntp_mask(ZRunLengthMask* mask) const
{
    const ll count = encode_ntp(*this, nullptr);
    if (count > INT_MAX) {
        ZProgramErrorOutput::do_warn("Too many runs for a run-length mask", k_source, 8200);
        return 0;
    }
    if (mask != nullptr) {
        if (mask->inq_runs().inq_size() < count) {
            ZProgramErrorOutput::do_warn("Run-length mask too small for the runs", k_source, 8201);
            return int(count);
        }
        encode_ntp(*this, mask->inq_runs().inq_data());
    }
    return int(count);
}

// Unlike find_ntp_mask, sizes the mask itself. The counting pass has to come first, because the
// second pass writes through a bare pointer with no bounds check.
void ZGeneralPixelMap::get_composite_mask(ZRunLengthMask* mask) const
{
    if (mask == nullptr) {
        ZProgramErrorOutput::do_warn("No run-length mask given", k_source, 8205);
        return;
    }
    const ll count = encode_ntp(*this, nullptr);
    if (count > INT_MAX) {
        ZProgramErrorOutput::do_warn("Too many runs for a run-length mask", k_source, 8206);
        return;
    }
    mask->inq_runs().set_size(int(count));
    encode_ntp(*this, mask->inq_runs().inq_data());
}

// ---- Composites through a mask ---------------------------------------------------------

void ZGeneralPixelMap::mask_composite(const ZGeneralPixelMap* source, const ZRunLengthMask& mask)
{
    if (source == nullptr)
        return;
    // The whole source is taken, with its corner at the destination's origin. The null test above
    // is needed because the rectangle is asked from the source.
    mask_composite_rect(source, mask, source->inq_irect(), ZIntVector2(0, 0));
}

void ZGeneralPixelMap::mask_composite_offset(const ZGeneralPixelMap* source,
                                             const ZRunLengthMask& mask,
                                             const ZIntVector2& offset)
{
    if (source == nullptr)
        return;
    mask_composite_rect(source, mask, source->inq_irect(), offset);
}

// Chooses by the destination's format; formats other than the two below are left alone without a
// warning. A source whose format differs from the destination's is caught further down, with a
// warning.
void ZGeneralPixelMap::mask_composite_rect(const ZGeneralPixelMap* source,
                                           const ZRunLengthMask& mask, const ZIntRect& rect,
                                           const ZIntVector2& offset)
{
    if (pixelformat == zpf_bgra8)
        mask_composite_rect8(source, mask, rect, offset);
    else if (pixelformat == zpf_bgra16)
        mask_composite_rect16(source, mask, rect, offset);
}

void ZGeneralPixelMap::mask_composite_rect8(const ZGeneralPixelMap* source,
                                            const ZRunLengthMask& mask, const ZIntRect& rect,
                                            const ZIntVector2& offset)
{
    mask_composite_impl(*this, source, mask, rect, offset, zpf_bgra8, composite_row8, 8210);
}

void ZGeneralPixelMap::mask_composite_rect16(const ZGeneralPixelMap* source,
                                             const ZRunLengthMask& mask, const ZIntRect& rect,
                                             const ZIntVector2& offset)
{
    mask_composite_impl(*this, source, mask, rect, offset, zpf_bgra16, composite_row16, 8220);
}

// ---- Samples to and from vectors ------------------------------------------------------

namespace {

// Multiplies by 16, so 255 becomes 4080 and every byte fits a short.
inline short to_sample(unsigned char b)
{
    return short(b << 4);
}
// Undoes to_sample exactly (1600 gives 100) and drops the low four bits of values in between, so
// 1615 also gives 100. Values outside 0 to 4095 are clamped first; otherwise the cast to a byte
// would wrap them.
inline unsigned char from_sample(short s)
{
    if (s < 0)
        return 0;
    if (s > 4095)
        return 255;
    return (unsigned char)(s >> 4);
}

}  // namespace

// Samples lie packed in mask order, n per inside pixel, without gaps for outside pixels. A wrong
// format or a vector of another length ends the call silently; a bad mask gives warning 8230 or
// 8231.
void ZGeneralPixelMap::copy_samples_to_image(const ZShortVectorN& samples, int n,
                                             const ZRunLengthMask& mask)
{
    if (pixelformat != zpf_bgra8 || data == nullptr)
        return;
    const ll count = ll(width) * height;
    ll inside = 0;
    if (!check_mask(mask, count, true, &inside, 8230))
        return;
    // An exact match is required, as the walks below read n samples per inside pixel without
    // checking the end. 10 inside pixels with n = 3 need 30 samples.
    if (ll(samples.inq_size()) != ll(n) * inside)
        return;
    // Captured by reference in the walks, so the pointer carries on from one stretch to the next.
    const short* s = samples.inq_data();
    switch (n) {
    // One sample per pixel is the alpha; the colours stay as they are.
    case 1:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 1)
                d[3] = from_sample(s[0]);
        });
        break;
    // Samples come in the order red, green, blue while the pixel stores blue first, hence the
    // crossed indices. Three samples carry no alpha, so the pixel is made opaque.
    case 3:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 3) {
                d[2] = from_sample(s[0]);
                d[1] = from_sample(s[1]);
                d[0] = from_sample(s[2]);
                d[3] = 255;
            }
        });
        break;
    case 4:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 4) {
                d[2] = from_sample(s[0]);
                d[1] = from_sample(s[1]);
                d[0] = from_sample(s[2]);
                d[3] = from_sample(s[3]);
            }
        });
        break;
    default:
        for_inside_stretches(mask, width, count, [&](int, int, int) {
            ZProgramErrorOutput::do_warn("", k_source, 8235);
        });
        break;
    }
}

// Reverse of copy_samples_to_image with the same packing and channel order. The vector is resized
// to fit, and is left untouched when the format, the mask or the sample count is refused.
void ZGeneralPixelMap::copy_samples_from_image(ZShortVectorN* samples, int n,
                                               const ZRunLengthMask& mask) const
{
    if (samples == nullptr) {
        ZProgramErrorOutput::do_warn("No sample vector given", k_source, 8240);
        return;
    }
    if (pixelformat != zpf_bgra8 || data == nullptr)
        return;
    const ll count = ll(width) * height;
    ll inside = 0;
    // Strict, so the inside length counts only pixels of this map and the walk fills exactly n *
    // inside entries. It can use the warning numbers 8241 and 8242, which is why the next one is
    // 8243.
    if (!check_mask(mask, count, true, &inside, 8241))
        return;
    const ll total = ll(n) * inside;
    // The product is formed in 64 bits and tested before it is narrowed for set_size.
    if (n < 0 || total > INT_MAX) {
        ZProgramErrorOutput::do_warn("Sample count out of range", k_source, 8243);
        return;
    }
    samples->set_size(int(total));
    short* s = samples->inq_data();
    switch (n) {
    case 1:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            const unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 1)
                s[0] = to_sample(d[3]);
        });
        break;
    // Three samples leave the alpha out, so copying them back gives opaque pixels whatever the
    // alpha was.
    case 3:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            const unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 3) {
                s[0] = to_sample(d[2]);
                s[1] = to_sample(d[1]);
                s[2] = to_sample(d[0]);
            }
        });
        break;
    case 4:
        for_inside_stretches(mask, width, count, [&](int y, int c, int k) {
            const unsigned char* d = inq_pixel(c, y);
            for (int i = 0; i < k; ++i, d += 4, s += 4) {
                s[0] = to_sample(d[2]);
                s[1] = to_sample(d[1]);
                s[2] = to_sample(d[0]);
                s[3] = to_sample(d[3]);
            }
        });
        break;
    default:
        for_inside_stretches(mask, width, count, [&](int, int, int) {
            ZProgramErrorOutput::do_warn("", k_source, 8245);
        });
        break;
    }
}
