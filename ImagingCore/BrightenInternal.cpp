/*
 * Builds the tone tables level by level in double precision and sends pixel-map requests to the
 * 8-bit or 16-bit implementation. The construction is static and works only from its arguments:
 * s_curve turns a parameter into a range and two end slopes, s_hermite evaluates that segment, and
 * s_build_tone_table chains the steps and stores rounded levels. Applying reads the object's mask
 * flag and maximum level to choose one of four typed calls.
 */
#include "ImagingCore/BrightenInternal.h"

#include "ImagingCore/BrightenInternalTyped.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double v)
{
    return v > 0.0 ? std::min(v, 1.0) : 0.0;  // not a number: 0
}

// x^e; a power of 1 is x itself (as pow gives it), without the call.
double power(double x, double e)
{
    return e == 1.0 ? x : std::pow(x, e);
}

// The roll-off that takes the gain g to 1: 1 - (g - w)^q (1 - h0) / (g - h0)^q.
double roll_off(double w, double g, double h0, double q)
{
    // Meets the straight line at w = h0, where it gives h0, and reaches 1 at w = g. With g = 2, h0
    // = 0.5 and q = 2, w = 1 gives 1 - 0.5 / 2.25, about 0.78. w must not exceed g, or pow gets a
    // negative base; both callers multiply g by a value clamped to 0 .. 1.
    return 1.0 - std::pow(g - w, q) * (1.0 - h0) / std::pow(g - h0, q);
}

}  // namespace

BrightenInternal::~BrightenInternal() = default;

double BrightenInternal::s_hermite(double x, double x0, double x1, double m0, double m1)
{
    const double d = x1 - x0;
    if (!(x >= x0 && x <= x1) || !(d > 0.0))
        return x;
    // From (x0, x0) to (x1, x1): y0 = x0, y1 = x1.
    const double t = (x - x0) / d;
    // With both slopes 1, c2 and c3 vanish and the result is x. With slopes 2 and 0 over 0 .. 1
    // the cubic becomes 2t - t^2, so 0.5 maps to 0.75.
    const double c1 = m0 * d;
    const double c2 = 3.0 * x1 - 3.0 * x0 - 2.0 * m0 * d - m1 * d;
    const double c3 = m0 * d + m1 * d + 2.0 * x0 - 2.0 * x1;
    return ((c3 * t + c2) * t + c1) * t + x0;
}

void BrightenInternal::s_curve(int k, const double* p, double* x0, double* x1, double* m0, double* m1)
{
    struct Curve
    {
        double x0, x1;
        int slope_param;      // the parameter of the slopes
        double s0, s1;        // m0 = 1 + s0 P, m1 = 1 + s1 P
    };
    // Rows are addressed by position, so their order is fixed by the callers' curve numbers. The
    // last three serve red, green and blue and read P11, P10 and P9, in falling order like the
    // gains.
    static const Curve curves[no_curves] = {
        {0.0, 1.0, 0, 1, -1},  {0.0, 1.0, 2, -1, -1}, {0.55, 1.0, 5, 0, 1}, {0.8, 1.0, 6, 0, 1},
        {0.0, 0.5, 7, 1, 0},   {0.0, 0.3, 8, -1, 1},  {0.5, 1.0, 19, 0, -1}, {0.0, 1.0, 20, 0, -1},
        {0.0, 1.0, 21, 1, 0},  {0.0, 0.5, 22, 1, 0},  {0.0, 1.0, 11, 1, -1}, {0.0, 1.0, 10, 1, -1},
        {0.0, 1.0, 9, 1, -1},
    };
    // An index out of range takes the nearest row, 0 or 12.
    const Curve& c = curves[std::max(0, std::min(int(no_curves) - 1, k))];
    const double v = p[c.slope_param];
    *x0 = c.x0;
    *x1 = c.x1;
    *m0 = 1.0 + c.s0 * v;
    *m1 = 1.0 + c.s1 * v;
}

void BrightenInternal::s_neutral(double p[no_parameters])
{
    for (int k = 0; k < no_parameters; ++k)
        p[k] = 0.0;
    // Gains of 0 would blacken the tables, and P16 is also a divisor in the final power.
    p[13] = p[14] = p[15] = p[16] = 1.0;
}

