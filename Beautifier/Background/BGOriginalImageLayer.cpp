#include "Beautifier/Background/BGOriginalImageLayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Beautifier/Background/KYBackground.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

// The end of the run of level v that starts at i (whole words at a time).
template <class T> int run_end(const T* level, int i, int width, T v)
{
    const int per_word = int(sizeof(uint64_t) / sizeof(T));
    uint64_t pattern = 0;
    for (int k = 0; k < per_word; ++k)
        pattern = (pattern << (8 * sizeof(T))) | uint64_t(v);
    while (i + per_word <= width) {
        uint64_t word;
        std::memcpy(&word, level + i, sizeof word);
        if (word != pattern)
            break;
        i += per_word;
    }
    while (i < width && level[i] == v)
        ++i;
    return i;
}

// Whole pixels as words: the bits of the alpha sample.
template <class T> using pixel_word_t = typename std::conditional<sizeof(T) == 2, uint64_t, uint32_t>::type;

template <class T> pixel_word_t<T> alpha_bits_of()
{
    const T alpha_only[4] = {0, 0, 0, T(sizeof(T) == 2 ? 65535u : 255u)};
    pixel_word_t<T> bits;
    std::memcpy(&bits, alpha_only, sizeof bits);
    return bits;
}

#if defined(__SSE2__)
// The alpha samples' bits in every pixel of a vector.
template <class T> __m128i alpha_lanes()
{
    return sizeof(T) == 2 ? _mm_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull))
                          : _mm_set1_epi32(static_cast<int>(0xFF000000u));
}
#endif

// Pixels k0 .. n - 1 of s into d, their alpha samples set to M.
template <class T> void copy_opaque(T* d, const T* s, int k0, int n)
{
    const pixel_word_t<T> alpha_bits = alpha_bits_of<T>();
    int k = k0;
#if defined(__SSE2__)
    const int per_vector = int(16 / (4 * sizeof(T)));
    const __m128i a = alpha_lanes<T>();
    for (; k + per_vector <= n; k += per_vector) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k), _mm_or_si128(v, a));
    }
#endif
    for (; k < n; ++k) {
        pixel_word_t<T> px;
        std::memcpy(&px, s + 4 * k, sizeof px);
        px |= alpha_bits;
        std::memcpy(d + 4 * k, &px, sizeof px);
    }
}

// Whether any of pixels k0 .. n - 1 of d has an alpha sample of 0.
template <class T> bool any_transparent(const T* d, int k0, int n)
{
    const pixel_word_t<T> alpha_bits = alpha_bits_of<T>();
    int k = k0;
    bool any = false;
#if defined(__SSE2__)
    const int per_vector = int(16 / (4 * sizeof(T)));
    const __m128i a = alpha_lanes<T>();
    const __m128i zero = _mm_setzero_si128();
    __m128i found = zero;
    // A 32-bit lane of zeros in the alpha bits marks the pixel (the other
    // lanes of a 16-bit pixel are masked off by the alpha bits again).
    for (; k + per_vector <= n; k += per_vector) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * k)), a);
        found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi32(v, zero), a));
    }
    any = _mm_movemask_epi8(found) != 0;
#endif
    for (; k < n; ++k) {
        pixel_word_t<T> px;
        std::memcpy(&px, d + 4 * k, sizeof px);
        any |= (px & alpha_bits) == 0;
    }
    return any;
}

