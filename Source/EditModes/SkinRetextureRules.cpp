#include "Source/EditModes/SkinRetextureRules.h"

#include "BodySculpting/Manipulation/RemoveBlemishBrush.h"
#include "BodySculpting/Manipulation/SkinFineDetail.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>

namespace {

// Calls rule(sample, b, x) for every colour sample of a pixel whose brush
// value b is not 0; rule answers the new sample value.
template <class T, class Rule> void for_brushed_samples(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, Rule rule)
{
    const int w = image->inq_width(), h = image->inq_height();
#pragma omp parallel for schedule(static, 1)
    for (int y = 0; y < h; ++y) {
        T* row = image->inq_row_as<T>(y);
        const unsigned char* b = brush.inq_row(y);
        for (int x = 0; x < w; ++x) {
            if (b[x] == 0)
                continue;
            for (int s = 0; s < 3; ++s)
                row[4 * x + s] = static_cast<T>(rule(row[4 * x + s], b[x], x, y, s));
        }
    }
}

}  // namespace

bool SkinRetextureRules::fits(const ZGeneralPixelMap* image, const ZGeneralPixelMap& brush)
{
    if (!image || image->inq_is_empty() || brush.inq_pixelformat() != zpf_y8)
        return false;
    if (image->inq_pixelformat() != zpf_bgra8 && image->inq_pixelformat() != zpf_bgra16)
        return false;
    return brush.inq_width() == image->inq_width() && brush.inq_height() == image->inq_height();
}

bool SkinRetextureRules::remove_blemish(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength,
                                        const BodySculpting::SkinFineDetail* detail)
{
    if (!fits(image, brush))
        return false;
    const int w = image->inq_width(), h = image->inq_height();
    ZGeneralPixelMap mask(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y) {
        unsigned char* m = mask.inq_row(y);
        const unsigned char* b = brush.inq_row(y);
        for (int x = 0; x < w; ++x) {
            const unsigned char v = b[x] >= 128 ? 1 : 0;
            m[4 * x] = m[4 * x + 1] = m[4 * x + 2] = v;
            m[4 * x + 3] = 255;
        }
    }
    ZGeneralPixelMap filled(*image);
    BodySculpting::RemoveBlemishBrush::apply(&filled, &mask);
    const bool wide = image->inq_pixelformat() == zpf_bgra16;
    if (strength < 1) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < 3; ++s) {
                    if (wide) {
                        std::uint16_t& o = filled.inq_row_as<std::uint16_t>(y)[4 * x + s];
                        const double old = image->inq_row_as<std::uint16_t>(y)[4 * x + s];
                        o = static_cast<std::uint16_t>((1 - strength) * old + strength * o);
                    } else {
                        unsigned char& o = filled.inq_row(y)[4 * x + s];
                        const double old = image->inq_row(y)[4 * x + s];
                        o = static_cast<unsigned char>((1 - strength) * old + strength * o);
                    }
                }
    }
    if (detail)
        detail->add_skin_detail(&filled);
    image->copy(&filled);
    return true;
}

bool SkinRetextureRules::restore(ZGeneralPixelMap* image, const ZGeneralPixelMap& original, ZGeneralPixelMap* brush,
                                 double strength)
{
    if (!brush || !fits(image, *brush) || original.inq_pixelformat() != image->inq_pixelformat() ||
        original.inq_width() != image->inq_width() || original.inq_height() != image->inq_height())
        return false;
    // The strength-weighted value replaces the brush value, so that the
    // recorded stroke lowers the brushed layer by what was restored.
    for (int y = 0; y < brush->inq_height(); ++y) {
        unsigned char* b = brush->inq_row(y);
        for (int x = 0; x < brush->inq_width(); ++x)
            if (b[x] != 0)
                b[x] = static_cast<unsigned char>(static_cast<int>(b[x] * strength));
    }
    auto rule = [&original](auto old, int w, int x, int y, int s) {
        using T = decltype(old);
        const T o = original.inq_row_as<T>(y)[4 * x + s];
        // A sample that is the original's already stays: the blend of two
        // equal values may fall a unit of the last place short of them,
        // which the truncation would turn into a level off.
        if (o == old)
            return static_cast<int>(old);
        return static_cast<int>(w / 255.0 * o + (255 - w) / 255.0 * old);
    };
    // Pixels whose weight truncated to 0 keep the old value either way.
    if (image->inq_pixelformat() == zpf_bgra8)
        for_brushed_samples<unsigned char>(image, *brush, rule);
    else
        for_brushed_samples<std::uint16_t>(image, *brush, rule);
    return true;
}

bool SkinRetextureRules::dodge(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength)
{
    if (!fits(image, brush))
        return false;
    const double k = inq_dodge_burn_opacity(true);
    auto rule = [strength, k](auto old, int b, int, int, int) {
        const double full = sizeof(old) == 2 ? 65535.0 : 255.0;
        const double a = k * strength * b / 255;
        return static_cast<int>(std::clamp(strength * k * full * b / 255 + (1 - a) * old, 0.0, full));
    };
    if (image->inq_pixelformat() == zpf_bgra8)
        for_brushed_samples<unsigned char>(image, brush, rule);
    else
        for_brushed_samples<std::uint16_t>(image, brush, rule);
    return true;
}

bool SkinRetextureRules::burn(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength)
{
    if (!fits(image, brush))
        return false;
    const double k = inq_dodge_burn_opacity(false);
    auto rule = [strength, k](auto old, int b, int, int, int) {
        return static_cast<int>(std::max(0.0, old * (1 - strength * k * b / 255)));
    };
    if (image->inq_pixelformat() == zpf_bgra8)
        for_brushed_samples<unsigned char>(image, brush, rule);
    else
        for_brushed_samples<std::uint16_t>(image, brush, rule);
    return true;
}
