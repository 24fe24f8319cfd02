// ZPixelMapBlur: blurs of a rectangle of a source map, steered by a mask,
// written into the target at an offset; and the blurred value of one pixel.
//
// Two passes: the horizontal one runs over the rectangle widened by c rows
// above and below into a temporary (colour plus the blurred mask in the
// alpha lane, or grey plus a separate blurred mask), the vertical one over
// the rectangle itself from the temporary into the target. Weights and sums
// are 64-bit integers, so no combination of kernel scale, mask and sample
// overflows; every quotient truncates.
#include "ZLibrary/Image/ZPixelMapBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"

using namespace zblur;

namespace {

const char* const k_source = "ZPixelMapBlur";

// Copies the sample out with memcpy because p is a plain byte pointer: a direct read through an S
// pointer would demand alignment and break the aliasing rules. store() does the same in the other
// direction.
template <class S> inline S load(const unsigned char* p)
{
    S v;
    std::memcpy(&v, p, sizeof(S));
    return v;
}
template <class S> inline void store(unsigned char* p, S v) { std::memcpy(p, &v, sizeof(S)); }

// A null panel means that nobody can cancel, so the blur runs to its end.
inline bool aborted(ZStatusPanel* panel) { return panel != nullptr && panel->inq_abort(); }

// Kernel of the rectangle blurs: weights of offsets -reach .. reach, tap
// step c / 32 + 1 (at most about 65 taps a window).
struct RectKernel
{
    // Entry d + reach holds the weight of offset d, so with reach 3 the centre weight is w[3].
    // at() does not check its argument; callers keep d within -reach .. reach.
    std::vector<int64_t> w;
    // Half width of the window before clipping to the bounds; it can be far larger than reach when
    // the radius exceeds the map.
    int c = 0;
    int reach = 0;
    // Distance between taps. The engines count it from the first position of the clipped window,
    // not from the centre, so the centre pixel need not be a tap: c = 33 gives step 2 and offsets
    // -33, -31 .. -1, 1 .. 33.
    int step = 1;
    int64_t at(int d) const { return w[size_t(d + reach)]; }
};

// Written as negated comparisons so that a NaN radius is refused too. The upper limit keeps
// half_width() at 1.0e9 or less, which fits an int, and the lower one makes it at least 1, so that
// callers can divide by it.
bool radius_ok(double r, int line)
{
    if (!(r > 0.0) || !(r < 1.0e9)) {
        ZProgramErrorOutput::do_warn("Blur radius must be positive", k_source, line);
        return false;
    }
    return true;
}

int half_width(double r) { return int(std::ceil(r)); }
// Gives 1 up to c = 31, 2 from c = 32 and 3 from c = 64, so the cost per pixel stops growing with
// the radius: c = 1000 steps by 32 and takes 63 taps.
int rect_step(int c) { return c / 32 + 1; }

// Fills k with truncated Gaussian weights whose peak is scale at offset 0 and which fall to about
// 0.22 * scale at distance r. Weights that truncate to 0 make the engines skip their taps.
void make_rect_kernel(RectKernel& k, double r, double scale, int max_size)
{
    k.c = half_width(r);
    k.step = rect_step(k.c);
    // Two pixels of one map are at most max_size - 1 apart, so larger offsets are never looked up.
    // This bounds the table by the map and not by the radius: radius 100000 on a map of 100 x 80
    // needs 199 weights. max_size has to be the larger of width and height, since both passes
    // share the table.
    k.reach = std::min(k.c, std::max(0, max_size - 1));
    k.w.resize(size_t(2 * k.reach + 1));
    for (int d = -k.reach; d <= k.reach; ++d) {
        double v = kernel_value(d, r, scale);
        // The cap is applied to the double, before the conversion, because converting a value
        // beyond the range of int64_t is undefined.
        k.w[size_t(d + k.reach)] = v < 9.0e15 ? int64_t(v) : int64_t(9.0e15);
    }
}

// Where the passes run, in source coordinates.
struct Area
{
    int bx0, by0, bx1, by1;  // windows stay inside: the source, cut to the mask
    int x0, y0, x1, y1;      // output pixels: rect within the bounds and the target
    int wy0, wy1;            // rows of the first pass
    int rx, ry;              // rect.x0, rect.y0 as given (for the offsets)
};

// False when nothing is left to do.
bool make_area(Area& a, const ZGeneralPixelMap* src, const ZIntRect& rect,
               const ZGeneralPixelMap* mask, const ZIntVector2& mask_offset,
               const ZGeneralPixelMap* target, const ZIntVector2& dst_offset, int c)
{
    a.rx = rect.x0;
    a.ry = rect.y0;
    // Worked out in 64 bits, as the differences of caller-given rectangles and offsets may leave
    // the range of int.
    long long bx0 = 0, by0 = 0, bx1 = src->width, by1 = src->height;
    if (mask != nullptr) {
        // The mask's pixel for (x, y) is (x - rect.x0 + mask_offset.x, ...).
        long long mx0 = (long long)rect.x0 - mask_offset.x;
        long long my0 = (long long)rect.y0 - mask_offset.y;
        // Cutting the window bounds to the mask lets the engines read the mask at any tap without
        // a check. With rect.x0 = 10, mask_offset.x = 4 and a mask 20 wide, columns 6 .. 25 of the
        // source have a mask value.
        bx0 = std::max(bx0, mx0);
        by0 = std::max(by0, my0);
        bx1 = std::min(bx1, mx0 + mask->width);
        by1 = std::min(by1, my0 + mask->height);
    }
    // The source position that lands on target pixel (0, 0). Limiting the output to tx0 .. tx0 +
    // width keeps every write of the engines inside the target.
    long long tx0 = (long long)rect.x0 - dst_offset.x;
    long long ty0 = (long long)rect.y0 - dst_offset.y;
    long long x0 = std::max<long long>({bx0, rect.x0, tx0});
    long long y0 = std::max<long long>({by0, rect.y0, ty0});
    long long x1 = std::min<long long>({bx1, rect.x1, tx0 + target->width});
    long long y1 = std::min<long long>({by1, rect.y1, ty0 + target->height});
    // Once this test has passed, the bounds contain a non-empty output area and lie within the
    // source, so the narrowing to int below loses nothing.
    if (x0 >= x1 || y0 >= y1)
        return false;
    a.bx0 = int(bx0); a.by0 = int(by0); a.bx1 = int(bx1); a.by1 = int(by1);
    a.x0 = int(x0); a.y0 = int(y0); a.x1 = int(x1); a.y1 = int(y1);
    // The vertical pass reads up to c rows above and below each output row, so the first pass has
    // to supply those as well, as far as the bounds reach. For y0 = 50, y1 = 60 and c = 8 it
    // covers rows 42 .. 67.
    a.wy0 = int(std::max<long long>(by0, y0 - c));
    a.wy1 = int(std::min<long long>(by1, y1 + c));
    return true;
}

// Returns false both for errors and for nothing to do: an empty rectangle or an empty map ends
// quietly, while a missing map or a bad radius is reported, under line and line + 1. The empty
// rectangle is tested first, so it raises no warning even when a map is missing.
bool common_checks(const ZGeneralPixelMap* target, const ZGeneralPixelMap* src,
                   const ZIntRect& rect, double r, int line)
{
    if (rect.inq_is_empty())
        return false;
    if (target == nullptr || src == nullptr) {
        ZProgramErrorOutput::do_warn("Missing pixel map", k_source, line);
        return false;
    }
    if (!radius_ok(r, line + 1))
        return false;
    return !src->inq_is_empty() && !target->inq_is_empty();
}

// common_checks, and a mask map to go with the source; a missing mask is
// reported under line + 2.
bool masked_checks(const ZGeneralPixelMap* target, const ZGeneralPixelMap* src,
                   const ZIntRect& rect, double r, const ZGeneralPixelMap* mask, int line)
{
    if (!common_checks(target, src, rect, r, line))
        return false;
    if (mask == nullptr) {
        ZProgramErrorOutput::do_warn("Missing pixel map", k_source, line + 2);
        return false;
    }
    return true;
}

// The colour range of a range-weighted blur must be above zero.
bool range_ok(int k, int line)
{
    // k is added to the squared red difference in a divisor; a positive k is what keeps that
    // divisor above zero when a tap has the same red as the centre.
    if (k <= 0) {
        ZProgramErrorOutput::do_warn("Colour range of the blur must be positive", k_source, line);
        return false;
    }
    return true;
}

// Demands the exact pixel size, because the engines address samples by sizeof(S) and would
// otherwise read or write across pixel borders.
bool bpp_is(const ZGeneralPixelMap* m, int bpp, int line)
{
    if (m->bytes_per_pixel != bpp) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source, line);
        return false;
    }
    return true;
}

