/*
 * Does arithmetic on four float components, in place or into a new colour, and converts them to
 * and from a key-value. add and clip_range limit their results to 0..1 through clamp01, while
 * interpolation and blending do not clamp.
 */
#include "ZLibrary/Image/ZRGBColour.h"

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

namespace {

// NaN fails both comparisons and is returned unchanged.
float clamp01(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

}  // namespace

// The delegated default constructor has already set transparent black, which is what a null kv
// leaves.
ZRGBColour::ZRGBColour(const ZKV* kv) : ZRGBColour()
{
    if (kv == nullptr) {
        ZProgramErrorOutput::do_warn("No key-value to read a colour from", "ZRGBColour", 41);
        return;
    }
    const ZKVFloat* f = kv->cast_to_kvfloat(4);
    red = float(f->inq_raw(0));
    green = float(f->inq_raw(1));
    blue = float(f->inq_raw(2));
    alpha = float(f->inq_raw(3));
}

// The order matches the indexes 0 to 3 that the key-value constructor reads.
ZKV* ZRGBColour::store(const ZString& name) const
{
    return new ZKVFloat(name, double(red), double(green), double(blue), double(alpha),
                        floatf_t(0), 6);
}

double ZRGBColour::inq_gray() const
{
    return 0.6 * double(green) + 0.3 * double(red) + 0.1 * double(blue);
}

ZRGBColour ZRGBColour::inq_interpolate_to(const ZRGBColour& o, double t) const
{
    ZRGBColour c;
    c.red = float(double(o.red - red) * t + double(red));
    c.green = float(double(o.green - green) * t + double(green));
    c.blue = float(double(o.blue - blue) * t + double(blue));
    c.alpha = float(double(o.alpha - alpha) * t + double(alpha));
    return c;
}

// t is not limited: 0.5 lands midway, and 2 goes as far again beyond o.
void ZRGBColour::interpolate_to(const ZRGBColour& o, double t)
{
    const float ft = float(t);
    red = red + ft * (o.red - red);
    green = green + ft * (o.green - green);
    blue = blue + ft * (o.blue - blue);
    alpha = alpha + ft * (o.alpha - alpha);
}

void ZRGBColour::overlay_with(const ZRGBColour& top)
{
    const double ta = top.alpha;
    const double sa = alpha;
    // The negated test also returns for a NaN alpha.
    if (!(ta > 1e-6))
        return;
    // For a half-opaque top over an opaque colour, ta = 0.5 and sa = 1 give out_a = 1 and k = 0.5,
    // so white over black becomes 0.5 in each colour channel. Dividing by out_a brings the
    // weighted sum back to straight alpha.
    const double out_a = ta + sa - ta * sa;
    const double k = (1.0 - ta) * sa;
    // out_a >= ta > 0 for alphas in 0..1; guard against values outside it.
    if (!(out_a > 0.0))
        return;
    red = float((double(top.red) * ta + double(red) * k) / out_a);
    green = float((double(top.green) * ta + double(green) * k) / out_a);
    blue = float((double(top.blue) * ta + double(blue) * k) / out_a);
    alpha = float(out_a);
}

void ZRGBColour::add(const ZRGBColour& o)
{
    red = clamp01(red + o.red);
    green = clamp01(green + o.green);
    blue = clamp01(blue + o.blue);
    alpha = clamp01(alpha + o.alpha);
}

void ZRGBColour::clip_range()
{
    red = clamp01(red);
    green = clamp01(green);
    blue = clamp01(blue);
    alpha = clamp01(alpha);
}
