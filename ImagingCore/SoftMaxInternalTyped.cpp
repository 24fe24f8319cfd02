#include "ImagingCore/SoftMaxInternalTyped.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// a / d rounded down by a multiply and a shift, exact for every a < 2^28
// (a pass's products are at most 255 times a weight of at most 900000):
// with l = ceil(log2 d), s = 28 + l and m = ceil(2^s / d), the error
// m d - 2^s is below d, so a m / 2^s stays below floor(a / d) + 1.
struct ExactDivider
{
    std::uint32_t m = 1;
    int s = 0;

    explicit ExactDivider(std::uint32_t d)
    {
        int l = 0;
        while ((std::uint64_t(1) << l) < d)
            ++l;
        s = 28 + l;
        m = static_cast<std::uint32_t>(((std::uint64_t(1) << s) + d - 1) / d);
    }
    std::uint32_t operator()(std::uint32_t a) const
    {
        return static_cast<std::uint32_t>((std::uint64_t(a) * m) >> s);
    }
};

// acc[i] = max(acc[i], w * (src[i] ^ flip)) for i < n: the passes' inner
// loop, also compiled for AVX2 (eight lanes with a 32-bit multiply and
// maximum) and picked at load time where the processor has it (not in
// the sanitizer builds, which check the results, not the speed).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void max_of_products(std::uint32_t* acc, const unsigned char* src, int n, std::uint32_t w, std::uint32_t flip)
{
    for (int i = 0; i < n; ++i)
        acc[i] = std::max(acc[i], w * (src[i] ^ flip));
}

// out[i] = div(a[i]) ^ flip over n bytes of one- or four-byte pixels; of a
// four-byte pixel only bytes 0..2, byte 3 copied from keep (when not null).
void write_scaled(unsigned char* out, const std::uint32_t* a, int n, int bpp, const ExactDivider div,
                  const std::uint32_t flip, const unsigned char* keep)
{
    if (bpp == 1) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(div(a[i]) ^ flip);
        return;
    }
    for (int i = 0; i < n; i += 4) {
        out[i] = static_cast<unsigned char>(div(a[i]) ^ flip);
        out[i + 1] = static_cast<unsigned char>(div(a[i + 1]) ^ flip);
        out[i + 2] = static_cast<unsigned char>(div(a[i + 2]) ^ flip);
        if (keep)
            out[i + 3] = keep[i + 3];
    }
}

}  // namespace

template <class T>
void SoftMaxInternalTyped<T>::soft_max(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                       ZGeneralPixelMap* destination, const ZIntVector2& offset, int) const
{
    run(source, rect, nullptr, nullptr, destination, offset, false);
}

template <class T>
void SoftMaxInternalTyped<T>::soft_min(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                       ZGeneralPixelMap* destination, const ZIntVector2& offset, int) const
{
    run(source, rect, nullptr, nullptr, destination, offset, true);
}

template <class T>
void SoftMaxInternalTyped<T>::masked_soft_max(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                              const ZGeneralPixelMap* mask, const ZIntRect& mask_rect,
                                              ZGeneralPixelMap* destination, const ZIntVector2& offset, int) const
{
    if (!mask) {
        VWarn("SoftMaxInternalTyped::masked_soft_max -- no mask\n");
        return;
    }
    run(source, rect, mask, &mask_rect, destination, offset, false);
}

template <class T>
void SoftMaxInternalTyped<T>::masked_soft_min(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                              const ZGeneralPixelMap* mask, const ZIntRect& mask_rect,
                                              ZGeneralPixelMap* destination, const ZIntVector2& offset, int) const
{
    if (!mask) {
        VWarn("SoftMaxInternalTyped::masked_soft_min -- no mask\n");
        return;
    }
    run(source, rect, mask, &mask_rect, destination, offset, true);
}

