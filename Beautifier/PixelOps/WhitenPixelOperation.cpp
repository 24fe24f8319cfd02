/*
 * Whitens one pixel in two blends that share the factor f0, built from the pixel's darkness
 * against the white point and the weight w. The first blend pulls the channels towards their
 * largest one and writes them back; the second starts from that result and mixes in a table colour
 * chosen by distance from the centre. Without a white point in extra, nothing is touched.
 */
#include "Beautifier/PixelOps/WhitenPixelOperation.h"

#include "Beautifier/PixelOps/ColourSamples.h"
#include "HLXVisionLib/Base/VMathFunctions.h"

#include <algorithm>
#include <cmath>

template <class T>
const int WhitenPixelOperation<T>::s_lip_gloss_table[3][3] = {{255, 254, 253}, {210, 190, 180}, {100, 10, 0}};
template <class T>
const int WhitenPixelOperation<T>::s_teeth_table[3][3] = {{252, 247, 244}, {252, 226, 190}, {115, 58, 21}};

template <class T>
void WhitenPixelOperation<T>::process_pixel(double w, double, double p0, double p1, ZGeneralPixelMap* map, int x,
                                            int y, int cx, int cy, int, Extra extra, int, int, int, int)
{
    using HLXVisionLib::math_detail::saturating_trunc;
    typedef ColourSamples<T> S;
    const int* white = reinterpret_cast<const int*>(extra);
    if (!white)
        return;
    const int max = S::max;
    unsigned char* p = map->inq_pixel(x, y);
    int c[3];
    S::read3(p, c);
    // The differences are summed before the clamp, so a bright channel can make up for a dark one.
    // With 8-bit samples, p1 = 0.5 and dark = 300, f0 is (1 - 300 / 767.55) w, about 0.61 w.
    const long long dark =
        std::max(0LL, ((long long)white[0] - c[0]) + ((long long)white[1] - c[1]) + ((long long)white[2] - c[2]));
    const double f0 = std::max(0.0, 1.0 - double(dark) / (max * (6.0 * p1 + 0.01))) * w;
    // Written as a negation so that NaN leaves here too.
    if (!(f0 >= 0.0))
        return;

    const double f1 = std::min(1.0, m_strength * f0);
    if (f1 != 0.0 && std::isfinite(f1)) {
        const int value = std::max(c[0], std::max(c[1], c[2]));
        for (int k = 0; k < 3; ++k) {
            c[k] = PixelOperationBase::s_truncate_sample(c[k] * (1.0 - f1) + value * f1, max);
            S::write(p, k, c[k]);
        }
    }

    const double f2 = p0 * f0;
    if (f2 == 0.0 || !std::isfinite(f2))
        return;
    const double g = std::min(1.0, (0.94 + m_strength / 10.0) * white[2] / max);
    const int half = m_length / 2;
    // r is a squared ratio: the middle row, at r = 0.7, lies at about 0.84 of half the length. A
    // zero half gives NaN at the centre itself, which returns, and infinity elsewhere, which takes
    // the last row.
    const double dx = double(cx) - x, dy = double(cy) - y;
    const double r = (dx * dx + dy * dy) / (double(half) * double(half));
    if (std::isnan(r))
        return;
    // The two table rows the pixel lies between and its position there.
    int row = 2;
    double t = 1.0;
    if (r < 0.7) {
        row = 0;
        t = r / 0.7;
    } else if (r < 1.0) {
        row = 1;
        t = (r - 0.7) / 0.3;
    }
    const int next = row == 2 ? 2 : row + 1;
    for (int k = 0; k < 3; ++k) {
        // The tables run red, green, blue and the samples blue, green, red.
        const int column = 2 - k;
        // From half the length on the last row, as it stands.
        const double v = row == 2 ? double(m_table[2][column])
                                  : m_table[row][column] * (1.0 - t) + m_table[next][column] * t;
        long long target = PixelOperationBase::s_truncate_sample(v, 255);
        // 255 * 257 = 65535, so the 8-bit table spans the full 16-bit range.
        if (sizeof(T) == 2)
            target *= 257;
        const long long shaded = saturating_trunc(double(target) * g);
        S::write(p, k, PixelOperationBase::s_truncate_sample(c[k] * (1.0 - f2) + double(shaded) * f2, max));
    }
}

template class WhitenPixelOperation<unsigned char>;
template class WhitenPixelOperation<unsigned short>;
