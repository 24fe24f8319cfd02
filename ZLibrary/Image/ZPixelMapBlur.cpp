// ZPixelMapBlur: construction and the whole-map blurs.
//
// A separable blur is a horizontal pass over every row followed by a
// vertical pass over every column, each output depending only on the input
// of its pass. Windows are cut at the map's edges and each output is divided
// by the weights of the taps actually present (truncating; the mask blurs
// round). The 16-bit blurs run each pass from a snapshot of the map into the
// map; the 8-bit blurs sweep the map once, blurring rows horizontally just
// ahead of the vertical pass into a ring of rows, with the same results.
// Sums are unsigned 32-bit integers: the kernel scales keep them below 2^32.
#include "ZLibrary/Image/ZPixelMapBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"

using namespace zblur;

namespace {

// Turns a radius into integer weights and overwrites the target with the weighted means. The
// separable members, directly or through their 8- or 16-bit form, check the target, build one
// Kernel for both directions and pass it to a driver: two_passes for 16-bit samples,
// blur8_in_place for 8-bit ones. blur and blur_with_alpha use blur_2d, which makes its own square
// table. make_kernel must succeed before a pass runs, and members that thin their taps set step
// between the two. A refused call returns before any sample is written.
const char* const k_source = "ZPixelMapBlur";

// ---------------------------------------------------------------------------
// Kernel of a separable pass
// ---------------------------------------------------------------------------

// Weights of offsets -reach .. reach of a kernel of half-width c; reach is c
// cut to the largest offset a window inside the map can have.
struct Kernel
{
    // Slot 0 holds offset -reach and slot reach holds the centre: with reach 3 there are 7 entries
    // and at(1) reads w[4].
    std::vector<uint32_t> w;
    int c = 0;
    int reach = 0;
    // Distance between taps, raised by some members after make_kernel. Weights of skipped offsets
    // are stored too, because a window cut at an edge starts at pixel 0 and so lands on other
    // offsets than an uncut one.
    int step = 1;
    // No range check: d must lie within -reach .. reach. Cut windows satisfy this because both
    // ends are positions inside the map. Loops over the full -c .. c run only when the row is
    // longer than 2c, and then reach equals c.
    uint32_t at(int d) const { return w[size_t(d + reach)]; }
};

// Validates r and builds the kernel; false (after a warning) when r is not
// positive or so large that even the centre weight is 0.
bool make_kernel(Kernel& k, double r, bool int_scale, double scale_num, int max_size, int line)
{
    // Written as negated comparisons so that a NaN radius is refused too. The upper bound keeps
    // the rounded-up radius within int.
    if (!(r > 0.0) || !(r < 1.0e9)) {
        ZProgramErrorOutput::do_warn("Blur radius must be positive", k_source, line);
        return false;
    }
    long long c = (long long)std::ceil(r);
    // With int_scale the division is done in integers: scale 9000000 and r = 6.5 give c = 7 and S
    // = 1285714, without the fraction. The 16-bit and mask callers keep the fraction, so switching
    // the flag can change weights slightly.
    double S = int_scale ? double((long long)scale_num / c) : scale_num / double(c);
    // The exponential is 1 at offset 0, so the centre weight is S truncated. For scale 35000 this
    // accepts c up to 35000 and refuses 35001.
    if (std::trunc(S) < 1.0) {
        ZProgramErrorOutput::do_warn("Blur radius too large", k_source, line + 1);
        return false;
    }
    k.c = int(c);
    // Bounds the table by the map instead of the radius: r = 50 on a map whose longer side is 10
    // stores offsets -9 .. 9, 19 weights. c itself stays 50, as the window limits are computed
    // from it.
    k.reach = int(std::min<long long>(c, std::max(0, max_size - 1)));
    k.w.resize(size_t(2 * k.reach + 1));
    for (int d = -k.reach; d <= k.reach; ++d)
        k.w[size_t(d + k.reach)] = kernel_weight(d, r, S);
    return true;
}

// A packed owned copy of the target, refreshed from it between passes.
void refresh(ZGeneralPixelMap& snap, const ZGeneralPixelMap& map)
{
    // Only the pixel bytes of a row are copied, through each map's own row pointer, so the two
    // maps may have different row strides. Width, height and pixel size must agree.
    size_t n = size_t(map.width) * size_t(map.bytes_per_pixel);
    for (int y = 0; y < map.height; ++y)
        std::memcpy(snap.inq_row(y), map.inq_row(y), n);
}

template <class T> inline const T* row_of(const ZGeneralPixelMap& m, int y)
{
    return reinterpret_cast<const T*>(m.inq_row(y));
}

// ---------------------------------------------------------------------------
// Passes in which every tap counts (ignore-alpha, all-channel, mask)
// ---------------------------------------------------------------------------
//
// N samples per pixel; keep_lane >= 0 names a lane copied from the snapshot
// instead of blurred (alpha); round adds half the divisor before dividing.

template <class T, int N>
void plain_horizontal(const ZGeneralPixelMap& snap, ZGeneralPixelMap& map, const Kernel& k,
                      int keep_lane, bool round)
{
    const int W = snap.width;
    const int c = k.c;
    const int n = W * N;
    std::vector<uint32_t> acc(static_cast<size_t>(n));
    std::vector<T> out(static_cast<size_t>(n));
    // Weight total of a window that lies wholly inside the row.
    uint32_t inner_sum = 0;
    // Decides whether some pixel has its whole window inside the row. With W = 10 and c = 3 these
    // are pixels 3 .. 6; with W = 6 there are none and the edge loop below handles the full row.
    const bool has_inner = (long long)W > 2LL * c;
    if (has_inner)
        for (int d = -c; d <= c; d += k.step)
            inner_sum += k.at(d);
    for (int y = 0; y < snap.height; ++y) {
        const T* s = row_of<T>(snap, y);
        if (has_inner) {
            const int i0 = c * N;
            const int i1 = (W - c) * N;
            std::fill(acc.begin() + i0, acc.begin() + i1, 0u);
            // Works tap by tap rather than pixel by pixel: each turn adds the entire inner span,
            // shifted by d pixels, times one weight. The length given to accumulate counts
            // samples, not pixels.
            for (int d = -c; d <= c; d += k.step) {
                uint32_t w = k.at(d);
                if (w != 0)
                    accumulate(acc.data() + i0, s + i0 + d * N, i1 - i0, w);
            }
            divide(acc.data() + i0, out.data() + i0, i1 - i0, inner_sum, round, s + i0);
        }
        // Pixels whose window is cut by an edge.
        for (int x = 0; x < W; ++x) {
            // Jumps over the span already written above. The loop's own increment follows, so W -
            // c - 1 makes W - c the next pixel; for W = 10 and c = 3 the loop visits 0, 1, 2, 7,
            // 8, 9.
            if (has_inner && x == c) {
                x = W - c - 1;
                continue;
            }
            const int lo = std::max(0, x - c);
            const int hi = int(std::min<long long>(W - 1, (long long)x + c));
            uint32_t a[N] = {};
            uint32_t ws = 0;
            // Taps start at the first pixel inside the map, not at a multiple of step from the
            // centre. With c = 20, step 5 and x = 3 the offsets are -3, 2, 7, 12, 17, and the
            // weights are looked up for those.
            for (int q = lo; q <= hi; q += k.step) {
                uint32_t w = k.at(q - x);
                ws += w;
                for (int l = 0; l < N; ++l)
                    a[l] += w * s[q * N + l];
            }
            // A thinned window can miss the centre and hit only weights that truncated to 0; the
            // sample is then kept instead of dividing by 0. With rounding, a sum of 20 over
            // weights totalling 8 gives (20 + 4) / 8 = 3, without it 2.
            for (int l = 0; l < N; ++l)
                out[size_t(x * N + l)] = ws ? T((a[l] + (round ? ws / 2 : 0)) / ws) : s[x * N + l];
        }
        // The kept lane was blurred along with the others and is overwritten here. Since both
        // passes do this, the alpha reaching the vertical pass is still the original one.
        if (keep_lane >= 0)
            for (int x = 0; x < W; ++x)
                out[size_t(x * N + keep_lane)] = s[x * N + keep_lane];
        std::memcpy(map.inq_row(y), out.data(), size_t(n) * sizeof(T));
    }
}

// Treats a row as one run of samples, so a single weight total serves all of it. Near the top or
// bottom that total shrinks with the window: for H = 10, c = 3 and y = 1 only rows 0 .. 4 are
// summed and the divisor is their five weights.
template <class T, int N>
void plain_vertical(const ZGeneralPixelMap& snap, ZGeneralPixelMap& map, const Kernel& k,
                    int keep_lane, bool round)
{
    const int W = snap.width;
    const int H = snap.height;
    const int c = k.c;
    const int n = W * N;
    std::vector<uint32_t> acc(static_cast<size_t>(n));
    std::vector<T> out(static_cast<size_t>(n));
    for (int y = 0; y < H; ++y) {
        const int lo = std::max(0, y - c);
        const int hi = int(std::min<long long>(H - 1, (long long)y + c));
        std::fill(acc.begin(), acc.end(), 0u);
        uint32_t ws = 0;
        for (int q = lo; q <= hi; q += k.step) {
            uint32_t w = k.at(q - y);
            ws += w;
            if (w != 0)
                accumulate(acc.data(), row_of<T>(snap, q), n, w);
        }
        const T* s = row_of<T>(snap, y);
        divide(acc.data(), out.data(), n, ws, round, s);
        if (keep_lane >= 0)
            for (int x = 0; x < W; ++x)
                out[size_t(x * N + keep_lane)] = s[x * N + keep_lane];
        std::memcpy(map.inq_row(y), out.data(), size_t(n) * sizeof(T));
    }
}

// ---------------------------------------------------------------------------
// Passes that skip transparent pixels and taps (smart_blur)
// ---------------------------------------------------------------------------
//
// The accumulator's alpha lane collects the weights used, so each pixel is
// divided by its own total. A pixel of alpha 0 is copied.

template <class T>
void finish_alpha_skip(const uint32_t* acc, const T* s, T* out, int W)
{
    for (int x = 0; x < W; ++x) {
        const uint32_t* a = acc + 4 * x;
        const T* p = s + 4 * x;
        T* o = out + 4 * x;
        // Copying transparent pixels keeps their hidden colour unchanged, and the second test
        // keeps the divisions below from a zero total.
        if (p[3] == 0 || a[3] == 0) {
            o[0] = p[0]; o[1] = p[1]; o[2] = p[2];
        } else {
            // Example with weights 2, 4, 2 and samples 10, 20, 50, the first tap transparent: the
            // sum is 4 * 20 + 2 * 50 = 180, the alpha lane holds 6 and the result is 30. The
            // skipped tap does not darken the mean.
            o[0] = T(a[0] / a[3]);
            o[1] = T(a[1] / a[3]);
            o[2] = T(a[2] / a[3]);
        }
        o[3] = p[3];
    }
}

// Expects four samples per pixel with alpha last and a kernel of step 1, as it visits each offset.
// Sums are gathered for transparent pixels as well; finish_alpha_skip discards them.
template <class T>
void alpha_skip_horizontal(const ZGeneralPixelMap& snap, ZGeneralPixelMap& map, const Kernel& k)
{
    const int W = snap.width;
    const int c = k.c;
    std::vector<uint32_t> acc(size_t(W) * 4);
    std::vector<T> out(size_t(W) * 4);
    const bool has_inner = (long long)W > 2LL * c;
    for (int y = 0; y < snap.height; ++y) {
        const T* s = row_of<T>(snap, y);
        if (has_inner) {
            std::fill(acc.begin() + 4 * c, acc.begin() + 4 * (W - c), 0u);
            for (int d = -c; d <= c; ++d) {
                uint32_t w = k.at(d);
                // The length passed to accumulate_masked counts pixels, unlike that of accumulate,
                // since whole pixels are taken or left out by their alpha.
                if (w != 0)
                    accumulate_masked(acc.data() + 4 * c, s + 4 * (c + d), W - 2 * c, w);
            }
        }
        for (int x = 0; x < W; ++x) {
            if (has_inner && x == c) {
                x = W - c - 1;
                continue;
            }
            const int lo = std::max(0, x - c);
            const int hi = int(std::min<long long>(W - 1, (long long)x + c));
            uint32_t* a = acc.data() + 4 * x;
            // The fill above clears only the inner span, so edge pixels must clear their own sums
            // or they would carry over from the previous row.
            a[0] = a[1] = a[2] = a[3] = 0;
            for (int q = lo; q <= hi; ++q) {
                const T* p = s + 4 * q;
                if (p[3] == 0)
                    continue;
                uint32_t w = k.at(q - x);
                a[0] += w * p[0];
                a[1] += w * p[1];
                a[2] += w * p[2];
                a[3] += w;
            }
        }
        finish_alpha_skip(acc.data(), s, out.data(), W);
        std::memcpy(map.inq_row(y), out.data(), out.size() * sizeof(T));
    }
}

// Tests the same alpha values as the horizontal pass, because that pass copied them unchanged. The
// set of transparent pixels is therefore identical in both directions.
template <class T>
void alpha_skip_vertical(const ZGeneralPixelMap& snap, ZGeneralPixelMap& map, const Kernel& k)
{
    const int W = snap.width;
    const int H = snap.height;
    const int c = k.c;
    std::vector<uint32_t> acc(size_t(W) * 4);
    std::vector<T> out(size_t(W) * 4);
    for (int y = 0; y < H; ++y) {
        const int lo = std::max(0, y - c);
        const int hi = int(std::min<long long>(H - 1, (long long)y + c));
        std::fill(acc.begin(), acc.end(), 0u);
        for (int q = lo; q <= hi; ++q) {
            uint32_t w = k.at(q - y);
            if (w != 0)
                accumulate_masked(acc.data(), row_of<T>(snap, q), W, w);
        }
        const T* s = row_of<T>(snap, y);
        finish_alpha_skip(acc.data(), s, out.data(), W);
        std::memcpy(map.inq_row(y), out.data(), out.size() * sizeof(T));
    }
}

// ---------------------------------------------------------------------------
// Bilateral passes (16-bit, four samples)
// ---------------------------------------------------------------------------

inline int diff8(uint16_t a, uint16_t b) { return (int(a) - int(b)) / 257; }

// One body serves both directions: pos and size select the axis and t steps along the row or down
// the column. In the vertical run the colours compared are already horizontally blurred, since the
// snapshot was refreshed in between.
void bilateral_pass(const ZGeneralPixelMap& snap, ZGeneralPixelMap& map, const Kernel& k, int s,
                    bool vertical)
{
    const int W = snap.width;
    const int H = snap.height;
    const int c = k.c;
    std::vector<uint16_t> out(size_t(W) * 4);
    for (int y = 0; y < H; ++y) {
        const uint16_t* srow = row_of<uint16_t>(snap, y);
        for (int x = 0; x < W; ++x) {
            const uint16_t* p = srow + 4 * x;
            const int pos = vertical ? y : x;
            const int size = vertical ? H : W;
            const int lo = std::max(0, pos - c);
            const int hi = int(std::min<long long>(size - 1, (long long)pos + c));
            uint64_t a0 = 0, a1 = 0, a2 = 0, ws = 0;
            for (int q = lo; q <= hi; ++q) {
                const uint16_t* t = vertical ? row_of<uint16_t>(snap, q) + 4 * x : srow + 4 * q;
                // Dividing by 257 maps the 16-bit range to 0 .. 255 (65535 / 257 = 255). The
                // quotient is cut toward zero, so samples less than 257 apart count as equal.
                int db = diff8(t[0], p[0]);
                int dg = diff8(t[1], p[1]);
                int dr = diff8(t[2], p[2]);
                // With s = 100 and a kernel weight of 32000, a tap differing by 10 in one colour
                // weighs 32000 * 100 / 200 = 16000, and an equal colour keeps the full 32000. The
                // product is formed in 64 bits because s can be any positive int. Strongly
                // different taps may truncate to weight 0.
                int64_t w = (int64_t(k.at(q - pos)) * s) / (int64_t(s) + db * db + dg * dg + dr * dr);
                a0 += uint64_t(w) * t[0];
                a1 += uint64_t(w) * t[1];
                a2 += uint64_t(w) * t[2];
                ws += uint64_t(w);
            }
            uint16_t* o = out.data() + 4 * x;
            if (ws != 0) {
                o[0] = uint16_t(a0 / ws);
                o[1] = uint16_t(a1 / ws);
                o[2] = uint16_t(a2 / ws);
            } else {
                o[0] = p[0]; o[1] = p[1]; o[2] = p[2];
            }
            o[3] = p[3];
        }
        std::memcpy(map.inq_row(y), out.data(), out.size() * sizeof(uint16_t));
    }
}

// ---------------------------------------------------------------------------
// 8-bit blurs in one sweep
// ---------------------------------------------------------------------------
//
// The same arithmetic as two passes over snapshots, without the snapshots:
// rows are blurred horizontally just ahead of the vertical pass into a ring
// of 2c + 1 rows, and output row y is written once every row the
// horizontal pass still needs lies above y. masked: the smart_blur rule
// (pixels and taps of alpha 0 left out, alpha kept); otherwise every tap
// counts and keep_alpha copies lane 3.

struct Sweep8
{
    // Held by reference, so the kernel must outlive the Sweep8. The fields are filled by position
    // in blur8_in_place; reordering them would silently swap the flags.
    const Kernel& k;
    int N;
    bool masked;
    bool keep_alpha;
    bool round;
};

// Row s blurred horizontally into o (distinct buffers).
// pm: room for one premasked row (masked blurs).
void horizontal_row8(const Sweep8& p, const uint8_t* s, uint8_t* o, int W,
                     std::vector<const uint8_t*>& src, const std::vector<uint32_t>& wt,
                     uint32_t inner_sum, uint8_t* pm)
{
    // src is scratch space and must already have as many entries as wt when the row is longer than
    // 2c. Both follow the order of d below, so entry j of one belongs to entry j of the other.
    // Rows no longer than 2c leave src, wt and pm untouched.
    const Kernel& k = p.k;
    const int c = k.c;
    const int N = p.N;
    const bool has_inner = (long long)W > 2LL * c;
    if (has_inner) {
        const uint8_t* base = s;
        if (p.masked) {
            premask8(s, pm, W);
            base = pm;
        }
        size_t j = 0;
        // The taps are described by pointers: entry j is the row shifted to where the tap for the
        // first inner pixel lies. Offset -c thus points at pixel 0 and offset c at pixel 2c.
        for (int d = -c; d <= c; d += k.step)
            src[j++] = base + (c + d) * N;
        // The masked call takes its length in pixels and the other in samples, hence the factor N
        // only below. The unmasked row s is passed as well, since base holds the premasked copy.
        if (p.masked)
            convolve8_premasked(src.data(), wt.data(), int(wt.size()), W - 2 * c, o + c * N,
                                s + c * N);
        else
            convolve8(src.data(), wt.data(), int(wt.size()), (W - 2 * c) * N, inner_sum, p.round,
                      o + c * N, s + c * N, p.keep_alpha);
    }
    for (int x = 0; x < W; ++x) {
        if (has_inner && x == c) {
            x = W - c - 1;
            continue;
        }
        const int lo = std::max(0, x - c);
        const int hi = int(std::min<long long>(W - 1, (long long)x + c));
        const uint8_t* px = s + x * N;
        uint8_t* ox = o + x * N;
        // Reading lane 3 here and below requires N = 4 whenever masked or keep_alpha is set; the
        // one-channel mask blur sets neither.
        if (p.masked && px[3] == 0) {
            std::memcpy(ox, px, size_t(N));
            continue;
        }
        uint32_t a[4] = {0, 0, 0, 0};
        uint32_t ws = 0;
        for (int q = lo; q <= hi; q += k.step) {
            const uint8_t* t = s + q * N;
            if (p.masked && t[3] == 0)
                continue;
            uint32_t w = k.at(q - x);
            ws += w;
            for (int l = 0; l < N; ++l)
                a[l] += w * t[l];
        }
        for (int l = 0; l < N; ++l)
            ox[l] = ws ? uint8_t((a[l] + (p.round ? ws / 2 : 0)) / ws) : px[l];
        // The loop above also averaged the alpha lane, so it is put back afterwards.
        if (p.masked || p.keep_alpha)
            ox[3] = px[3];
    }
}

void blur8_in_place(ZGeneralPixelMap* map, const Kernel& k, int N, bool masked, bool keep_alpha,
                    bool round)
{
    const Sweep8 p{k, N, masked, keep_alpha, round};
    const int W = map->width;
    const int H = map->height;
    const int c = k.c;
    const size_t n = size_t(W) * size_t(N);
    // A window spans at most 2c + 1 rows, so rows q and q + R are never needed together and q % R
    // can reuse slots. With c = 2 and H = 10, R is 5: at y = 4 the window is rows 2 .. 6, and row
    // 6 has replaced row 1. A map with fewer rows fits in whole.
    const int R = int(std::min<long long>(2LL * c + 1, H));
    std::vector<uint8_t> ring(n * size_t(R));
    auto slot = [&](int q) { return ring.data() + n * size_t(q % R); };
    // Masked blurs: the ring rows once more, premasked, and one row for the
    // horizontal pass.
    std::vector<uint8_t> pmring(masked ? n * size_t(R) + n : 0);
    auto pmslot = [&](int q) { return pmring.data() + n * size_t(q % R); };
    uint8_t* pmrow = masked ? pmring.data() + n * size_t(R) : nullptr;

    std::vector<uint32_t> hw;
    uint32_t inner_sum = 0;
    // Must be the same condition as has_inner in horizontal_row8, which relies on hw and hsrc
    // being filled exactly when it takes the inner path.
    if ((long long)W > 2LL * c)
        for (int d = -c; d <= c; d += k.step) {
            hw.push_back(k.at(d));
            inner_sum += k.at(d);
        }
    std::vector<const uint8_t*> hsrc(hw.size());
    std::vector<const uint8_t*> vsrc;
    std::vector<uint32_t> vw;

    int next = 0;  // next row to blur horizontally
    for (int y = 0; y < H; ++y) {
        const int lo = std::max(0, y - c);
        const int hi = int(std::min<long long>(H - 1, (long long)y + c));
        // The map row is read here before it can be overwritten: after this loop next is at least
        // y + 1, so row y and the rows above it are already in the ring. Writing the output before
        // the fill would feed blurred rows back into the horizontal pass.
        for (; next <= hi; ++next) {
            horizontal_row8(p, map->inq_row(next), slot(next), W, hsrc, hw, inner_sum, pmrow);
            // The vertical pass needs the premasked form of the horizontally blurred row, while
            // the plain slot is kept because row y is also passed on in that form.
            if (masked)
                premask8(slot(next), pmslot(next), W);
        }
        // Rebuilt for each row because the window's cut, and with a step its offsets, change near
        // the top and bottom. clear keeps the capacity, so later rows seldom allocate.
        vsrc.clear();
        vw.clear();
        uint32_t ws = 0;
        for (int q = lo; q <= hi; q += k.step) {
            vsrc.push_back(masked ? pmslot(q) : slot(q));
            vw.push_back(k.at(q - y));
            ws += k.at(q - y);
        }
        uint8_t* row = map->inq_row(y);
        if (masked)
            convolve8_premasked(vsrc.data(), vw.data(), int(vw.size()), W, row, slot(y));
        else
            convolve8(vsrc.data(), vw.data(), int(vw.size()), int(n), ws, round, row, slot(y),
                      keep_alpha);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

ZPixelMapBlur::ZPixelMapBlur(ZPixelMap* old)
    : target(new ZGeneralPixelMap(old)), owns_target(true)
{
}

// A null map is accepted: the whole-map blurs below test target before using it and then do
// nothing.
ZPixelMapBlur::ZPixelMapBlur(ZGeneralPixelMap* map) : target(map), owns_target(false) {}

ZPixelMapBlur::~ZPixelMapBlur()
{
    // The flag alone decides, so code that replaces the public target must keep owns_target in
    // line with it, or a borrowed map is deleted or an owned one leaks.
    if (owns_target)
        delete target;
}

// ---------------------------------------------------------------------------
// Brute-force 2-D blurs
// ---------------------------------------------------------------------------

namespace {

// Unlike the separable blurs, no window is cut: offsets outside the map read the nearest edge
// pixel, so the total is the same for all pixels. The cost is 4r^2 taps per pixel.
void blur_2d(ZGeneralPixelMap* map, int r, bool with_alpha)
{
    if (map == nullptr || map->inq_is_empty() || r < 1)
        return;
    if (map->pixelformat != zpf_bgra8)
        return;
    // Beyond this radius every weight truncates to 0.
    if (r > 3000) {
        ZProgramErrorOutput::do_warn("Blur radius too large", k_source, 310);
        return;
    }
    const int n = 2 * r;
    std::vector<uint32_t> w(size_t(n) * size_t(n));
    uint64_t total = 0;
    const double r2 = double(r) * double(r);
    for (int dy = -r; dy < r; ++dy)
        for (int dx = -r; dx < r; ++dx) {
            // For r = 1 the offsets are -1 and 0 on each axis, giving weights 9000000, twice
            // 2008171 and 448083, and a total of 13464425.
            double e = std::exp((-1.5 * double(dx * dx + dy * dy)) / r2);
            uint32_t v = uint32_t(e * 9000000.0 / r2);
            w[size_t((dy + r) * n + dx + r)] = v;
            total += v;
        }
    if (total == 0) {
        ZProgramErrorOutput::do_warn("Blur radius too large", k_source, 311);
        return;
    }
    // Copied before the first write, because later outputs still need the original values of rows
    // and pixels already overwritten.
    ZGeneralPixelMap snap(*map);
    const int W = map->width;
    const int H = map->height;
    const int lanes = with_alpha ? 4 : 3;
    // Byte offsets of each pixel's clamped tap columns, computed once and reused for all rows.
    // With r = 2, x = 0 and W at least 2 the columns are 0, 0, 0, 1, stored as 0, 0, 0, 4.
    std::vector<int> xs(size_t(W) * size_t(n));
    for (int x = 0; x < W; ++x)
        for (int dx = -r; dx < r; ++dx)
            xs[size_t(x * n + dx + r)] = 4 * std::min(W - 1, std::max(0, x + dx));
    for (int y = 0; y < H; ++y) {
        unsigned char* o = map->inq_row(y);
        for (int x = 0; x < W; ++x) {
            uint64_t a[4] = {0, 0, 0, 0};
            const int* xo = xs.data() + size_t(x) * size_t(n);
            for (int dy = -r; dy < r; ++dy) {
                const unsigned char* s = snap.inq_row(std::min(H - 1, std::max(0, y + dy)));
                const uint32_t* wr = w.data() + size_t(dy + r) * size_t(n);
                for (int i = 0; i < n; ++i) {
                    const unsigned char* p = s + xo[i];
                    a[0] += uint64_t(wr[i]) * p[0];
                    a[1] += uint64_t(wr[i]) * p[1];
                    a[2] += uint64_t(wr[i]) * p[2];
                    a[3] += uint64_t(wr[i]) * p[3];
                }
            }
            // Without alpha only three lanes are written, so the map's own alpha stays in place
            // even though its sum was formed.
            for (int l = 0; l < lanes; ++l)
                o[4 * x + l] = (unsigned char)(a[l] / total);
        }
    }
}

// Runs a separable blur of T samples on map: horizontal, refresh, vertical.
template <class Hor, class Ver>
void two_passes(ZGeneralPixelMap* map, Hor hor, Ver ver)
{
    // The order matters: the first pass writes only into map, and the refresh moves its result
    // into snap so that the vertical pass builds on it. Without the refresh the vertical pass
    // would read the original pixels and the horizontal blur would be lost.
    ZGeneralPixelMap snap(*map);
    hor(snap, *map);
    refresh(snap, *map);
    ver(snap, *map);
}

bool layout_ok(const ZGeneralPixelMap* map, int bytes_per_pixel, int line)
{
    // A null or empty map is refused silently; only a wrong pixel size warns. The size alone is
    // compared, so different formats of equal size all pass.
    if (map == nullptr || map->inq_is_empty())
        return false;
    if (map->bytes_per_pixel != bytes_per_pixel) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source, line);
        return false;
    }
    return true;
}

// One kernel serves both directions, so its reach has to cover the longer side.
int max_dim(const ZGeneralPixelMap* map) { return std::max(map->width, map->height); }

// layout_ok under line, then the kernel of radius r for the map under
// line + 1.
bool layout_and_kernel(const ZGeneralPixelMap* map, int bytes_per_pixel, Kernel& k, double r,
                       bool int_scale, double scale_num, int line)
{
    // The layout test has to come first, since max_dim reads the map and only layout_ok rules out
    // null. smart_blur passes 330, so its warnings carry 330 for the layout, 331 for a radius out
    // of range and 332 for one too large.
    return layout_ok(map, bytes_per_pixel, line) &&
           make_kernel(k, r, int_scale, scale_num, max_dim(map), line + 1);
}

// Turns the run-time lane count into a template argument. Any count other than 4 is treated as one
// lane, where keep_lane has to be -1 or 0.
template <class T>
void plain_blur(ZGeneralPixelMap* map, const Kernel& k, int n_lanes, int keep_lane, bool round)
{
    if (n_lanes == 4)
        two_passes(
            map,
            [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) {
                plain_horizontal<T, 4>(s, m, k, keep_lane, round);
            },
            [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) {
                plain_vertical<T, 4>(s, m, k, keep_lane, round);
            });
    else
        two_passes(
            map,
            [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) {
                plain_horizontal<T, 1>(s, m, k, keep_lane, round);
            },
            [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) {
                plain_vertical<T, 1>(s, m, k, keep_lane, round);
            });
}

}  // namespace

void ZPixelMapBlur::blur(int r) { blur_2d(target, r, false); }

void ZPixelMapBlur::blur_with_alpha(int r)
{
    // A target that is null, empty or given r < 1 skips this branch and is turned away silently in
    // blur_2d. Other formats are accepted here if their pixels have 4 bytes, whereas blur does
    // nothing for them.
    if (target != nullptr && !target->inq_is_empty() && r >= 1 && target->pixelformat != zpf_bgra8) {
        if (!layout_ok(target, 4, 320))
            return;
        // Another 4-byte layout of 8-bit samples: treated alike.
        ZGeneralPixelMap view;
        // The view refers to the target's own rows, so blur_2d writes straight into the target
        // while seeing the format it insists on.
        view.wrap(target->width, target->height, target->data, target->bytes_per_row, zpf_bgra8,
                  false);
        blur_2d(&view, r, true);
        return;
    }
    blur_2d(target, r, true);
}

// ---------------------------------------------------------------------------
// Separable blurs
// ---------------------------------------------------------------------------

void ZPixelMapBlur::smart_blur(double r)
{
    if (target != nullptr && target->pixelformat == zpf_bgra16) {
        smart_blur16(r);
        return;
    }
    Kernel k;
    if (!layout_and_kernel(target, 4, k, r, true, 9000000.0, 330))
        return;
    // The flags are masked, keep_alpha and round. Masked already restores alpha, so keep_alpha can
    // stay false.
    blur8_in_place(target, k, 4, true, false, false);
}

void ZPixelMapBlur::smart_blur16(double r)
{
    Kernel k;
    // The smaller scale makes room for 16-bit samples: for r = 1 the weights are 7809, 35000,
    // 7809, together 50618, and 50618 * 65535 = 3317250630 still fits 32 bits.
    if (!layout_and_kernel(target, 8, k, r, false, 35000.0, 340))
        return;
    two_passes(
        target,
        [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) { alpha_skip_horizontal<uint16_t>(s, m, k); },
        [&](const ZGeneralPixelMap& s, ZGeneralPixelMap& m) { alpha_skip_vertical<uint16_t>(s, m, k); });
}

void ZPixelMapBlur::smart_blur_ignore_alpha(double r)
{
    if (target != nullptr && target->pixelformat == zpf_bgra16) {
        smart_blur_ignore_alpha16(r);
        return;
    }
    Kernel k;
    if (!layout_and_kernel(target, 4, k, r, true, 9000000.0, 350))
        return;
    // With r = 1 the weights total 13016342, and times 255 that is 3319167210, below 2^32. A
    // larger scale would have to be checked against this sum.
    blur8_in_place(target, k, 4, false, true, false);
}

void ZPixelMapBlur::smart_blur_ignore_alpha16(double r)
{
    Kernel k;
    if (!layout_and_kernel(target, 8, k, r, false, 35000.0, 360))
        return;
    plain_blur<uint16_t>(target, k, 4, 3, false);
}

void ZPixelMapBlur::smart_blur_with_alpha(double r)
{
    // Other formats are left alone without a warning, unlike in the neighbouring members.
    if (target == nullptr || target->inq_is_empty() || target->pixelformat != zpf_bgra8)
        return;
    Kernel k;
    if (!make_kernel(k, r, true, 9000000.0, max_dim(target), 371))
        return;
    // Limits the work for large radii. Up to c = 7 each tap is used; c = 20 gives 41 / 8 = 5 and
    // nine taps, -20, -15 .. 20, in an uncut window.
    k.step = int(std::max<long long>(1, (2LL * k.c + 1) / 8));
    blur8_in_place(target, k, 4, false, false, false);
}

void ZPixelMapBlur::smart_bilateral16(double r, int s)
{
    if (!layout_ok(target, 8, 380))
        return;
    // A positive s also keeps the weight's divisor above 0 when a tap has the centre's colour, as
    // the centre tap itself does.
    if (s <= 0) {
        ZProgramErrorOutput::do_warn("Colour term of the bilateral blur must be positive",
                                     k_source, 381);
        return;
    }
    Kernel k;
    if (!make_kernel(k, r, true, 32000.0, max_dim(target), 382))
        return;
    two_passes(
        target,
        [&](const ZGeneralPixelMap& sn, ZGeneralPixelMap& m) { bilateral_pass(sn, m, k, s, false); },
        [&](const ZGeneralPixelMap& sn, ZGeneralPixelMap& m) { bilateral_pass(sn, m, k, s, true); });
}

void ZPixelMapBlur::blur_mask(double r)
{
    // A null target falls through to blur_mask16, which returns at once.
    if (target != nullptr && target->pixelformat == zpf_y8)
        blur_mask8(r);
    else
        blur_mask16(r);
}

void ZPixelMapBlur::blur_mask8(double r)
{
    if (target == nullptr || target->inq_is_empty())
        return;
    if (target->bytes_per_pixel < 1) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source, 390);
        return;
    }
    Kernel k;
    if (!make_kernel(k, r, false, 9000000.0, max_dim(target), 391))
        return;
    // Thinning starts at c = 32; c = 40 gives step 2 and 41 taps in an uncut window.
    k.step = std::max(1, k.c / 16);
    // One byte per pixel: a wider format is read through a view of its
    // first width bytes of each row.
    ZGeneralPixelMap view;
    view.wrap(target->width, target->height, target->data, target->bytes_per_row, zpf_y8, false);
    blur8_in_place(&view, k, 1, false, false, true);
}

void ZPixelMapBlur::blur_mask16(double r)
{
    if (target == nullptr || target->inq_is_empty())
        return;
    // Two bytes per pixel are the minimum for a row to hold width 16-bit samples, which is what
    // the view below reads and writes.
    if (target->bytes_per_pixel < 2) {
        ZProgramErrorOutput::do_warn("Pixel format not supported by this blur", k_source, 400);
        return;
    }
    Kernel k;
    if (!make_kernel(k, r, false, 35000.0, max_dim(target), 401))
        return;
    k.step = std::max(1, k.c / 16);
    ZGeneralPixelMap view;
    view.wrap(target->width, target->height, target->data, target->bytes_per_row, zpf_y16, false);
    // The -1 means that no lane is restored, since the single lane is the one being blurred. The
    // snapshot is taken from the view and the results go through it into the target's rows.
    plain_blur<uint16_t>(&view, k, 1, -1, true);
}
