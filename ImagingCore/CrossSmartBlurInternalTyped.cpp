/*
 * Filters a source region with kernel weights lowered by guide differences, for 8-bit or 16-bit
 * samples. apply checks the maps, clips the regions, then runs one pass, or for a larger radius a
 * sparse pass into a scratch map and a second one from there to the destination. Before a pass it
 * rebuilds the kernel slot of its band, so a pass must end before the next build. kernel_pass does
 * a vertical stage into temporary buffers, then a horizontal one into the output; it relies on
 * clip_regions having fitted the regions to the maps. View lets the scratch map be addressed in
 * source coordinates.
 */
#include "ImagingCore/CrossSmartBlurInternalTyped.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A map read through a shift: coordinate (u, v) is pixel (u - ox, v - oy),
// present when that pixel lies inside the map.
template <typename Sample>
struct View
{
    const ZGeneralPixelMap* map = nullptr;
    int ox = 0, oy = 0;
    int stride = 1;  // samples per pixel

    // Has to hold before row or at is used for v, since neither checks its bounds.
    bool row_ok(int v) const { return v - oy >= 0 && v - oy < map->inq_height(); }
    int col_lo() const { return ox; }
    int col_hi() const { return ox + map->inq_width(); }
    const Sample* row(int v) const { return map->inq_row_as<Sample>(v - oy); }
    const Sample* at(int u, int v) const { return row(v) + static_cast<std::ptrdiff_t>(u - ox) * stride; }
};

template <typename Sample>
View<Sample> view_of(const ZGeneralPixelMap* map, int ox, int oy)
{
    View<Sample> v;
    v.map = map;
    v.ox = ox;
    v.oy = oy;
    // Counted in samples, not bytes: a zpf_bgra16 pixel of 8 bytes gives 4, so loops over three
    // channels step across the fourth.
    v.stride = map->inq_bytes_per_pixel() / static_cast<int>(sizeof(Sample));
    return v;
}

