/*
 * Reshapes the brightness of an iris in an HSV map: darkens the pupil, lifts the ring around it,
 * then lets the mask restore the value read at the start. process_pixel applies these in order to
 * one running v, so where a shifted pupil overlaps the ring, the ring step works on the darkened
 * value.
 */
#include "Beautifier/PixelOps/IrisValueOperation.h"
#include "Beautifier/PixelOps/PixelOperation_walk.h"

#include "Beautifier/Engine/Iris.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>

template <class Tag, class T>
void IrisValueOperation<Tag, T>::process_pixel(double w, double, double, double, ZGeneralPixelMap* map, int x, int y,
                                               int, int, int, Extra extra, int, int, int, int)
{
    unsigned char* p = map->inq_pixel(x, y);
    const int max = s_value_max(extra, Tag::value_max);
    const int vb = int(Tag::read_value(p));
    double v = vb;
    const double s = p[1] / 255.0;
    const Iris& iris = *m_iris;
    const double dx = x - iris.inq_centre().x, dy = y - iris.inq_centre().y;
    const double qi = iris.inq_ellipse_radius2(dx, dy);
    const ZVector2& spare = iris.inq_spare();
    // Without an offset the pupil shares the iris centre, so the distance already computed serves.
    const double qp = spare.x != 0.0 || spare.y != 0.0 ? iris.inq_ellipse_radius2(dx - spare.x, dy - spare.y) : qi;
    const double r2 = iris.inq_pupil_ratio2();
    const double e = qp / r2;

    // The pupil.
    if (e < 1.0) {
        const double sharp = 2.0 * s_sharpness;
        const double pp = std::fabs(iris.inq_determinant()) * (1.0 - e) / (sharp * sharp);
        const double e2 = e * e, e4 = e2 * e2;
        const double m = (1.0 - e4 * e4) * std::min(pp, 1.0) * w;
        // The term (max - v) leaves full brightness unchanged in this step; max 255, v 100,
        // darkening 0.5 and m 1 give about 69.6 before truncation.
        v = s_truncate_sample(v * (1.0 - (max - v) * m_darkening / max * m), max);
        if (v > m_threshold)
            v = s_truncate_sample((1.0 - m) * v + m_threshold * m, max);
    }
    // The middle of the iris ring.
    const double z = (qi - (1.0 + r2) / 2.0) / (1.0 - r2);
    // z runs from -0.5 at qi = r2 to 0.5 at qi = 1, so g fades to 0 at both edges of the ring.
    if (z * z < 0.25) {
        const double g = (1.0 - 4.0 * z * z) * w;
        const double t = std::min(1.0, 2.0 * std::max(1.0 - v / max, s));
        v = s_truncate_sample((t * g * (m_gain - 1.0) + 1.0) * v, max);
    }
    // The protect mask.
    unsigned mask = 0;
    if (s_reference_sample<T>(m_mask, x, y, &mask)) {
        const double mk = double(mask) / max;
        v = s_truncate_sample((1.0 - mk) * v + vb * mk, max);
    }
    Tag::write_value(p, unsigned(v));
}

template <class Tag, class T>
void IrisValueOperation<Tag, T>::apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1,
                                              double p0, double p1, const ZVector& points,
                                              const int* const curves[2], int n, Extra extra, int step_divisor)
{
    this->s_walk(*this, map, x0, y0, x1, y1, p0, p1, points, curves, n, extra, step_divisor);
}

// The mask sample is divided by the value's max, so T has to match the tag's value depth.
template class IrisValueOperation<Z8_PixelHSV_tag, unsigned char>;
template class IrisValueOperation<Z16_PixelHSV_tag, unsigned short>;
