#include "BodySculpting/Manipulation/SmartBlurInternal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace BodySculpting {

namespace {

// A map read at logical coordinates: (u, v) is pixel (u - ox, v - oy).
template <typename Sample>
struct View
{
    const ZGeneralPixelMap* map = nullptr;
    int ox = 0, oy = 0;
    int stride = 1;

    const Sample* at(int u, int v) const
    {
        return map->inq_row_as<Sample>(v - oy) + static_cast<std::ptrdiff_t>(u - ox) * stride;
    }
    bool inside(int u, int v) const
    {
        return u - ox >= 0 && u - ox < map->inq_width() && v - oy >= 0 && v - oy < map->inq_height();
    }
};

template <typename Sample>
View<Sample> view_of(const ZGeneralPixelMap* map, int ox = 0, int oy = 0)
{
    View<Sample> v;
    v.map = map;
    v.ox = ox;
    v.oy = oy;
    v.stride = map ? map->inq_bytes_per_pixel() / static_cast<int>(sizeof(Sample)) : 1;
    return v;
}

struct Rect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

struct Kernel
{
    int R;
    int step;
    const std::int32_t* weight;
};

template <typename Acc, int CH, typename Sample>
inline Acc sqr_dist(const Sample* a, const Sample* b)
{
    Acc d = 0;
    for (int c = 0; c < CH; ++c) {
        const long long e = static_cast<long long>(a[c]) - b[c];
        d = static_cast<Acc>(d + static_cast<Acc>(e * e));
    }
    return d;
}

// One separable filtering of region A of the source S (logical size W x H)
// into D at (px, py). The guide Gd (logical coordinates shifted by gx, gy
// from the source's) is read when GUIDED; outside it counts as 0.
template <typename Sample, typename Acc, int CH, bool GUIDED>
void pass(const View<Sample>& S, int W, int H, const Rect& A, const View<Sample>& Gd, int gx, int gy,
          ZGeneralPixelMap* D, int px, int py, const Kernel& k, Acc T)
{
    constexpr int b = sizeof(Sample) * 8;
    constexpr Acc M = static_cast<Acc>((1u << b) - 1u);
    const int R = k.R, step = std::max(1, k.step);
    const Rect E{std::max(0, A.x0 - R), A.y0, std::min(W, A.x1 + R), A.y1};
    if (E.w() <= 0 || E.h() <= 0 || A.w() <= 0)
        return;
    const int ew = E.w();
    auto guide_at = [&](int u, int v) -> Acc {
        return Gd.inside(u + gx, v + gy) ? static_cast<Acc>(*Gd.at(u + gx, v + gy)) : Acc(0);
    };
    // Intermediate colours, and the intermediate guide when guided.
    std::vector<Sample> I(static_cast<size_t>(ew) * E.h() * CH);
    std::vector<Sample> IG(GUIDED ? static_cast<size_t>(ew) * E.h() : 0);
    std::vector<Acc> sw(static_cast<size_t>(ew)), sv(static_cast<size_t>(ew) * CH), sg(GUIDED ? ew : 0);
    std::vector<Acc> gate(GUIDED ? ew : 0);

    for (int y = E.y0; y < E.y1; ++y) {
        std::fill(sw.begin(), sw.end(), Acc(0));
        std::fill(sv.begin(), sv.end(), Acc(0));
        if (GUIDED) {
            std::fill(sg.begin(), sg.end(), Acc(0));
            for (int x = E.x0; x < E.x1; ++x)
                gate[static_cast<size_t>(x - E.x0)] = guide_at(x, y);
        }
        const int lo = std::max(0, y - R), hi = std::min(H - 1, y + R);
        // Offsets o = m step with lo <= y + o <= hi.
        const int m0 = -((y - lo) / step), m1 = (hi - y) / step;
        for (int mm = m0; mm <= m1; ++mm) {
            const int o = mm * step, yy = y + o;
            const Acc kw = static_cast<Acc>(k.weight[o + R]);
            for (int x = E.x0; x < E.x1; ++x) {
                const size_t e = static_cast<size_t>(x - E.x0);
                if (GUIDED && gate[e] == 0)
                    continue;
                const Sample* c = S.at(x, y);
                const Sample* s = S.at(x, yy);
                const Acc dist = sqr_dist<Acc, CH>(c, s);
                Acc w;
                if (GUIDED) {
                    const Acc g = guide_at(x, yy);
                    w = static_cast<Acc>(static_cast<Acc>(static_cast<Acc>(kw * g) >> b) * T) / static_cast<Acc>(T + dist);
                    sg[e] = static_cast<Acc>(sg[e] + g * w);
                } else {
                    w = static_cast<Acc>(kw * T) / static_cast<Acc>(T + dist);
                }
                sw[e] = static_cast<Acc>(sw[e] + w);
                for (int ch = 0; ch < CH; ++ch)
                    sv[e * CH + ch] = static_cast<Acc>(sv[e * CH + ch] + w * s[ch]);
            }
        }
        Sample* irow = I.data() + static_cast<size_t>(y - E.y0) * ew * CH;
        Sample* igrow = GUIDED ? IG.data() + static_cast<size_t>(y - E.y0) * ew : nullptr;
        for (int x = E.x0; x < E.x1; ++x) {
            const size_t e = static_cast<size_t>(x - E.x0);
            const Sample* c = S.at(x, y);
            if (!GUIDED) {
                for (int ch = 0; ch < CH; ++ch)
                    irow[e * CH + ch] = sw[e] == 0 ? c[ch] : static_cast<Sample>(sv[e * CH + ch] / sw[e]);
                continue;
            }
            const Acc m = gate[e];
            if (m == 0 || sw[e] == 0) {
                for (int ch = 0; ch < CH; ++ch)
                    irow[e * CH + ch] = c[ch];
                igrow[e] = static_cast<Sample>(m);
                continue;
            }
            for (int ch = 0; ch < CH; ++ch) {
                const Acc mean = sv[e * CH + ch] / sw[e];
                irow[e * CH + ch] = static_cast<Sample>(static_cast<Acc>((M - m) * c[ch] + m * mean) >> b);
            }
            const Acc gmean = sg[e] / sw[e];
            igrow[e] = static_cast<Sample>(static_cast<Acc>(((M - m) + gmean) * m) >> b);
        }
    }

    // Horizontal stage into the destination.
    const int dstride = D->inq_bytes_per_pixel() / static_cast<int>(sizeof(Sample));
    for (int y = A.y0; y < A.y1; ++y) {
        const Sample* irow = I.data() + static_cast<size_t>(y - E.y0) * ew * CH;
        const Sample* igrow = GUIDED ? IG.data() + static_cast<size_t>(y - E.y0) * ew : nullptr;
        Sample* drow = D->inq_row_as<Sample>(py + y - A.y0);
        for (int x = A.x0; x < A.x1; ++x) {
            const int e = x - E.x0;
            const Sample* c = irow + static_cast<size_t>(e) * CH;
            Sample* d = drow + static_cast<std::ptrdiff_t>(px + x - A.x0) * dstride;
            Acc m = 0;
            if (GUIDED) {
                m = guide_at(x, y);
                if (m == 0) {
                    for (int ch = 0; ch < CH; ++ch)
                        d[ch] = c[ch];
                    continue;
                }
            }
            const int lo = std::max(0, x - R), hi = std::min(W - 1, x + R);
            const int m0 = -((x - lo) / step), m1 = (hi - x) / step;
            Acc total = 0;
            Acc acc[CH] = {};
            for (int mm = m0; mm <= m1; ++mm) {
                const int o = mm * step;
                const Sample* s = c + static_cast<std::ptrdiff_t>(o) * CH;
                const Acc dist = sqr_dist<Acc, CH>(c, s);
                const Acc kw = static_cast<Acc>(k.weight[o + R]);
                Acc w;
                if (GUIDED) {
                    const Acc g = igrow[e + o];
                    w = static_cast<Acc>(static_cast<Acc>(static_cast<Acc>(kw * g) >> b) * T) / static_cast<Acc>(T + dist);
                } else {
                    w = static_cast<Acc>(kw * T) / static_cast<Acc>(T + dist);
                }
                total = static_cast<Acc>(total + w);
                for (int ch = 0; ch < CH; ++ch)
                    acc[ch] = static_cast<Acc>(acc[ch] + w * s[ch]);
            }
            for (int ch = 0; ch < CH; ++ch) {
                if (total == 0) {
                    d[ch] = c[ch];
                } else if (GUIDED) {
                    const Acc mean = acc[ch] / total;
                    d[ch] = static_cast<Sample>(static_cast<Acc>((M - m) * c[ch] + m * mean) >> b);
                } else {
                    d[ch] = static_cast<Sample>(acc[ch] / total);
                }
            }
        }
    }
}

template <typename Sample, typename Acc>
void pass_any(int channels, bool guided, const View<Sample>& S, int W, int H, const Rect& A, const View<Sample>& Gd,
              int gx, int gy, ZGeneralPixelMap* D, int px, int py, const Kernel& k, Acc T)
{
    if (channels == 1 && guided)
        pass<Sample, Acc, 1, true>(S, W, H, A, Gd, gx, gy, D, px, py, k, T);
    else if (channels == 1)
        pass<Sample, Acc, 1, false>(S, W, H, A, Gd, gx, gy, D, px, py, k, T);
    else if (guided)
        pass<Sample, Acc, 3, true>(S, W, H, A, Gd, gx, gy, D, px, py, k, T);
    else
        pass<Sample, Acc, 3, false>(S, W, H, A, Gd, gx, gy, D, px, py, k, T);
}

}  // namespace

