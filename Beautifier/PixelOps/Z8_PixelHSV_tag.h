// Z8_PixelHSV_tag: selects the 8-bit HSV layout for the HSV functors: four
// bytes a pixel (zpf_bgra8), hue 0..251 in byte 0, saturation in byte 1,
// value 0..255 in byte 2.
#pragma once

#include <cstdint>

struct Z8_PixelHSV_tag
{
    typedef unsigned char value_type;
    enum { value_max = 255 };

    static unsigned read_value(const unsigned char* pixel) { return pixel[2]; }
    static void write_value(unsigned char* pixel, unsigned value) { pixel[2] = static_cast<unsigned char>(value); }
};
