/*
 * Tints an iris towards one colour while keeping each pixel's brightness. The static functions
 * prepare the colour: s_hue_and_chroma maps a position to hue and chroma, and s_target_colour
 * turns these into blue, green and red. process_pixel scales the colour given at construction by
 * the pixel's largest channel and blends it in by the combined weight.
 */
#include "Beautifier/PixelOps/IrisColorOperation.h"

#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/ColourSamples.h"
#include "HLXVisionLib/Base/VMathFunctions.h"

#include <algorithm>
#include <cmath>

template <class T>
void IrisColorOperation<T>::s_hue_and_chroma(double p, double* hue, double* base_chroma)
{
    // The pieces join at p = 0.25 (hue 1, the same as 0, chroma 0.2) and p = 0.75 (hue 0.15,
    // chroma 0.2); p = 0.5 gives hue 0.075, chroma 0.5.
    if (p < 0.25) {
        const double t = 4.0 * p;
        *hue = 0.33333 * t + 0.66667;
        *base_chroma = 0.2 * t;
    } else if (p < 0.75) {
        const double t = 2.0 * (p - 0.25);
        *hue = 0.15 * t;
        *base_chroma = 0.2 + 0.3 * (t <= 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
    } else {
        *hue = 0.15 + 0.1833 * 4.0 * (p - 0.75);
        *base_chroma = 0.2;
    }
}

template <class T>
void IrisColorOperation<T>::s_target_colour(double p, double s, int max, int out[3])
{
    using HLXVisionLib::math_detail::saturating_trunc;
    double h, b;
    s_hue_and_chroma(p, &h, &b);
    const double c = b + 0.5 * s;
    // A hue of 1 would give sector 6, which has no case below.
    if (h >= 1.0)
        h -= 1.0;
    const double h6 = 6.0 * h;
    // A hue that is not finite takes the default case and ends as black.
    const int i = std::isfinite(h6) ? saturating_trunc(std::floor(h6)) : -1;
    const double f = h6 - i;
    const double a1 = 1.0 - c, a2 = 1.0 - c * f, a3 = 1.0 - c * (1.0 - f);
    double rgb[3] = {0.0, 0.0, 0.0};
    switch (i) {
    case 0: rgb[0] = 1.0, rgb[1] = a3, rgb[2] = a1; break;
    case 1: rgb[0] = a2, rgb[1] = 1.0, rgb[2] = a1; break;
    case 2: rgb[0] = a1, rgb[1] = 1.0, rgb[2] = a3; break;
    case 3: rgb[0] = a1, rgb[1] = a2, rgb[2] = 1.0; break;
    case 4: rgb[0] = a3, rgb[1] = a1, rgb[2] = 1.0; break;
    case 5: rgb[0] = 1.0, rgb[1] = a1, rgb[2] = a2; break;
    default: break;
    }
    // Stored blue, green, red, each held within the depth's range.
    for (int k = 0; k < 3; ++k)
        out[k] = std::max(0, std::min(max, saturating_trunc(std::ceil(rgb[2 - k] * max - 0.5))));
}

template <class T>
void IrisColorOperation<T>::process_pixel(double w, double, double, double, ZGeneralPixelMap* map, int x, int y, int,
                                          int, int, Extra, int, int, int, int)
{
    typedef ColourSamples<T> S;
    const double f = m_iris->inq_in_iris(x, y) * m_strength * w * S::mask_factor(m_mask, x, y);
    if (!(f > 0.0))
        return;
    unsigned char* p = map->inq_pixel(x, y);
    int c[3];
    S::read3(p, c);
    const long long value = std::max(c[0], std::max(c[1], c[2]));
    for (int k = 0; k < 3; ++k) {
        // The product of two 16-bit samples can exceed int. Colour 143, value 100 and max 255 give
        // 14300 / 255 = 56.
        const long long target = m_colour[k] * value / S::max;
        if (f < 1.0)
            S::write(p, k, (long long)std::ceil((double(target) - c[k]) * f + c[k] - 0.5));
        else
            S::write(p, k, target);
    }
}

template class IrisColorOperation<unsigned char>;
template class IrisColorOperation<unsigned short>;