SmartBlurInternal::SmartBlurInternal(int channels, double radius_, bool guided)
    : channels(channels), guided(guided), radius(static_cast<float>(std::max(radius_, 0.001)))
{
    // A radius that is not a number blurs as little as possible.
    if (!(radius >= 0.001f))
        radius = 0.001f;
}

SmartBlurInternal::~SmartBlurInternal() = default;

void SmartBlurInternal::build_kernel(int band, float sigma, int kernel_radius, int step)
{
    ScratchSlot& slot = scratch[band];
    const int R = std::max(1, kernel_radius);
    slot.kernel.reset(new std::int32_t[static_cast<size_t>(2 * R + 1)]);
    const float s2 = sigma * sigma;
    const double scale = 100000.0 / R;
    for (int i = 0; i <= 2 * R; ++i) {
        const int k = (i - R) * (i - R);
        slot.kernel[i] = static_cast<std::int32_t>(std::exp(-1.5 * k / static_cast<double>(s2)) * scale);
    }
    slot.kernel_radius = R;
    slot.step = std::max(1, step);
}

template <typename Sample, typename Acc>
SmartBlurInternalTyped<Sample, Acc>::SmartBlurInternalTyped(int channels, double radius, bool guided)
    : SmartBlurInternal(channels, radius, guided)
{
}

