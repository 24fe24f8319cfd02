#include "HLXVisionLib/Processing/VPlanarMeshWarp.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Processing/VMeshWarpBands.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

using namespace mesh_warp_detail;

typedef ZGeneralPixelMap::WEdge Edge;

const int layers = 3;

// The planes as the rasteriser's rows see them: row 0 is the picture's
// bottom row (the colour maps' order), so one row down the map is one row
// up the image. Byte offsets from the bottom row's first pixel of plane 0.
struct Planes
{
    const unsigned char* source;
    std::ptrdiff_t source_stride;  // minus the source's columns
    std::ptrdiff_t source_plane;   // rows x columns of the source
    int source_cols;
    unsigned char* target;
    std::ptrdiff_t target_stride;
    std::ptrdiff_t target_plane;
};

#ifdef KY_MESH_WARP_AVX2
// Eight sums of one plane from its neighbours' words (x0 and x0 + 1 of row
// y0 in the low bytes, of row y0 + 1 in the high bytes) against the
// weights wa = w00 | w10 << 16 and wb = w01 | w11 << 16.
__attribute__((target("avx2"))) inline __m256i plane_sums(const uint32_t* words, __m256i top_pairs,
                                                          __m256i bottom_pairs, __m256i wa, __m256i wb)
{
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(w, top_pairs), wa),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(w, bottom_pairs), wb));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8192)), 14);
}

// Eight pixels at a time whose neighbours all lie inside the source; the
// arithmetic is the scalar rule's, lane for lane (positions and weights in
// vector lanes). When the eight pixels' neighbours lie within 16 columns of
// one or two row pairs (every step under about 1.75 pixels), each plane's
// rows are read once, 16 bytes a row, and the pixels' pairs shuffled out of
// them; otherwise each pixel's neighbours are read as two 16-bit words per
// plane. Returns the pixels drawn (a multiple of 8), with out, u and v
// moved past them.
__attribute__((target("avx2"))) int span_avx2(const Planes& planes, std::ptrdiff_t& out, int n, uint32_t& u,
                                              uint32_t& v, uint32_t du, uint32_t dv)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stride = _mm256_set1_epi32(int32_t(planes.source_stride));
    const __m256i step_u = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(du)));
    const __m256i step_v = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(dv)));
    // Bytes 0, 1 (or 2, 3) of each word to the low bytes of two 16-bit lanes.
    const __m256i top_pairs = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1,
                                               -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i bottom_pairs = _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2,
                                                  -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    const unsigned char* const source = planes.source;
    unsigned char* const target = planes.target;
    const std::ptrdiff_t source_plane = planes.source_plane, target_plane = planes.target_plane;
    const std::ptrdiff_t row = planes.source_stride;
    const int cols = planes.source_cols;
    int done = 0;
    for (; n - done >= 8; done += 8, out += 8) {
        const EightPixels e = eight_pixels(u, v, step_u, step_v, du, dv);
        const __m256i p = e.p, q = e.q, wa = e.wa, wb = e.wb;
        const int32_t xa = e.xa, xb = e.xb, ya = e.ya, yb = e.yb;
        u += 8 * du;
        v += 8 * dv;
        const int32_t x_lo = std::min(xa, xb), y_lo = std::min(ya, yb);
        if (std::max(xa, xb) - x_lo <= 14 && std::max(ya, yb) - y_lo <= 1 && x_lo + 16 <= cols) {
            const __m128i pick = window_pick(_mm256_srai_epi32(p, 14), x_lo);
            const unsigned char* r0 = source + std::ptrdiff_t(y_lo) * row + x_lo;
            if (ya == yb) {
                for (int l = 0; l < layers; ++l, r0 += source_plane)
                    store8(target + l * target_plane + out,
                           pair_sums(_mm_shuffle_epi8(load16(r0), pick), _mm_shuffle_epi8(load16(r0 + row), pick),
                                     wa, wb));
            } else {
                // The pixels one row lower (their lanes all ones) take the
                // window pair below.
                const __m128i lower = window_lower(_mm256_srai_epi32(q, 14), y_lo);
                for (int l = 0; l < layers; ++l, r0 += source_plane) {
                    const __m128i a = _mm_shuffle_epi8(load16(r0), pick);
                    const __m128i b = _mm_shuffle_epi8(load16(r0 + row), pick);
                    const __m128i c = _mm_shuffle_epi8(load16(r0 + 2 * row), pick);
                    store8(target + l * target_plane + out,
                           pair_sums(_mm_blendv_epi8(a, b, lower), _mm_blendv_epi8(b, c, lower), wa, wb));
                }
            }
            continue;
        }
        // Offsets fit in 32 bits: an image holds fewer than 2^31 bytes.
        alignas(32) int32_t off[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                           _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(q, 14), stride),
                                            _mm256_srai_epi32(p, 14)));
        alignas(32) uint32_t words[layers][8];
        for (int i = 0; i < 8; ++i) {
            const unsigned char* a = source + off[i];
            for (int l = 0; l < layers; ++l, a += source_plane) {
                uint16_t top, bottom;
                std::memcpy(&top, a, 2);
                std::memcpy(&bottom, a + row, 2);
                words[l][i] = uint32_t(top) | (uint32_t(bottom) << 16);
            }
        }
        for (int l = 0; l < layers; ++l)
            store8(target + l * target_plane + out, plane_sums(words[l], top_pairs, bottom_pairs, wa, wb));
    }
    return done;
}
#endif