bool bpp_at_least(const ZGeneralPixelMap* m, int bpp, int line)
{
    if (m->bytes_per_pixel < bpp) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source, line);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Colour engine: four-sample source, mask map or the source's alpha
// ---------------------------------------------------------------------------
//
// S is the sample type (uint8_t, uint16_t). mask(x, y) gives the mask value
// of source pixel (x, y); weight(kernel, m, dr) the tap weight (0: skipped);
// range tells whether dr (tap red minus centre red) is used at all.
// own_alpha: the target's alpha is set to the source's.

template <class S, class MaskFn, class WeightFn>
void colour_engine(ZGeneralPixelMap* target, const ZGeneralPixelMap* src, const Area& a,
                   const RectKernel& k, const ZIntVector2& dst_offset, MaskFn mask,
                   WeightFn weight, bool own_alpha, ZStatusPanel* panel)
{
    // T holds just the output columns but all rows of the first pass, so tp() is valid for x0 <= x
    // < x1 and wy0 <= y < wy1 only.
    const int tw = a.x1 - a.x0;
    const int th = a.wy1 - a.wy0;
    const int c = k.c;
    std::vector<S> T(size_t(tw) * size_t(th) * 4);
    auto px = [&](int x, int y) { return src->inq_pixel(x, y); };
    auto sv = [&](int x, int y, int i) { return int64_t(load<S>(px(x, y) + i * sizeof(S))); };
    auto tp = [&](int x, int y) { return T.data() + (size_t(y - a.wy0) * size_t(tw) + size_t(x - a.x0)) * 4; };

    // Horizontal pass into T.
    for (int y = a.wy0; y < a.wy1; ++y) {
        // Stopping in this pass leaves the target untouched; stopping in the second one leaves the
        // rows finished so far in it.
        if (aborted(panel))
            return;
        for (int x = a.x0; x < a.x1; ++x) {
            S* t = tp(x, y);
            const int64_t m0 = mask(x, y);
            const int64_t r0 = sv(x, y, 2);
            int64_t sb = 0, sg = 0, sr = 0, sm = 0, ws = 0;
            // A pixel with mask 0 is not blurred: ws stays 0 and the copy branch below takes its
            // samples over unchanged.
            if (m0 != 0) {
                const int lo = std::max(a.bx0, x - c);
                // x - c cannot overflow, as x is not negative and c is at most 1.0e9, but x + c
                // can, hence the 64-bit sum before the cut to the bounds.
                const int hi = int(std::min<long long>(a.bx1 - 1, (long long)x + c));
                for (int q = lo; q <= hi; q += k.step) {
                    const int64_t m = mask(q, y);
                    const int64_t tr = sv(q, y, 2);
                    // |q - x| is at most c and also smaller than the map's width, which keeps the
                    // lookup within the kernel's reach. The red difference is signed here; the
                    // weight functions that use it square it.
                    const int64_t w = weight(k.at(q - x), m, tr - r0);
                    if (w <= 0)
                        continue;
                    sb += w * sv(q, y, 0);
                    sg += w * sv(q, y, 1);
                    sr += w * tr;
                    sm += w * m;
                    ws += w;
                }
            }
            if (ws > 0) {
                // A weighted mean never exceeds the largest value that went into it, so the
                // quotients fit S. The mask is averaged with the same weights and over the same
                // taps as the colours, and becomes the mask of this pixel in the vertical pass.
                t[0] = S(sb / ws); t[1] = S(sg / ws); t[2] = S(sr / ws); t[3] = S(sm / ws);
            } else {
                // Reached for mask 0 and also when all taps were skipped. The unblurred mask goes
                // into the alpha lane, so a pixel below the weight function's threshold
                // contributes nothing to its vertical neighbours either.
                t[0] = S(sv(x, y, 0)); t[1] = S(sv(x, y, 1)); t[2] = S(r0); t[3] = S(m0);
            }
        }
    }
    // Vertical pass into the target.
    for (int y = a.y0; y < a.y1; ++y) {
        if (aborted(panel))
            return;
        for (int x = a.x0; x < a.x1; ++x) {
            const S* tc = tp(x, y);
            // The result of the horizontal pass stands when the pixel is masked out or no vertical
            // tap has weight.
            S out[3] = {tc[0], tc[1], tc[2]};
            if (mask(x, y) != 0) {
                // The red reference is the centre's original value, whereas the taps bring their
                // horizontally blurred red; the range term thus measures the distance from the
                // unblurred pixel in both passes.
                const int64_t r0 = sv(x, y, 2);
                const int lo = std::max(a.by0, y - c);
                const int hi = int(std::min<long long>(a.by1 - 1, (long long)y + c));
                int64_t sb = 0, sg = 0, sr = 0, ws = 0;
                for (int q = lo; q <= hi; q += k.step) {
                    const S* t = tp(x, q);
                    const int64_t w = weight(k.at(q - y), int64_t(t[3]), int64_t(t[2]) - r0);
                    if (w <= 0)
                        continue;
                    sb += w * t[0];
                    sg += w * t[1];
                    sr += w * t[2];
                    ws += w;
                }
                if (ws > 0) {
                    out[0] = S(sb / ws); out[1] = S(sg / ws); out[2] = S(sr / ws);
                }
            }
            // Moves from source to target coordinates through the rectangle's corner as given, not
            // the clipped one, so clipping on the left or top does not shift the picture.
            unsigned char* d = target->inq_pixel(x - a.rx + dst_offset.x, y - a.ry + dst_offset.y);
            store<S>(d, out[0]);
            store<S>(d + sizeof(S), out[1]);
            store<S>(d + 2 * sizeof(S), out[2]);
            // Without own_alpha the fourth sample of the target keeps what it held before.
            if (own_alpha)
                store<S>(d + 3 * sizeof(S), S(sv(x, y, 3)));
        }
    }
}

