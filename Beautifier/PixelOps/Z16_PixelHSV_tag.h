// Z16_PixelHSV_tag: selects the 16-bit HSV layout for the HSV functors: four
// bytes a pixel (zpf_bgrx8), the same 8-bit hue and saturation as the 8-bit
// layout in bytes 0 and 1 and the value 0..65535 as one native 16-bit number
// in bytes 2 and 3.
#pragma once

#include <cstdint>
#include <cstring>

struct Z16_PixelHSV_tag
{
    typedef unsigned short value_type;
    enum { value_max = 65535 };

    static unsigned read_value(const unsigned char* pixel)
    {
        std::uint16_t v;
        std::memcpy(&v, pixel + 2, 2);
        return v;
    }
    static void write_value(unsigned char* pixel, unsigned value)
    {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(pixel + 2, &v, 2);
    }
};
