#include "HLXVisionLib/Processing/VLayeredMeshWarp.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Processing/VMeshWarpBands.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HLXVisionLib {

namespace {

using namespace mesh_warp_detail;

typedef ZGeneralPixelMap::WEdge Edge;

// Rows of one band of the targets.
const int band_rows = 16;

// One layer's pyramid level as the span loops read it and the target row
// it writes.
struct Plane
{
    const unsigned char* data;
    std::ptrdiff_t stride;
    unsigned char* out;
    bool colour;
};

// The layers of a pass: their levels (the same sizes for every layer) and
// targets.
struct Pass
{
    std::vector<std::vector<const ZGeneralPixelMap*>> levels;  // [layer][level]
    std::vector<ZGeneralPixelMap*> targets;
};

// The four neighbours of a sample: (x0, y0), (x0 + 1, y0), (x0, y0 + 1),
// (x0 + 1, y0 + 1), byte c of each.
inline uint32_t interp(const unsigned char* const p[4], const uint32_t w[4], int c)
{
    return w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c] + w[3] * p[3][c];
}

// The alpha-weighted colour rule of 8-bit colour targets.
void write_colour(unsigned char* o, const unsigned char* const p[4], const uint32_t w[4])
{
    const uint32_t pa = interp(p, w, 3);
    const uint32_t ua = (pa + 8192u) >> 14;
    if (ua == 255u) {
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<unsigned char>((interp(p, w, c) + 8192u) >> 14);
        o[3] = 255;
        return;
    }
    if (ua == 0)
        return;
    uint32_t wa[4];
    for (int i = 0; i < 4; ++i)
        wa[i] = w[i] * p[i][3];
    const uint32_t da = o[3];
    if (da == 0) {
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<unsigned char>(
                (wa[0] * p[0][c] + wa[1] * p[1][c] + wa[2] * p[2][c] + wa[3] * p[3][c]) / pa);
        o[3] = static_cast<unsigned char>(ua);
        return;
    }
    const uint32_t keep = (255u - ua) * 16384u;
    for (int c = 0; c < 3; ++c) {
        const uint32_t sum = wa[0] * p[0][c] + wa[1] * p[1][c] + wa[2] * p[2][c] + wa[3] * p[3][c];
        o[c] = static_cast<unsigned char>((uint32_t(o[c]) * keep + sum + (1u << 21)) >> 22);
    }
    o[3] = static_cast<unsigned char>(ua);
}

#if defined(__SSE2__)
// The colour rule of a sample whose neighbours lie inside the level: the
// four sums by 16-bit products, opaque results stored at once.
inline void sample_colour(unsigned char* o, const unsigned char* ra, std::ptrdiff_t stride, __m128i wa, __m128i wb,
                          const uint32_t w[4])
{
    const __m128i z = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra)), z);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra + stride)), z);
    a = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 8));
    b = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 8));
    __m128i r = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(a, wa), _mm_madd_epi16(b, wb)), _mm_set1_epi32(8192)), 14);
    r = _mm_packs_epi32(r, r);
    r = _mm_packus_epi16(r, r);
    const uint32_t px = uint32_t(_mm_cvtsi128_si32(r));
    if ((px >> 24) == 255u) {
        std::memcpy(o, &px, 4);
        return;
    }
    const unsigned char* const p[4] = {ra, ra + 4, ra + stride, ra + stride + 4};
    write_colour(o, p, w);
}
#endif

#ifdef KY_MESH_WARP_AVX2
inline __m128i load8(const unsigned char* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The rounded channel sums of two colour pixels whose neighbour pairs start
// at a and b: the four sums of a in the low lanes, of b in the high ones.
__attribute__((target("avx2"))) inline __m256i colour_pair(const unsigned char* a, const unsigned char* b,
                                                           std::ptrdiff_t stride, __m256i wa, __m256i wb)
{
    // b0 g0 r0 a0 b1 g1 r1 a1 to b0 b1 g0 g1 r0 r1 a0 a1, for both pixels.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i top = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_unpacklo_epi64(load8(a), load8(b)), order));
    const __m256i bottom =
        _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_unpacklo_epi64(load8(a + stride), load8(b + stride)), order));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(top, wa), _mm256_madd_epi16(bottom, wb));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8192)), 14);
}

