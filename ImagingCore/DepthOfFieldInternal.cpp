/*
 * Blurs an image by a per-pixel blur map, working from coarse to fine. simple_apply checks its
 * maps, halves the image and blur map into pyramids and runs apply repeatedly, coarsest level
 * first; a pass receives the result of the one before it, and the last writes the destination. The
 * strength sets the number of passes, and a low one leads to a plain copy. set_pass must come
 * before its apply, since it hands over the strength of that pass, and Pyramids::build before the
 * first, since the coarser levels hold no pixels until then.
 */
#include "ImagingCore/DepthOfFieldInternal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Four blocks of nine, one per parity of the fine pixel; within a block the
// column offset of the coarse neighbour runs slowest.
const std::int32_t k_upsample_weights[DepthOfFieldInternal::s_no_upsample_weights] = {
    483, 675, 248, 675, 942, 346, 248, 346, 127,  //
    248, 675, 483, 346, 942, 675, 127, 346, 248,  //
    248, 346, 127, 675, 942, 346, 248, 675, 483,  //
    127, 346, 248, 346, 942, 675, 248, 675, 483,
};

// Has to list the same formats as halve_level, whose default case leaves the output level
// unwritten.
bool is_blurrable_format(zpixelformat_t f)
{
    return f == zpf_y8 || f == zpf_y16 || f == zpf_bgra8 || f == zpf_bgra16;
}

// Level k + 1 of a pyramid from level k: every pixel the rounded-up mean of
// its 2 x 2 block, the block cut to the source (a mean of 2 or 1 pixels at
// the odd last column and row). S samples of T per pixel.
template <class T, int S>
void halve_scalar_columns(const T* a, const T* b, bool two_rows, int x_begin, int source_width, int width, T* out)
{
    // Begins where the block loops stopped and copes with cut blocks: a source 5 wide gives 3
    // columns, and at x = 2 column 5 does not exist, so the mean takes column 4 alone.
    for (int x = x_begin; x < width; ++x) {
        const int c0 = 2 * x;
        const bool two_cols = c0 + 1 < source_width;
        const T* pa = a + static_cast<std::ptrdiff_t>(c0) * S;
        const T* pb = b + static_cast<std::ptrdiff_t>(c0) * S;
        T* o = out + static_cast<std::ptrdiff_t>(x) * S;
        for (int c = 0; c < S; ++c) {
            // 32 bits hold the largest sum, 4 * 65535 + 3 = 262143. Adding 3 before the shift
            // rounds up: 1, 0, 0, 0 gives 1.
            std::uint32_t v;
            if (two_rows && two_cols)
                v = (std::uint32_t(pa[c]) + pa[c + S] + pb[c] + pb[c + S] + 3u) >> 2;
            else if (two_rows)
                v = (std::uint32_t(pa[c]) + pb[c] + 1u) >> 1;
            else if (two_cols)
                v = (std::uint32_t(pa[c]) + pa[c + S] + 1u) >> 1;
            else
                v = pa[c];
            o[c] = static_cast<T>(v);
        }
    }
}

#if defined(__SSE2__)
// Whole 2 x 2 blocks of two rows, 16 bytes of output at a time; returns the
// first column left to do.
int halve_blocks_sse2(const unsigned char* a, const unsigned char* b, int blocks, unsigned char* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi16(3);
    // Four output pixels (32 source bytes per row) per step.
    int x = 0;
    // A step reads 32 bytes per row, the 8 source pixels of 4 whole blocks, so x + 4 <= blocks
    // keeps the loads inside the row.
    for (; x + 4 <= blocks; x += 4) {
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * static_cast<std::ptrdiff_t>(x) + 16 * h));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * static_cast<std::ptrdiff_t>(x) + 16 * h));
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(ra, zero), _mm_unpacklo_epi8(rb, zero));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(ra, zero), _mm_unpackhi_epi8(rb, zero));
            // lo and hi hold two source columns apiece, one per 8-byte half. Adding the upper half
            // onto the lower sums a pair of columns, and the unpack joins the two finished pixels.
            const __m128i pairs = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                                     _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
            half[h] = _mm_srli_epi16(_mm_add_epi16(pairs, three), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<std::ptrdiff_t>(x)), _mm_packus_epi16(half[0], half[1]));
    }
    return x;
}
#endif

