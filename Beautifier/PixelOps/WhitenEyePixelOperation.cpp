/*
 * Whitens a pixel in two steps: it pulls the channels towards the largest of them, which removes
 * colour, then blends the result towards a radial gradient around (cx, cy). Both steps share the
 * factor f0, built from the walk's weights, the pixel's darkness and, when an iris is set, the
 * position outside it. The mask factor scales both.
 */
#include "Beautifier/PixelOps/WhitenEyePixelOperation.h"

#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/ColourSamples.h"

#include <algorithm>
#include <cmath>

// The rows are the colours at r = 0, 0.7 and 1.
template <class T>
const int WhitenEyePixelOperation<T>::s_gradient[3][3] = {{255, 254, 253}, {240, 220, 210}, {120, 50, 30}};

// An unusable iris is stored as null, so process_pixel then falls back to the plain weight w.
template <class T>
WhitenEyePixelOperation<T>::WhitenEyePixelOperation(const Iris* iris, const ZGeneralPixelMap* mask, double strength,
                                                    int length, int threshold, double centre_scale,
                                                    double edge_scale)
    : m_iris(iris && iris->inq_usable() ? iris : nullptr), m_mask(mask), m_strength(strength), m_length(length),
      m_threshold(threshold), m_centre_scale(centre_scale), m_edge_scale(edge_scale)
{
}

template <class T>
void WhitenEyePixelOperation<T>::process_pixel(double w, double end_weight, double p0, double p1,
                                               ZGeneralPixelMap* map, int x, int y, int cx, int cy, int, Extra, int,
                                               int, int, int)
{
    typedef ColourSamples<T> S;
    const int max = S::max;
    unsigned char* p = map->inq_pixel(x, y);
    int c[3];
    S::read3(p, c);
    // Zero once the channel sum reaches three times the threshold; only darker pixels lose
    // strength.
    const long long dark = std::max(0LL, 3LL * m_threshold - (c[0] + c[1] + c[2]));

    double sc = m_centre_scale, se = m_edge_scale, g;
    if (m_iris) {
        const double q = m_iris->inq_ellipse_radius2(std::trunc(x - m_iris->inq_centre().x),
                                                     std::trunc(y - m_iris->inq_centre().y));
        if (!(q >= 1.0))  // inside the iris, or not a number
            return;
        const double a = std::fabs(w);
        double k;
        // At |w| = 0.5, k is 1/16 for positive w but 1/65536 for negative w, so the negative side
        // keeps nearly full strength until close to its border.
        if (w >= 0) {
            const double a4 = a * a * a * a;
            k = a4;
            sc *= 1.0 - a4 * a4;
            se *= 1.0 - a4 * a4;
        } else {
            const double a4 = a * a * a * a, a8 = a4 * a4;
            k = a8 * a8;
        }
        g = (1.0 - k) * end_weight;
        // Ramps from 0 at the iris border to 0.99 at q = 1.3, which avoids a hard edge.
        if (q < 1.3)
            g *= (q - 1.0) * 3.3;
    } else {
        g = w;
    }
    // The 0.01 keeps the divisor from being zero when p1 is 0.
    const double f0 = std::max(0.0, 1.0 - double(dark) / (max * (6.0 * p1 + 0.01))) * g;
    if (!(f0 >= 0.0))
        return;
    const double mask = S::mask_factor(m_mask, x, y);

    // Towards grey at the pixel's own value.
    const double f1 = std::min(1.0, m_strength * f0) * mask;
    if (f1 != 0.0 && std::isfinite(f1)) {
        const int value = std::max(c[0], std::max(c[1], c[2]));
        for (int k = 0; k < 3; ++k) {
            c[k] = PixelOperationBase::s_truncate_sample(c[k] * (1.0 - f1) + value * f1, max);
            // c keeps the whitened sample, because the gradient step below blends from it.
            S::write(p, k, c[k]);
        }
    }

    // Towards the gradient colour.
    const double f2 = p0 * f0 * mask;
    if (f2 == 0.0 || !std::isfinite(f2))
        return;
    const int half = m_length / 2;
    const double dx = double(cx) - x, dy = double(cy) - y;
    const double r = (dx * dx + dy * dy) / (double(half) * double(half));
    // Also stops when half is 0, which makes r infinite or not a number.
    if (!(r <= 1.0))
        return;
    for (int k = 0; k < 3; ++k) {
        const int column = 2 - k;  // blue is column 2 of a row of red, green, blue
        double target;
        // Both branches give se times row 1 at r = 0.7, so the gradient has no jump there.
        if (r < 0.7) {
            const double t = r / 0.7;
            target = sc * s_gradient[0][column] * (1.0 - t) + se * s_gradient[1][column] * t;
        } else {
            const double t = (r - 0.7) / 0.3;
            target = se * s_gradient[1][column] * (1.0 - t) + se * s_gradient[2][column] * t;
        }
        const double v = c[k] * (1.0 - f2) + std::min(double(max), target) * f2;
        S::write(p, k, PixelOperationBase::s_truncate_sample(v, max));
    }
}

template class WhitenEyePixelOperation<unsigned char>;
template class WhitenEyePixelOperation<unsigned short>;