// Eight pixels at a time whose neighbours all lie inside the level: the
// positions and weights in vector lanes, each layer sampled by the scalar
// rule's integer arithmetic lane for lane. A grey layer whose eight pixels'
// neighbours lie within 16 columns of one or two row pairs reads each row
// once, 16 bytes, and shuffles the pixels' pairs out of it; colour layers
// read each pixel's two neighbour pairs and sum two pixels a vector.
struct GroupSteps
{
    // Lane k's offset from the group's first position: k (du, dv).
    __m256i step_u, step_v;
    uint32_t du, dv;
    int cols;
};

// The group of eight pixels from position (u, v) on, the span's pixels
// first to first + 7. The first `drawn` of them are already drawn: grey
// and opaque colour pixels depend on the source alone and get the same
// bytes again, while a colour pixel that mixes with what its target holds
// is left as it is.
__attribute__((target("avx2"), always_inline)) inline void group_avx2(const std::vector<Plane>& planes,
                                                                      const GroupSteps& g, uint32_t u, uint32_t v,
                                                                      int first, int drawn)
{
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i pixel_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i pair_index[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                                   _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const EightPixels e = eight_pixels(u, v, g.step_u, g.step_v, g.du, g.dv);
    const __m256i wa = e.wa, wb = e.wb;
    const int32_t xa = e.xa, xb = e.xb, ya = e.ya, yb = e.yb;
    const __m256i x0 = _mm256_srai_epi32(e.p, 14), y0 = _mm256_srai_epi32(e.q, 14);
    alignas(32) int32_t col[8], row[8];
    alignas(32) uint32_t w[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(col), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), y0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w[0]), e.w00);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w[1]), e.w10);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w[2]), e.w01);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w[3]), e.w11);
    const int32_t x_lo = std::min(xa, xb), y_lo = std::min(ya, yb);
    const bool window = std::max(xa, xb) - x_lo <= 14 && std::max(ya, yb) - y_lo <= 1 && x_lo + 16 <= g.cols;
    __m128i pick = _mm_setzero_si128(), lower = _mm_setzero_si128();
    if (window) {
        pick = window_pick(x0, x_lo);
        lower = window_lower(y0, y_lo);
    }
    for (const Plane& pl : planes) {
        const std::ptrdiff_t stride = pl.stride;
        if (!pl.colour) {
            unsigned char* out = pl.out + first;
            if (window) {
                const unsigned char* r0 = pl.data + std::ptrdiff_t(y_lo) * stride + x_lo;
                const __m128i a = _mm_shuffle_epi8(load16(r0), pick);
                const __m128i b = _mm_shuffle_epi8(load16(r0 + stride), pick);
                if (ya == yb) {
                    store8(out, pair_sums(a, b, wa, wb));
                } else {
                    const __m128i c = _mm_shuffle_epi8(load16(r0 + 2 * stride), pick);
                    store8(out, pair_sums(_mm_blendv_epi8(a, b, lower), _mm_blendv_epi8(b, c, lower), wa, wb));
                }
                continue;
            }
            for (int i = 0; i < 8; ++i) {
                const unsigned char* a = pl.data + std::ptrdiff_t(row[i]) * stride + col[i];
                const unsigned char* b = a + stride;
                out[i] = static_cast<unsigned char>(
                    (w[0][i] * a[0] + w[1][i] * a[1] + w[2][i] * b[0] + w[3][i] * b[1] + 8192u) >> 14);
            }
            continue;
        }
        unsigned char* out = pl.out + 4 * first;
        const unsigned char* ra[8];
        for (int i = 0; i < 8; ++i)
            ra[i] = pl.data + std::ptrdiff_t(row[i]) * stride + std::ptrdiff_t(col[i]) * 4;
        __m256i sums[4];
        for (int j = 0; j < 4; ++j)
            sums[j] = colour_pair(ra[2 * j], ra[2 * j + 1], stride, _mm256_permutevar8x32_epi32(wa, pair_index[j]),
                                  _mm256_permutevar8x32_epi32(wb, pair_index[j]));
        // Pixels 0 2 4 6 1 3 5 7 after the packs, put back in order.
        const __m256i packed = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3])),
            pixel_order);
        const uint32_t alpha_full =
            uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(packed, opaque), opaque)));
        if ((alpha_full & 0x88888888u) == 0x88888888u) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
            continue;
        }
        alignas(32) uint32_t px[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(px), packed);
        for (int i = drawn; i < 8; ++i) {
            if ((px[i] >> 24) == 255u) {
                std::memcpy(out + 4 * i, &px[i], 4);
                continue;
            }
            const unsigned char* const nb[4] = {ra[i], ra[i] + 4, ra[i] + stride, ra[i] + stride + 4};
            const uint32_t wi[4] = {w[0][i], w[1][i], w[2][i], w[3][i]};
            write_colour(out + 4 * i, nb, wi);
        }
    }
}

