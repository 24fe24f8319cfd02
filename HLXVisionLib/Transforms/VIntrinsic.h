// VIntrinsic: the intrinsic parameters of a pinhole camera: the focal
// lengths fx and fy in pixels, the principal point (cx, cy) and the skew s.
// They stand for the camera matrix K with rows (fx, s, cx), (0, fy, cy),
// (0, 0, 1); apply maps normalised camera coordinates to pixels and
// apply_inverse pixels back. A zero focal length is not guarded.
#pragma once

#include <vector>

namespace HLXVisionLib {

class VArray;
class VPoint2D;
class VProjPoint2D;
class VRect;

class VIntrinsic
{
public:
    // (640, 640, 320, 240, 0).
    VIntrinsic() = default;
    // fx = fy = max(w, h), the principal point in the middle, no skew.
    VIntrinsic(unsigned int w, unsigned int h);
    // As above with the rectangle's width and height.
    explicit VIntrinsic(const VRect& r);
    VIntrinsic(double fx, double fy, double cx, double cy, double s);
    void set(double fx, double fy, double cx, double cy, double s);

    // (fx x + s y + cx, fy y + cy), set whatever the input's flag.
    VPoint2D apply(const VPoint2D& p) const;
    std::vector<VPoint2D> apply(const std::vector<VPoint2D>& points) const;
    // A 2 x N array of points, one per column.
    VArray apply(const VArray& points) const;
    // (x, y, w) -> (fx x + s y + cx w, fy y + cy w, w).
    VProjPoint2D apply(const VProjPoint2D& p) const;

    VPoint2D apply_inverse(const VPoint2D& p) const;
    std::vector<VPoint2D> apply_inverse(const std::vector<VPoint2D>& points) const;
    VArray apply_inverse(const VArray& points) const;
    VProjPoint2D apply_inverse(const VProjPoint2D& p) const;

    bool operator==(const VIntrinsic& o) const
    {
        return fx == o.fx && fy == o.fy && cx == o.cx && cy == o.cy && s == o.s;
    }
    bool operator!=(const VIntrinsic& o) const { return !(*this == o); }

    double fx = 640.0;
    double fy = 640.0;
    double cx = 320.0;
    double cy = 240.0;
    double s = 0.0;
};

}  // namespace HLXVisionLib