template <typename Sample, typename Acc>
Acc SmartBlurInternalTyped<Sample, Acc>::inq_range_threshold(bool two_pass) const
{
    const double t = static_cast<double>(tolerance);
    const double base = two_pass ? (0.6 * t * 255.0) * (0.6 * t * 255.0) + 1.0 : (t * 255.0) * (t * 255.0) + 1.0;
    // The thresholds stay far inside the accumulators (at most a 1 tolerance).
    const double b = std::isfinite(base) ? std::clamp(base, 1.0, 65026.0) : 2602.0;
    if (sizeof(Sample) == 1)
        return static_cast<Acc>(b);
    return static_cast<Acc>(static_cast<float>(b) * 66049.0f);
}

template <typename Sample, typename Acc>
int SmartBlurInternalTyped<Sample, Acc>::inq_pass_split() const
{
    const float s = sampling_density;
    const float c = static_cast<float>((1.0 - s) * 0.3 + 0.2 * s);
    const float v = std::max(1.0f, radius * c);
    // Radii beyond a few thousand pixels blur as that.
    return static_cast<int>(std::min(v, 4096.0f));
}

template <typename Sample, typename Acc>
bool SmartBlurInternalTyped<Sample, Acc>::accepts(const ZGeneralPixelMap* map, int channels)
{
    if (!map || map->inq_is_empty())
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    if (sizeof(Sample) == 1)
        return channels == 1 ? (f == zpf_y8 || f == zpf_bgra8) : f == zpf_bgra8;
    return channels == 1 ? (f == zpf_y16 || f == zpf_bgra16) : f == zpf_bgra16;
}

