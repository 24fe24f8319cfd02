// The smart blurs of B3PixelMapBlur: the stage driver, the lookup of each
// stage and the separable stages with and without spots.
#include "Beautifier/PixelOps/B3PixelMapBlur.h"

#include "Beautifier/PixelOps/BlurInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The rules that differ between the 8-bit and the 16-bit stages.
template <typename T>
struct SmartRules;

template <>
struct SmartRules<unsigned char>
{
    // Weight of a neighbour with spots: blue over the squared red
    // difference plus K, then by its mask (up to 127).
    static std::int64_t spot_weight(std::int64_t l, std::int64_t b, std::int64_t r_i, std::int64_t r_x,
                                    std::int64_t m_i, std::int64_t k)
    {
        // Neighbours whose red differs strongly lose weight, which keeps edges sharp. With l =
        // 1000, b = 100 and k = 100, d = 0 gives q = 1000 and d = 10 gives 100000 / 200 = 500. k
        // must be at least 1, or d = 0 would divide by zero.
        const std::int64_t d = r_i - r_x;
        const std::int64_t q = (l * b) / (d * d + k);
        return (std::min<std::int64_t>(m_i, 127) * q * 128) / 127;
    }
    // The share (0 .. 127) of the mean in a pixel of mask m.
    static std::int64_t blend_share(std::int64_t m) { return std::min<std::int64_t>(m, 127); }
    // Weight of a neighbour without spots.
    static std::int64_t plain_weight(std::int64_t l, std::int64_t m_i)
    {
        // The weight grows with the mask and levels off at about half of l: for l = 1000, mask 64
        // gives 250, 126 gives 492, and 127 or more gives 498.
        return m_i < 127 ? (l * m_i) / 256 : (l * 255) / 512;
    }
};

template <>
struct SmartRules<unsigned short>
{
    static std::int64_t spot_weight(std::int64_t l, std::int64_t b, std::int64_t r_i, std::int64_t r_x,
                                    std::int64_t m_i, std::int64_t k)
    {
        // Brings the red difference to 8-bit steps, so k means the same as in the 8-bit rule;
        // differences below 257 count as 0.
        const std::int64_t d = (r_i - r_x) / 257;
        const std::int64_t q = (l * b) / (d * d + k);
        const std::int64_t q2 = (q * 128) / 257;
        return (std::min<std::int64_t>(m_i, 32767) * q2) / 32767;
    }
    // The multiplication and shift divide by 257 without a division: 32638 gives 126, and from
    // 32639 on the share is the full 127.
    static std::int64_t blend_share(std::int64_t m) { return std::min<std::int64_t>((m * 65281) >> 24, 127); }
    static std::int64_t plain_weight(std::int64_t l, std::int64_t m_i)
    {
        // The 8-bit rule on the wider range: the weight levels off at about half of l once the
        // mask reaches 32767.
        return m_i < 32767 ? (l * m_i) / 65536 : (l * 65535) / 131072;
    }
};

// The mask of a source pixel: mask pixel (x + dx, y + dy), 0 where the mask
// has none.
template <typename T>
struct MaskOf
{
    const ZGeneralPixelMap* mask;
    int dx, dy;
    std::int64_t operator()(int x, int y) const
    {
        // Added in 64 bits, so that a far-off mask origin cannot overflow. The 0 returned outside
        // the mask makes both stages leave such a pixel unblurred and skip it as a neighbour.
        const std::int64_t mx = std::int64_t(x) + dx, my = std::int64_t(y) + dy;
        if (mx < 0 || my < 0 || mx >= mask->inq_width() || my >= mask->inq_height())
            return 0;
        return mask->inq_row_as<T>(int(my))[mx];
    }
};

// What a stage works on, once its maps have been checked: the area (cut to
// the common size of source and mask), the band of rows it reads, the
// mask's placement and where the result lands.
struct StageFrame
{
    int ax0, ay0, ax1, ay1;  // the area
    int by0, by1;            // the band's rows
    int cw, ch;              // the common size
    int c, step;
    int ox, oy;              // destination pixel of area pixel (0, 0)
};

