/*
 * Keeps an iris as a centre, two semi-axes and a pupil ratio, and turns pixel positions into
 * weights. The set methods fill a record, init_from derives a scaled and warped one from it, and
 * inq_in_iris asks inq_usable before it divides by the stored determinant. That determinant and
 * the squared pupil ratio are cached, so they must follow any change of the values behind them.
 */
#include "Beautifier/Engine/Iris.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZWarpGeometry.h"

#include <algorithm>
#include <cmath>

void Iris::set(const ZVector2& centre, double radius_x, double radius_y, double pupil_radius)
{
    m_centre = centre;
    m_axis_a = ZVector2(radius_x, 0.0);
    m_axis_b = ZVector2(0.0, radius_y);
    // The axes lie along x and y, so the cross term is 0: radii 10 and 8 give 80, and a pupil
    // radius of 4 gives ratio 0.4.
    m_determinant = radius_x * radius_y;
    set_pupil_ratio(pupil_radius / radius_x);
    m_valid = true;
}

void Iris::set(const ZVector2& centre, double radius, double pupil_radius, bool profile)
{
    m_centre = centre;
    // Only the width shrinks: radius 10 in profile gives axes of 3 and 10 and determinant 30,
    // while the pupil ratio still divides by the full 10.
    m_axis_a = ZVector2(profile ? 0.3 * radius : radius, 0.0);
    m_axis_b = ZVector2(0.0, radius);
    m_determinant = m_axis_a.x * radius;
    set_pupil_ratio(pupil_radius / radius);
    m_valid = true;
}

void Iris::reset()
{
    m_axis_a = ZVector2(-1.0, -1.0);
    m_axis_b = ZVector2(-1.0, -1.0);
    update_iris_determinant();
    m_valid = false;
}

void Iris::set_pupil_ratio(double r)
{
    m_pupil_ratio = r;
    m_pupil_ratio2 = r * r;
}

// Needed after set_axes, which leaves the determinant as it was.
void Iris::update_iris_determinant()
{
    m_determinant = m_axis_a.x * m_axis_b.y - m_axis_b.x * m_axis_a.y;
}

void Iris::init_from(const Iris& src, ZVector2 offset, int level, ZVector2 origin, double grow, double pupil_mix,
                     const ZVector& points_b, const ZVector& points_a, const ZIntVector& triangles)
{
    // Held before the shift below, since 1 << level must stay within int.
    if (level < 0 || level > 30) {
        VWarn("Iris::init_from -- level %d outside 0..30\n", level);
        level = std::max(0, std::min(30, level));
    }
    const double scale = 1.0 / double(1 << level);
    ZVector2 p = src.m_centre + offset;
    // The warp runs after the offset and before the scaling, so points_a and points_b are
    // full-resolution positions with the offset included.
    p = ZWarpGeometry::warp_point(p, points_a, points_b, triangles);
    m_centre = p * scale - origin;
    m_axis_a = src.m_axis_a * ((1.0 + grow) * scale);
    m_axis_b = src.m_axis_b * ((1.0 + grow) * scale);
    m_spare = src.m_spare * scale;
    update_iris_determinant();
    // A pupil_mix of 0 keeps the ratio and 1 fills the iris: ratio 0.4 with mix 0.5 gives 0.7.
    set_pupil_ratio((1.0 - pupil_mix) * src.m_pupil_ratio + pupil_mix);
    m_valid = true;
}

bool Iris::inq_usable() const
{
    return m_valid && m_determinant != 0.0 && std::isfinite(m_determinant) && std::isfinite(m_centre.x) &&
           std::isfinite(m_centre.y);
}

double Iris::inq_ellipse_radius2(double dx, double dy) const
{
    // Solves d = u A + v B by Cramer's rule; a zero determinant would divide by zero.
    const double u = (m_axis_b.y * dx - m_axis_b.x * dy) / m_determinant;
    const double v = (m_axis_a.x * dy - m_axis_a.y * dx) / m_determinant;
    return u * u + v * v;
}

double Iris::inq_in_iris(int x, int y) const
{
    if (!inq_usable())
        return 0.0;
    const double r2 = inq_ellipse_radius2(x - m_centre.x, y - m_centre.y);
    if (!std::isfinite(r2))
        return 0.0;
    // With pupil ratio 0.4, a pixel at r = 1.05 or r = 0.35 weighs 0.5. The square root is taken
    // only off the ring.
    double w = 1.0;
    if (r2 > 1.0)
        w = 1.0 - 10.0 * (std::sqrt(r2) - 1.0);
    else if (r2 < m_pupil_ratio2)
        w = 1.0 - 10.0 * (m_pupil_ratio - std::sqrt(r2));
    return std::isfinite(w) ? std::max(0.0, std::min(1.0, w)) : 0.0;
}

void Iris::rotate(zrotate_t rotation, int width, int height)
{
    m_centre.rotate(rotation, width, height);
    m_axis_a.rotate(rotation);
    m_axis_b.rotate(rotation);
    m_spare.rotate(rotation);
}