template <class T>
void BrightenInternal::s_build_tone_table(T* const tables[3], int maxval, const int* pivots, bool interleaved,
                                          const double* p)
{
    auto curve = [p](int k, double v) {
        double x0, x1, m0, m1;
        s_curve(k, p, &x0, &x1, &m0, &m1);
        return s_hermite(v, x0, x1, m0, m1);
    };
    // P17 sets where the roll-off starts: 0 puts h0 at 1, 1 puts it at 0.5.
    const double E = p[4] + 1.0, h0 = 1.0 - p[17] / 2.0, q = E * (p[18] + 1.0);
    const double gains[3] = {p[15], p[14], p[13]};
    const double k1 = 1.0 - p[12] / 2.0, k2 = 1.0 + p[12] / 2.0;
    double pivot_t[3] = {0.0, 0.0, 0.0};
    if (pivots)
        for (int c = 0; c < 3; ++c)
            pivot_t[c] = power(double(pivots[c]) / maxval, p[16]);
    // Levels are independent: a 16-bit table is built on the OpenMP team.
#pragma omp parallel for schedule(static) if (maxval > 4095)
    for (int i = 0; i <= maxval; ++i) {
        double x = power(double(i) / maxval, p[16]);
        x = std::max(0.0, x - 0.25 * p[23]);
        x = clamp01((x - 0.5) * (p[3] + 1.0) + 0.5);
        for (int c = 0; c < 3; ++c) {
            double y = x;
            if (pivots) {
                const double t = pivot_t[c];
                // Both halves have slope k2 at the pivot, so they join smoothly and the pivot
                // stays put. With P12 = 1 and a pivot at 0.5, 0.25 drops to 0.1875.
                y = clamp01(y < t ? s_hermite(y, 0.0, t, k1, k2) : s_hermite(y, t, 1.0, k2, k1));
            }
            y = clamp01(curve(1, y));
            double z = E * y;
            if (z > h0 && E > 1.0 && p[17] != 0.0)
                z = roll_off(z, E, h0, q);
            if (E < 1.0 && y > 0.8) {
                const double u = (y - 0.8) * 5.0;
                // The exponent falls from 1 at y = 0.8 to 0.8 at y = 1, so the join is seamless
                // and highlights darken less: E = 0.5 takes white to about 0.57 instead of 0.5.
                z = std::pow(E, 0.8 * u + 1.0 - u) * y;
            }
            z = clamp01(curve(0, z));
            z = power(z, p[1] + 1.0);
            for (int k = 2; k <= 9; ++k)
                z = curve(k, z);
            z = clamp01(z);
            z = clamp01(curve(10 + c, z));
            double w = z * gains[c];
            if (w > h0 && p[17] != 0.0 && gains[c] > 1.0)
                w = roll_off(w, gains[c], h0, gains[c] * (p[18] + 1.0));
            // Adding 0.5 makes the truncating cast round; the cap keeps full white, 255.5 at 8
            // bits, and gains above 1 inside T's range.
            const double v = std::min(power(w, 1.0 / p[16]) * maxval + 0.5, double(maxval));
            const T stored = v > 0.0 ? T(v) : T(0);  // not a number: 0
            if (interleaved)
                tables[0][3 * size_t(i) + size_t(c)] = stored;
            else
                tables[c][i] = stored;
        }
    }
}

// The template body lives in this source file, so other sources can link only against the two
// types instantiated here.
template void BrightenInternal::s_build_tone_table<unsigned char>(unsigned char* const[3], int, const int*, bool,
                                                                  const double*);
template void BrightenInternal::s_build_tone_table<unsigned short>(unsigned short* const[3], int, const int*, bool,
                                                                   const double*);

void BrightenInternal::apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs,
                             ZIntVector2& offset, ZIntVector2&, int)
{
    if (!inputs || !rects || !outputs || !inputs[0] || !outputs[0]) {
        VWarn("BrightenInternal::apply -- no source or no destination\n");
        return;
    }
    const bool wide = inq_maxval() == 65535;
    const ZIntRect mask_rect = m_masked ? rects[1] : ZIntRect();
    if (wide) {
        // The cast is unchecked: a maximum level of 65535 must mean the unsigned short
        // implementation, and any other value the unsigned char one.
        const auto* op = static_cast<const BrightenInternalTyped<unsigned short>*>(this);
        if (m_masked)
            op->apply_masked(inputs[0], rects[0], inputs[1], mask_rect, outputs[0], offset);
        else
            op->apply_tone_table(inputs[0], rects[0], outputs[0], offset);
    } else {
        const auto* op = static_cast<const BrightenInternalTyped<unsigned char>*>(this);
        if (m_masked)
            op->apply_masked(inputs[0], rects[0], inputs[1], mask_rect, outputs[0], offset);
        else
            op->apply_tone_table(inputs[0], rects[0], outputs[0], offset);
    }
}

std::unique_ptr<BrightenInternal> BrightenInternal::s_create(bool sixteen_bit, int channels)
{
    if (sixteen_bit)
        return std::make_unique<BrightenInternalTyped<unsigned short>>(channels);
    return std::make_unique<BrightenInternalTyped<unsigned char>>(channels);
}