// Takes 64-bit values so that x + w cannot overflow for int arguments.
bool inside(const ZGeneralPixelMap* m, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    return w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= m->inq_width() && y + h <= m->inq_height();
}

// Checks the maps of a stage and lays out its frame; false when the stage
// has nothing to do or cannot run.
template <typename T>
bool make_stage(double radius, int step, const ZGeneralPixelMap* source, const ZIntRect& area,
                const ZGeneralPixelMap* mask, const ZGeneralPixelMap* destination, const ZIntVector2& offset,
                bool colour, std::size_t lookup_size, StageFrame* f)
{
    const int bytes = int(sizeof(T));
    if (source == nullptr || mask == nullptr || destination == nullptr || source->inq_is_empty() ||
        mask->inq_is_empty() || destination->inq_is_empty())
        return false;
    const zpixelformat_t format =
        colour ? ZGeneralPixelMap::rgba_pixelformat(bytes) : ZGeneralPixelMap::y_pixelformat(bytes);
    if (source->inq_pixelformat() != format || destination->inq_pixelformat() != format ||
        mask->inq_pixelformat() != ZGeneralPixelMap::y_pixelformat(bytes))
        return false;
    if (area.inq_is_null() || area.x1 <= area.x0 || area.y1 <= area.y0 || step < 1)
        return false;
    // The negated comparison also turns away NaN; the upper limit keeps the cast to int below in
    // range.
    if (!(radius > 0.0) || radius > double(B3PixelMapBlur::s_max_lookup_width))
        return false;
    f->c = int(std::ceil(radius));
    // The stages index the lookup with i - x + c, that is 0 to 2 * c. A table made for a radius
    // with another rounded-up value is refused here, before an index could run past its end.
    if (lookup_size != std::size_t(2 * f->c + 1))
        return false;
    f->step = step;
    // Source and mask are compared by size alone here; the mask's placement is handled pixel by
    // pixel in MaskOf.
    f->cw = std::min(source->inq_width(), mask->inq_width());
    f->ch = std::min(source->inq_height(), mask->inq_height());
    // The area as far as source and mask share it.
    f->ax0 = std::max(area.x0, 0);
    f->ay0 = std::max(area.y0, 0);
    f->ax1 = std::min(area.x1, f->cw);
    f->ay1 = std::min(area.y1, f->ch);
    if (f->ax1 <= f->ax0 || f->ay1 <= f->ay0)
        return false;
    // Where the area was cut on the left or top, the destination moves by the same amount. With
    // area.x0 = -5 and offset.x = 20 the first pixel is source column 0 and lands in column 25.
    f->ox = offset.x + (f->ax0 - area.x0);
    f->oy = offset.y + (f->ay0 - area.y0);
    if (!inside(destination, f->ox, f->oy, f->ax1 - f->ax0, f->ay1 - f->ay0))
        return false;
    // The vertical pass reads c rows above and below the area, so the horizontal pass has to cover
    // them too. Area rows 10 to 19 with c = 4 and a common height of 22 give the band from 6 up
    // to, but not including, 22.
    f->by0 = int(std::max<std::int64_t>(std::int64_t(f->ay0) - f->c, 0));
    f->by1 = int(std::min<std::int64_t>(std::int64_t(f->ay1) + f->c, f->ch));
    return true;
}