// One row of the picture composited over dest with the mask's levels as its
// alpha, as composite_rect at opacity 1 composites such a picture: a level
// of M takes the picture's colours at full alpha; a level of 0 leaves dest,
// except that a transparent pixel of a destination not marked opaque takes
// the picture's colours at alpha 0; the runs of levels between go through
// composite_rect itself from a row of scratch. The picture's own alpha is
// never read.
template <class T>
void composite_row_through_levels(ZGeneralPixelMap* dest, const T* s, const T* level, int width, int dx, int dy,
                                  bool opaque_dst, ZGeneralPixelMap* scratch)
{
    const T M = T(sizeof(T) == 2 ? 65535u : 255u);
    T* d = dest->inq_row_as<T>(dy) + 4 * std::ptrdiff_t(dx);
    int i = 0;
    while (i < width) {
        const T a = level[i];
        if (a == M) {
            const int n = run_end(level, i, width, M);
            copy_opaque(d, s, i, n);
            i = n;
            continue;
        }
        if (a == 0) {
            const int n = run_end(level, i, width, T(0));
            if (!opaque_dst) {
                if (any_transparent(d, i, n))
                    for (int k = i; k < n; ++k)
                        if (d[4 * k + 3] == 0) {
                            d[4 * k] = s[4 * k];
                            d[4 * k + 1] = s[4 * k + 1];
                            d[4 * k + 2] = s[4 * k + 2];
                        }
            }
            i = n;
            continue;
        }
        int n = i + 1;
        while (n < width && level[n] != 0 && level[n] != M)
            ++n;
        T* row = scratch->inq_row_as<T>(0);
        for (int k = i; k < n; ++k) {
            row[4 * (k - i)] = s[4 * k];
            row[4 * (k - i) + 1] = s[4 * k + 1];
            row[4 * (k - i) + 2] = s[4 * k + 2];
            row[4 * (k - i) + 3] = level[k];
        }
        dest->composite_rect(scratch, ZIntRect(ZIntVector2(0, 0), n - i, 1), ZIntVector2(dx + i, dy), 1.0);
        i = n;
    }
}

// The picture with the mask as its alpha (a mask sample at the picture's
// depth; 0 where the mask does not reach) composited over dest at a
// whole-pixel shift, as composite_rect at opacity 1 composites that picture,
// without making it. False, with nothing drawn, for formats it does not
// serve.
template <class T>
void composite_through_levels(ZGeneralPixelMap* dest, const ZGeneralPixelMap& picture, const ZGeneralPixelMap& mask,
                              const ZIntRect& r, int tx, int ty)
{
    const bool mask16 = mask.inq_pixelformat() == zpf_y16;
    const int mw = mask.inq_width(), mh = mask.inq_height();
    const int width = r.inq_width();
    const bool opaque_dst = (dest->inq_flags() & ZGeneralPixelMap::flag_colour_only) != 0;
    ZGeneralPixelMap scratch(width, 1, picture.inq_pixelformat());
    std::vector<T> level(static_cast<std::size_t>(width));
    for (int y = r.y0; y < r.y1; ++y) {
        // Columns of the row the mask covers.
        const int covered = y < mh ? std::max(0, std::min(width, mw - r.x0)) : 0;
        const unsigned char* m = covered > 0 ? mask.inq_pixel(r.x0, y) : nullptr;
        const uint16_t* m16 = reinterpret_cast<const uint16_t*>(m);
        if (sizeof(T) == 1 && !mask16 && covered > 0)
            std::memcpy(level.data(), m, std::size_t(covered));
        else
            for (int i = 0; i < covered; ++i) {
                if (sizeof(T) == 1)
                    level[std::size_t(i)] = T(mask16 ? m16[i] >> 8 : m[i]);
                else
                    level[std::size_t(i)] = T(mask16 ? m16[i] : m[i] * 257u);
            }
        std::fill(level.begin() + covered, level.end(), T(0));
        composite_row_through_levels<T>(dest, reinterpret_cast<const T*>(picture.inq_pixel(r.x0, y)), level.data(),
                                        width, r.x0 + tx, y + ty, opaque_dst, &scratch);
    }
}

bool composite_through_alpha(ZGeneralPixelMap* dest, const ZGeneralPixelMap& picture, const ZGeneralPixelMap& mask,
                             int tx, int ty)
{
    const zpixelformat_t f = picture.inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgra16) || dest->inq_pixelformat() != f ||
        (mask.inq_pixelformat() != zpf_y8 && mask.inq_pixelformat() != zpf_y16) || mask.inq_data() == nullptr ||
        picture.inq_data() == nullptr || dest->inq_data() == nullptr)
        return false;
    ZIntRect r(ZIntVector2(-tx, -ty), dest->inq_width(), dest->inq_height());
    r.set_intersection(picture.inq_irect());
    if (r.inq_is_empty())
        return true;
    if (f == zpf_bgra8)
        composite_through_levels<uint8_t>(dest, picture, mask, r, tx, ty);
    else
        composite_through_levels<uint16_t>(dest, picture, mask, r, tx, ty);
    return true;
}

}  // namespace

std::shared_ptr<BGLayer> BGOriginalImageLayer::clone() const
{
    return std::make_shared<BGOriginalImageLayer>(*this);
}

