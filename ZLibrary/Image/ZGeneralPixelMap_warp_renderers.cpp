// Per-format triangle rasterisers of the mesh warp: the row and span loop
// shared by all renderers and the per-pixel rules of each.
#include "ZLibrary/Image/ZGeneralPixelMap_warp_renderers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ZLibrary/Image/ZMipMap.h"

namespace zwarp {

namespace {

template <int Bytes> struct Sample;
template <> struct Sample<1> { typedef uint8_t T; enum { max = 255 }; };
template <> struct Sample<2> { typedef uint16_t T; enum { max = 65535 }; };

// The source level as the per-pixel loops see it.
struct SourceView
{
    const unsigned char* data;
    std::ptrdiff_t stride;
    int w, h;
    int32_t nx1, ny1;            // nearest-sample rectangle (from (0, 0))
    int32_t bx0, by0, bx1, by1;  // bilinear-sample rectangle

    SourceView(const ZGeneralPixelMap::WRenderTriangle& rt, const ZGeneralPixelMap* s)
        : data(s->data), stride(s->bytes_per_row), w(s->width), h(s->height),
          nx1(rt.nearest_rect.x1), ny1(rt.nearest_rect.y1), bx0(rt.bilinear_rect.x0),
          by0(rt.bilinear_rect.y0), bx1(rt.bilinear_rect.x1), by1(rt.bilinear_rect.y1)
    {
    }
};

// The four neighbours of a bilinear sample and their weights (sum 16384).
struct Bilin
{
    const unsigned char* p[4];  // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    uint32_t w[4];
};

template <bool Clip, int SrcBpp>
inline bool bilinear_fetch(const SourceView& s, uint32_t u, uint32_t v, Bilin& b)
{
    const int32_t px = int32_t(u - 8192u);
    const int32_t py = int32_t(v - 8192u);
    if (Clip && (px < s.bx0 || px >= s.bx1 || py < s.by0 || py >= s.by1))
        return false;
    const int x0 = px >> 14;
    const int y0 = py >> 14;
    const uint32_t fx = uint32_t(px) & 16383u;
    const uint32_t fy = uint32_t(py) & 16383u;
    b.w[0] = ((16384u - fy) * (16384u - fx)) >> 14;
    b.w[1] = ((16384u - fy) * fx) >> 14;
    b.w[2] = ((16384u - fx) * fy) >> 14;
    b.w[3] = 16384u - b.w[0] - b.w[1] - b.w[2];
    int xa = x0, xb = x0 + 1, ya = y0, yb = y0 + 1;
    if (Clip) {
        if (x0 < 0)
            xa = xb = 0;
        if (y0 < 0)
            ya = yb = 0;
        if (x0 >= s.w - 1)
            xa = xb = s.w - 1;
        if (y0 >= s.h - 1)
            ya = yb = s.h - 1;
    }
    const unsigned char* ra = s.data + ya * s.stride;
    const unsigned char* rb = s.data + yb * s.stride;
    b.p[0] = ra + std::ptrdiff_t(xa) * SrcBpp;
    b.p[1] = ra + std::ptrdiff_t(xb) * SrcBpp;
    b.p[2] = rb + std::ptrdiff_t(xa) * SrcBpp;
    b.p[3] = rb + std::ptrdiff_t(xb) * SrcBpp;
    return true;
}

// Interpolated sum of channel c of the four neighbours.
template <class T> inline uint32_t interp(const Bilin& b, int c)
{
    return b.w[0] * reinterpret_cast<const T*>(b.p[0])[c] +
           b.w[1] * reinterpret_cast<const T*>(b.p[1])[c] +
           b.w[2] * reinterpret_cast<const T*>(b.p[2])[c] +
           b.w[3] * reinterpret_cast<const T*>(b.p[3])[c];
}

// Rounding of an interpolated sum from SrcBytes to DstBytes samples.
template <int SrcBytes, int DstBytes> struct Depth;
template <> struct Depth<1, 1> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 14; } };
template <> struct Depth<2, 2> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 14; } };
template <> struct Depth<1, 2> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 6; } };
template <> struct Depth<2, 1> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 22; } };