// The maps a stage reads, and the mask of each source pixel. A stage
// writing into memory it still reads reads from copies instead.
template <typename T>
struct StageMaps
{
    std::unique_ptr<ZGeneralPixelMap> source_copy, mask_copy;
    const ZGeneralPixelMap* source;
    MaskOf<T> M;
    StageMaps(const ZGeneralPixelMap* s, const ZGeneralPixelMap* m, const ZGeneralPixelMap* destination,
              const ZIntRect& area, const ZIntVector2& mask_origin)
        : source(s), M{m, mask_origin.x - area.x0, mask_origin.y - area.y0}
    {
        // The vertical pass with spots still reads source rows and the mask after it has written
        // earlier destination rows; without a copy it would pick up blurred values.
        if (BlurInternal::s_maps_overlap(destination, s)) {
            source_copy = std::make_unique<ZGeneralPixelMap>(*s);
            source = source_copy.get();
        }
        if (BlurInternal::s_maps_overlap(destination, m)) {
            mask_copy = std::make_unique<ZGeneralPixelMap>(*m);
            M.mask = mask_copy.get();
        }
    }
};

// Edge-preserving blur in two passes. The horizontal pass fills tmap with blurred samples and a
// smoothed mask for the whole band; the vertical pass averages tmap down the columns into the
// destination. In both, the mask decides how much of the mean replaces the pixel. The fourth
// destination sample is never written, so it keeps what the destination held.
template <typename T>
void stage_with_spots(const std::vector<int>& lookup, double radius, int step, int k,
                      const ZGeneralPixelMap* source_map, const ZIntRect& area, const ZGeneralPixelMap* mask_map,
                      const ZIntVector2& mask_origin,
                      ZGeneralPixelMap* destination, const ZIntVector2& offset)
{
    using Rules = SmartRules<T>;
    StageFrame f;
    if (!make_stage<T>(radius, step, source_map, area, mask_map, destination, offset, true, lookup.size(), &f))
        return;
    const StageMaps<T> maps(source_map, mask_map, destination, area, mask_origin);
    const ZGeneralPixelMap* source = maps.source;
    const MaskOf<T>& M = maps.M;
    // Guards the division in spot_weight, where equal reds leave k alone as the divisor.
    const std::int64_t kk = std::max(k, 1);
    const int c = f.c;
    const int tw = f.ax1 - f.ax0, th = f.by1 - f.by0;
    // T: samples 0-2 and the mask mean, per band pixel.
    std::vector<T> tmap(std::size_t(tw) * std::size_t(th) * 4);
    // Takes source coordinates; valid for columns of the area and rows of the band only.
    auto tpix = [&](int x, int y) { return tmap.data() + (std::size_t(y - f.by0) * tw + std::size_t(x - f.ax0)) * 4; };

    // Horizontal pass over the band.
    for (int y = f.by0; y < f.by1; ++y) {
        const T* srow = source->inq_row_as<T>(y);
        for (int x = f.ax0; x < f.ax1; ++x) {
            const T* sp = srow + std::ptrdiff_t(x) * 4;
            T* tp = tpix(x, y);
            const std::int64_t m = M(x, y);
            // Neighbours come from the full common width, not just the area, so pixels at the
            // area's edge blur with what lies beside it.
            const int lo = std::max(x - c, 0), hi = std::min(x + c, f.cw - 1);
            std::int64_t s[4] = {0, 0, 0, 0}, W = 0;
            if (m != 0)
                for (int i = lo; i <= hi; i += step) {
                    const std::int64_t mi = M(i, y);
                    if (mi == 0)
                        continue;
                    const T* np = srow + std::ptrdiff_t(i) * 4;
                    const std::int64_t w = Rules::spot_weight(lookup[std::size_t(i - x + c)], np[0], np[2], sp[2], mi, kk);
                    s[0] += np[0] * w;
                    s[1] += np[1] * w;
                    s[2] += np[2] * w;
                    // The mask is averaged with the same weights as the samples, so the vertical
                    // pass gets a mask that matches the blurred values.
                    s[3] += mi * w;
                    W += w;
                }
            // W can be 0 even for a masked pixel, as the weights are integer quotients that may
            // round down to 0. The pixel then passes through with its own mask value.
            if (m == 0 || W == 0) {
                tp[0] = sp[0];
                tp[1] = sp[1];
                tp[2] = sp[2];
                tp[3] = T(m);
                continue;
            }
            const std::int64_t mm = Rules::blend_share(m);
            for (int ch = 0; ch < 4; ++ch) {
                // Adding W / 2 rounds to nearest. Below the full share the mean is mixed with the
                // pixel: mask 64, own value 100 and mean 150 give (100 * 63 + 150 * 64) / 127 =
                // 125.
                const std::int64_t mean = (s[ch] + W / 2) / W;
                const std::int64_t own = ch < 3 ? std::int64_t(sp[ch]) : m;
                tp[ch] = T(mm == 127 ? mean : (own * (127 - mm) + mean * mm) / 127);
            }
        }
    }

    // Vertical pass over the area.
    for (int y = f.ay0; y < f.ay1; ++y) {
        const T* srow = source->inq_row_as<T>(y);
        T* drow = destination->inq_row_as<T>(f.oy + (y - f.ay0));
        for (int x = f.ax0; x < f.ax1; ++x) {
            const T* tp = tpix(x, y);
            T* dp = drow + std::ptrdiff_t(f.ox + (x - f.ax0)) * 4;
            const std::int64_t m = M(x, y);
            // The red to compare with comes from the unblurred source, while the neighbours' reds
            // come from tmap. This keeps the edge test tied to the original pixel.
            const std::int64_t r_x = srow[std::ptrdiff_t(x) * 4 + 2];
            // These limits stay within the band, because by0 and by1 were cut by the same c and
            // common height; tpix would otherwise index outside tmap.
            const int lo = std::max(y - c, 0), hi = std::min(y + c, f.ch - 1);
            std::int64_t s[3] = {0, 0, 0}, W = 0;
            if (m != 0)
                for (int i = lo; i <= hi; i += step) {
                    const T* np = tpix(x, i);
                    // Uses the smoothed mask of the neighbour, whereas m above is the pixel's own
                    // mask value.
                    if (np[3] == 0)
                        continue;
                    const std::int64_t w = Rules::spot_weight(lookup[std::size_t(i - y + c)], np[0], np[2], r_x, np[3], kk);
                    s[0] += np[0] * w;
                    s[1] += np[1] * w;
                    s[2] += np[2] * w;
                    W += w;
                }
            if (m == 0 || W == 0) {
                dp[0] = tp[0];
                dp[1] = tp[1];
                dp[2] = tp[2];
                continue;
            }
            const std::int64_t mm = Rules::blend_share(m);
            for (int ch = 0; ch < 3; ++ch) {
                const std::int64_t mean = (s[ch] + W / 2) / W;
                // The mean is mixed with the horizontal result rather than with the source, so the
                // effect of the first pass is kept at partial mask values.
                dp[ch] = T(mm == 127 ? mean : (std::int64_t(tp[ch]) * (127 - mm) + mean * mm) / 127);
            }
        }
    }
}

