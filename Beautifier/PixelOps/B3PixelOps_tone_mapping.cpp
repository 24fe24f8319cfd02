// B3PixelOps: tone mapping, sharpness and grease.
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/BrightenInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using HLXVisionLib::math_detail::clamp_to_int;
using HLXVisionLib::math_detail::saturating_trunc;

// Accepts null, so callers can test a pointer and its format in one step; both accepted layouts
// have four samples per pixel with green at index 1.
bool colour_ok(const ZGeneralPixelMap* m)
{
    return m && !m->inq_is_empty() && (m->inq_pixelformat() == zpf_bgra8 || m->inq_pixelformat() == zpf_bgra16);
}

// Two NaNs at the same index count as equal. With a plain == a NaN parameter would never match its
// stored copy, and each rebuild request would set the operation up again.
bool same(const double* a, const double* b, int n)
{
    for (int k = 0; k < n; ++k)
        if (!(a[k] == b[k]) && !(a[k] != a[k] && b[k] != b[k]))
            return false;
    return true;
}

}  // namespace

// Spreads the 14 caller values over the 24 slots that set_parameters takes and fills the rest with
// constants; d[3], for example, lands in slot 6. The whole table is built before p is written, so
// d and p may overlap.
void B3PixelOps::s_tone_parameters(const double d[14], double p[24])
{
    const double v[24] = {d[0], 0.0,  d[1], 0.0,   d[2], 0.0,   d[3], d[4], d[5],  0.0,   0.0,  0.0,
                          d[6], d[7], d[8], d[9], 1.0,  0.5,   0.5,  d[10], d[11], d[12], d[13], 0.0};
    std::copy(v, v + 24, p);
}

void B3PixelOps::tone_mapping(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                              const ZIntRect& frame, const double d[14], int pivot_r, int pivot_g, int pivot_b,
                              bool rebuild, int)
{
    if (!colour_ok(image) || !d || rect.inq_is_null())
        return;
    // Moves the rectangle from frame coordinates into image coordinates: a left edge of 120 in a
    // frame starting at 100 becomes 20. Subtracting as long long keeps extreme coordinates from
    // overflowing before the clamp.
    ZIntRect area = rect;
    area.x0 = clamp_to_int((long long)rect.x0 - frame.x0);
    area.y0 = clamp_to_int((long long)rect.y0 - frame.y0);
    area.x1 = clamp_to_int((long long)rect.x1 - frame.x0);
    area.y1 = clamp_to_int((long long)rect.y1 - frame.y0);
    if (area.x0 >= area.x1 || area.y0 >= area.y1)
        return;
    const bool wide = image->inq_pixelformat() == zpf_bgra16;
    // Masked and unmasked calls each keep their own operation and configuration, so alternating
    // between them does not force a rebuild.
    const int slot = mask ? 1 : 0;
    BrightenInternal* op = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_tone_lock);
        std::unique_ptr<PMOInternal>& cached = m_tone_operations[slot];
        op = dynamic_cast<BrightenInternal*>(cached.get());
        bool fresh = false;
        // An operation built for the other sample depth can't be reused, so a depth change
        // replaces it and marks it fresh.
        if (!op || (op->inq_maxval() == 65535) != wide) {
            cached = BrightenInternal::s_create(wide, 3);
            op = static_cast<BrightenInternal*>(cached.get());
            fresh = true;
        }
        ToneConfiguration& held = m_tone_configurations[slot];
        double p[24];
        s_tone_parameters(d, p);
        // Only the low 8 bits count, so 256 becomes 0 and -1 becomes 255. The held copy stays in
        // these 8-bit levels, which keeps the comparison below independent of depth.
        const int pivots[3] = {pivot_r & 255, pivot_g & 255, pivot_b & 255};
        const bool differs = !held.set || !same(held.p, p, 24) || held.pivots[0] != pivots[0] ||
                             held.pivots[1] != pivots[1] || held.pivots[2] != pivots[2] ||
                             held.masked != (mask != nullptr);
        // A fresh operation must be configured whatever the caller asks. Otherwise, with rebuild
        // false, differing parameters are ignored and the held configuration stays in force.
        if (fresh || (rebuild && differs)) {
            // Pivots are 8-bit levels: x 257 for the 16-bit tables.
            const int k = wide ? 257 : 1;
            op->set_pivots(pivots[0] * k, pivots[1] * k, pivots[2] * k);
            op->set_parameters(p);
            op->set_doubled_mask(true);
            op->set_masked(mask != nullptr);
            held.set = true;
            std::copy(p, p + 24, held.p);
            std::copy(pivots, pivots + 3, held.pivots);
            held.masked = mask != nullptr;
            ++m_tone_builds;
        }
    }
    // The image is both first input and first output, so the result replaces the source pixels;
    // the mask, possibly null, is the second input and has no output.
    ZGeneralPixelMap* inputs[2] = {image, const_cast<ZGeneralPixelMap*>(mask)};
    ZIntRect rects[2] = {area, area};
    ZGeneralPixelMap* outputs[2] = {image, nullptr};
    ZIntVector2 offset(area.x0, area.y0), second(area.x0, area.y0);
    op->apply(inputs, rects, outputs, offset, second, 0);
}

