// Shape of an older 8-bit pixel map: width, height and whether it holds four
// colour bytes (blue, green, red, alpha) or one grey byte per pixel.
#pragma once

class ZPixelMapAttrs
{
public:
    int width;
    int height;
    bool colour;

    ZPixelMapAttrs() : width(0), height(0), colour(false) {}
    ZPixelMapAttrs(int w, int h, bool c) : width(w), height(h), colour(c) {}

    bool operator==(const ZPixelMapAttrs& o) const
    {
        return width == o.width && height == o.height && colour == o.colour;
    }
    bool operator!=(const ZPixelMapAttrs& o) const { return !(*this == o); }
};