// The one-sample counterpart of stage_with_spots. Neighbours are weighted by distance and mask
// only, without an edge test, and the mean replaces the pixel outright instead of being mixed by
// the mask. The vertical pass works from tval and tmask alone.
template <typename T>
void stage_without_spots(const std::vector<int>& lookup, double radius, int step,
                         const ZGeneralPixelMap* source_map, const ZIntRect& area, const ZGeneralPixelMap* mask_map,
                         const ZIntVector2& mask_origin,
                         ZGeneralPixelMap* destination, const ZIntVector2& offset)
{
    using Rules = SmartRules<T>;
    StageFrame f;
    if (!make_stage<T>(radius, step, source_map, area, mask_map, destination, offset, false, lookup.size(), &f))
        return;
    const StageMaps<T> maps(source_map, mask_map, destination, area, mask_origin);
    const ZGeneralPixelMap* source = maps.source;
    const MaskOf<T>& M = maps.M;
    const int c = f.c;
    const int tw = f.ax1 - f.ax0, th = f.by1 - f.by0;
    std::vector<T> tval(std::size_t(tw) * std::size_t(th)), tmask(std::size_t(tw) * std::size_t(th));
    // Index into both buffers from source coordinates, with the same limits as the buffers: area
    // columns and band rows.
    auto at = [&](int x, int y) { return std::size_t(y - f.by0) * tw + std::size_t(x - f.ax0); };

    for (int y = f.by0; y < f.by1; ++y) {
        const T* srow = source->inq_row_as<T>(y);
        for (int x = f.ax0; x < f.ax1; ++x) {
            const std::int64_t m = M(x, y);
            const int lo = std::max(x - c, 0), hi = std::min(x + c, f.cw - 1);
            std::int64_t s = 0, sm = 0, W = 0;
            if (m != 0)
                for (int i = lo; i <= hi; i += step) {
                    const std::int64_t mi = M(i, y);
                    if (mi == 0)
                        continue;
                    const std::int64_t w = Rules::plain_weight(lookup[std::size_t(i - x + c)], mi);
                    s += srow[i] * w;
                    sm += mi * w;
                    W += w;
                }
            // A pixel outside the mask keeps its value and a zero in tmask, which also excludes it
            // from the vertical sums of its column.
            if (m == 0 || W == 0) {
                tval[at(x, y)] = srow[x];
                tmask[at(x, y)] = T(m);
            } else {
                tval[at(x, y)] = T((s + W / 2) / W);
                // Cannot become 0 for a masked pixel, since each counted neighbour has a mask of
                // at least 1. The vertical pass can therefore use tmask to tell masked pixels from
                // the rest.
                tmask[at(x, y)] = T((sm + W / 2) / W);
            }
        }
    }

    for (int y = f.ay0; y < f.ay1; ++y) {
        T* drow = destination->inq_row_as<T>(f.oy + (y - f.ay0));
        for (int x = f.ax0; x < f.ax1; ++x) {
            T* dp = drow + (f.ox + (x - f.ax0));
            const std::size_t here = at(x, y);
            const int lo = std::max(y - c, 0), hi = std::min(y + c, f.ch - 1);
            std::int64_t s = 0, W = 0;
            // Tests the smoothed mask at the pixel, so neither source nor mask is read again in
            // this pass.
            if (tmask[here] != 0)
                for (int i = lo; i <= hi; i += step) {
                    const std::int64_t mi = tmask[at(x, i)];
                    if (mi == 0)
                        continue;
                    const std::int64_t w = Rules::plain_weight(lookup[std::size_t(i - y + c)], mi);
                    s += tval[at(x, i)] * w;
                    W += w;
                }
            *dp = (tmask[here] == 0 || W == 0) ? tval[here] : T((s + W / 2) / W);
        }
    }
}

}  // namespace

