// ZRGBColour: a colour of four floats, red, green, blue, alpha (in that
// order), nominally 0 to 1, with blending operations and key-value storage.
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZKV;
struct ZF_Pixel;

class ZRGBColour
{
public:
    float red;
    float green;
    float blue;
    float alpha;

    // Transparent black.
    ZRGBColour() : red(0), green(0), blue(0), alpha(0) {}
    // Opaque grey.
    explicit ZRGBColour(double grey)
        : red(float(grey)), green(float(grey)), blue(float(grey)), alpha(1.0f)
    {
    }
    ZRGBColour(double grey, double a)
        : red(float(grey)), green(float(grey)), blue(float(grey)), alpha(float(a))
    {
    }
    ZRGBColour(double r, double g, double b)
        : red(float(r)), green(float(g)), blue(float(b)), alpha(1.0f)
    {
    }
    ZRGBColour(double r, double g, double b, double a)
        : red(float(r)), green(float(g)), blue(float(b)), alpha(float(a))
    {
    }
    // From a floating-point key-value of four values red, green, blue,
    // alpha; throws the key-value document exception on another kind or
    // count.
    explicit ZRGBColour(const ZKV* kv);

    // A new floating-point key-value named name holding red, green, blue,
    // alpha; the caller owns it.
    ZKV* store(const ZString& name) const;

    void set_transparent() { red = green = blue = alpha = 0.0f; }
    // 0.6 G + 0.3 R + 0.1 B in double.
    double inq_gray() const;
    // Per component (other - this) in float, then * t + this in double.
    ZRGBColour inq_interpolate_to(const ZRGBColour& other, double t) const;
    // In place, in float: this + t * (other - this).
    void interpolate_to(const ZRGBColour& other, double t);
    // "Over" blend of top onto this colour (straight alpha).
    void overlay_with(const ZRGBColour& top);
    // Per component, alpha included: the sum clamped to 0..1.
    void add(const ZRGBColour& other);
    // Each component clamped to 0..1.
    void clip_range();

    bool operator==(const ZRGBColour& c) const
    {
        return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
    }
    bool operator!=(const ZRGBColour& c) const { return !(*this == c); }

    // ZF_Pixel(r, g, b, a) (defined with ZF_Pixel).
    inline operator ZF_Pixel() const;
};

#include "ZLibrary/Image/ZF_Pixel.h"

inline ZF_Pixel::operator ZRGBColour() const
{
    return ZRGBColour(red, green, blue, alpha);
}

inline ZRGBColour::operator ZF_Pixel() const
{
    return ZF_Pixel(red, green, blue, alpha);
}
