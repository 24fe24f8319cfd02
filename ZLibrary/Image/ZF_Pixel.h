// ZF_Pixel: one pixel of four doubles, stored blue, green, red, alpha,
// nominally 0 to 1. Constructors take red first.
#pragma once

#include <cstdint>

#include "ZLibrary/Image/Z8_Pixel_tag.h"

class ZRGBColour;

struct ZF_Pixel
{
    double blue;
    double green;
    double red;
    double alpha;

    ZF_Pixel() : blue(0), green(0), red(0), alpha(0) {}
    ZF_Pixel(double r, double g, double b, double a) : blue(b), green(g), red(r), alpha(a) {}

    void set(double r, double g, double b, double a) { red = r; green = g; blue = b; alpha = a; }
    void set(const ZF_Pixel& p) { *this = p; }

    // |x - y| < 1e-5.
    static bool inq_components_equal(double x, double y);
    // All four components equal within 1e-5.
    bool operator==(const ZF_Pixel& p) const;
    bool operator!=(const ZF_Pixel& p) const { return !(*this == p); }

    // ZRGBColour(r, g, b, a) in float (defined with ZRGBColour).
    inline operator ZRGBColour() const;

    // Z8_Pixel_tag of component_to_8 of each component.
    Z8_Pixel_tag to_8() const
    {
        return Z8_Pixel_tag(component_to_8(red), component_to_8(green), component_to_8(blue),
                            component_to_8(alpha));
    }
    // The low 8 bits of trunc(v * 255 + 0.5), without clamping: v must lie
    // in 0..1. A value too large for any integer (or NaN) gives 0.
    static uint8_t component_to_8(double v);
    ZF_Pixel to_F() const { return *this; }
    static double component_to_F(double v) { return v; }
    // 0.587 G + 0.299 R + 0.114 B; alpha ignored.
    double to_grey() const { return 0.587 * green + 0.299 * red + 0.114 * blue; }
};

#include "ZLibrary/Image/ZRGBColour.h"
