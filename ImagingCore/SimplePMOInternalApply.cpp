#include "ImagingCore/SimplePMOInternalApply.h"

#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <omp.h>

#if defined(__SSE2__) && defined(__x86_64__)
#define KY_BAND_BLOCK_SSE2 1
#include <emmintrin.h>
#endif

namespace {

ZIntRect clipped_to(const ZIntRect& r, int width, int height)
{
    ZIntRect out = r;
    out.x0 = std::clamp(r.x0, 0, width);
    out.y0 = std::clamp(r.y0, 0, height);
    out.x1 = std::clamp(r.x1, out.x0, width);
    out.y1 = std::clamp(r.y1, out.y0, height);
    return out;
}

// Inside this file so that apply can inline it.
ZIntRect clipped_rect(const ZGeneralPixelMap* first, const ZGeneralPixelMap* second, ZIntRect rect)
{
    if (rect.inq_is_null())
        rect = ZIntRect(ZIntVector2(0, 0), first->inq_width(), first->inq_height());
    rect.empty_flag = false;
    rect = clipped_to(rect, std::max(0, first->inq_width()), std::max(0, first->inq_height()));
    if (second)
        rect = clipped_to(rect, std::max(0, second->inq_width()), std::max(0, second->inq_height()));
    return rect;
}

// The edges y0 + h * i / n for i = 0, 1, ... (0 <= h < 2^32, n > 0) with
// one division: with h * i = q * n + r and 0 <= r < n, the edge y0 + q and
// r step from i to i + 1 by h / n and h % n, carrying one when r reaches n.
// The division is unsigned 32-bit (any height between two int rows fits): a
// 64-bit one takes longer.
class BandEdges
{
public:
    BandEdges(int y0, std::int64_t h, int n)
        : step(static_cast<std::uint32_t>(h) / static_cast<std::uint32_t>(n)),
          spare(static_cast<std::uint32_t>(h) % static_cast<std::uint32_t>(n)), n(n), edge(y0), r(0)
    {
    }

    // The current edge, y0 + h * i / n.
    int inq_edge() const { return static_cast<int>(edge); }

    void next()
    {
        edge += step;
        r += spare;
        if (r >= n) {
            r -= n;
            ++edge;
        }
    }

private:
    std::int64_t step, spare, n;
    std::int64_t edge, r;
};

// The body of inq_band_tops (n > 0).
void band_tops(const ZIntRect& rect, int n, int* tops)
{
    const std::int64_t h = static_cast<std::int64_t>(rect.y1) - rect.y0;
    if (h < 0) {
        // Only a rectangle given upside down: divide band by band (the
        // division truncates towards zero).
        for (int i = 0; i <= n; ++i)
            tops[i] = static_cast<int>(rect.y0 + h * i / n);
        return;
    }
    BandEdges edges(rect.y0, h, n);
    for (int i = 0; i < n; ++i, edges.next())
        tops[i] = edges.inq_edge();
    tops[n] = edges.inq_edge();
}

// Everything the operation is handed for one band, rebuilt for every band
// (the arrays and vectors are the operation's to change).
struct alignas(16) BandArguments
{
    ZGeneralPixelMap* maps_in[2];
    ZGeneralPixelMap* maps_out[2];
    ZIntRect rects[2];
    ZIntVector2 offset;
    ZIntVector2 second_offset;
};

// What stays the same from band to band: the maps and the columns.
struct BandColumns
{
    ZGeneralPixelMap* first;
    ZGeneralPixelMap* second;
    int x0, x1;
};

#if defined(KY_BAND_BLOCK_SSE2)
// Six vector stores write the whole block; field by field it takes
// fourteen, and with nothing else to do per band the stores are what a
// band costs. The block's layout is checked here.
static_assert(sizeof(ZGeneralPixelMap*) == 8 && sizeof(ZIntRect) == 20 && sizeof(ZIntVector2) == 8 &&
                  sizeof(bool) == 1,
              "the band block's layout");
static_assert(offsetof(ZIntRect, empty_flag) == 0 && offsetof(ZIntRect, x0) == 4 && offsetof(ZIntRect, y0) == 8 &&
                  offsetof(ZIntRect, x1) == 12 && offsetof(ZIntRect, y1) == 16,
              "the band block's layout");
static_assert(offsetof(ZIntVector2, x) == 0 && offsetof(ZIntVector2, y) == 4, "the band block's layout");
static_assert(offsetof(BandArguments, maps_out) == 16 && offsetof(BandArguments, rects) == 32 &&
                  offsetof(BandArguments, offset) == 72 && offsetof(BandArguments, second_offset) == 80,
              "the band block's layout");

inline void fill_band(BandArguments* a, const BandColumns& c, int top, int bottom)
{
    unsigned char* block = reinterpret_cast<unsigned char*>(a);
    const __m128i maps = _mm_set_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(c.second)),
                                        static_cast<long long>(reinterpret_cast<std::uintptr_t>(c.first)));
    // {x0, top, x1, bottom}
    const __m128i rows = _mm_unpacklo_epi32(_mm_cvtsi32_si128(top), _mm_cvtsi32_si128(bottom));
    const __m128i band = _mm_unpacklo_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(c.x0), _mm_cvtsi32_si128(c.x1)), rows);
    _mm_store_si128(reinterpret_cast<__m128i*>(block), maps);
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 16), maps);
    // rects[0]: the flag's word 0 (false), x0, y0, x1.
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 32), _mm_slli_si128(band, 4));
    // rects[0].y1, then rects[1]: the flag's word 0, x0, y0.
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 48),
                    _mm_or_si128(_mm_srli_si128(band, 12), _mm_slli_si128(band, 8)));
    // rects[1].x1, y1, then offset {x0, top}.
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 64), _mm_shuffle_epi32(band, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block + 80), band);
}
#else
inline void fill_band(BandArguments* a, const BandColumns& c, int top, int bottom)
{
    a->maps_in[0] = a->maps_out[0] = c.first;
    a->maps_in[1] = a->maps_out[1] = c.second;
    for (ZIntRect& r : a->rects) {
        r.empty_flag = false;
        r.x0 = c.x0;
        r.y0 = top;
        r.x1 = c.x1;
        r.y1 = bottom;
    }
    a->offset = a->second_offset = ZIntVector2(c.x0, top);
}
#endif