// A span of n >= 8 pixels in groups of eight; one that ends part-way into
// a group draws its last eight pixels as one more group over the ones
// before them. Positions step in 32-bit modular arithmetic, so a pixel
// drawn twice has the same position, weights and bytes both times.
__attribute__((target("avx2"))) void span_avx2(const std::vector<Plane>& planes, int n, uint32_t u, uint32_t v,
                                               uint32_t du, uint32_t dv, int cols)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const GroupSteps g{_mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(du))),
                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(dv))), du, dv, cols};
    int done = 0;
    for (; n - done >= 8; done += 8)
        group_avx2(planes, g, u + uint32_t(done) * du, v + uint32_t(done) * dv, done, 0);
    if (done < n) {
        const int first = n - 8;
        group_avx2(planes, g, u + uint32_t(first) * du, v + uint32_t(first) * dv, first, done - first);
    }
}
#endif

// The pass's triangles drawn into every layer: the edges are the core
// renderer's (this class is one, over the first layer), each span is set up
// once and every pixel of it sampled from every layer's level.
class LayeredRenderer final : public ZGeneralPixelMap::WRenderTriangle
{
public:
    LayeredRenderer(ZMipMap* source, const int* source_points, const int* dest_points, const Pass& p)
        : WRenderTriangle(p.targets.front(), source, source_points, dest_points, ZGeneralPixelMap::zwinding_all),
          pass(p), planes(p.targets.size())
    {
    }

    void render_segment(int first_row, int row_count, Edge* left, Edge* right,
                        const ZGeneralPixelMap* source) override
    {
        rows<false>(first_row, row_count, left, right, source);
    }
    void render_segment_clip(int first_row, int row_count, Edge* left, Edge* right,
                             const ZGeneralPixelMap* source) override
    {
        rows<true>(first_row, row_count, left, right, source);
    }

private:
    template <bool Clip>
    void rows(int first_row, int row_count, Edge* left, Edge* right, const ZGeneralPixelMap* source);
    void span(int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int cols);
    void span_clip(int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int w, int h);

    const Pass& pass;
    std::vector<Plane> planes;
};

