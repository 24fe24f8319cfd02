// Iris: one iris of the face as an ellipse around a centre, with a pupil
// that is a scaled copy of the same ellipse. The engine keeps two irises as
// found on the photograph and derives two in render coordinates before each
// render (init_from); the eye operations weight pixels with inq_in_iris.
// Plain data, copied by value.
//
// The ellipse is spanned by the semi-axes A and B: a pixel at offset d from
// the centre has ellipse coordinates u = (B.y d.x - B.x d.y) / det and
// v = (A.x d.y - A.y d.x) / det, det = A.x B.y - A.y B.x, so that
// r^2 = u^2 + v^2 is 1 on the iris edge and the pupil ratio squared on the
// pupil edge.
//
// A record that was never set, or whose axes span no area (a reset record
// has both axes (-1, -1)), describes no iris: inq_usable is false and
// inq_in_iris weighs every pixel 0, so an eye operation given it treats the
// eye as having none.
#pragma once

#include "ZLibrary/Geometry/ZVector2.h"

class ZIntVector;
class ZVector;

class Iris
{
public:
    // Every field 0, not valid.
    Iris() = default;

    // Centre, axes (radius_x, 0) and (0, radius_y), pupil ratio
    // pupil_radius / radius_x; valid. The spare vector is kept.
    void set(const ZVector2& centre, double radius_x, double radius_y, double pupil_radius);
    // A circle of the radius, narrowed to 0.3 radius across when profile
    // (an iris seen from the side); pupil ratio pupil_radius / radius.
    void set(const ZVector2& centre, double radius, double pupil_radius, bool profile);
    // Both axes (-1, -1) and not valid; the determinant is recomputed (0).
    void reset();

    // det = A.x B.y - B.x A.y.
    void update_iris_determinant();

    // This iris becomes the render-space copy of src: the centre moved by
    // offset (full-resolution pixels), carried through the face warp from
    // points_a to points_b over the triangles, scaled by 2^-level and moved
    // by minus origin; the axes grown by (1 + grow) and scaled by 2^-level,
    // the spare vector scaled; the pupil ratio blended towards 1 by
    // pupil_mix; valid. A level outside 0..30 is held at its end (warned).
    void init_from(const Iris& src, ZVector2 offset, int level, ZVector2 origin, double grow, double pupil_mix,
                   const ZVector& points_b, const ZVector& points_a, const ZIntVector& triangles);

    // Weight of pixel (x, y) in the iris ring: 1 inside the ring, falling to
    // 0 over a tenth of the radius outside the iris edge and inside the
    // pupil edge. 0 for a record that is not usable.
    double inq_in_iris(int x, int y) const;
    // r^2 of the pixel offset (dx, dy) from the centre in ellipse
    // coordinates; only meaningful for a usable record.
    double inq_ellipse_radius2(double dx, double dy) const;

    // Quarter turn with the image: the centre as a point of a width x height
    // image, the axes and the spare vector as directions. The determinant is
    // not recomputed.
    void rotate(zrotate_t rotation, int width, int height);

    // Valid, with a determinant that is a finite number other than 0 and a
    // finite centre.
    bool inq_usable() const;

    const ZVector2& inq_centre() const { return m_centre; }
    double inq_pupil_ratio() const { return m_pupil_ratio; }
    double inq_pupil_ratio2() const { return m_pupil_ratio2; }
    const ZVector2& inq_axis_a() const { return m_axis_a; }
    const ZVector2& inq_axis_b() const { return m_axis_b; }
    const ZVector2& inq_spare() const { return m_spare; }
    double inq_determinant() const { return m_determinant; }
    bool inq_valid() const { return m_valid; }

    void set_centre(const ZVector2& c) { m_centre = c; }
    // The ratio and its square.
    void set_pupil_ratio(double r);
    // The square alone (the iris search leaves it to its caller).
    void set_pupil_ratio2(double r2) { m_pupil_ratio2 = r2; }
    void set_axes(const ZVector2& a, const ZVector2& b)
    {
        m_axis_a = a;
        m_axis_b = b;
    }
    void set_spare(const ZVector2& s) { m_spare = s; }
    void set_valid(bool v) { m_valid = v; }

private:
    ZVector2 m_centre;
    double m_pupil_ratio = 0.0;
    double m_pupil_ratio2 = 0.0;
    ZVector2 m_axis_a;
    ZVector2 m_axis_b;
    ZVector2 m_spare;
    double m_determinant = 0.0;
    bool m_valid = false;
};