// ---------------------------------------------------------------------------
// Grey engine: one-sample source and a mask map; the mask is blurred along
// ---------------------------------------------------------------------------

template <class S, class MaskFn, class WeightFn>
void grey_engine(ZGeneralPixelMap* target, const ZGeneralPixelMap* src, const Area& a,
                 const RectKernel& k, const ZIntVector2& dst_offset, MaskFn mask,
                 WeightFn weight, ZStatusPanel* panel)
{
    const int tw = a.x1 - a.x0;
    const int th = a.wy1 - a.wy0;
    const int c = k.c;
    std::vector<S> T(size_t(tw) * size_t(th));
    // The blurred mask needs its own plane, because a grey pixel has no spare lane to carry it as
    // the colour engine does.
    std::vector<int64_t> M(size_t(tw) * size_t(th));
    auto idx = [&](int x, int y) { return size_t(y - a.wy0) * size_t(tw) + size_t(x - a.x0); };
    auto sv = [&](int x, int y) { return int64_t(load<S>(src->inq_pixel(x, y))); };

    for (int y = a.wy0; y < a.wy1; ++y) {
        if (aborted(panel))
            return;
        for (int x = a.x0; x < a.x1; ++x) {
            const int64_t m0 = mask(x, y);
            int64_t sv_ = 0, sm = 0, ws = 0;
            if (m0 != 0) {
                const int lo = std::max(a.bx0, x - c);
                const int hi = int(std::min<long long>(a.bx1 - 1, (long long)x + c));
                for (int q = lo; q <= hi; q += k.step) {
                    const int64_t m = mask(q, y);
                    const int64_t w = weight(k.at(q - x), m);
                    if (w <= 0)
                        continue;
                    // Same scheme as in the colour engine, but the weight depends on distance and
                    // mask only, with no range term.
                    sv_ += w * sv(q, y);
                    sm += w * m;
                    ws += w;
                }
            }
            const size_t i = idx(x, y);
            if (ws > 0) {
                T[i] = S(sv_ / ws);
                M[i] = sm / ws;
            } else {
                T[i] = S(sv(x, y));
                M[i] = m0;
            }
        }
    }
    for (int y = a.y0; y < a.y1; ++y) {
        if (aborted(panel))
            return;
        for (int x = a.x0; x < a.x1; ++x) {
            S out = T[idx(x, y)];
            // Tests the blurred mask where the colour engine tests the original one. With the
            // weight functions used here the two agree: M is 0 where the original mask is 0, and
            // elsewhere it is a mean of values above the threshold or the original value itself.
            if (M[idx(x, y)] != 0) {
                const int lo = std::max(a.by0, y - c);
                const int hi = int(std::min<long long>(a.by1 - 1, (long long)y + c));
                int64_t s = 0, ws = 0;
                for (int q = lo; q <= hi; q += k.step) {
                    const size_t j = idx(x, q);
                    const int64_t w = weight(k.at(q - y), M[j]);
                    if (w <= 0)
                        continue;
                    s += w * T[j];
                    ws += w;
                }
                if (ws > 0)
                    out = S(s / ws);
            }
            store<S>(target->inq_pixel(x - a.rx + dst_offset.x, y - a.ry + dst_offset.y), out);
        }
    }
}

