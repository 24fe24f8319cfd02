// VProjLine2D: the plane line a x + b y + c w = 0 of homogeneous points,
// (a, b) its normal. Distances and slopes divide by the normal without a
// check: a line whose a and b are both 0 gives infinite or NaN values.
#pragma once

namespace HLXVisionLib {

class VArray;
class VPoint2D;
class VProjPoint2D;

class VProjLine2D
{
public:
    // (0, 0, 0).
    VProjLine2D() = default;
    VProjLine2D(double la, double lb, double lc) : a(la), b(lb), c(lc) {}
    // The join p x q.
    VProjLine2D(const VProjPoint2D& p, const VProjPoint2D& q);

    void set(double la, double lb, double lc);
    // The line of that slope through p: (slope, -1, p.y - slope p.x).
    void set(const VPoint2D& p, double slope);

    // |a x + b y + c w| / sqrt(a^2 + b^2), p not divided by its w: the
    // Euclidean distance for a point whose w is 1.
    double inq_distance(const VProjPoint2D& p) const;
    // The meet this x l, not normalised.
    VProjPoint2D inq_intersection(const VProjLine2D& l) const;
    // 3 x 1: a, b, c.
    VArray inq_coordinates() const;
    // The angle between the lines' unit normals, whatever their signs, in
    // [0, pi / 2].
    double inq_angle(const VProjLine2D& l) const;
    // -a / b.
    double inq_slope() const { return -a / b; }

    bool operator==(const VProjLine2D& l) const { return a == l.a && b == l.b && c == l.c; }
    bool operator!=(const VProjLine2D& l) const { return !(*this == l); }

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

}  // namespace HLXVisionLib