// A bilinear span: sample and write n pixels from (u, v) on.
template <class Rule, bool Clip>
inline void bilinear_span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                          uint32_t du, uint32_t dv)
{
    for (; n > 0; --n, out += Rule::dst_bpp, u += du, v += dv) {
        Bilin b;
        if (!bilinear_fetch<Clip, Rule::src_bpp>(s, u, v, b))
            continue;
        Rule::write(reinterpret_cast<typename Rule::DstT*>(out), b);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

template <int Bpp> struct PointRule
{
    enum { dst_bpp = Bpp, clears = 0 };
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        for (; n > 0; --n, out += Bpp, u += du, v += dv) {
            const int32_t x = int32_t(u);
            const int32_t y = int32_t(v);
            if (Clip && (x < 0 || x >= s.nx1 || y < 0 || y >= s.ny1))
                continue;
            std::memcpy(out, s.data + (y >> 14) * s.stride + std::ptrdiff_t(x >> 14) * Bpp, Bpp);
        }
    }
};

template <int SrcBytes, int DstBytes> struct GreyRule
{
    typedef typename Sample<SrcBytes>::T SrcT;
    typedef typename Sample<DstBytes>::T DstT;
    enum { src_bpp = SrcBytes, dst_bpp = DstBytes, clears = 1 };
    static void write(DstT* o, const Bilin& b)
    {
        o[0] = DstT(Depth<SrcBytes, DstBytes>::out(interp<SrcT>(b, 0)));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        bilinear_span<GreyRule, Clip>(s, out, n, u, v, du, dv);
    }
};

template <int SrcBytes, int DstBytes> struct ColourOnlyRule
{
    typedef typename Sample<SrcBytes>::T SrcT;
    typedef typename Sample<DstBytes>::T DstT;
    enum { src_bpp = 4 * SrcBytes, dst_bpp = 4 * DstBytes, clears = 0 };
    static void write(DstT* o, const Bilin& b)
    {
        for (int c = 0; c < 3; ++c)
            o[c] = DstT(Depth<SrcBytes, DstBytes>::out(interp<SrcT>(b, c)));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        bilinear_span<ColourOnlyRule, Clip>(s, out, n, u, v, du, dv);
    }
};

template <int SrcBytes, int DstBytes> struct StraightRule
{
    typedef typename Sample<SrcBytes>::T SrcT;
    typedef typename Sample<DstBytes>::T DstT;
    enum { src_bpp = 4 * SrcBytes, dst_bpp = 4 * DstBytes, clears = 0 };
    static void write(DstT* o, const Bilin& b)
    {
        for (int c = 0; c < 4; ++c)
            o[c] = DstT(Depth<SrcBytes, DstBytes>::out(interp<SrcT>(b, c)));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        bilinear_span<StraightRule, Clip>(s, out, n, u, v, du, dv);
    }
};

template <int Bytes, bool Composite> struct AlphaRule
{
    typedef typename Sample<Bytes>::T SrcT;
    typedef typename Sample<Bytes>::T DstT;
    // 32 bits hold every weighted term at 8 bits; 16 bits need 64.
    typedef typename std::conditional<Bytes == 1, uint32_t, uint64_t>::type Wide;
    enum { src_bpp = 4 * Bytes, dst_bpp = 4 * Bytes, clears = 0 };
    static const uint32_t M = Sample<Bytes>::max;
    static const int S = Bytes == 1 ? 22 : 30;

    static void write(DstT* o, const Bilin& b)
    {
        const SrcT* q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = reinterpret_cast<const SrcT*>(b.p[i]);
        const uint32_t p = interp<SrcT>(b, 3);
        const uint32_t ua = (p + 8192u) >> 14;
        if (ua == M) {
            for (int c = 0; c < 3; ++c)
                o[c] = DstT((interp<SrcT>(b, c) + 8192u) >> 14);
            o[3] = DstT(M);
            return;
        }
        if (ua == 0)
            return;
        Wide wa[4];
        for (int i = 0; i < 4; ++i)
            wa[i] = Wide(b.w[i]) * q[i][3];
        if (o[3] == 0) {
            for (int c = 0; c < 3; ++c) {
                const Wide sum = wa[0] * q[0][c] + wa[1] * q[1][c] + wa[2] * q[2][c] + wa[3] * q[3][c];
                o[c] = DstT(sum / p);
            }
            o[3] = DstT(ua);
            return;
        }
        const Wide keep = Wide(M - ua) * 16384u;
        const Wide half = Wide(1) << (S - 1);
        for (int c = 0; c < 3; ++c) {
            const Wide sum = wa[0] * q[0][c] + wa[1] * q[1][c] + wa[2] * q[2][c] + wa[3] * q[3][c];
            o[c] = DstT((Wide(o[c]) * keep + sum + half) >> S);
        }
        o[3] = DstT(Composite ? std::max<uint32_t>(o[3], ua) : ua);
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        bilinear_span<AlphaRule, Clip>(s, out, n, u, v, du, dv);
    }
};

// ---------------------------------------------------------------------------
// Rows and spans, shared by every renderer
// ---------------------------------------------------------------------------

namespace {

template <class Rule, bool Clip>
void render_rows(const ZGeneralPixelMap::WRenderTriangle& rt, int first_row, int row_count,
                 ZGeneralPixelMap::WEdge* left, ZGeneralPixelMap::WEdge* right,
                 const ZGeneralPixelMap* source)
{
    if (row_count <= 0)
        return;
    ZGeneralPixelMap* d = rt.dest;
    const int bpp = Rule::dst_bpp;
    const int64_t clip_l = rt.clip_left >> 14;
    const int64_t clip_r = rt.clip_right >> 14;
    if (!source) {
        for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
            const int64_t m = std::max((left->x + 8192) >> 14, clip_l);
            const int64_t end = std::min((right->x + 8192) >> 14, clip_r);
            if (Rule::clears && m < end)
                std::memset(d->inq_row(first_row + i) + m * bpp, 0, size_t(end - m) * bpp);
        }
        return;
    }
    const SourceView s(rt, source);
    for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
        const int64_t xl = left->x;
        const int64_t xr = right->x;
        const int64_t m = std::max((xl + 8192) >> 14, clip_l);
        const int64_t end = std::min((xr + 8192) >> 14, clip_r);
        if (m >= end)
            continue;
        // m < end implies xr > xl.
        const double k = 16384.0 / double(xr - xl);
        const int64_t du = rnd(double(right->u - left->u) * k);
        const int64_t dv = rnd(double(right->v - left->v) * k);
        const double w = double(m * 16384 + 8192 - xl) / 16384.0;
        const int64_t u = left->u + rnd(double(du) * w);
        const int64_t v = left->v + rnd(double(dv) * w);
        unsigned char* out = d->inq_row(first_row + i) + m * bpp;
        Rule::template span<Clip>(s, out, int(end - m), uint32_t(u), uint32_t(v), uint32_t(du),
                                  uint32_t(dv));
    }
}

}  // namespace