// Band i, rows top to bottom. The serial and the parallel loop both call
// this, so a band's call is the same on either path.
inline void run_band(PMOInternal* operation, const BandColumns& columns, int top, int bottom, int i)
{
    BandArguments a;
    fill_band(&a, columns, top, bottom);
    operation->apply(a.maps_in, a.rects, a.maps_out, a.offset, a.second_offset, i);
}

// The clipped rectangle's columns and rows: two words, handed over in
// registers.
struct BandSpan
{
    int x0, x1, y0, y1;
};

// Bands 0 to n - 1 in order on the calling thread, the edges stepped as the
// loop goes. Functions of their own, this and the team's: with only the
// loop's values live across the calls they stay in registers, and apply
// ends in a jump to one of them. The edges are made here, not handed over
// in a block (reading back a block just written field by field stalls).
__attribute__((noinline)) void run_in_order(PMOInternal* operation, ZGeneralPixelMap* first, ZGeneralPixelMap* second,
                                            BandSpan span, int n)
{
    const BandColumns columns{first, second, span.x0, span.x1};
    // Clipped, the rectangle is upright: 0 <= h < 2^31.
    BandEdges edges(span.y0, static_cast<std::int64_t>(span.y1) - span.y0, n);
    for (int i = 0; i < n; ++i) {
        const int top = edges.inq_edge();
        edges.next();
        run_band(operation, columns, top, edges.inq_edge(), i);
    }
}

// The bands in an OpenMP loop, over edges worked out before any band runs.
__attribute__((noinline)) void run_in_team(PMOInternal* operation, ZGeneralPixelMap* first, ZGeneralPixelMap* second,
                                           BandSpan span, int n)
{
    const BandColumns columns{first, second, span.x0, span.x1};
    int stack_tops[SimplePMOInternalApply::s_max_bands + 1];
    std::unique_ptr<int[]> heap_tops;
    int* tops = stack_tops;
    if (n > SimplePMOInternalApply::s_max_bands) {
        heap_tops.reset(new int[static_cast<std::size_t>(n) + 1]);
        tops = heap_tops.get();
    }
    ZIntRect rect;
    rect.empty_flag = false;
    rect.x0 = span.x0;
    rect.x1 = span.x1;
    rect.y0 = span.y0;
    rect.y1 = span.y1;
    band_tops(rect, n, tops);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i)
        run_band(operation, columns, tops[i], tops[i + 1], i);
}

}  // namespace

ZIntRect SimplePMOInternalApply::inq_clipped_rect(const ZGeneralPixelMap* first, const ZGeneralPixelMap* second,
                                                  ZIntRect rect)
{
    return clipped_rect(first, second, rect);
}

ZIntRect SimplePMOInternalApply::inq_band(const ZIntRect& rect, int i, int n)
{
    const std::int64_t h = static_cast<std::int64_t>(rect.y1) - rect.y0;
    ZIntRect band;
    band.empty_flag = false;
    band.x0 = rect.x0;
    band.x1 = rect.x1;
    band.y0 = static_cast<int>(rect.y0 + h * i / n);
    band.y1 = static_cast<int>(rect.y0 + h * (i + 1) / n);
    return band;
}

void SimplePMOInternalApply::inq_band_tops(const ZIntRect& rect, int n, int* tops)
{
    if (n <= 0 || !tops)
        return;
    band_tops(rect, n, tops);
}

void SimplePMOInternalApply::apply(PMOInternal* operation, ZGeneralPixelMap* first, ZGeneralPixelMap* second,
                                   ZIntRect rect)
{
    if (!operation || !first)
        return;
    rect = clipped_rect(first, second, rect);
    const int n = HLXVisionLib::ImagingCoreSettings::s_settings.inq_n_threads();
    if (n <= 0)
        return;
    const BandSpan span{rect.x0, rect.x1, rect.y0, rect.y1};
    // Clipped to the maps, the area fits in 64 bits whatever the sizes.
    const std::int64_t area = static_cast<std::int64_t>(rect.x1 - rect.x0) * (rect.y1 - rect.y0);
    // A team of one would only pay for opening the region.
    if (area <= s_serial_area || omp_get_max_threads() <= 1)
        run_in_order(operation, first, second, span, n);
    else
        run_in_team(operation, first, second, span, n);
}