template <typename Sample, typename Acc>
void SmartBlurInternalTyped<Sample, Acc>::apply(ZGeneralPixelMap** inputs, ZIntRect* rects,
                                                ZGeneralPixelMap** outputs, ZIntVector2& offset, ZIntVector2&, int band)
{
    if (!inputs || !rects || !outputs || (channels != 1 && channels != 3))
        return;
    if (band < 0 || band >= s_n_slots) {
        VWarn("SmartBlurInternal::apply_region -- band %d outside 0 .. 63\n", band);
        return;
    }
    const ZGeneralPixelMap* source = inputs[0];
    const ZGeneralPixelMap* guide = guided ? inputs[1] : nullptr;
    ZGeneralPixelMap* dest = outputs[0];
    if (!accepts(source, channels) || !accepts(dest, channels) || source == dest ||
        (guided && (!accepts(guide, 1) || !guide->inq_pixelformat_v() || guide->inq_width() != source->inq_width() ||
                    guide->inq_height() != source->inq_height()))) {
        VWarn("SmartBlurInternal::apply_region -- maps of an unexpected format\n");
        return;
    }
    const int W = source->inq_width(), H = source->inq_height();
    // The region inside the source, its output inside the destination.
    const ZIntRect& r = rects[0];
    if (r.inq_is_null())
        return;
    Rect A{r.x0, r.y0, r.x1, r.y1};
    int px = offset.x, py = offset.y;
    auto clip_axis = [](int& a0, int& a1, int& p, int n, int dn) {
        const long long shift = std::max({0LL, -static_cast<long long>(a0), -static_cast<long long>(p)});
        long long len = static_cast<long long>(a1) - a0 - shift;
        const long long na0 = a0 + shift, np = p + shift;
        len = std::min({len, n - na0, dn - np});
        if (len <= 0)
            return false;
        a0 = static_cast<int>(na0);
        a1 = static_cast<int>(na0 + len);
        p = static_cast<int>(np);
        return true;
    };
    if (!clip_axis(A.x0, A.x1, px, W, dest->inq_width()) || !clip_axis(A.y0, A.y1, py, H, dest->inq_height()))
        return;
    const int gx = guided ? rects[1].x0 - r.x0 : 0, gy = guided ? rects[1].y0 - r.y0 : 0;
    const View<Sample> S = view_of<Sample>(source), G = view_of<Sample>(guide);

    const float s = sampling_density;
    const float c = static_cast<float>((1.0 - s) * 0.3 + 0.2 * s);
    const int d = inq_pass_split();
    const float rad = radius >= 0.001f ? std::min(radius, 4096.0f) : 0.001f;
    if (d <= 1) {
        build_kernel(band, rad, static_cast<int>(std::ceil(rad)), 1);
        const Kernel k{scratch[band].kernel_radius, 1, scratch[band].kernel.get()};
        pass_any<Sample, Acc>(channels, guided, S, W, H, A, G, gx, gy, dest, px, py, k, inq_range_threshold(false));
        return;
    }
    const Acc T = inq_range_threshold(true);
    // Pass 1 over the grown region into a scratch map of that region.
    const Rect grown{std::max(0, A.x0 - d), std::max(0, A.y0 - d), std::min(W, A.x1 + d), std::min(H, A.y1 + d)};
    ZGeneralPixelMap work(grown.w(), grown.h(), source->inq_pixelformat());
    work.clear();
    const float sigma1 = std::max(static_cast<float>(rad - 0.3 * d), 0.001f);
    build_kernel(band, sigma1, static_cast<int>(std::ceil(sigma1)), d);
    {
        const Kernel k{scratch[band].kernel_radius, scratch[band].step, scratch[band].kernel.get()};
        pass_any<Sample, Acc>(channels, guided, S, W, H, grown, G, gx, gy, &work, 0, 0, k, T);
    }
    // Pass 2 from the scratch, read at the source's coordinates.
    const int step2 = static_cast<int>(std::max(1.0f, c * static_cast<float>(d)));
    build_kernel(band, static_cast<float>(d), d, step2);
    const Kernel k{scratch[band].kernel_radius, scratch[band].step, scratch[band].kernel.get()};
    const View<Sample> S2 = view_of<Sample>(&work, grown.x0, grown.y0);
    pass_any<Sample, Acc>(channels, guided, S2, W, H, A, G, gx, gy, dest, px, py, k, T);
}

template class SmartBlurInternalTyped<unsigned char, unsigned int>;
template class SmartBlurInternalTyped<unsigned short, unsigned long long>;

}  // namespace BodySculpting