template <class Rule>
void WRenderTriangleT<Rule>::render_segment(int first_row, int row_count,
                                            ZGeneralPixelMap::WEdge* left,
                                            ZGeneralPixelMap::WEdge* right,
                                            const ZGeneralPixelMap* source)
{
    render_rows<Rule, false>(*this, first_row, row_count, left, right, source);
}

template <class Rule>
void WRenderTriangleT<Rule>::render_segment_clip(int first_row, int row_count,
                                                 ZGeneralPixelMap::WEdge* left,
                                                 ZGeneralPixelMap::WEdge* right,
                                                 const ZGeneralPixelMap* source)
{
    render_rows<Rule, true>(*this, first_row, row_count, left, right, source);
}

template class WRenderTriangleT<PointRule<1>>;
template class WRenderTriangleT<PointRule<2>>;
template class WRenderTriangleT<PointRule<4>>;
template class WRenderTriangleT<PointRule<8>>;
template class WRenderTriangleT<GreyRule<1, 1>>;
template class WRenderTriangleT<GreyRule<2, 2>>;
template class WRenderTriangleT<GreyRule<1, 2>>;
template class WRenderTriangleT<GreyRule<2, 1>>;
template class WRenderTriangleT<AlphaRule<1, false>>;
template class WRenderTriangleT<AlphaRule<1, true>>;
template class WRenderTriangleT<ColourOnlyRule<1, 1>>;
template class WRenderTriangleT<StraightRule<1, 1>>;
template class WRenderTriangleT<AlphaRule<2, false>>;
template class WRenderTriangleT<AlphaRule<2, true>>;
template class WRenderTriangleT<ColourOnlyRule<2, 2>>;
template class WRenderTriangleT<StraightRule<2, 2>>;
template class WRenderTriangleT<ColourOnlyRule<1, 2>>;
template class WRenderTriangleT<StraightRule<1, 2>>;
template class WRenderTriangleT<ColourOnlyRule<2, 1>>;
template class WRenderTriangleT<StraightRule<2, 1>>;

}  // namespace zwarp
