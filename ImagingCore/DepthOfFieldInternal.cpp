#include "ImagingCore/DepthOfFieldInternal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Four blocks of nine, one per parity of the fine pixel; within a block the
// column offset of the coarse neighbour runs slowest.
const std::int32_t k_upsample_weights[DepthOfFieldInternal::s_no_upsample_weights] = {
    483, 675, 248, 675, 942, 346, 248, 346, 127,  //
    248, 675, 483, 346, 942, 675, 127, 346, 248,  //
    248, 346, 127, 675, 942, 346, 248, 675, 483,  //
    127, 346, 248, 346, 942, 675, 248, 675, 483,
};

bool is_blurrable_format(zpixelformat_t f)
{
    return f == zpf_y8 || f == zpf_y16 || f == zpf_bgra8 || f == zpf_bgra16;
}

}  // namespace

DepthOfFieldInternal::DepthOfFieldInternal(int channel_count) : DepthOfFieldInternal(channel_count, 0) {}

DepthOfFieldInternal::DepthOfFieldInternal(int channel_count, int sample_bytes)
    : channel_count(channel_count), sample_bytes(sample_bytes)
{
    std::copy(k_upsample_weights, k_upsample_weights + s_no_upsample_weights, upsample_weights);
}

DepthOfFieldInternal::~DepthOfFieldInternal() = default;

int DepthOfFieldInternal::s_no_coarsest_level(double strength)
{
    // Also false for a strength that is not a number.
    if (!(strength > 0.5) || !std::isfinite(strength))
        return -1;
    return static_cast<int>(std::log(strength) / 0.6931471805599453);
}

std::int32_t DepthOfFieldInternal::s_level_strength(double strength, int k)
{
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
        strength = 0.0;
    }

    const ZIntRect whole = image.inq_irect();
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

    ZMipMap images(source, true, false);
    ZMipMap blurs(blur, true, false);
    ZMipMap results(&destination, true, true);
    const int last = images.inq_no_levels() - 1;
    if (last == 0)
        n = 0;
    // Each level from the one just finer than it.
    for (int k = 1; k <= std::min(n, last); ++k) {
        images.inq_pixmap(k);
        blurs.inq_pixmap(k);
    }

    for (int k = n; k >= 0; --k) {
        const int level = std::min(k, last);
        ZGeneralPixelMap* level_image = const_cast<ZGeneralPixelMap*>(images.inq_pixmap(level));
        ZGeneralPixelMap* level_blur = const_cast<ZGeneralPixelMap*>(blurs.inq_pixmap(level));
        const bool coarse = k != n;
        ZGeneralPixelMap* previous = nullptr;
        ZGeneralPixelMap* previous_blur = nullptr;
        if (coarse) {
            previous = results.inq_pixmap_non_const(std::min(k + 1, last));
            previous_blur = const_cast<ZGeneralPixelMap*>(blurs.inq_pixmap(std::min(k + 1, last)));
        }
        ZGeneralPixelMap* result = results.inq_pixmap_non_const(level);
        set_pass(coarse, s_level_strength(strength, k));

        const ZIntRect level_rect = level_image->inq_irect();
        ZIntRect r = rect;
        if (k > last) {
            r = level_rect;
        } else {
            r.scale_down_by_power_of_two_roundout(k, level_rect);
            if (k > 0) {
                r.add_border(3);
                r.set_intersection(level_rect);
            }
        }
        if (r.inq_is_empty())
            continue;
        ZGeneralPixelMap* inputs[4] = {level_image, level_blur, previous, previous_blur};
        ZIntRect rects[4] = {r, r, r, r};
        ZGeneralPixelMap* outputs[1] = {result};
        ZIntVector2 offset(r.x0, r.y0), second_offset(r.x0, r.y0);
        apply(inputs, rects, outputs, offset, second_offset, 0);
    }
}