// Row by row as the core renderers step them: the span of pixel centres
// between the edges, its first position and step rounded the same way; in
// the clipped form a span whose first and last samples (and so all between)
// lie inside the level is drawn without tests.
template <bool Clip>
void LayeredRenderer::rows(int first_row, int row_count, Edge* left, Edge* right, const ZGeneralPixelMap* source)
{
    if (row_count <= 0)
        return;
    const size_t no_layers = planes.size();
    const int64_t clip_l = clip_left >> 14, clip_r = clip_right >> 14;
    if (!source) {
        // Without a source level grey layers clear their spans, colour
        // layers keep them.
        for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
            const int64_t m = std::max((left->x + 8192) >> 14, clip_l);
            const int64_t end = std::min((right->x + 8192) >> 14, clip_r);
            if (m >= end)
                continue;
            for (size_t l = 0; l < no_layers; ++l)
                if (pass.targets[l]->pixelformat == zpf_y8)
                    std::memset(pass.targets[l]->inq_row(first_row + i) + m, 0, size_t(end - m));
        }
        return;
    }
    // The level the first layer samples is the same level of every layer.
    size_t level = 0;
    while (level + 1 < pass.levels[0].size() && pass.levels[0][level] != source)
        ++level;
    for (size_t l = 0; l < no_layers; ++l) {
        const ZGeneralPixelMap* s = pass.levels[l][level];
        planes[l].data = s->data;
        planes[l].stride = s->bytes_per_row;
        planes[l].colour = s->pixelformat == zpf_bgra8;
    }
    const int sw = source->width, sh = source->height;
    WindowsAhead asked;
    for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
        LevelWindow ahead, fresh;
        if (window_ahead(*left, *right, prefetch_rows, sw, sh, &ahead) && asked.fresh_rows(ahead, &fresh))
            for (const Plane& p : planes)
                prefetch_window(p.data, p.stride, p.colour ? 4 : 1, fresh);
        RowSpan s;
        if (!row_span(*left, *right, clip_l, clip_r, &s))
            continue;
        for (size_t l = 0; l < no_layers; ++l)
            planes[l].out = pass.targets[l]->inq_row(first_row + i) + s.m * (planes[l].colour ? 4 : 1);
        if (Clip && !row_span_inside(s, sw, sh)) {
            span_clip(s.n, uint32_t(s.u), uint32_t(s.v), uint32_t(s.du), uint32_t(s.dv), sw, sh);
            continue;
        }
        span(s.n, uint32_t(s.u), uint32_t(s.v), uint32_t(s.du), uint32_t(s.dv), sw);
    }
}

// Every sample's neighbours lie inside the level.
void LayeredRenderer::span(int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int cols)
{
    const size_t no_layers = planes.size();
    int i = 0;
#ifdef KY_MESH_WARP_AVX2
    if (n >= 8 && have_avx2()) {
        span_avx2(planes, n, u, v, du, dv, cols);
        return;
    }
#else
    (void)cols;
#endif
    for (; i < n; ++i, u += du, v += dv) {
        const int32_t px = int32_t(u - 8192u), py = int32_t(v - 8192u);
        const Weights wt(px, py);
        const int x0 = px >> 14, y0 = py >> 14;
#if defined(__SSE2__)
        const __m128i wa = _mm_set1_epi32(int32_t(wt.w[0] | (wt.w[1] << 16)));
        const __m128i wb = _mm_set1_epi32(int32_t(wt.w[2] | (wt.w[3] << 16)));
#endif
        for (size_t l = 0; l < no_layers; ++l) {
            const Plane& p = planes[l];
            if (p.colour) {
                const unsigned char* a = p.data + y0 * p.stride + std::ptrdiff_t(x0) * 4;
#if defined(__SSE2__)
                sample_colour(p.out + 4 * i, a, p.stride, wa, wb, wt.w);
#else
                const unsigned char* const q[4] = {a, a + 4, a + p.stride, a + p.stride + 4};
                write_colour(p.out + 4 * i, q, wt.w);
#endif
            } else {
                const unsigned char* a = p.data + y0 * p.stride + x0;
                p.out[i] = wt.sample(a, 1, a + p.stride, 1);
            }
        }
    }
}

