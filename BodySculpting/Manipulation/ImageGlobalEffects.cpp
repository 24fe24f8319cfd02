#include "BodySculpting/Manipulation/ImageGlobalEffects.h"

#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ImagingCore/SwatchInternal.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>

using HLXVisionLib::VInqMaxThreads;
using HLXVisionLib::VRect;

namespace BodySculpting {

namespace {

// Toning of one map row from x0 to x1: grey = (b + 6 g + 3 r) / 10, the
// sepia colour from the tone values by a two-piece ramp, then the channel
// mixed towards sepia by s and towards grey by g. Max is the sample's
// largest value, half its middle.
template <typename Sample>
void tone_row(Sample* row, int x0, int x1, double g, double s, const double tone[3], int half, double max)
{
    const double divisor = half - 1;
    for (int x = x0; x < x1; ++x) {
        Sample* p = row + 4 * x;
        const int t = int(p[0]) + 6 * int(p[1]) + 3 * int(p[2]);
        const int gray = t / 10;
        for (int c = 0; c < 3; ++c) {
            const double k = tone[c];
            const double sepia = gray < half ? k * gray / divisor : k + (max - k) * (gray - half) / divisor;
            const double mixed = (s * sepia + (1.0 - s) * p[c]) * (1.0 - g) + gray * g;
            p[c] = static_cast<Sample>(mixed);
        }
    }
}

}  // namespace

ImageGlobalEffects::ImageGlobalEffects(const ZGeneralPixelMap* image) : swatch(new SwatchInternal)
{
    // The swatch model fits one picture; its second-picture mode stays off.
    swatch->calc_original_swatches(image, nullptr);
}

ImageGlobalEffects::ImageGlobalEffects(const ZGeneralPixelMap* image, const ImageGlobalEffectsParameters& p)
    : ImageGlobalEffects(image)
{
    parameters = p;
}

ImageGlobalEffects::~ImageGlobalEffects() = default;

void ImageGlobalEffects::adjust_image(const ZGeneralPixelMap* source, ZGeneralPixelMap* target, const VRect& rect)
{
    if (!source || !target || source->inq_width() != target->inq_width() ||
        source->inq_height() != target->inq_height()) {
        VWarn("ImageAdjuster::adjust_image -- Input images should have the same size.");
        return;
    }
    if (source->inq_pixelformat() != target->inq_pixelformat() ||
        (source->inq_pixelformat() != zpf_bgra8 && source->inq_pixelformat() != zpf_bgra16)) {
        VWarn("ImageAdjuster::adjust_image -- the maps must both be 8-bit or both 16-bit colour\n");
        return;
    }
    const int h = source->inq_height();
    const VRect cut = rect.inq_intersection(VRect(*source));
    if (cut.inq_is_empty())
        return;
    ZIntRect r = cut.to_z_int_rect(h);
    r.set_intersection(source->inq_irect());
    if (r.inq_is_empty())
        return;

    if (parameters.inq_swatch_default()) {
        if (source != target)
            target->copy_rect(source, r, r.inq_bottom_left());
    } else {
        parameters.update_swatch(swatch.get());
        const int n = std::max(1, VInqMaxThreads());
        const int y0 = r.y0, y1 = r.y1;
        ZGeneralPixelMap* input = const_cast<ZGeneralPixelMap*>(source);
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i) {
            const int b0 = y0 + (y1 - y0) * i / n;
            const int b1 = y0 + (y1 - y0) * (i + 1) / n;
            ZGeneralPixelMap* inputs[2] = {input, nullptr};
            ZGeneralPixelMap* outputs[1] = {target};
            ZIntRect rects[2] = {ZIntRect(ZIntVector2(r.x0, b0), ZIntVector2(r.x1, b1)), ZIntRect()};
            ZIntVector2 offset(r.x0, b0);
            ZIntVector2 second(0, 0);
            swatch->apply(inputs, rects, outputs, offset, second, i);
        }
    }

    tone(target, r, parameters.inq_parameter_value(adjustment_grayscale),
         parameters.inq_parameter_value(adjustment_sepia));
}

void ImageGlobalEffects::tone(ZGeneralPixelMap* map, const ZIntRect& rect, double grayscale, double sepia)
{
    const double g = grayscale > 0.0 ? std::min(grayscale, 1.0) : 0.0;
    const double s = sepia > 0.0 ? std::min(sepia, 1.0) : 0.0;
    if (!map || (g <= 0.0 && s <= 0.0))
        return;
    ZIntRect r = rect;
    r.set_intersection(map->inq_irect());
    if (r.inq_is_empty())
        return;
    const bool deep = map->inq_pixelformat() == zpf_bgra16;
    if (!deep && map->inq_pixelformat() != zpf_bgra8)
        return;
    static const double tone8[3] = {90.0, 90.0, 160.0};
    static const double tone16[3] = {23130.0, 23130.0, 41120.0};
#pragma omp parallel for schedule(static)
    for (int y = r.y0; y < r.y1; ++y) {
        if (deep)
            tone_row(map->inq_row_as<uint16_t>(y), r.x0, r.x1, g, s, tone16, 32768, 65535.0);
        else
            tone_row(map->inq_row_as<uint8_t>(y), r.x0, r.x1, g, s, tone8, 128, 255.0);
    }
}

void ImageGlobalEffects::write_to_stream(ZWStream& stream) const
{
    const std::vector<EditableAdjustement>& values = parameters.inq_adjustments();
    stream.put(static_cast<int>(values.size()));
    for (const EditableAdjustement& e : values)
        stream.put(static_cast<float>(e.inq_value()));
}

bool ImageGlobalEffects::read_from_stream(ZRStream& stream)
{
    int count = 0;
    if (!stream.get(&count) || count < 0)
        return false;
    long long wanted = count;
    // Each value takes four bytes; a count beyond what the stream holds
    // cannot be met and is cut to it.
    const long long left = stream.inq_known_nbytes_left();
    const bool complete = left < 0 || wanted <= left / 4;
    if (left >= 0)
        wanted = std::min(wanted, left / 4);
    for (long long i = 0; i < wanted; ++i) {
        float v = 0.0f;
        if (!stream.get(&v))
            return false;
        if (i < s_no_adjustment_types)
            parameters.set_parameter_value(static_cast<AdjustmentType>(i), v);
    }
    return complete;
}

}  // namespace BodySculpting