// Algorithm 0, the variant with spots, for four-sample maps; spot_threshold becomes the k of
// spot_weight.
void B3PixelMapBlur::clipped_smart_blur(double radius, int spot_threshold, const ZGeneralPixelMap* source,
                                        const ZIntRect& area, const ZGeneralPixelMap* mask,
                                        const ZIntVector2& mask_origin, const ZIntVector2& destination_offset,
                                        bool fast_mode)
{
    apply_smart_blur(radius, spot_threshold, source, area, mask, mask_origin, destination_offset, 0, 1, fast_mode);
}

// Algorithm 1 for one-sample maps. The threshold of 0 is passed only to fill the parameter; this
// branch does not use it.
void B3PixelMapBlur::clipped_smart_blur_no_spot(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                                const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                                const ZIntVector2& destination_offset, bool fast_mode)
{
    apply_smart_blur(radius, 0, source, area, mask, mask_origin, destination_offset, 1, 1, fast_mode);
}

// Replaces a wide blur by two cheaper ones: a coarse stage that reads every n-th neighbour over
// nearly the full radius, then a fine stage of radius n that evens out the gaps. Both the coarse
// area and the buffer between them are laid out in source coordinates. Radii too small to gain
// from this run as one full stage.
void B3PixelMapBlur::apply_smart_blur(double radius, int spot_threshold, const ZGeneralPixelMap* source,
                                      const ZIntRect& area, const ZGeneralPixelMap* mask,
                                      const ZIntVector2& mask_origin, const ZIntVector2& destination_offset,
                                      int algorithm, int clip_mask, bool fast_mode)
{
    if (map == nullptr || source == nullptr || mask == nullptr || source->inq_is_empty())
        return;
    if (!(radius > 0.0) || radius > double(s_max_lookup_width) || area.inq_is_null() || area.x1 <= area.x0 ||
        area.y1 <= area.y0)
        return;
    const double f = fast_mode ? 0.4 : 0.2;
    // For radius 20, n is 4, or 8 in fast mode. It stays 1 below radius 10, or below 5 in fast
    // mode, and every neighbour is then read in a single stage.
    const int n = int(std::max(1.0, f * radius));
    if (n == 1) {
        apply_correct_algorithm(radius, 1, spot_threshold, source, area, mask, mask_origin, map, destination_offset,
                                algorithm, 0);
        return;
    }
    // Between the stages the result lies at source coordinates; pixels the
    // first stage does not reach keep the source's values.
    ZGeneralPixelMap between(*source);
    ZIntRect stage = area;
    // The second stage has radius n and so reads n pixels beyond the area; the first stage has to
    // blur that border as well.
    stage.add_border(n);
    stage.x0 = std::max(stage.x0, 0);
    stage.y0 = std::max(stage.y0, 0);
    stage.x1 = std::min(stage.x1, source->inq_width());
    stage.y1 = std::min(stage.y1, source->inq_height());
    // The first stage starts n pixels further out, so the corner of the mask region moves out by
    // the same n.
    ZIntRect mask_area(mask_origin, area.x1 - area.x0, area.y1 - area.y0);
    mask_area.add_border(n);
    if (clip_mask != 0) {
        mask_area.x0 = std::max(mask_area.x0, 0);
        mask_area.y0 = std::max(mask_area.y0, 0);
    }
    // The radius is shortened to allow for the blur the second stage adds. For radius 20 and n = 4
    // this stage has radius 18.8 and step 4, the next one radius 4 and step 1. As n is at most 0.4
    // of the radius here, the result stays positive.
    apply_correct_algorithm(radius - 0.30000001192092896 * n, n, spot_threshold, source, stage, mask,
                            ZIntVector2(mask_area.x0, mask_area.y0), &between, ZIntVector2(stage.x0, stage.y0),
                            algorithm, 0);
    apply_correct_algorithm(double(n), int(std::max(1.0, f * n)), spot_threshold, &between, area, mask, mask_origin,
                            map, destination_offset, algorithm, 0);
}