struct Rect
{
    // Half-open: x1 and y1 lie one past the last column and row.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

Rect rect_of(const ZIntRect& r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }

template <typename Acc>
inline Acc sqr_diff(int a, int b)
{
    // 65535 squared is 4294836225, beyond a 32-bit int, hence the wider type.
    const long long d = static_cast<long long>(a) - b;
    return static_cast<Acc>(d * d);
}

// One kernel pass: guide G over rectangle A, source S over a rectangle of
// A's size starting at (bx, by), into D at (px, py). GC and SC are the
// channel counts.
template <typename Sample, typename Acc, int GC, int SC>
void kernel_pass(const View<Sample>& G, const Rect& A, const View<Sample>& S, int bx, int by,
                 ZGeneralPixelMap* D, int px, int py, const CrossSmartBlurInternal::KernelSlot& slot, Acc T)
{
    const int R = slot.kernel_radius, step = std::max(1, slot.kernel_step);
    const std::int32_t* weight = slot.kernel_weights.get();
    const int gw = G.map->inq_width(), gh = G.map->inq_height();
    // Added to a guide coordinate, these give the matching source coordinate.
    const int sx = bx - A.x0, sy = by - A.y0;
    // E: A widened by R columns, clipped to the guide.
    Rect E{std::max(0, A.x0 - R), A.y0, std::min(gw, A.x1 + R), A.y1};
    if (E.w() <= 0 || E.h() <= 0 || A.w() <= 0)
        return;
    const int ew = E.w();
    std::vector<Sample> TG(static_cast<size_t>(ew) * E.h() * GC), TS(static_cast<size_t>(ew) * E.h() * SC);
    // One accumulator per column: the vertical stage adds a whole row per tap, so it walks memory
    // along rows rather than down columns.
    std::vector<Acc> W(static_cast<size_t>(ew)), sg(static_cast<size_t>(ew) * GC), ss(static_cast<size_t>(ew) * SC);
    std::vector<unsigned char> seen(static_cast<size_t>(ew));
    // R = 7 with step 3 gives 2, so the offsets are -6, -3, 0, 3 and 6; R + j therefore stays
    // within the 2 R + 1 weights.
    const int jmax = R / step;
    // The columns of E whose source lies inside the source.
    const int cx0 = std::max(E.x0, S.col_lo() - sx), cx1 = std::min(E.x1, S.col_hi() - sx);

    for (int y = E.y0; y < E.y1; ++y) {
        std::fill(W.begin(), W.end(), Acc(0));
        std::fill(sg.begin(), sg.end(), Acc(0));
        std::fill(ss.begin(), ss.end(), Acc(0));
        const Sample* grow = G.row(y);
        // Only the taps on rows of the guide: a radius far beyond the
        // picture costs no more than the picture's own rows.
        const int k_lo = std::max(-jmax, -(y / step)), k_hi = std::min(jmax, (gh - 1 - y) / step);
        for (int k = k_lo; k <= k_hi; ++k) {
            const int j = k * step, yy = y + j;
            if (yy < 0 || yy >= gh || !S.row_ok(yy + sy))
                continue;
            const Sample* gs = G.row(yy);
            // While T * weight fits in Acc, equal guide colours give the whole weight back and a
            // squared difference equal to T gives half of it. With T = 651, a weight of 50000
            // becomes 25000 at a squared difference of 651.
            const Acc kw = static_cast<Acc>(T * static_cast<Acc>(weight[R + j]));
            for (int x = cx0; x < cx1; ++x) {
                const Sample* c = grow + static_cast<std::ptrdiff_t>(x) * G.stride;
                const Sample* g = gs + static_cast<std::ptrdiff_t>(x) * G.stride;
                Acc delta = 0;
                for (int ch = 0; ch < GC; ++ch)
                    delta = static_cast<Acc>(delta + sqr_diff<Acc>(g[ch], c[ch]));
                const Acc w = static_cast<Acc>(kw / static_cast<Acc>(T + delta));
                const size_t e = static_cast<size_t>(x - E.x0);
                W[e] = static_cast<Acc>(W[e] + w);
                for (int ch = 0; ch < GC; ++ch)
                    sg[e * GC + ch] = static_cast<Acc>(sg[e * GC + ch] + w * g[ch]);
                const Sample* s = S.at(x + sx, yy + sy);
                for (int ch = 0; ch < SC; ++ch)
                    ss[e * SC + ch] = static_cast<Acc>(ss[e * SC + ch] + w * s[ch]);
            }
        }
        Sample* tg = TG.data() + static_cast<size_t>(y - E.y0) * ew * GC;
        Sample* ts = TS.data() + static_cast<size_t>(y - E.y0) * ew * SC;
        const bool centre_ok = S.row_ok(y + sy);
        for (int x = E.x0; x < E.x1; ++x) {
            const size_t e = static_cast<size_t>(x - E.x0);
            const Sample* c = grow + static_cast<std::ptrdiff_t>(x) * G.stride;
            const bool inside = centre_ok && x >= cx0 && x < cx1;
            // No tap was in reach, or the weights were divided down to 0; the centre stands in and
            // a division by 0 is avoided.
            if (W[e] == 0) {
                for (int ch = 0; ch < GC; ++ch)
                    tg[e * GC + ch] = c[ch];
                const Sample* s = inside ? S.at(x + sx, y + sy) : nullptr;
                for (int ch = 0; ch < SC; ++ch)
                    ts[e * SC + ch] = s ? s[ch] : Sample(0);
            } else {
                // Adding half the divisor rounds to nearest: a sum of 5 over a weight of 3 gives
                // (5 + 1) / 3 = 2.
                const Acc half = W[e] / 2;
                for (int ch = 0; ch < GC; ++ch)
                    tg[e * GC + ch] = static_cast<Sample>(static_cast<Acc>(sg[e * GC + ch] + half) / W[e]);
                for (int ch = 0; ch < SC; ++ch)
                    ts[e * SC + ch] = static_cast<Sample>(static_cast<Acc>(ss[e * SC + ch] + half) / W[e]);
            }
        }
    }

    // Horizontal stage, along the rows of TG and TS.
    const int dstride = D->inq_bytes_per_pixel() / static_cast<int>(sizeof(Sample));
    for (int y = A.y0; y < A.y1; ++y) {
        const Sample* tg = TG.data() + static_cast<size_t>(y - E.y0) * ew * GC;
        const Sample* ts = TS.data() + static_cast<size_t>(y - E.y0) * ew * SC;
        Sample* drow = D->inq_row_as<Sample>(py + y - A.y0);
        for (int x = A.x0; x < A.x1; ++x) {
            const int e = x - E.x0;
            const Sample* c = tg + static_cast<size_t>(e) * GC;
            Acc sum_w = 0;
            Acc acc[SC] = {};
            // Only the taps on columns of the guide, in the same order.
            const int k_lo = std::max(-jmax, -(x / step)), k_hi = std::min(jmax, (gw - 1 - x) / step);
            for (int k = k_lo; k <= k_hi; ++k) {
                const int j = k * step, xx = x + j;
                if (xx < 0 || xx >= gw)
                    continue;
                // E was widened by R and clipped to the same 0 .. gw, and |j| is at most R, so f
                // stays inside the buffers.
                const int f = xx - E.x0;
                const Sample* g = tg + static_cast<size_t>(f) * GC;
                Acc delta = 0;
                for (int ch = 0; ch < GC; ++ch)
                    delta = static_cast<Acc>(delta + sqr_diff<Acc>(g[ch], c[ch]));
                const Acc w = static_cast<Acc>(static_cast<Acc>(T * static_cast<Acc>(weight[R + j])) /
                                               static_cast<Acc>(T + delta));
                sum_w = static_cast<Acc>(sum_w + w);
                const Sample* s = ts + static_cast<size_t>(f) * SC;
                for (int ch = 0; ch < SC; ++ch)
                    acc[ch] = static_cast<Acc>(acc[ch] + w * s[ch]);
            }
            Sample* d = drow + static_cast<std::ptrdiff_t>(px + x - A.x0) * dstride;
            if (sum_w == 0) {
                for (int ch = 0; ch < SC; ++ch)
                    d[ch] = ts[static_cast<size_t>(e) * SC + ch];
            } else {
                const Acc half = sum_w / 2;
                for (int ch = 0; ch < SC; ++ch)
                    d[ch] = static_cast<Sample>(static_cast<Acc>(acc[ch] + half) / sum_w);
            }
        }
    }
}

// Turns the run-time channel counts into template constants, so the inner loops have fixed
// lengths. A count other than 1 is taken as 3, which is why apply refuses other counts first.
template <typename Sample, typename Acc>
void kernel_pass_any(int gc, int sc, const View<Sample>& G, const Rect& A, const View<Sample>& S, int bx, int by,
                     ZGeneralPixelMap* D, int px, int py, const CrossSmartBlurInternal::KernelSlot& slot, Acc T)
{
    if (gc == 1 && sc == 1)
        kernel_pass<Sample, Acc, 1, 1>(G, A, S, bx, by, D, px, py, slot, T);
    else if (gc == 1)
        kernel_pass<Sample, Acc, 1, 3>(G, A, S, bx, by, D, px, py, slot, T);
    else if (sc == 1)
        kernel_pass<Sample, Acc, 3, 1>(G, A, S, bx, by, D, px, py, slot, T);
    else
        kernel_pass<Sample, Acc, 3, 3>(G, A, S, bx, by, D, px, py, slot, T);
}

// Shrinks the two regions (kept of one size) and the output position so that
// both regions lie inside their maps and the output inside its map. False
// when nothing is left.
bool clip_regions(Rect& g, Rect& s, int& px, int& py, int gw, int gh, int sw, int sh, int dw, int dh)
{
    // Moves all three starts by the one shift that brings the most negative to 0, so they stay
    // matched, then cuts the length to what the maps hold. With g 0 .. 10, s -2 .. 8, p 0 and maps
    // 8 long, the shift is 2: g becomes 2 .. 8, s 0 .. 6 and p 2. The sums are in 64 bits because
    // coordinates near the int limits would overflow.
    auto clip_axis = [](int& g0, int& g1, int& s0, int& s1, int& p, int gn, int sn, int dn) {
        long long len = std::min<long long>(static_cast<long long>(g1) - g0, static_cast<long long>(s1) - s0);
        const long long shift = std::max({0LL, -static_cast<long long>(g0), -static_cast<long long>(s0),
                                          -static_cast<long long>(p)});
        const long long ng0 = g0 + shift, ns0 = s0 + shift, np = p + shift;
        len -= shift;
        len = std::min({len, gn - ng0, sn - ns0, dn - np});
        if (len <= 0)
            return false;
        g0 = static_cast<int>(ng0);
        s0 = static_cast<int>(ns0);
        p = static_cast<int>(np);
        g1 = static_cast<int>(ng0 + len);
        s1 = static_cast<int>(ns0 + len);
        return true;
    };
    // When the rows leave nothing, the columns have already been changed, so the caller must drop
    // the regions on false.
    return clip_axis(g.x0, g.x1, s.x0, s.x1, px, gw, sw, dw) && clip_axis(g.y0, g.y1, s.y0, s.y1, py, gh, sh, dh);
}

}  // namespace