namespace {

template <class T>
int sharpness_typed(const ZGeneralPixelMap* image, const ZIntRect& r)
{
    const int scale = sizeof(T) == 2 ? 257 : 1;
    const int width = r.x1 - r.x0, height = r.y1 - r.y0;
    const int size = std::max(width, height);
    if (size < 20)
        return 2;
    // The window grows with the longer side up to 24 samples: a side of 100 gives 5, and 480 or
    // more gives 24. The size check above keeps n at 1 or more.
    const int n = std::min(24, size / 20);
    std::vector<long long> bins(size_t(n), 0);
    const int step = std::max(1, n / 4);
    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image->inq_pixel(0, y);
        auto green = [row](int x) {
            T v;
            std::memcpy(&v, row + (4 * x + 1) * int(sizeof(T)), sizeof(T));
            return int(v);
        };
        for (int x = r.x0; x < r.x1 - n; x += step) {
            int lo = green(x), hi = lo;
            for (int k = 1; k < n; ++k) {
                const int v = green(x + k);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // A window needs a green range of at least 32 8-bit levels to count, so flat or
            // faintly textured areas add nothing.
            if (!(hi > lo + 31 * scale))
                continue;
            // Samples within 3 levels of an extreme are classed as dark or bright. With lo 40 and
            // hi 100, values below 43 are dark, values above 97 are bright, and the rest belong to
            // the transition.
            const int low = lo + 3 * scale, high = hi - 3 * scale;
            int last = -1, last_kind = 0;  // 1 dark, 2 bright
            for (int k = 0; k < n; ++k) {
                const int v = green(x + k);
                const int kind = v < low ? 1 : (v > high ? 2 : 0);
                if (kind == 0)
                    continue;
                // Records the distance between the last sample of one kind and the first of the
                // other. Dark at k = 2 followed by bright at k = 5 adds one to bins[3], so a small
                // index means a steep edge.
                if (last >= 0 && kind != last_kind)
                    ++bins[size_t(k - last)];
                last = k;
                last_kind = kind;
            }
        }
    }
    long long total = 0;
    for (long long b : bins)
        total += b;
    // Finds the width at which the running count first exceeds a fifteenth of all edges. With 5,
    // 10 and 285 edges of widths 1, 2 and 3 the quota is 20, drops to 5 after width 2, and goes
    // negative at 3. Without edges it never goes negative, and the default 2 is returned.
    long long quota = total / 15;
    for (int k = 0; k < n; ++k) {
        quota -= bins[size_t(k)];
        if (quota < 0)
            return k;
    }
    return 2;
}

}  // namespace