// Runs one stage: picks the table scale for the algorithm and sample width, rebuilds the lookup
// and calls the matching blur. Algorithms other than 0 and 1 do nothing. The sample width follows
// the mask's format; source and destination are checked against it later, in make_stage.
void B3PixelMapBlur::apply_correct_algorithm(double radius, int step, int spot_threshold,
                                             const ZGeneralPixelMap* source, const ZIntRect& area,
                                             const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                             ZGeneralPixelMap* destination, const ZIntVector2& destination_offset,
                                             int algorithm, int)
{
    if (mask == nullptr || step < 1 || !(radius > 0.0) || radius > double(s_max_lookup_width))
        return;
    const int c = int(std::ceil(radius));
    const bool mask8 = mask->inq_pixelformat() == zpf_y8;
    double scale = 0.0;
    if (algorithm == 0) {
        // Number of steps that fit in the half width, used as a divisor below; a step longer than
        // the half width ends the stage here.
        const int reach = c / step;
        if (reach == 0)
            return;
        // The same lower limit as in stage_with_spots, so the scale and the weights use one k.
        const std::int64_t k = std::max(spot_threshold, 1);
        // The scale rises with k to offset the division by d * d + k in spot_weight. The inner
        // division is a whole-number one: for an 8-bit mask, k = 10 gives 10000 / 255 = 39, and
        // with a reach of 4 the scale is 9.75.
        scale = mask8 ? double((k * 1000) / 255) / double(reach) : double((k * 4000) / 65535) / double(reach);
    } else if (algorithm == 1) {
        // c is at least 1 because the radius is above 0, so the division is defined.
        scale = mask8 ? 4000000.0 / c : 15000.0 / c;
    } else {
        return;
    }
    // Has to come before the blur and use the same radius, since make_stage refuses a lookup whose
    // size is not 2 * c + 1. It is repeated for each stage because the two stages of a large blur
    // differ in radius.
    calc_lookup(radius, scale);
    if (algorithm == 0) {
        if (mask8)
            clipped_smart_blur8(radius, step, spot_threshold, source, area, mask, mask_origin, destination,
                                destination_offset);
        else
            clipped_smart_blur16(radius, step, spot_threshold, source, area, mask, mask_origin, destination,
                                 destination_offset);
    } else {
        if (mask8)
            clipped_smart_blur_no_spot8(radius, step, source, area, mask, mask_origin, destination,
                                        destination_offset);
        else
            clipped_smart_blur_no_spot16(radius, step, source, area, mask, mask_origin, destination,
                                         destination_offset);
    }
}

