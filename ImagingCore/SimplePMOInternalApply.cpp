#include "ImagingCore/SimplePMOInternalApply.h"

#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <omp.h>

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

}  // namespace

ZIntRect SimplePMOInternalApply::inq_clipped_rect(const ZGeneralPixelMap* first, const ZGeneralPixelMap* second,
                                                  ZIntRect rect)
{
    if (rect.inq_is_null())
        rect = ZIntRect(ZIntVector2(0, 0), first->inq_width(), first->inq_height());
    rect.empty_flag = false;
    rect = clipped_to(rect, std::max(0, first->inq_width()), std::max(0, first->inq_height()));
    if (second)
        rect = clipped_to(rect, std::max(0, second->inq_width()), std::max(0, second->inq_height()));
    return rect;
}

ZIntRect SimplePMOInternalApply::inq_band(const ZIntRect& rect, int i, int n)
{
    const std::int64_t h = rect.y1 - rect.y0;
    const int top = rect.y0 + static_cast<int>(h * i / n);
    const int bottom = rect.y0 + static_cast<int>(h * (i + 1) / n);
    ZIntRect band;
    band.empty_flag = false;
    band.x0 = rect.x0;
    band.x1 = rect.x1;
    band.y0 = top;
    band.y1 = bottom;
    return band;
}

void SimplePMOInternalApply::apply(PMOInternal* operation, ZGeneralPixelMap* first, ZGeneralPixelMap* second,
                                   ZIntRect rect)
{
    if (!operation || !first)
        return;
    rect = inq_clipped_rect(first, second, rect);
    const int n = HLXVisionLib::ImagingCoreSettings::s_settings.inq_n_threads();
    if (n <= 0)
        return;
    // Clipped to the maps, the area fits in 64 bits whatever the sizes.
    const std::int64_t area = static_cast<std::int64_t>(rect.x1 - rect.x0) * (rect.y1 - rect.y0);
    auto run_band = [&](int i) {
        ZGeneralPixelMap* maps_in[2] = {first, second};
        ZGeneralPixelMap* maps_out[2] = {first, second};
        ZIntRect band = inq_band(rect, i, n);
        ZIntRect rects[2] = {band, band};
        ZIntVector2 offset(band.x0, band.y0);
        ZIntVector2 second_offset(band.x0, band.y0);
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
