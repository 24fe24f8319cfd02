/*
 * Holds an 8-bit colour and converts it to and from packed integers, QColor, arrays and letter
 * codes. The distances work on integer channel differences, and the blending and brightness
 * methods compute in double and return to bytes through one shared conversion. The in-place
 * methods change the object, while their inq_ twins work on a copy.
 */
#include "HLXVisionLib/Image/VRgb.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VString.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace HLXVisionLib {

namespace {

const unsigned char rgb_color_table[16][3] = {
    {255, 255, 255}, {255, 0, 0},   {0, 255, 0},     {128, 128, 255}, {255, 255, 0},  {0, 255, 255},
    {255, 0, 255},   {128, 50, 50}, {0, 128, 128},   {255, 128, 128}, {128, 128, 0},  {128, 0, 128},
    {112, 200, 55},  {255, 128, 0}, {51, 153, 235},  {102, 255, 102}};

// Real-valued results become channels only here, so array input, interpolation and brightness
// changes share the same rounding and overflow behaviour.
inline unsigned char channel_of(double v)
{
    return array_detail::convert_element<unsigned char>(v);
}

}  // namespace

// 0x336699 is 3368601: divided by 65536 it gives 51 for red, the remainder 26265 divided by 256
// gives 102 for green, and the low byte is 153 for blue.
VRgb::VRgb(int packed)
{
    const int r = packed / 65536;
    const int g = (packed - r * 65536) / 256;
    red = static_cast<unsigned char>(r & 0xff);
    green = static_cast<unsigned char>(g & 0xff);
    blue = static_cast<unsigned char>(packed & 0xff);
}

VRgb::VRgb(const QColor& colour)
{
    set(colour);
}

VRgb::VRgb(const VArray& values)
{
    // Returning early leaves the channels at their member defaults of 0.
    if (values.inq_no_elements() != 3)
        return;
    const double* p = values.inq_data_ptr();
    red = channel_of(p[0]);
    green = channel_of(p[1]);
    blue = channel_of(p[2]);
}

VRgb::VRgb(const VString& code)
{
    struct Letter {
        const char* letter;
        unsigned char r, g, b;
    };
    // The order of this table decides, not the order in the text: both "gb" and "bg" give green,
    // because g is tried before b.
    static const Letter letters[] = {{"r", 255, 0, 0},   {"g", 0, 255, 0},   {"b", 0, 0, 255},
                                     {"c", 0, 255, 255}, {"y", 255, 255, 0}, {"m", 255, 0, 255},
                                     {"k", 0, 0, 0},     {"w", 255, 255, 255}};
    for (const Letter& l : letters)
        if (code.inq_contains(VString(l.letter))) {
            set(l.r, l.g, l.b);
            return;
        }
    set(255, 0, 0);
}

void VRgb::set(unsigned char r, unsigned char g, unsigned char b)
{
    red = r;
    green = g;
    blue = b;
}

// The alpha of the colour is dropped; to_q_color gives back an opaque one.
void VRgb::set(const QColor& colour)
{
    red = static_cast<unsigned char>(colour.red());
    green = static_cast<unsigned char>(colour.green());
    blue = static_cast<unsigned char>(colour.blue());
}

QColor VRgb::to_q_color() const
{
    return QColor(red, green, blue, 255);
}

unsigned char VRgb::inq_by_channel(int c) const
{
    switch (c) {
    case 0: return red;
    case 1: return green;
    case 2: return blue;
    default: return 0;
    }
}

double VRgb::inq_squared_dist(const VRgb& other) const
{
    // The channels are promoted to int before the subtraction, so differences can be negative. The
    // largest sum is 3 x 255 x 255 = 195075, which fits an int and is the divisor of the
    // normalised distance.
    const int dr = red - other.red, dg = green - other.green, db = blue - other.blue;
    return static_cast<double>(dr * dr + dg * dg + db * db);
}

double VRgb::inq_normalised_dist(const VRgb& other) const
{
    // The distance over 255 * sqrt(3), taken as one root of the ratio so
    // that black to white comes out as exactly 1.
    return std::sqrt(inq_squared_dist(other) / 195075.0);
}

int VRgb::inq_L1_distance(const VRgb& other) const
{
    return std::abs(red - other.red) + std::abs(green - other.green) + std::abs(blue - other.blue);
}

// Compares red, then green, then blue. The order agrees with operator==, so colours can serve as
// keys of sorted containers.
bool VRgb::operator<(const VRgb& other) const
{
    if (red != other.red)
        return red < other.red;
    if (green != other.green)
        return green < other.green;
    return blue < other.blue;
}

bool VRgb::operator==(const VRgb& other) const
{
    return red == other.red && green == other.green && blue == other.blue;
}

VRgb VRgb::inq_color(int i)
{
    // The mask keeps the index inside the 16 entries for any i: 16 wraps to entry 0 and -1 to
    // entry 15.
    const unsigned char* e = rgb_color_table[i & 15];
    return VRgb(e[0], e[1], e[2]);
}

VRgb VRgb::interpolate(VRgb a, VRgb b, double t)
{
    t = VClipDouble(t, 0.0, 1.0);
    return VRgb(channel_of(b.red * (1 - t) + a.red * t), channel_of(b.green * (1 - t) + a.green * t),
                channel_of(b.blue * (1 - t) + a.blue * t));
}

void VRgb::brighten(double f)
{
    const double k = 1 + f;
    // (200, 100, 50) with f = 0.5 would take 200 to 300, so the cap applies and the result is
    // (255, 127, 63), the proportions kept up to truncation. Black has m = 0 and can never exceed
    // 255, so the division by m is not reached with 0.
    const int m = std::max(red, std::max(green, blue));
    // Capped, the factor is 255 / m; applied as channel * 255 / m so that
    // the largest channel lands on 255 exactly instead of a hair below it.
    if (k * m > 255)
        set(channel_of(red * 255.0 / m), channel_of(green * 255.0 / m), channel_of(blue * 255.0 / m));
    else
        set(channel_of(red * k), channel_of(green * k), channel_of(blue * k));
}

VRgb VRgb::inq_brighten(double f) const
{
    VRgb c(*this);
    c.brighten(f);
    return c;
}

void VRgb::darken(double f)
{
    set(channel_of(red * f), channel_of(green * f), channel_of(blue * f));
}

VRgb VRgb::inq_darken(double f) const
{
    VRgb c(*this);
    c.darken(f);
    return c;
}

}  // namespace HLXVisionLib