// Relies on the lookup already built for this radius, as apply_correct_algorithm does just before
// the call. With a lookup of another size it returns and writes nothing.
void B3PixelMapBlur::clipped_smart_blur8(double radius, int step, int spot_threshold, const ZGeneralPixelMap* source,
                                         const ZIntRect& area, const ZGeneralPixelMap* mask,
                                         const ZIntVector2& mask_origin, ZGeneralPixelMap* destination,
                                         const ZIntVector2& destination_offset)
{
    stage_with_spots<unsigned char>(lookup, radius, step, spot_threshold, source, area, mask, mask_origin,
                                    destination, destination_offset);
}

// Needs 16-bit samples in all three maps; a mask of any format other than zpf_y8 is sent here and
// turned away by make_stage if it does not fit.
void B3PixelMapBlur::clipped_smart_blur16(double radius, int step, int spot_threshold, const ZGeneralPixelMap* source,
                                          const ZIntRect& area, const ZGeneralPixelMap* mask,
                                          const ZIntVector2& mask_origin, ZGeneralPixelMap* destination,
                                          const ZIntVector2& destination_offset)
{
    stage_with_spots<unsigned short>(lookup, radius, step, spot_threshold, source, area, mask, mask_origin,
                                     destination, destination_offset);
}

// Takes one-sample source and destination maps, unlike the variants with spots; a four-sample map
// is refused and the destination left as it was.
void B3PixelMapBlur::clipped_smart_blur_no_spot8(double radius, int step, const ZGeneralPixelMap* source,
                                                 const ZIntRect& area, const ZGeneralPixelMap* mask,
                                                 const ZIntVector2& mask_origin, ZGeneralPixelMap* destination,
                                                 const ZIntVector2& destination_offset)
{
    stage_without_spots<unsigned char>(lookup, radius, step, source, area, mask, mask_origin, destination,
                                       destination_offset);
}

// Has the same need for a matching lookup as the 8-bit variant, with 16-bit one-sample maps
// throughout.
void B3PixelMapBlur::clipped_smart_blur_no_spot16(double radius, int step, const ZGeneralPixelMap* source,
                                                  const ZIntRect& area, const ZGeneralPixelMap* mask,
                                                  const ZIntVector2& mask_origin, ZGeneralPixelMap* destination,
                                                  const ZIntVector2& destination_offset)
{
    stage_without_spots<unsigned short>(lookup, radius, step, source, area, mask, mask_origin, destination,
                                        destination_offset);
}
