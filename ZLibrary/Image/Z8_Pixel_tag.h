// Z8_Pixel_tag: one pixel of four 8-bit samples, stored blue, green, red,
// alpha: the byte layout of one zpf_bgra8 pixel. Constructors take red first.
#pragma once

#include <cstdint>

struct Z16_Pixel_tag;

struct Z8_Pixel_tag
{
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;

    Z8_Pixel_tag() : blue(0), green(0), red(0), alpha(0) {}
    // Opaque colour.
    Z8_Pixel_tag(uint8_t r, uint8_t g, uint8_t b) : blue(b), green(g), red(r), alpha(255) {}
    Z8_Pixel_tag(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : blue(b), green(g), red(r), alpha(a) {}

    void set(uint8_t r, uint8_t g, uint8_t b) { red = r; green = g; blue = b; alpha = 255; }
    void set(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { red = r; green = g; blue = b; alpha = a; }
    void set(const Z8_Pixel_tag& p) { *this = p; }

    bool operator==(const Z8_Pixel_tag& p) const
    {
        return blue == p.blue && green == p.green && red == p.red && alpha == p.alpha;
    }
    bool operator!=(const Z8_Pixel_tag& p) const { return !(*this == p); }

    // The conversions shared by the pixel types for templated pixel code.
    Z8_Pixel_tag to_8() const { return *this; }
    // Each sample x 257 (defined with Z16_Pixel_tag).
    inline Z16_Pixel_tag to_16() const;
    // (19595 R + 38470 G + 7471 B) >> 16; alpha ignored.
    uint8_t to_grey() const
    {
        return uint8_t((19595u * red + 38470u * green + 7471u * blue) >> 16);
    }
    static uint8_t component_to_8(uint8_t v) { return v; }
    static uint16_t component_to_16(uint8_t v) { return uint16_t(v * 257u); }
};

typedef Z8_Pixel_tag Z8_Pixel;

#include "ZLibrary/Image/Z16_Pixel_tag.h"
