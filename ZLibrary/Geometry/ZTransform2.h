// Similarity transform of the plane: p -> t + s R(a) p, with
// R(a) (x, y) = (cos a x - sin a y, sin a x + cos a y).
#pragma once

#include <vector>

#include "ZLibrary/Geometry/ZVector2.h"

class ZRect;
class ZQuad;

class ZTransform2
{
public:
    ZVector2 t;  // translation
    double a;    // angle, radians
    double s;    // uniform scale

    // Identity.
    ZTransform2() : t(0.0, 0.0), a(0.0), s(1.0) {}
    ZTransform2(ZVector2 const& tr, double angle, double scale)
        : t(tr), a(angle), s(scale) {}

    // Each replaces the whole transform by the pure form.
    ZTransform2& translate(ZVector2 const& tr);
    ZTransform2& rotate(double angle);
    ZTransform2& scale(double scale);

    // Scale by the ratio of the heights, no turn, centre onto centre. A
    // source of zero height warns and gives the identity.
    void rect_transform(ZRect const& from, ZRect const& to);

    // A zero or non-finite scale has no inverse: warns and gives the
    // identity.
    void invert();
    ZTransform2 get_inverse() const;

    // This after u: applied to points, u acts first.
    ZTransform2 get_transformed(ZTransform2 const& u) const;
    ZTransform2 operator*(ZTransform2 const& u) const { return get_transformed(u); }
    ZTransform2& operator*=(ZTransform2 const& u);
    // u = this after u.
    void transform(ZTransform2& u) const;

    ZVector2 get_transformed(ZVector2 const& p) const;
    ZVector2 operator*(ZVector2 const& p) const { return get_transformed(p); }
    void transform(ZVector2& p) const;

    // Corners in the order of ZQuad(ZRect); never null, also for a null r.
    ZQuad get_transformed(ZRect const& r) const;
    ZQuad operator*(ZRect const& r) const;
    // Each corner mapped; the result's flag is clear.
    ZQuad get_transformed(ZQuad const& q) const;
    ZQuad operator*(ZQuad const& q) const;
    void transform(ZQuad& q) const;

    std::vector<ZVector2> get_transformed(std::vector<ZVector2> const& pts) const;
    void transform(std::vector<ZVector2>& pts) const;
};