// The rasteriser's triangles drawn into the planes: the edges and spans
// are the core renderer's, the samples those of its opaque colour rule.
class PlanarRenderer final : public ZGeneralPixelMap::WRenderTriangle
{
public:
    PlanarRenderer(ZGeneralPixelMap* dest, ZMipMap* source, const int* source_points, const int* dest_points,
                   const Planes& p)
        : WRenderTriangle(dest, source, source_points, dest_points, ZGeneralPixelMap::zwinding_all), planes(p)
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
    void span(std::ptrdiff_t out, int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) const;
    void span_clip(std::ptrdiff_t out, int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int w,
                   int h) const;

    Planes planes;
};

// Row by row as the core renderers step them: the span of pixel centres
// between the edges, its first position and step rounded the same way, and
// in the clipped form the whole span drawn without tests when its first and
// last samples (and so all between) lie inside the source.
template <bool Clip>
void PlanarRenderer::rows(int first_row, int row_count, Edge* left, Edge* right, const ZGeneralPixelMap* source)
{
    // Without a source level the colour rule draws nothing.
    if (row_count <= 0 || !source)
        return;
    const int64_t clip_l = clip_left >> 14, clip_r = clip_right >> 14;
    const int sw = source->width, sh = source->height;
    WindowsAhead asked;
    for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
        LevelWindow ahead, fresh;
        if (window_ahead(*left, *right, prefetch_rows, sw, sh, &ahead) && asked.fresh_rows(ahead, &fresh))
            for (int l = 0; l < layers; ++l)
                prefetch_window(planes.source + l * planes.source_plane, planes.source_stride, 1, fresh);
        RowSpan s;
        if (!row_span(*left, *right, clip_l, clip_r, &s))
            continue;
        const std::ptrdiff_t out = std::ptrdiff_t(first_row + i) * planes.target_stride + std::ptrdiff_t(s.m);
        if (Clip && !row_span_inside(s, sw, sh)) {
            span_clip(out, s.n, uint32_t(s.u), uint32_t(s.v), uint32_t(s.du), uint32_t(s.dv), sw, sh);
            continue;
        }
        span(out, s.n, uint32_t(s.u), uint32_t(s.v), uint32_t(s.du), uint32_t(s.dv));
    }
}

void PlanarRenderer::span(std::ptrdiff_t out, int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) const
{
#ifdef KY_MESH_WARP_AVX2
    if (n >= 8 && have_avx2())
        n -= span_avx2(planes, out, n, u, v, du, dv);
#endif
    const std::ptrdiff_t stride = planes.source_stride;
    for (; n > 0; --n, ++out, u += du, v += dv) {
        const int32_t px = int32_t(u - 8192u), py = int32_t(v - 8192u);
        const Weights wt(px, py);
        const unsigned char* a = planes.source + (py >> 14) * stride + (px >> 14);
        for (int l = 0; l < layers; ++l, a += planes.source_plane)
            planes.target[l * planes.target_plane + out] = wt.sample(a, 1, a + stride, 1);
    }
}

// Samples outside the bilinear rectangle leave their pixels as they are;
// neighbours beyond the source are held to its border pixels.
void PlanarRenderer::span_clip(std::ptrdiff_t out, int n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                               int w, int h) const
{
    const std::ptrdiff_t stride = planes.source_stride;
    for (; n > 0; --n, ++out, u += du, v += dv) {
        const int32_t px = int32_t(u - 8192u), py = int32_t(v - 8192u);
        if (px < bilinear_rect.x0 || px >= bilinear_rect.x1 || py < bilinear_rect.y0 || py >= bilinear_rect.y1)
            continue;
        const Weights wt(px, py);
        const int x0 = px >> 14, y0 = py >> 14;
        const int xa = std::min(std::max(x0, 0), w - 1), ya = std::min(std::max(y0, 0), h - 1);
        const std::ptrdiff_t dx = (x0 >= 0 && x0 < w - 1) ? 1 : 0;
        const std::ptrdiff_t dy = (y0 >= 0 && y0 < h - 1) ? stride : 0;
        const unsigned char* a = planes.source + ya * stride + xa;
        for (int l = 0; l < layers; ++l, a += planes.source_plane)
            planes.target[l * planes.target_plane + out] = wt.sample(a, dx, a + dy, dx);
    }
}