template <typename Sample, typename Acc>
CrossSmartBlurInternalTyped<Sample, Acc>::CrossSmartBlurInternalTyped(int guide_channels, int source_channels)
    : CrossSmartBlurInternal(guide_channels, source_channels)
{
}

template <typename Sample, typename Acc>
void CrossSmartBlurInternalTyped<Sample, Acc>::set_range_threshold(double t)
{
    const double v = sizeof(Sample) == 1 ? (255.0 * t) * (255.0 * t) + 1.0 : (65535.0 * t + 255.0) * (65535.0 * t + 255.0);
    // Half the range of Acc leaves room for T + delta, which could otherwise wrap, even to a
    // divisor of 0. At t = 0.1 the 8-bit T is 651.
    const double top = static_cast<double>(std::numeric_limits<Acc>::max()) / 2.0;
    if (!(v >= 1.0))
        range_threshold = 1;
    else if (v >= top)
        range_threshold = static_cast<Acc>(top);
    else
        range_threshold = static_cast<Acc>(v);
}

template <typename Sample, typename Acc>
bool CrossSmartBlurInternalTyped<Sample, Acc>::accepts(const ZGeneralPixelMap* map)
{
    if (!map || map->inq_is_empty())
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    return sizeof(Sample) == 1 ? (f == zpf_y8 || f == zpf_bgra8) : (f == zpf_y16 || f == zpf_bgra16);
}

