// VProjPoint2D: a plane point in homogeneous coordinates (x, y, w), the
// point (x / w, y / w); w = 0 is a point at infinity, a direction. The line
// through two points and the point where two lines meet are cross products
// of the coordinate triples, neither normalised.
#pragma once

namespace HLXVisionLib {

class VArray;
class VPoint2D;
class VProjLine2D;

class VProjPoint2D
{
public:
    // (0, 0, 0).
    VProjPoint2D() = default;
    // (p.x, p.y, 1) whatever p's flag.
    explicit VProjPoint2D(const VPoint2D& p);
    VProjPoint2D(double px, double py) : x(px), y(py), w(1.0) {}
    VProjPoint2D(double px, double py, double pw) : x(px), y(py), w(pw) {}
    // The meet l x m.
    VProjPoint2D(const VProjLine2D& l, const VProjLine2D& m);

    // The join: the line this x q.
    VProjLine2D inq_line(const VProjPoint2D& q) const;
    // The mean of the two plane points, with w = 1. A point at infinity
    // warns and gives infinite or NaN coordinates.
    VProjPoint2D inq_middle_point(const VProjPoint2D& q) const;
    // (x / w, y / w), set; a point at infinity gives the unset (0, 0).
    VPoint2D convert_to_vpoint2d() const;
    double inq_dot_product(const VProjPoint2D& q) const { return x * q.x + y * q.y + w * q.w; }
    // Divides by w unless w is 0 (a point at infinity stays as it is).
    void normalise();
    // 3 x 1: x, y, w.
    VArray to_v_array() const;

    bool operator==(const VProjPoint2D& q) const { return x == q.x && y == q.y && w == q.w; }
    bool operator!=(const VProjPoint2D& q) const { return !(*this == q); }

    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
};

}  // namespace HLXVisionLib
