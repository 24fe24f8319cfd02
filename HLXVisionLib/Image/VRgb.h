// VRgb: the 8-bit colour value of the vision library (red, green, blue).
// Conversions from real numbers truncate toward zero to a 32-bit integer
// and keep its low eight bits: nothing clamps to 0 .. 255.
#pragma once

#include <QColor>

namespace HLXVisionLib {

class VArray;
class VString;

class VRgb
{
public:
    // Black.
    VRgb() = default;
    VRgb(unsigned char r, unsigned char g, unsigned char b) : red(r), green(g), blue(b) {}
    // 0xRRGGBB.
    explicit VRgb(int packed);
    explicit VRgb(const QColor& colour);
    // The three elements of a three-element array in storage order; any
    // other element count gives black.
    explicit VRgb(const VArray& values);
    // The first of the letters r, g, b, c, y, m, k, w the text contains
    // (case-sensitive); red when none.
    explicit VRgb(const VString& code);

    void set(unsigned char r, unsigned char g, unsigned char b);
    void set(const QColor& colour);
    void set_r(unsigned char r) { red = r; }
    void set_g(unsigned char g) { green = g; }
    void set_b(unsigned char b) { blue = b; }
    unsigned char inq_r() const { return red; }
    unsigned char inq_g() const { return green; }
    unsigned char inq_b() const { return blue; }

    QColor to_q_color() const;
    // 0 red, 1 green, 2 blue; 0 for any other channel number.
    unsigned char inq_by_channel(int c) const;
    double inq_squared_dist(const VRgb& other) const;
    // Black to white is 1.
    double inq_normalised_dist(const VRgb& other) const;
    int inq_L1_distance(const VRgb& other) const;
    bool operator<(const VRgb& other) const;
    bool operator==(const VRgb& other) const;
    bool operator!=(const VRgb& other) const { return !(*this == other); }

    // Entry (i AND 15) of the 16-colour table.
    static VRgb inq_color(int i);
    // b * (1 - t) + a * t per channel, t clipped to [0, 1].
    static VRgb interpolate(VRgb a, VRgb b, double t);

    // Channels times 1 + f, the factor capped so the largest channel stays
    // at most 255.
    void brighten(double f);
    VRgb inq_brighten(double f) const;
    // Channels times f (unclamped: 250 * 1.2 stores 44).
    void darken(double f);
    VRgb inq_darken(double f) const;

private:
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
};

}  // namespace HLXVisionLib