// Samples outside the bilinear rectangle leave their pixels as they are;
// neighbours beyond the level are held to its border pixels.
void LayeredRenderer::span_clip(int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int w, int h)
{
    const size_t no_layers = planes.size();
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        const int32_t px = int32_t(u - 8192u), py = int32_t(v - 8192u);
        if (px < bilinear_rect.x0 || px >= bilinear_rect.x1 || py < bilinear_rect.y0 || py >= bilinear_rect.y1)
            continue;
        const Weights wt(px, py);
        const int x0 = px >> 14, y0 = py >> 14;
        int xa = x0, xb = x0 + 1, ya = y0, yb = y0 + 1;
        if (x0 < 0)
            xa = xb = 0;
        if (y0 < 0)
            ya = yb = 0;
        if (x0 >= w - 1)
            xa = xb = w - 1;
        if (y0 >= h - 1)
            ya = yb = h - 1;
        for (size_t l = 0; l < no_layers; ++l) {
            const Plane& p = planes[l];
            const int bpp = p.colour ? 4 : 1;
            const unsigned char* ra = p.data + ya * p.stride;
            const unsigned char* rb = p.data + yb * p.stride;
            const unsigned char* const q[4] = {ra + std::ptrdiff_t(xa) * bpp, ra + std::ptrdiff_t(xb) * bpp,
                                               rb + std::ptrdiff_t(xa) * bpp, rb + std::ptrdiff_t(xb) * bpp};
            if (p.colour)
                write_colour(p.out + 4 * i, q, wt.w);
            else
                p.out[i] = static_cast<unsigned char>((interp(q, wt.w, 0) + 8192u) >> 14);
        }
    }
}

// Whether two layers can share a pass: the same source size and pyramid
// setting, the same target size.
bool same_pass(const VLayeredMeshWarp::Layer& a, const VLayeredMeshWarp::Layer& b)
{
    return a.source->inq_width() == b.source->inq_width() && a.source->inq_height() == b.source->inq_height() &&
           a.source->inq_build_levels() == b.source->inq_build_levels() &&
           a.source->inq_no_levels() == b.source->inq_no_levels() && a.target->width == b.target->width &&
           a.target->height == b.target->height;
}

// The layers drawn in one pass, as warp_image draws each: every band's rows
// filled, then the triangles reaching it drawn over the content's pixels.
void draw_pass(const std::vector<VLayeredMeshWarp::Layer>& layers, const VRect& content, const VMesh& mesh,
               const VPoint2DVec& target_points, const VLayeredMeshWarp::RowsDrawn* rows_drawn)
{
    ZMipMap* leader = layers.front().source;
    ZGeneralPixelMap* first = layers.front().target;
    const int cols = first->width, rows = first->height;
    const VRect target_rect(*first);
    const ZIntVector sv = flipped_fixed_point(*mesh.inq_point_vec().inq_p_points(), VPoint2D(0, 0), leader->inq_height());
    const VPoint2DVec placed = VWarpImage::transform_to_target_image(target_points, target_rect, content);
    const ZIntVector tv = flipped_fixed_point(*placed.inq_p_points(), VPoint2D(0, 0), rows);
    const VRect source_rect(static_cast<double>(leader->inq_width()), static_cast<double>(leader->inq_height()));
    VRect area = VWarpImage::inq_image_content_rect_within_target_image(source_rect, target_rect, content, false)
                     .inq_intersection(target_rect);
    const std::vector<ZIntRect> clips = VWarpImage::calculate_clipping_rects(area, target_rect);
    const ZIntRect drawn = clips.empty() ? ZIntRect(ZIntVector2(0, 0), ZIntVector2(0, 0))
                                         : ZIntRect(ZIntVector2(clips.front().x0, clips.front().y0),
                                                    ZIntVector2(clips.back().x1, clips.back().y1));

    Pass pass;
    for (const VLayeredMeshWarp::Layer& layer : layers) {
        ZMipMap* s = layer.source;
        std::vector<const ZGeneralPixelMap*> levels;
        for (int level = 0; level < std::max(1, s->inq_build_levels() ? s->inq_no_levels() : 1); ++level)
            levels.push_back(s->inq_pixmap(level));
        pass.levels.push_back(std::move(levels));
        pass.targets.push_back(layer.target);
    }
    const ZGeneralPixelMap* l0 = pass.levels[0][0];
    // The rasteriser draws from no empty picture and into no map beyond its
    // range; the fill is made all the same.
    bool draw = l0 && !l0->inq_is_empty() && cols <= max_side && rows <= max_side && l0->width <= max_side &&
                l0->height <= max_side;
    for (const std::vector<const ZGeneralPixelMap*>& levels : pass.levels)
        for (const ZGeneralPixelMap* level : levels)
            draw = draw && level;
    const std::vector<OrderedTriangle> tris =
        draw ? ordered_triangles(mesh.inq_z_tris_int_internal(), sv, tv, "VLayeredMeshWarp::warp_images") : std::vector<OrderedTriangle>();
    const int n = (rows + band_rows - 1) / band_rows;
    const std::vector<std::vector<int>> reaching = triangles_by_band(tris, tv.inq_data(), n, band_rows);
    const int team = VParallelTeam(4LL * cols * rows * static_cast<long long>(layers.size()));
    const int* sp = sv.inq_data();
    const int* dp = tv.inq_data();
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int y0 = i * band_rows, y1 = std::min(rows, y0 + band_rows);
        const ZIntRect band(ZIntVector2(0, y0), ZIntVector2(cols, y1));
        for (ZGeneralPixelMap* target : pass.targets) {
            if (target->pixelformat == zpf_bgra8)
                target->fill_rect(Z8_Pixel_tag(45, 45, 45, 255), band);
            else
                target->fill_rect(static_cast<unsigned char>(0), band);
        }
        const ZIntRect clip(ZIntVector2(drawn.x0, std::max(drawn.y0, y0)), ZIntVector2(drawn.x1, std::min(drawn.y1, y1)));
        if (clip.x1 > clip.x0 && clip.y1 > clip.y0 && !reaching[static_cast<size_t>(i)].empty()) {
            LayeredRenderer renderer(leader, sp, dp, pass);
            renderer.set_clip(l0);
            renderer.set_dest_clip(clip);
            for (int k : reaching[static_cast<size_t>(i)]) {
                const OrderedTriangle& t = tris[static_cast<size_t>(k)];
                renderer.render_triangle(t.a, t.b, t.c, t.i0, t.i1, t.i2);
            }
        }
        if (rows_drawn)
            (*rows_drawn)(y0, y1);
    }
}

}  // namespace