template <class T, int S>
void halve(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst)
{
    // Expects dst to be the rounded-up half of src; a taller dst would read rows past the end.
    const int sw = src.inq_width(), sh = src.inq_height();
    const int dw = dst.inq_width(), dh = dst.inq_height();
    for (int y = 0; y < dh; ++y) {
        const int r0 = 2 * y;
        const bool two_rows = r0 + 1 < sh;
        const T* a = src.inq_row_as<T>(r0);
        // On an odd last row b repeats a just to be a valid pointer; its samples do not enter the
        // mean.
        const T* b = two_rows ? src.inq_row_as<T>(r0 + 1) : a;
        T* out = dst.inq_row_as<T>(y);
        int x = 0;
        const int blocks = std::min(dw, sw / 2);
        if (two_rows) {
#if defined(__SSE2__)
            if constexpr (sizeof(T) == 1 && S == 4)
                x = halve_blocks_sse2(a, b, blocks, out);
            if constexpr (sizeof(T) == 2 && S == 4) {
                // Two output pixels per step, in 32-bit lanes; the means
                // (at most 65535) packed through the signed range.
                const __m128i zero = _mm_setzero_si128();
                const __m128i three = _mm_set1_epi32(3);
                const __m128i offset32 = _mm_set1_epi32(32768);
                const __m128i offset16 = _mm_set1_epi16(static_cast<short>(0x8000));
                for (; x + 2 <= blocks; x += 2) {
                    __m128i mean[2];
                    for (int h = 0; h < 2; ++h) {
                        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(2 * x + 2 * h) * 4;
                        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
                        const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
                        // Here a load holds two pixels, so the low and high unpacks are the two
                        // columns of a block and no fold is needed.
                        const __m128i sum = _mm_add_epi32(
                            _mm_add_epi32(_mm_unpacklo_epi16(ra, zero), _mm_unpackhi_epi16(ra, zero)),
                            _mm_add_epi32(_mm_unpacklo_epi16(rb, zero), _mm_unpackhi_epi16(rb, zero)));
                        // The pack saturates as signed 16-bit, so the mean is moved down by 32768
                        // and the xor moves it back: 65535 becomes 32767, then 0x7FFF xor 0x8000 =
                        // 0xFFFF.
                        mean[h] = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, three), 2), offset32);
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(x) * 4),
                                     _mm_xor_si128(_mm_packs_epi32(mean[0], mean[1]), offset16));
                }
            }
#endif
            for (; x < blocks; ++x) {
                const T* pa = a + static_cast<std::ptrdiff_t>(2 * x) * S;
                const T* pb = b + static_cast<std::ptrdiff_t>(2 * x) * S;
                T* o = out + static_cast<std::ptrdiff_t>(x) * S;
                for (int c = 0; c < S; ++c)
                    o[c] = static_cast<T>((std::uint32_t(pa[c]) + pa[c + S] + pb[c] + pb[c + S] + 3u) >> 2);
            }
        }
        // Does the odd last column, or the entire row when there is no second row, as x is then
        // still 0.
        halve_scalar_columns<T, S>(a, b, two_rows, x, sw, dw, out);
    }
}

void halve_level(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst)
{
    switch (src.inq_pixelformat()) {
    case zpf_y8:
        halve<unsigned char, 1>(src, dst);
        break;
    case zpf_bgra8:
        halve<unsigned char, 4>(src, dst);
        break;
    case zpf_y16:
        halve<unsigned short, 1>(src, dst);
        break;
    case zpf_bgra16:
        halve<unsigned short, 4>(src, dst);
        break;
    default:
        break;
    }
}

// The image, blur-map and result pyramids of one call. Level 0 of each is
// the caller's map; levels 1 .. used share one block of memory, taken once
// per call (in 2 MB pages where the system offers them, so that the first
// touch of the block costs few page faults), its pixels left undefined
// until a level is built or a pass writes it.
class Pyramids
{
public:
    // The order is an index: it must match firsts in the constructor, and a map sits at 3 * k +
    // kind in maps.
    enum Kind
    {
        image_kind,
        blur_kind,
        result_kind
    };

