/*
 * Blurs an image by an amount that depends on the row alone: the level rises linearly from 0 at
 * the focus row to full scale at focus_range rows away. apply() turns the canvas settings into
 * image rows, lets s_fill_blur_map() write the levels into a map, and passes source and map to
 * DepthOfFieldInternalTyped, which fills dest.
 */
#include "Beautifier/Background/BlurImageWithDOF.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/DepthOfFieldInternalTyped.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <cstdint>

BlurImageWithDOF::BlurImageWithDOF(double strength, double focus_row, double focus_range)
    : strength(strength), focus_row(focus_row), focus_range(focus_range)
{
}

void BlurImageWithDOF::s_fill_blur_map(ZGeneralPixelMap* blur_map, double focus_row, double focus_range)
{
    if (!blur_map || blur_map->inq_is_empty())
        return;
    const bool wide = blur_map->inq_pixelformat() == zpf_y16;
    if (!wide && blur_map->inq_pixelformat() != zpf_y8) {
        VWarn("BlurImageWithDOF::s_fill_blur_map -- the blur map must be zpf_y8 or zpf_y16\n");
        return;
    }
    const double D = wide ? 65535.0 : 255.0;
    for (int j = 0; j < blur_map->inq_height(); ++j) {
        const double distance = std::fabs(double(j) - focus_row);
        // Full scale holds at or beyond focus_range, and for every row when the range is below 1,
        // which also avoids dividing by zero. Inside the range the level is rounded to nearest
        // with halves going down: at 8 bits, distance 50 of 100 gives 127.5 and so 127.
        double v = D;
        if (focus_range >= 1.0 && distance < focus_range)
            v = std::ceil(distance * D / focus_range - 0.5);
        // distance < focus_range keeps v below D; a tiny negative is 0.
        const unsigned level = v > 0.0 ? static_cast<unsigned>(v) : 0u;
        if (wide) {
            std::uint16_t* row = blur_map->inq_row_as<std::uint16_t>(j);
            for (int x = 0; x < blur_map->inq_width(); ++x)
                row[x] = static_cast<std::uint16_t>(level);
        } else {
            unsigned char* row = blur_map->inq_row(j);
            for (int x = 0; x < blur_map->inq_width(); ++x)
                row[x] = static_cast<unsigned char>(level);
        }
    }
}

void BlurImageWithDOF::apply(ZGeneralPixelMap& dest, const ZGeneralPixelMap& src, const ZRect& rect) const
{
    // dest is not resized here: the caller provides it in the source's size and format, otherwise
    // it stays untouched.
    if (dest.inq_width() != src.inq_width() || dest.inq_height() != src.inq_height() ||
        dest.inq_pixelformat() != src.inq_pixelformat()) {
        VWarn("BlurImageWithDOF::apply -- source and destination differ in size or format\n");
        return;
    }
    if (src.inq_is_empty())
        return;
    const double H = src.inq_height();
    // These values are used unscaled, as image rows, when rect has no positive height.
    double s = strength, f = focus_row, r = focus_range;
    const double rect_height = rect.y1 - rect.y0;
    if (rect_height > 0.0) {
        // Strength and range are lengths and only scale; the focus row is a position, so rect.y0
        // comes off first. With 500 rows showing y 100 to 1100, k is 0.5 and a focus row of 600
        // becomes 250.
        const double k = H / rect_height;
        s = strength * k;
        f = (focus_row - rect.y0) * k;
        r = focus_range * k;
    }
    const zpixelformat_t format = src.inq_pixelformat();
    if (format != zpf_bgra8 && format != zpf_bgra16) {
        ZProgramErrorOutput::do_warn("Invalid pixel format", "BlurImageWithDOF", 67);
        return;
    }
    const bool wide = format == zpf_bgra16;
    // The map's depth must follow the source's, because it goes to the engine of the same sample
    // type below.
    ZGeneralPixelMap blur_map(src.inq_width(), src.inq_height(), wide ? zpf_y16 : zpf_y8);
    s_fill_blur_map(&blur_map, f, r);
    if (wide)
        DepthOfFieldInternalTyped<unsigned short>(3).simple_apply(src, blur_map, dest, s, ZIntRect());
    else
        DepthOfFieldInternalTyped<unsigned char>(3).simple_apply(src, blur_map, dest, s, ZIntRect());
}
