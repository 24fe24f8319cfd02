#include "ImagingCore/SimplePMOInternalApply.h"

#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <omp.h>
#include <vector>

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
    const std::int64_t h = static_cast<std::int64_t>(rect.y1) - rect.y0;
    if (h < 0) {
        // Only a rectangle given upside down: divide band by band (the
        // division truncates towards zero).
        for (int i = 0; i <= n; ++i)
            tops[i] = static_cast<int>(rect.y0 + h * i / n);
        return;
    }
    // h * i = q * n + r with 0 <= r < n, stepped from i to i + 1 by adding
    // h / n to q and h % n to r, carrying one when r reaches n.
    // One division, unsigned 32-bit (0 <= h < 2^32 for any two rows): a
    // 64-bit one takes longer.
    const std::uint32_t h32 = static_cast<std::uint32_t>(h), n32 = static_cast<std::uint32_t>(n);
    const std::int64_t step = h32 / n32, spare = h32 % n32;
    const std::int64_t y0 = rect.y0;
    std::int64_t q = 0, r = 0;
    for (int i = 0; i <= n; ++i) {
        tops[i] = static_cast<int>(y0 + q);
        q += step;
        r += spare;
        if (r >= n) {
            r -= n;
            ++q;
        }
    }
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
    int stack_tops[s_max_bands + 1];
    std::vector<int> heap_tops;
    int* tops = stack_tops;
    if (n > s_max_bands) {
        heap_tops.resize(static_cast<std::size_t>(n) + 1);
        tops = heap_tops.data();
    }
    inq_band_tops(rect, n, tops);
    // Clipped to the maps, the area fits in 64 bits whatever the sizes.
    const std::int64_t area = static_cast<std::int64_t>(rect.x1 - rect.x0) * (rect.y1 - rect.y0);
    const int x0 = rect.x0, x1 = rect.x1;
    // Everything handed to the operation is made afresh for each band: the
    // arrays and vectors are the operation's to change.
    auto run_band = [=](int i) {
        ZGeneralPixelMap* maps_in[2] = {first, second};
        ZGeneralPixelMap* maps_out[2] = {first, second};
        ZIntRect band;
        band.empty_flag = false;
        band.x0 = x0;
        band.x1 = x1;
        band.y0 = tops[i];
        band.y1 = tops[i + 1];
        ZIntRect rects[2] = {band, band};
        ZIntVector2 offset(x0, band.y0);
        ZIntVector2 second_offset(x0, band.y0);
        operation->apply(maps_in, rects, maps_out, offset, second_offset, i);
    };
    // A team of one would only pay for opening the region.
    if (area > s_serial_area && omp_get_max_threads() > 1) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i)
            run_band(i);
    } else {
        for (int i = 0; i < n; ++i)
            run_band(i);
    }
}
