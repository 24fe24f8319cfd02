// Z16_Pixel_tag: one pixel of four 16-bit samples, stored blue, green, red,
// alpha: the layout of one zpf_bgra16 pixel. Constructors take red first.
#pragma once

#include <cstdint>

#include "ZLibrary/Image/Z8_Pixel_tag.h"

struct Z16_Pixel_tag
{
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;

    Z16_Pixel_tag() : blue(0), green(0), red(0), alpha(0) {}
    // Opaque colour.
    Z16_Pixel_tag(uint16_t r, uint16_t g, uint16_t b) : blue(b), green(g), red(r), alpha(65535) {}
    Z16_Pixel_tag(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
        : blue(b), green(g), red(r), alpha(a)
    {
    }

    void set(uint16_t r, uint16_t g, uint16_t b) { red = r; green = g; blue = b; alpha = 65535; }
    void set(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
    {
        red = r; green = g; blue = b; alpha = a;
    }
    void set(const Z16_Pixel_tag& p) { *this = p; }

    bool operator==(const Z16_Pixel_tag& p) const
    {
        return blue == p.blue && green == p.green && red == p.red && alpha == p.alpha;
    }
    bool operator!=(const Z16_Pixel_tag& p) const { return !(*this == p); }

    // The high byte of each sample.
    Z8_Pixel_tag to_8() const
    {
        return Z8_Pixel_tag(uint8_t(red >> 8), uint8_t(green >> 8), uint8_t(blue >> 8),
                            uint8_t(alpha >> 8));
    }
    Z16_Pixel_tag to_16() const { return *this; }
    // (19595 R + 38470 G + 7471 B) >> 16 in unsigned 32-bit arithmetic.
    uint16_t to_grey() const
    {
        return uint16_t((19595u * red + 38470u * green + 7471u * blue) >> 16);
    }
    static uint8_t component_to_8(uint16_t v) { return uint8_t(v >> 8); }
    static uint16_t component_to_16(uint16_t v) { return v; }
};

typedef Z16_Pixel_tag Z16_Pixel;

inline Z16_Pixel_tag Z8_Pixel_tag::to_16() const
{
    return Z16_Pixel_tag(component_to_16(red), component_to_16(green), component_to_16(blue),
                         component_to_16(alpha));
}