template <typename Sample, typename Acc>
void CrossSmartBlurInternalTyped<Sample, Acc>::apply(ZGeneralPixelMap** inputs, ZIntRect* rects,
                                                     ZGeneralPixelMap** outputs, ZIntVector2& offset, ZIntVector2&,
                                                     int band)
{
    if (!inputs || !rects || !outputs)
        return;
    if (band < 0 || band >= s_n_band_kernels) {
        VWarn("CrossSmartBlurInternal::apply -- band %d outside 0 .. 63\n", band);
        return;
    }
    const ZGeneralPixelMap* guide = inputs[0];
    const ZGeneralPixelMap* source = inputs[1];
    ZGeneralPixelMap* dest = outputs[0];
    // A count of 3 on a one-sample map would read past the pixel, so it is refused. A count of 1
    // on a colour map passes and uses the first sample of a pixel.
    if (!accepts(guide) || !accepts(source) || !accepts(dest) || channels_of(dest) != channels_of(source) ||
        (guide_channels != 1 && guide_channels != 3) || (source_channels != 1 && source_channels != 3) ||
        (guide_channels == 3 && guide->inq_pixelformat_v()) || (source_channels == 3 && source->inq_pixelformat_v())) {
        VWarn("CrossSmartBlurInternal::apply -- maps of an unexpected format\n");
        return;
    }
    if (rects[0].inq_is_null() || rects[1].inq_is_null())
        return;
    Rect RG = rect_of(rects[0]), RS = rect_of(rects[1]);
    int px = offset.x, py = offset.y;
    if (!clip_regions(RG, RS, px, py, guide->inq_width(), guide->inq_height(), source->inq_width(),
                      source->inq_height(), dest->inq_width(), dest->inq_height()))
        return;
    // A NaN radius would reach build_kernel as sigma and make its conversion to int undefined.
    if (!std::isfinite(radius) || !std::isfinite(scale_mix))
        return;

    const double m = (1.0 - scale_mix) * 0.3 + 0.2 * scale_mix;
    // The largest radius kept: kernels of a few thousand taps.
    const double r = std::min(radius, 4096.0);
    const double dd = std::max(1.0, r * m);
    // Radius 25 at mix 0 gives 7.5, so d is 7. Pass 1 then has sigma 22.9 and step 7, with offsets
    // up to 21; pass 2 has sigma 7 and step 2, with offsets up to 6. That is 7 taps per pass and
    // axis, against 51 for one dense pass.
    const int d = static_cast<int>(std::min(dd, 4096.0));
    const View<Sample> G = view_of<Sample>(guide, 0, 0);
    const View<Sample> S = view_of<Sample>(source, 0, 0);
    const Acc T = range_threshold;

    if (d == 1) {
        const double sigma = std::max(static_cast<double>(static_cast<float>(r)), 0.001);
        build_kernel(band, sigma, 1);
        kernel_pass_any<Sample, Acc>(guide_channels, source_channels, G, RG, S, RS.x0, RS.y0, dest, px, py,
                                     band_kernels[band], T);
        return;
    }

    // The grown regions, of one size, inside their maps.
    const int gl = std::min({d, RG.x0, RS.x0}), gt = std::min({d, RG.y0, RS.y0});
    const int gr = std::min({d, guide->inq_width() - RG.x1, source->inq_width() - RS.x1});
    const int gb = std::min({d, guide->inq_height() - RG.y1, source->inq_height() - RS.y1});
    const Rect RG2{RG.x0 - gl, RG.y0 - gt, RG.x1 + gr, RG.y1 + gb};
    const Rect RS2{RS.x0 - gl, RS.y0 - gt, RS.x1 + gr, RS.y1 + gb};
    // Scratch over the grown source region only.
    ZGeneralPixelMap scratch(RS2.w(), RS2.h(), source->inq_pixelformat());
    scratch.clear();

    const double sigma1 = std::max(static_cast<double>(static_cast<float>(r - 0.3 * d)), 0.001);
    build_kernel(band, sigma1, d);
    kernel_pass_any<Sample, Acc>(guide_channels, source_channels, G, RG2, S, RS2.x0, RS2.y0, &scratch, 0, 0,
                                 band_kernels[band], T);

    const int step2 = static_cast<int>(std::max(1.0, m * d));
    build_kernel(band, std::max(static_cast<double>(d), 0.001), step2);
    // Shifts scratch pixel (0, 0) to the corner of RS2: with RS.x0 = 10 grown by 7, source column
    // 10 is read from scratch column 7. The guide is the unfiltered G in both passes.
    const View<Sample> S2 = view_of<Sample>(&scratch, RS2.x0, RS2.y0);
    kernel_pass_any<Sample, Acc>(guide_channels, source_channels, G, RG, S2, RS.x0, RS.y0, dest, px, py,
                                 band_kernels[band], T);
}

template class CrossSmartBlurInternalTyped<unsigned char, unsigned int>;
template class CrossSmartBlurInternalTyped<unsigned short, unsigned long long>;