std::shared_ptr<const ZGeneralPixelMap> BGOriginalImageLayer::s_prepared_source(
    const std::shared_ptr<ZGeneralPixelMap>& stored, const std::shared_ptr<const ZICC>& icc, zpixelformat_t format,
    const ZGeneralPixelMap* mask)
{
    const bool convert = icc && ZColorConvertor::inq_transform_needed(ZICC::get_srgb(), icc);
    const bool depth = stored->inq_bytes_per_sample() != ZGeneralPixelMap::inq_bytes_per_sample(format);
    if (!convert && !depth && mask == nullptr)
        return stored;
    auto copy = std::make_shared<ZGeneralPixelMap>(*stored);
    if (convert)
        ZColorConvertor::transform(*copy, ZICC::get_srgb(), icc);
    if (depth)
        copy->convert_bps_if_needed(format);
    if (mask != nullptr)
        copy->set_alpha_channel(mask);
    return copy;
}

bool BGOriginalImageLayer::find_if_opaque(const ZRect& rect)
{
    if (part != part_background || owner == nullptr)
        return false;
    return inq_image_covers_bounds(size, owner->inq_original_to_canvas(), rect);
}

void BGOriginalImageLayer::composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                                     const ZRect& rect) const
{
    if (dest == nullptr || dest->inq_is_empty() || owner == nullptr)
        return;
    if (part != part_background && part != part_foreground)
        return;
    const std::shared_ptr<ZGeneralPixelMap> mask = owner->inq_alpha_mask();
    if (part == part_foreground && !mask)
        return;
    const std::shared_ptr<ZGeneralPixelMap> stored =
        part == part_background ? owner->inq_unmixed_background_image() : owner->inq_unmixed_foreground_image();
    if (!stored || stored->inq_is_empty())
        return;
    const ZTransform2 to_dest =
        get_canvas_to_dest_image_transform(rect, dest->inq_width(), dest->inq_height()) * owner->inq_original_to_canvas();
    int tx = 0, ty = 0;
    if (part == part_foreground && s_whole_pixel_shift(to_dest, &tx, &ty) &&
        s_prepared_source(stored, icc, dest->inq_pixelformat(), nullptr) == stored &&
        composite_through_alpha(dest, *stored, *mask, tx, ty))
        return;
    const std::shared_ptr<const ZGeneralPixelMap> source =
        s_prepared_source(stored, icc, dest->inq_pixelformat(), part == part_foreground ? mask.get() : nullptr);
    s_draw(dest, source, to_dest, true);
}

bool BGOriginalImageLayer::s_whole_pixel_shift(const ZTransform2& t, int* tx, int* ty)
{
    const double lim = 1e9;
    if (!(t.a == 0.0 && t.s == 1.0 && std::floor(t.t.x) == t.t.x && std::floor(t.t.y) == t.t.y &&
          std::fabs(t.t.x) < lim && std::fabs(t.t.y) < lim))
        return false;
    *tx = int(t.t.x);
    *ty = int(t.t.y);
    return true;
}

void BGOriginalImageLayer::s_draw(ZGeneralPixelMap* dest, const std::shared_ptr<const ZGeneralPixelMap>& source,
                                  const ZTransform2& to_dest, bool over)
{
    // A whole-pixel shift puts every sample of the warp on a pixel of the
    // picture: the picture is copied or composited at that shift directly
    // (the same pixels, without the warp and its map).
    int tx = 0, ty = 0;
    if (s_whole_pixel_shift(to_dest, &tx, &ty)) {
        ZIntRect r(ZIntVector2(-tx, -ty), dest->inq_width(), dest->inq_height());
        r.set_intersection(source->inq_irect());
        if (r.inq_is_empty())
            return;
        if (over)
            dest->composite_rect(source.get(), r, ZIntVector2(r.x0 + tx, r.y0 + ty), 1.0);
        else
            dest->copy_rect(source.get(), r, ZIntVector2(r.x0 + tx, r.y0 + ty));
        return;
    }
    ZMipMap mip(source, true, false);
    if (!over) {
        dest->set_flags(9);
        dest->copy(&mip, to_dest);
        return;
    }
    ZGeneralPixelMap temp(dest->inq_width(), dest->inq_height(), dest->inq_pixelformat());
    temp.clear();
    temp.set_flags(9);
    temp.copy(&mip, to_dest);
    dest->composite(&temp, 1.0);
}

std::shared_ptr<ZGeneralPixelMap> BGOriginalImageLayer::make_image(int w, int h, int bytes_per_sample,
                                                                   std::shared_ptr<const ZICC> icc,
                                                                   const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}