// Mask value of source pixel (x, y) in a mask map: its first sample.
template <class M> struct MapMask
{
    const ZGeneralPixelMap* mask;
    int ox, oy;  // mask position of source pixel (0, 0)
    int64_t operator()(int x, int y) const
    {
        // No bounds check: make_area() has cut the area to the mask, using the inverse of the
        // offsets that map_mask() computes.
        return int64_t(load<M>(mask->inq_pixel(x + ox, y + oy)));
    }
};

template <class M>
MapMask<M> map_mask(const ZGeneralPixelMap* mask, const ZIntRect& rect, const ZIntVector2& mo)
{
    return MapMask<M>{mask, mo.x - rect.x0, mo.y - rect.y0};
}

// The source's alpha as the mask.
template <class S> struct AlphaMask
{
    const ZGeneralPixelMap* src;
    int64_t operator()(int x, int y) const
    {
        // Alpha is the fourth sample of the pixel, so this reads correctly only from four-sample
        // maps; own_alpha_blur() refuses others before it builds the functor.
        return int64_t(load<S>(src->inq_pixel(x, y) + 3 * sizeof(S)));
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Mask map with a range term
// ---------------------------------------------------------------------------

void ZPixelMapBlur::clipped_smart_blur(double r, int k, const ZGeneralPixelMap* A,
                                       const ZIntRect& rect, const ZGeneralPixelMap* B,
                                       const ZIntVector2& mask_offset,
                                       const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    // A missing mask takes the 8-bit path, which reports it. Any mask format other than zpf_y8
    // goes to the 16-bit path, where its pixel size is checked.
    if (B != nullptr && B->pixelformat != zpf_y8)
        clipped_smart_blur16(r, k, A, rect, B, mask_offset, dst_offset, panel);
    else
        clipped_smart_blur8(r, k, A, rect, B, mask_offset, dst_offset, panel);
}

void ZPixelMapBlur::clipped_smart_blur8(double r, int k, const ZGeneralPixelMap* A,
                                        const ZIntRect& rect, const ZGeneralPixelMap* B,
                                        const ZIntVector2& mask_offset,
                                        const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    // The last argument is the first of a run of report numbers: 510 to 512 are used by the shared
    // checks, 513 to 515 by the ones below. Each blur has its own run, so a new check needs a
    // number that is still free.
    if (!masked_checks(target, A, rect, r, B, 510))
        return;
    if (!range_ok(k, 513))
        return;
    if (!A->inq_pixelformat_rgba() || B->inq_is_empty())
        return;
    if (!bpp_is(A, 4, 514) || !bpp_is(target, 4, 515))
        return;
    const int c = half_width(r);
    Area a;
    if (!make_area(a, A, rect, B, mask_offset, target, dst_offset, c))
        return;
    RectKernel kern;
    const int s = rect_step(c);
    // c / s is about the number of taps on one side of the centre and is at least 1, since s stays
    // 1 until c reaches 32. Multiplying by k makes up for the division by dr * dr + k in the
    // weight.
    make_rect_kernel(kern, r, 1000.0 * k / double(c / s), std::max(A->width, A->height));
    const int64_t kk = k;
    colour_engine<uint8_t>(
        target, A, a, kern, dst_offset, map_mask<uint8_t>(B, rect, mask_offset),
        [kk](int64_t kw, int64_t m, int64_t dr) -> int64_t {
            if (m <= 63)
                return 0;
            // With k = 100 and c = 10 the centre weight is 10000. A tap of equal red gets 10000 /
            // 100 = 100, one that differs by 10 gets 10000 / 200 = 50, and mask 127 then
            // multiplies either by 129. The first division truncates, so a large red difference
            // can bring the weight to 0 and drop the tap.
            return (kw / (dr * dr + kk)) * tent(int(m));
        },
        false, panel);
}

void ZPixelMapBlur::clipped_smart_blur16(double r, int k, const ZGeneralPixelMap* A,
                                         const ZIntRect& rect, const ZGeneralPixelMap* B,
                                         const ZIntVector2& mask_offset,
                                         const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    if (!masked_checks(target, A, rect, r, B, 520))
        return;
    if (!range_ok(k, 523))
        return;
    if (!A->inq_pixelformat_rgba() || B->inq_is_empty())
        return;
    if (!bpp_is(A, 8, 524) || !bpp_is(target, 8, 525) || !bpp_at_least(B, 2, 526))
        return;
    const int c = half_width(r);
    Area a;
    if (!make_area(a, A, rect, B, mask_offset, target, dst_offset, c))
        return;
    RectKernel kern;
    const int s = rect_step(c);
    // The quotient is taken in integers before it becomes a double, so the scale is a whole
    // number: k = 100 and c = 100 give s = 4 and 400000 / 25 = 16000.
    make_rect_kernel(kern, r, double(4LL * 1000LL * k / (c / s)), std::max(A->width, A->height));
    const int64_t kk = k;
    colour_engine<uint16_t>(
        target, A, a, kern, dst_offset, map_mask<uint16_t>(B, rect, mask_offset),
        [kk](int64_t kw, int64_t m, int64_t dr) -> int64_t {
            if (m < 16384)
                return 0;
            // Division by 257 maps 0 .. 65535 onto 0 .. 255, so k has the same meaning as in the
            // 8-bit blur and tent() gets the range it expects.
            const int64_t d8 = dr / 257;
            // With k = 100, c = 10, equal red and mask 32639 this is 40000 / 100 = 400, times
            // tent(127) = 129, over 257, which truncates to 200.
            return ((kw / (d8 * d8 + kk)) * tent(int(m / 257))) / 257;
        },
        false, panel);
}

// ---------------------------------------------------------------------------
// Grey source, mask blurred along
// ---------------------------------------------------------------------------

void ZPixelMapBlur::clipped_smart_blur_no_spot(double r, const ZGeneralPixelMap* A,
                                               const ZIntRect& rect, const ZGeneralPixelMap* B,
                                               const ZIntVector2& mask_offset,
                                               const ZIntVector2& dst_offset,
                                               ZStatusPanel* panel)
{
    if (B != nullptr && B->pixelformat != zpf_y8)
        clipped_smart_blur_no_spot16(r, A, rect, B, mask_offset, dst_offset, panel);
    else
        clipped_smart_blur_no_spot8(r, A, rect, B, mask_offset, dst_offset, panel);
}

void ZPixelMapBlur::clipped_smart_blur_no_spot8(double r, const ZGeneralPixelMap* A,
                                                const ZIntRect& rect, const ZGeneralPixelMap* B,
                                                const ZIntVector2& mask_offset,
                                                const ZIntVector2& dst_offset,
                                                ZStatusPanel* panel)
{
    if (!masked_checks(target, A, rect, r, B, 530))
        return;
    // A source of the other kind, or an empty mask, ends the call without a warning; wrong pixel
    // sizes are reported just below.
    if (A->inq_pixelformat_rgba() || B->inq_is_empty())
        return;
    if (!bpp_is(A, 1, 534) || !bpp_is(target, 1, 535))
        return;
    const int c = half_width(r);
    Area a;
    if (!make_area(a, A, rect, B, mask_offset, target, dst_offset, c))
        return;
    RectKernel kern;
    make_rect_kernel(kern, r, 4000000.0 / c, std::max(A->width, A->height));
    grey_engine<uint8_t>(
        target, A, a, kern, dst_offset, map_mask<uint8_t>(B, rect, mask_offset),
        [](int64_t kw, int64_t m) -> int64_t {
            if (m <= 63)
                return 0;
            // Rises with the mask up to 126 and stays level from 127 on, so bright mask values are
            // not weighted down as tent() would do. For kw = 400000, mask 64 gives 100000 and mask
            // 200 gives 199218.
            return m <= 126 ? m * kw / 256 : kw * 255 / 512;
        },
        panel);
}

void ZPixelMapBlur::clipped_smart_blur_no_spot16(double r, const ZGeneralPixelMap* A,
                                                 const ZIntRect& rect, const ZGeneralPixelMap* B,
                                                 const ZIntVector2& mask_offset,
                                                 const ZIntVector2& dst_offset,
                                                 ZStatusPanel* panel)
{
    if (!masked_checks(target, A, rect, r, B, 540))
        return;
    if (A->inq_pixelformat_rgba() || B->inq_is_empty())
        return;
    if (!bpp_is(A, 2, 544) || !bpp_is(target, 2, 545) || !bpp_at_least(B, 2, 546))
        return;
    const int c = half_width(r);
    Area a;
    if (!make_area(a, A, rect, B, mask_offset, target, dst_offset, c))
        return;
    RectKernel kern;
    make_rect_kernel(kern, r, 15000.0 / c, std::max(A->width, A->height));
    grey_engine<uint16_t>(
        target, A, a, kern, dst_offset, map_mask<uint16_t>(B, rect, mask_offset),
        [](int64_t kw, int64_t m) -> int64_t {
            if (m < 16384)
                return 0;
            // The 16-bit form of the same curve, level from 32767 on. With kw = 1500, mask 16384
            // gives 375 and mask 40000 gives 749.
            return m <= 32766 ? m * kw / 65536 : kw * 65535 / 131072;
        },
        panel);
}

// ---------------------------------------------------------------------------
// The source's own alpha as the mask
// ---------------------------------------------------------------------------

namespace {

// Shared body of the four blurs steered by alpha: it checks the maps, builds the kernel and runs
// the colour engine with the source as its own mask. Besides the two numbers of common_checks() it
// reports under line + 2 for the source format and line + 3 for the target format.
template <class S, class WeightFn>
void own_alpha_blur(ZGeneralPixelMap* target, double r, double scale,
                    const ZGeneralPixelMap* A, const ZIntRect& rect,
                    const ZIntVector2& dst_offset, ZStatusPanel* panel, WeightFn weight,
                    int line)
{
    if (!common_checks(target, A, rect, r, line))
        return;
    if (!A->inq_pixelformat_rgba())
        return;
    if (!bpp_is(A, int(4 * sizeof(S)), line + 2) || !bpp_is(target, int(4 * sizeof(S)), line + 3))
        return;
    const int c = half_width(r);
    Area a;
    // Without a mask map the windows may use the whole source, and the offset passed here is not
    // read.
    if (!make_area(a, A, rect, nullptr, ZIntVector2(), target, dst_offset, c))
        return;
    RectKernel kern;
    // Dividing by c, which is at least 1 after the radius check, lowers the weights as the window
    // widens: 9000000.0 at c = 10 gives a centre weight of 900000.
    make_rect_kernel(kern, r, scale / c, std::max(A->width, A->height));
    // The adapter drops the red difference, so these blurs have no range term. The true argument
    // makes the engine copy the source's alpha to the target, so only the colours are blurred.
    colour_engine<S>(
        target, A, a, kern, dst_offset, AlphaMask<S>{A},
        [weight](int64_t kw, int64_t m, int64_t) -> int64_t { return weight(kw, m); }, true,
        panel);
}

}  // namespace

void ZPixelMapBlur::clipped_smart_blur(double r, const ZGeneralPixelMap* A, const ZIntRect& rect,
                                       const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    // A missing source takes the 16-bit path, whose checks report it; so does any format other
    // than zpf_bgra8, to be refused there if its pixels are not 8 bytes.
    if (A != nullptr && A->pixelformat == zpf_bgra8)
        clipped_smart_blur8(r, A, rect, dst_offset, panel);
    else
        clipped_smart_blur16(r, A, rect, dst_offset, panel);
}

void ZPixelMapBlur::clipped_smart_blur8(double r, const ZGeneralPixelMap* A, const ZIntRect& rect,
                                        const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    // The tent favours half-transparent pixels: alpha 127 multiplies the kernel weight by 129,
    // alpha 255 only by 1. Alpha up to 63 does not count at all.
    own_alpha_blur<uint8_t>(
        target, r, 9000000.0, A, rect, dst_offset, panel,
        [](int64_t kw, int64_t a) -> int64_t { return a > 63 ? tent(int(a)) * kw : 0; }, 550);
}

void ZPixelMapBlur::clipped_smart_blur16(double r, const ZGeneralPixelMap* A,
                                         const ZIntRect& rect, const ZIntVector2& dst_offset,
                                         ZStatusPanel* panel)
{
    own_alpha_blur<uint16_t>(
        target, r, 35000.0, A, rect, dst_offset, panel,
        [](int64_t kw, int64_t a) -> int64_t {
            return a >= 16384 ? tent(int(a / 257)) * kw : 0;
        },
        560);
}

void ZPixelMapBlur::clipped_smart_linear_blur(double r, const ZGeneralPixelMap* A,
                                              const ZIntRect& rect,
                                              const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    if (A != nullptr && A->pixelformat == zpf_bgra8)
        clipped_smart_linear_blur8(r, A, rect, dst_offset, panel);
    else
        clipped_smart_linear_blur16(r, A, rect, dst_offset, panel);
}

void ZPixelMapBlur::clipped_smart_linear_blur8(double r, const ZGeneralPixelMap* A,
                                               const ZIntRect& rect,
                                               const ZIntVector2& dst_offset, ZStatusPanel* panel)
{
    // Here the weight grows with alpha all the way, so opaque pixels count most: for kw = 900000,
    // alpha 127 gives 446484 and alpha 255 gives 896484.
    own_alpha_blur<uint8_t>(
        target, r, 9000000.0, A, rect, dst_offset, panel,
        [](int64_t kw, int64_t a) -> int64_t { return a > 63 ? a * kw / 256 : 0; }, 570);
}

void ZPixelMapBlur::clipped_smart_linear_blur16(double r, const ZGeneralPixelMap* A,
                                                const ZIntRect& rect,
                                                const ZIntVector2& dst_offset,
                                                ZStatusPanel* panel)
{
    own_alpha_blur<uint16_t>(
        target, r, 35000.0, A, rect, dst_offset, panel,
        [](int64_t kw, int64_t a) -> int64_t { return a >= 16384 ? a * kw / 65536 : 0; }, 580);
}

// ---------------------------------------------------------------------------
// One pixel
// ---------------------------------------------------------------------------

namespace {

// Computes a sparse two-dimensional blur around (x, y), weighted by mask B, which is read at the
// same coordinates as A. The caller keeps table between calls: a null pointer is replaced by a new
// array, any other is used as it is. So one table serves only one radius and one table_divisor,
// and the caller has to release it with delete[].
template <class S>
void single_pixel(double r, const ZGeneralPixelMap* A, const ZGeneralPixelMap* B, int x, int y,
                  unsigned int*& table, int* out, double table_divisor, int line)
{
    if (A == nullptr || B == nullptr || out == nullptr) {
        ZProgramErrorOutput::do_warn("Missing pixel map", k_source, line);
        return;
    }
    // The table grows with the square of the radius; beyond this it would
    // be far larger than any window these blurs are meant for.
    if (!(r > 0.0) || !(r <= 2048.0)) {
        ZProgramErrorOutput::do_warn("Blur radius must be positive", k_source, line + 1);
        return;
    }
    if (A->inq_is_empty() || x < 0 || y < 0 || x >= A->width || y >= A->height) {
        ZProgramErrorOutput::do_warn("Pixel outside the pixel map", k_source, line + 2);
        return;
    }
    const bool grey = A->inq_pixelformat_v();
    if (A->bytes_per_pixel < int(sizeof(S)) * (grey ? 1 : 4) ||
        B->bytes_per_pixel < int(sizeof(S))) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source,
                                     line + 3);
        return;
    }
    const int c = half_width(r);
    const int n = 2 * c + 1;
    if (table == nullptr) {
        table = new unsigned int[size_t(n) * size_t(n)];
        // Dividing by the square of c offsets the growth of the window in two dimensions: c = 10
        // gives a scale of 90000. The largest scale, 9000000 at c = 1, still fits an unsigned int.
        const double scale = 9000000.0 / (double(c) * double(c));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double di = double(i) - r, dj = double(j) - r;
                double v = std::trunc(std::exp((-1.5 * (di * di + dj * dj)) / (r * r)) * scale /
                                      table_divisor);
                table[size_t(j) * size_t(n) + size_t(i)] = (unsigned int)v;
            }
    }
    const int nsamp = grey ? 1 : 4;
    auto sample = [&](int xx, int yy, int i) {
        return load<S>(A->inq_pixel(xx, yy) + i * sizeof(S));
    };
    // Near an edge the pixel's own samples are returned. Beyond this point x - c and y - c are at
    // least 1 and x + c and y + c stay inside A, so the loops below need no check against A or
    // against negative positions.
    if (x <= c || y <= c || x >= A->width - c || y >= A->height - c) {
        // A grey pixel has a single sample: only out[0] is given.
        for (int i = 0; i < std::min(3, nsamp); ++i)
            out[i] = int(sample(x, y, i));
        return;
    }
    // At most four taps fall on each axis, whatever the radius: c = 10 gives n = 21, t = 6 and
    // offsets -10, -4, 2, 8.
    const int t = n / 4 + 1;
    const int mthreshold = sizeof(S) == 1 ? 64 : 16384;
    uint64_t s0 = 0, s1 = 0, s2 = 0, ws = 0;
    for (int dy = -c; dy < c; dy += t) {
        const int yy = y + dy;
        // B may be smaller than A. Positions only grow along each loop, so the first one outside B
        // ends it.
        if (yy >= B->height)
            break;
        for (int dx = -c; dx < c; dx += t) {
            const int xx = x + dx;
            if (xx >= B->width)
                break;
            const int m = int(load<S>(B->inq_pixel(xx, yy)));
            if (m < mthreshold)
                continue;
            // tent() works on 8-bit values, so 16-bit masks are reduced first. The threshold above
            // guarantees a positive tent value here.
            const uint64_t w = uint64_t(tent(sizeof(S) == 1 ? m : m / 257)) *
                               table[size_t(dy + c) * size_t(n) + size_t(dx + c)];
            if (grey) {
                s0 += w * sample(xx, yy, 0);
            } else {
                s1 += w * sample(xx, yy, 1);
                s2 += w * sample(xx, yy, 2);
            }
            ws += w;
        }
    }
    // If no tap had weight, the pixel's own value is returned. A grey map fills out[0] only; a
    // colour map fills out[1] and out[2] here and leaves out[0] as the caller had it.
    if (grey) {
        out[0] = ws ? int(s0 / ws) : int(sample(x, y, 0));
    } else {
        out[1] = ws ? int(s1 / ws) : int(sample(x, y, 1));
        out[2] = ws ? int(s2 / ws) : int(sample(x, y, 2));
    }
}

}  // namespace

void ZPixelMapBlur::smart_blur_single8(double r, const ZGeneralPixelMap* A,
                                       const ZGeneralPixelMap* B, int x, int y,
                                       unsigned int*& table, int* out)
{
    single_pixel<uint8_t>(r, A, B, x, y, table, out, 1.0, 590);
}

void ZPixelMapBlur::smart_blur_single16(double r, const ZGeneralPixelMap* A,
                                        const ZGeneralPixelMap* B, int x, int y,
                                        unsigned int*& table, int* out)
{
    // The divisor makes the table's weights 256 times smaller than in smart_blur_single8(), so a
    // table built by one of the two must not be passed to the other.
    single_pixel<uint16_t>(r, A, B, x, y, table, out, 256.0, 600);
}
