/*
 * Blurs a whole map under a guide in parallel row bands. simple_cross_smart_blur checks the three
 * maps, makes copies where reading and writing would meet, picks the 8-bit or 16-bit operation and
 * calls apply once per band. The bands share one operation object: radius, mix and threshold are
 * set before the loop and just read inside it, while build_kernel rewrites the slot of its own
 * band, so two bands must never run at once with the same index.
 */
#include "ImagingCore/CrossSmartBlurInternal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/CrossSmartBlurInternalTyped.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

CrossSmartBlurInternal::CrossSmartBlurInternal(int guide_channels, int source_channels)
    : guide_channels(guide_channels), source_channels(source_channels)
{
}

CrossSmartBlurInternal::~CrossSmartBlurInternal() = default;

void CrossSmartBlurInternal::set_blur_parameters(double radius_, double mix)
{
    radius = radius_;
    scale_mix = mix;
}

int CrossSmartBlurInternal::channels_of(const ZGeneralPixelMap* map)
{
    // A null map gives 3, the same as a colour map.
    return map && map->inq_pixelformat_v() ? 1 : 3;
}

void CrossSmartBlurInternal::build_kernel(int band, double sigma, int step)
{
    KernelSlot& slot = band_kernels[band];
    // The sigma must be above 0, so that R is at least 1 and the division below is finite; apply
    // passes 0.001 or more. For sigma 2, R is 2 and the scale 50000, giving the weights 11156,
    // 34364, 50000, 34364, 11156.
    const int R = static_cast<int>(std::ceil(sigma));
    slot.kernel_weights.reset(new std::int32_t[static_cast<size_t>(2 * R + 1)]);
    const double scale = 100000.0 / R;
    const double s2 = sigma * sigma;
    for (int i = 0; i <= 2 * R; ++i) {
        const int k = (i - R) * (i - R);
        slot.kernel_weights[i] = static_cast<std::int32_t>(std::exp(-1.5 * k / s2) * scale);
    }
    slot.kernel_radius = R;
    slot.kernel_step = step;
}

void simple_cross_smart_blur(ZGeneralPixelMap* destination, const ZGeneralPixelMap* source,
                             const ZGeneralPixelMap* guide, int radius, double mix, double threshold)
{
    if (!destination || !source || !guide || source->inq_is_empty())
        return;
    if (guide->inq_width() != source->inq_width() || guide->inq_height() != source->inq_height() ||
        destination->inq_width() != source->inq_width() || destination->inq_height() != source->inq_height() ||
        destination->inq_pixelformat() != source->inq_pixelformat()) {
        VWarn("simple_cross_smart_blur -- the maps should have one size and the destination the source's format\n");
        return;
    }
    const zpixelformat_t format = source->inq_pixelformat();
    const bool wide = format == zpf_y16 || format == zpf_bgra16;
    // The source is read around every band while the bands write the
    // destination: a source that is the destination is read from a copy, as
    // is a guide that is the destination.
    std::unique_ptr<ZGeneralPixelMap> source_copy, guide_copy;
    if (source == destination)
        source_copy.reset(new ZGeneralPixelMap(*source));
    const ZGeneralPixelMap* src = source_copy ? source_copy.get() : source;
    const int want_bytes = wide ? 2 : 1;
    // The operation reads guide and source through one sample type, so a guide of the other width
    // cannot be used as it stands. Grey stays grey and colour stays colour.
    if (guide->inq_bytes_per_sample() != want_bytes) {
        const zpixelformat_t to = guide->inq_pixelformat_v() ? ZGeneralPixelMap::y_pixelformat(want_bytes)
                                                              : ZGeneralPixelMap::rgba_pixelformat(want_bytes);
        guide_copy.reset(new ZGeneralPixelMap(*guide, to));
    } else if (guide == destination) {
        guide_copy.reset(new ZGeneralPixelMap(*guide));
    }
    const ZGeneralPixelMap* gd = guide_copy ? guide_copy.get() : guide;

    std::unique_ptr<CrossSmartBlurInternal> op;
    if (wide)
        op.reset(new CrossSmartBlurInternalTyped<unsigned short, unsigned long long>(
            CrossSmartBlurInternal::channels_of(gd), CrossSmartBlurInternal::channels_of(src)));
    else
        op.reset(new CrossSmartBlurInternalTyped<unsigned char, unsigned int>(
            CrossSmartBlurInternal::channels_of(gd), CrossSmartBlurInternal::channels_of(src)));
    op->set_blur_parameters(radius, mix);
    op->set_range_threshold(threshold);

    // One kernel slot per band: never more bands than slots.
    const int n = std::clamp(omp_get_max_threads(), 1, CrossSmartBlurInternal::s_n_band_kernels);
    const int h = gd->inq_height(), w = gd->inq_width();
    CrossSmartBlurInternal* operation = op.get();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        // Neighbouring bands share a bound, so they cover the rows without gap or overlap: 10 rows
        // in 4 bands end at 2, 5, 7 and 10. With fewer rows than bands some are empty, and apply
        // returns from those without writing.
        const int top = static_cast<int>(static_cast<long long>(i) * h / n);
        const int bottom = static_cast<int>(static_cast<long long>(i + 1) * h / n);
        ZIntRect band(ZIntVector2(0, top), w, bottom - top);
        ZIntRect rects[2] = {band, band};
        // apply takes guide and source back as const pointers, so the cast leads to no writes.
        ZGeneralPixelMap* inputs[2] = {const_cast<ZGeneralPixelMap*>(gd), const_cast<ZGeneralPixelMap*>(src)};
        ZGeneralPixelMap* outputs[1] = {destination};
        ZIntVector2 offset(0, top), second(0, top);
        operation->apply(inputs, rects, outputs, offset, second, i);
    }
}