template <class T>
void SoftMaxInternalTyped<T>::run(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                  const ZGeneralPixelMap* mask, const ZIntRect* mask_rect,
                                  ZGeneralPixelMap* destination, const ZIntVector2& offset, bool minimum) const
{
    if (channel_count != 1 && channel_count != 3)
        return;
    const int bpp = channel_count == 1 ? 1 : 4;
    if (!source || !destination || source->inq_is_empty() || destination->inq_is_empty() ||
        source->inq_bytes_per_pixel() != bpp || source->inq_bytes_per_sample() != 1 ||
        destination->inq_pixelformat() != source->inq_pixelformat()) {
        VWarn("SoftMaxInternalTyped::run -- the maps must be 8-bit with %d byte(s) per pixel, of one format\n", bpp);
        return;
    }
    if (mask && (mask->inq_is_empty() || mask->inq_bytes_per_pixel() != 1)) {
        VWarn("SoftMaxInternalTyped::run -- the mask must have one byte per pixel\n");
        return;
    }
    if (rect.inq_is_null())
        return;
    const int W = source->inq_width(), H = source->inq_height();
    const int left = rect.x0, top = rect.y0;
    // The part of the rectangle inside the source that the destination holds.
    const int px0 = std::max({rect.x0, 0, left - offset.x});
    const int px1 = std::min({rect.x1, W, left - offset.x + destination->inq_width()});
    const int py0 = std::max({rect.y0, 0, top - offset.y});
    const int py1 = std::min({rect.y1, H, top - offset.y + destination->inq_height()});
    if (px0 >= px1 || py0 >= py1)
        return;
    const int h = half_width;
    const int cx0 = std::max(px0 - h, 0), cx1 = std::min(px1 + h, W);
    const int tw = cx1 - cx0, th = py1 - py0;
    const int spp = channel_count;
    const std::int32_t* const k = kernel.get();
    const ExactDivider nrm(static_cast<std::uint32_t>(norm));

    auto mask_at = [&](int x, int y) -> std::uint32_t {
        const int mx = x + mask_rect->x0 - left, my = y + mask_rect->y0 - top;
        if (mx < 0 || my < 0 || mx >= mask->inq_width() || my >= mask->inq_height())
            return 0;
        return mask->inq_row(my)[mx];
    };
    // The value a pass writes: soft (already un-inverted), blended with the input.
    auto blend = [&](std::uint32_t soft, std::uint32_t input, std::uint32_t m) -> unsigned char {
        if (!mask)
            return static_cast<unsigned char>(soft);
        if (m == 0)
            return static_cast<unsigned char>(input);
        return static_cast<unsigned char>((m * soft + (255 - m) * input) >> 8);
    };
    const std::uint32_t flip = minimum ? 255u : 0u;
    const int st = step;  // a local: the loops' stores cannot alias it

    // Vertical pass into the scratch map, over the widened columns (every
    // byte of it is written, so it starts uninitialised).
    const std::unique_ptr<unsigned char[]> scratch(new unsigned char[static_cast<size_t>(tw) * th * bpp]);
    const bool parallel = static_cast<long>(px1 - px0) * th > 16384;
#pragma omp parallel for schedule(static) if (parallel)
    for (int y = py0; y < py1; ++y) {
        thread_local std::vector<std::uint32_t> acc;
        acc.resize(static_cast<size_t>(tw) * bpp);
        const int lo = std::max(y - h, 0), hi = std::min(y + h, H - 1);
        const unsigned char* centre = source->inq_row(y) + static_cast<std::ptrdiff_t>(cx0) * bpp;
        unsigned char* out = scratch.get() + static_cast<size_t>(y - py0) * tw * bpp;
        std::uint32_t* const a = acc.data();
        const int n = tw * bpp;
        std::fill(a, a + n, 0u);
        std::int64_t sum = 0;
        for (int r = lo; r <= hi; r += st) {
            const std::uint32_t w = static_cast<std::uint32_t>(k[r - y + h]);
            sum += w;
            const unsigned char* row = source->inq_row(r) + static_cast<std::ptrdiff_t>(cx0) * bpp;
            max_of_products(a, row, n, w, flip);
        }
        if (!mask && sum != 0) {
            // Unmasked: the scaled maximum itself.
            write_scaled(out, a, n, bpp, nrm, flip, centre);
            continue;
        }
        for (int i = 0; i < tw; ++i) {
            const std::uint32_t m = mask ? mask_at(cx0 + i, y) : 255;
            for (int c = 0; c < bpp; ++c) {
                const int j = i * bpp + c;
                if (c >= spp || sum == 0)
                    out[j] = centre[j];
                else
                    out[j] = blend(nrm(a[j]) ^ flip, centre[j], m);
            }
        }
    }

    // Horizontal pass into the destination. Columns whose window is not
    // clipped (h <= x <= W - 1 - h) share one set of tap offsets and are
    // accumulated tap by tap over the row; the others one by one.
    const int ix0 = std::max(px0, h), ix1 = std::min(px1, W - h);  // unclipped columns [ix0, ix1)
    std::int64_t inner_sum = 0;
    for (int j = -h; j <= h; j += st)
        inner_sum += k[j + h];
#pragma omp parallel for schedule(static) if (parallel)
    for (int y = py0; y < py1; ++y) {
        thread_local std::vector<std::uint32_t> row_acc;
        row_acc.resize(static_cast<size_t>(std::max(0, ix1 - ix0)) * bpp);
        const unsigned char* trow = scratch.get() + static_cast<size_t>(y - py0) * tw * bpp;
        unsigned char* drow = destination->inq_row(y - top + offset.y);
        std::uint32_t* const racc = row_acc.data();
        if (ix0 < ix1) {
            const int n = (ix1 - ix0) * bpp;
            std::fill(racc, racc + n, 0u);
            for (int j = -h; j <= h; j += st) {
                const std::uint32_t w = static_cast<std::uint32_t>(k[j + h]);
                const unsigned char* src = trow + static_cast<std::ptrdiff_t>(ix0 + j - cx0) * bpp;
                max_of_products(racc, src, n, w, flip);
            }
        }
        // Unmasked unclipped columns: the scaled maximum (byte 3 left as it
        // was); the general loop below skips them.
        const int fx0 = std::max(px0, ix0), fx1 = std::min(px1, ix1);
        const bool fast = !mask && inner_sum != 0 && fx0 < fx1;
        if (fast)
            write_scaled(drow + static_cast<std::ptrdiff_t>(fx0 - left + offset.x) * bpp,
                         racc + static_cast<std::ptrdiff_t>(fx0 - ix0) * bpp, (fx1 - fx0) * bpp, bpp, nrm, flip,
                         nullptr);
        for (int x = px0; x < px1; ++x) {
            if (fast && x == fx0) {
                x = fx1 - 1;
                continue;
            }
            unsigned char* d = drow + static_cast<std::ptrdiff_t>(x - left + offset.x) * bpp;
            const unsigned char* t = trow + static_cast<std::ptrdiff_t>(x - cx0) * bpp;
            const std::uint32_t m = mask ? mask_at(x, y) : 255;
            if (x >= ix0 && x < ix1) {
                const std::uint32_t* a = racc + static_cast<size_t>(x - ix0) * bpp;
                for (int c = 0; c < spp; ++c)
                    d[c] = inner_sum == 0 ? t[c] : blend(nrm(a[c]) ^ flip, t[c], m);
                continue;
            }
            const int lo = std::max(x - h, 0), hi = std::min(x + h, W - 1);
            for (int c = 0; c < spp; ++c) {
                std::uint32_t a = 0;
                std::int64_t sum = 0;
                for (int col = lo; col <= hi; col += st) {
                    const std::uint32_t w = static_cast<std::uint32_t>(k[col - x + h]);
                    sum += w;
                    a = std::max(a, w * (trow[static_cast<std::ptrdiff_t>(col - cx0) * bpp + c] ^ flip));
                }
                d[c] = sum == 0 ? t[c] : blend(nrm(a) ^ flip, t[c], m);
            }
        }
    }
}

template class SoftMaxInternalTyped<unsigned char>;
