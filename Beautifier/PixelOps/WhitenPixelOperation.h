// WhitenPixelOperation<T>: the whitening step of lip gloss and teeth
// whitening (colour driver, quartic weight), p0 the colour strength, p1 the
// tolerance, the white point W (four ints: blue, green, red, score) as the
// extra value (a pointer).
//
// A pixel darker than W (D = the sum of W - c over the channels, at least
// 0) counts less: f0 = max(0, 1 - D / (max (6 tolerance + 0.01))) w. It is
// pulled towards grey at its own value by min(1, strength f0), then
// towards a radial gradient colour (rows of the table from the mouth's
// centre to half its length L, brightness from W's red) by colour
// strength f0. From half the length on the gradient holds its last row (the
// ramp is not carried on past the table).
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

template <class T>
class WhitenPixelOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    // Gradient tables, rows of red, green, blue.
    static const int s_lip_gloss_table[3][3];
    static const int s_teeth_table[3][3];

    WhitenPixelOperation(double strength, int length, const int (*table)[3])
        : m_strength(strength), m_length(length), m_table(table)
    {
    }

    static Extra s_record(const int* record) { return reinterpret_cast<Extra>(record); }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    double m_strength;
    int m_length;
    const int (*m_table)[3];
};

extern template class WhitenPixelOperation<unsigned char>;
extern template class WhitenPixelOperation<unsigned short>;