// Rows of one band of the result.
const int band_rows = 32;

}  // namespace

VImage VPlanarMeshWarp::warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points, VRect rect)
{
    VImage result;
    warp(source, mesh, target_points, rect, &result);
    return result;
}

void VPlanarMeshWarp::warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points, VRect rect,
                           VImage* out)
{
    if (!out) {
        VWarn("VPlanarMeshWarp::warp -- no image to warp into\n");
        return;
    }
    const double tw = std::trunc(rect.width), th = std::trunc(rect.height);
    const bool drawable = tw >= 1 && th >= 1 && tw <= max_side && th <= max_side;
    if (!source.inq_is_rgb() || !drawable || source.inq_no_cols() > unsigned(max_side) ||
        source.inq_no_rows() > unsigned(max_side)) {
        *out = VWarpImage::non_linear_warp(source, mesh, target_points, rect);
        return;
    }
    const int cols = static_cast<int>(tw), rows = static_cast<int>(th);
    const int scols = static_cast<int>(source.inq_no_cols()), srows = static_cast<int>(source.inq_no_rows());

    if (out == &source) {
        VImage fresh;
        warp(source, mesh, target_points, rect, &fresh);
        *out = std::move(fresh);
        return;
    }
    VImage& result = *out;
    // Every byte is written below (each band clears its rows first).
    if (!result.create_for_overwrite(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), layers)) {
        result = VImage();
        return;
    }
    result.set_color_type(VImage::COLOR_NOT_SET);
    const size_t plane = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    // Fresh memory costs a page fault per 4 KB on its first touch: huge
    // pages asked for instead.
    array_detail::advise_large_buffer(result.inq_data_ptr(), layers * plane);

    const ZIntVector sv = flipped_fixed_point(*mesh.inq_point_vec().inq_p_points(), VPoint2D(0, 0), srows);
    const ZIntVector tv = flipped_fixed_point(*target_points.inq_p_points(), rect.inq_corner1(), rows);
    const std::vector<OrderedTriangle> tris = ordered_triangles(mesh.inq_z_tris_int_internal(), sv, tv, "VPlanarMeshWarp::warp");

    Planes planes;
    planes.source = source.inq_data_ptr() + static_cast<std::ptrdiff_t>(srows - 1) * scols;
    planes.source_stride = -static_cast<std::ptrdiff_t>(scols);
    planes.source_plane = static_cast<std::ptrdiff_t>(scols) * srows;
    planes.source_cols = scols;
    planes.target = result.inq_data_ptr() + static_cast<std::ptrdiff_t>(rows - 1) * cols;
    planes.target_stride = -static_cast<std::ptrdiff_t>(cols);
    planes.target_plane = static_cast<std::ptrdiff_t>(plane);

    // The rasteriser sees plane 0 of both as bottom-up grey maps; the
    // renderer reaches the other planes through the offsets above.
    ZGeneralPixelMap source_map, target_map;
    source_map.wrap(scols, srows, const_cast<unsigned char*>(planes.source), -scols, zpf_y8, false);
    target_map.wrap(cols, rows, planes.target, -cols, zpf_y8, false);

    // Bands of band_rows rows handed out as threads come free; each band
    // clears its rows and draws, in the list's order, the triangles that
    // reach it, clipped to it, so every pixel is drawn as by one pass over
    // the whole list whatever the split. Short bands keep a band's source
    // and result rows in the cache while its triangles are drawn.
    const int n = (rows + band_rows - 1) / band_rows;
    const std::vector<std::vector<int>> reaching = triangles_by_band(tris, tv.inq_data(), n, band_rows);
    const int team = VParallelTeam(4LL * cols * rows);
    const int* sp = sv.inq_data();
    const int* dp = tv.inq_data();
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int y0 = i * band_rows, y1 = std::min(rows, y0 + band_rows);
        for (int l = 0; l < layers; ++l)
            std::memset(result.inq_data_ptr() + l * plane + static_cast<size_t>(rows - y1) * cols, 0,
                        static_cast<size_t>(y1 - y0) * cols);
        if (reaching[static_cast<size_t>(i)].empty())
            continue;
        ZMipMap pyramid(&source_map, false, false);
        PlanarRenderer renderer(&target_map, &pyramid, sp, dp, planes);
        renderer.set_clip(&source_map);
        renderer.set_dest_clip(ZIntRect(ZIntVector2(0, y0), ZIntVector2(cols, y1)));
        for (int k : reaching[static_cast<size_t>(i)]) {
            const OrderedTriangle& t = tris[static_cast<size_t>(k)];
            renderer.render_triangle(t.a, t.b, t.c, t.i0, t.i1, t.i2);
        }
    }
}

}  // namespace HLXVisionLib