    Pyramids(const ZGeneralPixelMap* image, const ZGeneralPixelMap* blur, ZGeneralPixelMap* result, int used)
        : used(used)
    {
        const ZGeneralPixelMap* firsts[3] = {image, blur, result};
        std::size_t total = 0;
        std::vector<std::size_t> offsets;
        int w = image->inq_width(), h = image->inq_height();
        for (int k = 1; k <= used; ++k) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            for (int kind = 0; kind < 3; ++kind) {
                const std::size_t row = std::size_t(w) * std::size_t(firsts[kind]->inq_bytes_per_pixel());
                offsets.push_back(total);
                // Rounded up to 64 bytes, 130 becoming 192, so that each map starts on a 64-byte
                // boundary of the aligned block.
                total += (row * std::size_t(h) + 63u) & ~std::size_t(63);
            }
        }
        if (total > 0) {
            const std::size_t huge = std::size_t(2) << 20;
            const std::size_t alignment = total >= 2 * huge ? huge : 64;
            void* p = nullptr;
            if (posix_memalign(&p, alignment, total) != 0 || !p)
                throw std::bad_alloc();
            block.reset(static_cast<unsigned char*>(p));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            if (alignment == huge)
                madvise(p, (total + huge - 1) & ~(huge - 1), MADV_HUGEPAGE);
#endif
        }
        maps.resize(std::size_t(3) * std::size_t(used + 1));
        w = image->inq_width();
        h = image->inq_height();
        for (int kind = 0; kind < 3; ++kind)
            maps[std::size_t(kind)].wrap(firsts[kind]);
        std::size_t i = 0;
        // Must repeat the halving and the kind order of the first loop, or offsets[i] would belong
        // to another map.
        for (int k = 1; k <= used; ++k) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            for (int kind = 0; kind < 3; ++kind, ++i) {
                const zpixelformat_t f = firsts[kind]->inq_pixelformat();
                maps[std::size_t(3 * k + kind)].wrap(w, h, block.get() + offsets[i],
                                                     w * firsts[kind]->inq_bytes_per_pixel(), f, false);
            }
        }
    }

    ZGeneralPixelMap* inq_level(Kind kind, int k) { return &maps[std::size_t(3 * k + kind)]; }

    // Image and blur-map levels 1 .. used, each from the one finer than it.
    void build()
    {
        for (int k = 1; k <= used; ++k) {
            halve_level(*inq_level(image_kind, k - 1), *inq_level(image_kind, k));
            halve_level(*inq_level(blur_kind, k - 1), *inq_level(blur_kind, k));
        }
    }

private:
    struct Free
    {
        // Memory from posix_memalign is released with free, not delete.
        void operator()(unsigned char* p) const { std::free(p); }
    };

    int used;
    // Declared before maps so that it is destroyed after them, as they point into it.
    std::unique_ptr<unsigned char, Free> block;
    std::vector<ZGeneralPixelMap> maps;
};

}  // namespace

// A sample size of 0 makes simple_apply refuse the call.
DepthOfFieldInternal::DepthOfFieldInternal(int channel_count) : DepthOfFieldInternal(channel_count, 0) {}

DepthOfFieldInternal::DepthOfFieldInternal(int channel_count, int sample_bytes)
    : channel_count(channel_count), sample_bytes(sample_bytes)
{
    // Each of the four blocks sums to 4090, so the parity of a pixel does not change its total
    // weight.
    std::copy(k_upsample_weights, k_upsample_weights + s_no_upsample_weights, upsample_weights);
}

DepthOfFieldInternal::~DepthOfFieldInternal() = default;

int DepthOfFieldInternal::s_no_coarsest_level(double strength)
{
    // Also false for a strength that is not a number.
    if (!(strength > 0.5) || !std::isfinite(strength))
        return -1;
    // Truncated base-2 logarithm: 10 gives 3. Strengths between 0.5 and 1 have a logarithm between
    // -1 and 0, which truncates to 0, so one pass still runs.
    return static_cast<int>(std::log(strength) / 0.6931471805599453);
}