// Clips the caller's rect to the image in place, so the caller sees the area actually measured. A
// smaller result means steeper edges; 2 is also the answer when nothing can be measured.
int B3PixelOps::inq_sharpness(const ZGeneralPixelMap* image, ZIntRect& rect)
{
    if (!colour_ok(image)) {
        if (image && !image->inq_is_empty())
            VWarn("B3PixelOps::inq_sharpness -- the image is not 8-bit or 16-bit BGRA\n");
        return 2;
    }
    if (rect.inq_is_null())
        return 2;
    rect.x0 = std::max(rect.x0, 0);
    rect.y0 = std::max(rect.y0, 0);
    rect.x1 = std::min(rect.x1, image->inq_width());
    rect.y1 = std::min(rect.y1, image->inq_height());
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return 2;
    return image->inq_pixelformat() == zpf_bgra16 ? sharpness_typed<unsigned short>(image, rect)
                                                  : sharpness_typed<unsigned char>(image, rect);
}

namespace {

template <class T>
void grease_typed(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, int limit, const int* skin, int x0, int y0,
                  int x1, int y1)
{
    const long long sb = skin[0], sg = skin[1], sr = skin[2];
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The mask shares the image's coordinates but may be smaller; pixels beyond it stay
            // unchanged.
            if (x >= mask->inq_width() || y >= mask->inq_height())
                continue;
            const unsigned char* mp = mask->inq_pixel(x, y);
            long long m = mp[0];
            if (mask->inq_bytes_per_sample() == 2) {
                std::uint16_t v;
                std::memcpy(&v, mp, 2);
                m = v >> 8;
            }
            T* p = reinterpret_cast<T*>(image->inq_pixel(x, y));
            const long long B = p[0], G = p[1], R = p[2];
            // Skipping zero red also guarantees mx > 0 for the division below.
            if (m == 0 || R == 0)
                continue;
            const long long mx = std::max(B, std::max(G, R)), mn = std::min(B, std::min(G, R));
            // Saturation is on a 0 to 255 scale at either depth, so one limit serves both. B 200,
            // G 210, R 250 gives 50 * 255 / 250 = 51.
            const long long sat = (mx - mn) * 255 / mx;
            if (sat >= limit)
                continue;
            // Blend weight in 32nds: mask values from 127 up give full strength, and the effect
            // fades in over the 32 steps below the limit. With m 127, limit 60 and sat 51, k is 9
            // and j is 23.
            const long long k = (std::min(m, 127LL) * std::min(limit - sat, 32LL)) / 127, j = 32 - k;
            // The skin colour is scaled so its red equals the pixel's maximum. Skin blue 120 and
            // red 200 with mx 250 give a target of 150, so blue 200 becomes (200 * 23 + 150 * 9) /
            // 32 = 185. The clamp is needed because a skin channel larger than its red can push
            // the target past the sample range.
            p[0] = T(std::max(0LL, std::min<long long>(std::numeric_limits<T>::max(), (B * j + (sb * mx / sr) * k) / 32)));
            p[1] = T(std::max(0LL, std::min<long long>(std::numeric_limits<T>::max(), (G * j + (sg * mx / sr) * k) / 32)));
            // Needs no clamp, since it averages two in-range samples with weights that sum to 32.
            p[2] = T((R * j + mx * k) / 32);
        }
}

}  // namespace

void B3PixelOps::reduce_grease(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double amount, double threshold,
                               const int* skin_colour, const ZIntRect& rect, const ZIntRect& frame)
{
    if (!colour_ok(image) || !mask || mask->inq_is_empty() || !skin_colour || skin_colour[2] == 0 ||
        rect.inq_is_null())
        return;
    // An amount of 0 gives limit 0, which every saturation reaches, so the image is left
    // unchanged.
    const int limit = saturating_trunc(threshold * amount);
    const int x0 = std::max(0, clamp_to_int((long long)rect.x0 - frame.x0));
    const int y0 = std::max(0, clamp_to_int((long long)rect.y0 - frame.y0));
    const int x1 = std::min(image->inq_width(), clamp_to_int((long long)rect.x1 - frame.x0));
    const int y1 = std::min(image->inq_height(), clamp_to_int((long long)rect.y1 - frame.y0));
    if (x0 >= x1 || y0 >= y1)
        return;
    if (image->inq_pixelformat() == zpf_bgra16)
        grease_typed<unsigned short>(image, mask, limit, skin_colour, x0, y0, x1, y1);
    else
        grease_typed<unsigned char>(image, mask, limit, skin_colour, x0, y0, x1, y1);
}