bool VLayeredMeshWarp::inq_layer_fits_pass(const Layer& layer)
{
    if (!layer.source || !layer.target || layer.target->inq_is_empty())
        return false;
    const ZGeneralPixelMap* l0 = layer.source->inq_pixmap(0);
    if (!l0 || layer.target->flags != ZGeneralPixelMap::flag_bilinear)
        return false;
    const zpixelformat_t f = layer.target->pixelformat;
    return (f == zpf_y8 || f == zpf_bgra8) && l0->pixelformat == f;
}

void VLayeredMeshWarp::warp_images(const std::vector<Layer>& layers, const VRect& content, const VMesh& mesh,
                                   const VPoint2DVec& target_points)
{
    warp_images(layers, content, mesh, target_points, RowsDrawn());
}

void VLayeredMeshWarp::warp_images(const std::vector<Layer>& layers, const VRect& content, const VMesh& mesh,
                                   const VPoint2DVec& target_points, const RowsDrawn& rows_drawn)
{
    std::vector<Layer> pass, alone;
    for (size_t k = 0; k < layers.size(); ++k) {
        const Layer& layer = layers[k];
        if (!layer.source || !layer.target) {
            VWarn("VLayeredMeshWarp::warp_images -- a layer has no picture or no target\n");
            continue;
        }
        if (layer.target->inq_is_empty())
            continue;
        bool repeated = false;
        for (size_t j = 0; j < layers.size(); ++j)
            repeated = repeated || (j != k && layers[j].target == layer.target);
        if (!repeated && inq_layer_fits_pass(layer) && (pass.empty() || same_pass(pass.front(), layer)))
            pass.push_back(layer);
        else
            alone.push_back(layer);
    }
    // The bands go to rows_drawn only when the pass draws every target.
    const bool by_band = rows_drawn && alone.empty() && !pass.empty();
    if (!pass.empty())
        draw_pass(pass, content, mesh, target_points, by_band ? &rows_drawn : nullptr);
    for (const Layer& layer : alone)
        VWarpImage::warp_image(layer.source, layer.target, content, mesh, target_points);
    if (rows_drawn && !by_band && !alone.empty())
        rows_drawn(0, (pass.empty() ? alone : pass).front().target->height);
}

}  // namespace HLXVisionLib