std::int32_t DepthOfFieldInternal::s_level_strength(double strength, int k)
{
    // Halved per level, as a blur of a given size covers half as many pixels there. Strength 10 at
    // k = 3 gives 1.25 * 255 * 0.9 = 286.875, so 286.
    double s = std::ldexp(strength, -k);
    // Kept inside float's range (any such value saturates the kernels).
    if (!(s > 0.0))
        return 0;
    s = std::min(s, 1e30);
    const float scaled = static_cast<float>(s) * 255.0f;
    const double v = static_cast<double>(scaled) * 0.9;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

void DepthOfFieldInternal::simple_apply(const ZGeneralPixelMap& image, const ZGeneralPixelMap& blur_map,
                                        ZGeneralPixelMap& destination, double strength, ZIntRect rect)
{
    if (sample_bytes == 0) {
        VWarn("DepthOfFieldInternal::simple_apply -- not an 8-bit or 16-bit operation\n");
        return;
    }
    if (image.inq_is_empty()) {
        VWarn("DepthOfFieldInternal::simple_apply -- empty image\n");
        return;
    }
    const zpixelformat_t format = image.inq_pixelformat();
    if (!is_blurrable_format(format) || image.inq_bytes_per_sample() != sample_bytes) {
        VWarn("DepthOfFieldInternal::simple_apply -- the image must be grey or BGRA of %d byte(s) per sample\n",
              sample_bytes);
        return;
    }
    if (blur_map.inq_is_empty() || blur_map.inq_size() != image.inq_size() ||
        blur_map.inq_pixelformat() != ZGeneralPixelMap::y_pixelformat(sample_bytes)) {
        VWarn("DepthOfFieldInternal::simple_apply -- the blur map must be one sample of %d byte(s) per pixel, "
              "of the image's size\n",
              sample_bytes);
        return;
    }
    if (destination.inq_is_empty() || destination.inq_size() != image.inq_size() ||
        destination.inq_pixelformat() != format) {
        VWarn("DepthOfFieldInternal::simple_apply -- the destination must have the image's size and format\n");
        return;
    }
    if (std::isinf(strength) || std::isnan(strength)) {
        VWarn("DepthOfFieldInternal::simple_apply -- the strength is not a finite number; copied\n");
        // Zero makes s_no_coarsest_level return -1, which leads to the copy below.
        strength = 0.0;
    }

    const ZIntRect whole = image.inq_irect();
    // An empty rectangle asks for the whole image, but one that turns empty by clipping means no
    // work, so this test must come before the intersection.
    if (rect.inq_is_empty())
        rect = whole;
    rect.set_intersection(whole);
    if (rect.inq_is_empty())
        return;

    int n = s_no_coarsest_level(strength);
    if (n < 0) {
        if (&image != &destination)
            destination.copy_rect(&image, rect, ZIntVector2(rect.x0, rect.y0), false);
        return;
    }

    // Maps the destination is read through are read from copies.
    std::unique_ptr<ZGeneralPixelMap> image_copy, blur_copy;
    const ZGeneralPixelMap* source = &image;
    const ZGeneralPixelMap* blur = &blur_map;
    if (source == &destination) {
        image_copy.reset(new ZGeneralPixelMap(image));
        source = image_copy.get();
    }
    if (blur == &destination) {
        blur_copy.reset(new ZGeneralPixelMap(blur_map));
        blur = blur_copy.get();
    }

    // The levels a pyramid has: the last one is the first whose width or
    // height is 1.
    int last = 0;
    // A 5 x 3 image goes to 3 x 2 and 2 x 1, so last is 2.
    for (int w = whole.inq_width(), h = whole.inq_height(); w >= 2 && h >= 2; ++last) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // A map one pixel wide or high has no coarser level, so it gets a single pass however high the
    // strength.
    if (last == 0)
        n = 0;
    Pyramids pyramids(source, blur, &destination, std::min(n, last));
    pyramids.build();

    // k may start above last for a high strength. With last 2 and n 4, passes 4, 3 and 2 all run
    // on level 2, with the strength of their own k; in passes 3 and 2 previous is the same map as
    // result.
    for (int k = n; k >= 0; --k) {
        const int level = std::min(k, last);
        ZGeneralPixelMap* level_image = pyramids.inq_level(Pyramids::image_kind, level);
        ZGeneralPixelMap* level_blur = pyramids.inq_level(Pyramids::blur_kind, level);
        const bool coarse = k != n;
        ZGeneralPixelMap* previous = nullptr;
        ZGeneralPixelMap* previous_blur = nullptr;
        if (coarse) {
            previous = pyramids.inq_level(Pyramids::result_kind, std::min(k + 1, last));
            previous_blur = pyramids.inq_level(Pyramids::blur_kind, std::min(k + 1, last));
        }
        ZGeneralPixelMap* result = pyramids.inq_level(Pyramids::result_kind, level);
        set_pass(coarse, s_level_strength(strength, k));

        const ZIntRect level_rect = level_image->inq_irect();
        ZIntRect r = rect;
        // Scaling by k would overshoot here, since the level is last and not k; the whole small
        // level is done instead.
        if (k > last) {
            r = level_rect;
        } else {
            r.scale_down_by_power_of_two_roundout(k, level_rect);
            if (k > 0) {
                // Coarse result pixels outside r are left undefined, so the region must cover what
                // the next finer pass reads. From x0 = 40, level 1 starts at 17 and level 2 at 7;
                // column 17 lies over coarse column 8, whose 3 x 3 neighbourhood starts at 7.
                // Level 0 gets no border, which keeps the request to the destination within rect.
                r.add_border(3);
                r.set_intersection(level_rect);
            }
        }
        if (r.inq_is_empty())
            continue;
        ZGeneralPixelMap* inputs[4] = {level_image, level_blur, previous, previous_blur};
        ZIntRect rects[4] = {r, r, r, r};
        ZGeneralPixelMap* outputs[1] = {result};
        // The offset equals the corner of r, so a pixel keeps its coordinates from input to
        // output.
        ZIntVector2 offset(r.x0, r.y0), second_offset(r.x0, r.y0);
        apply(inputs, rects, outputs, offset, second_offset, 0);
    }
}
