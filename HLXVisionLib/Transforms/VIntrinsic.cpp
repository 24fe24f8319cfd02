/*
 * Maps points between normalised camera coordinates and pixels, with apply one way and
 * apply_inverse back. The single-point overloads hold the arithmetic: the vector overloads call
 * them per point, and the array overloads go through the vector ones. The homogeneous overloads
 * have their own formulas and do not divide by w.
 */
#include "HLXVisionLib/Transforms/VIntrinsic.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>

namespace HLXVisionLib {

VIntrinsic::VIntrinsic(unsigned int w, unsigned int h)
    : fx(std::max(w, h)), fy(std::max(w, h)), cx(0.5 * w), cy(0.5 * h), s(0.0)
{
}

// Only the size is read, so the principal point is relative to the rectangle's own corner.
VIntrinsic::VIntrinsic(const VRect& r)
    : fx(std::max(r.width, r.height)), fy(std::max(r.width, r.height)), cx(0.5 * r.width), cy(0.5 * r.height),
      s(0.0)
{
}

VIntrinsic::VIntrinsic(double fx_, double fy_, double cx_, double cy_, double s_)
    : fx(fx_), fy(fy_), cx(cx_), cy(cy_), s(s_)
{
}

void VIntrinsic::set(double fx_, double fy_, double cx_, double cy_, double s_)
{
    fx = fx_;
    fy = fy_;
    cx = cx_;
    cy = cy_;
    s = s_;
}

VPoint2D VIntrinsic::apply(const VPoint2D& p) const
{
    return VPoint2D(fx * p.x + s * p.y + cx, fy * p.y + cy);
}

std::vector<VPoint2D> VIntrinsic::apply(const std::vector<VPoint2D>& points) const
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    for (const VPoint2D& p : points)
        out.push_back(apply(p));
    return out;
}

VArray VIntrinsic::apply(const VArray& points) const
{
    return VArray(apply(VPoint2D::array_to_point_vector(points)));
}

VProjPoint2D VIntrinsic::apply(const VProjPoint2D& p) const
{
    // The principal point is scaled by w, so a direction (w = 0) gets no offset.
    return VProjPoint2D(fx * p.x + s * p.y + cx * p.w, fy * p.y + cy * p.w, p.w);
}

VPoint2D VIntrinsic::apply_inverse(const VPoint2D& p) const
{
    // y comes first because the skew term needs the normalised y. With fx = fy = 100, cx = cy = 50
    // and s = 10, (1, 2) maps to (170, 250); back, y = 200 / 100 = 2 and x = (170 - 50 - 20) / 100
    // = 1.
    const double y = (p.y - cy) / fy;
    return VPoint2D((p.x - cx - s * y) / fx, y);
}

std::vector<VPoint2D> VIntrinsic::apply_inverse(const std::vector<VPoint2D>& points) const
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    for (const VPoint2D& p : points)
        out.push_back(apply_inverse(p));
    return out;
}

VArray VIntrinsic::apply_inverse(const VArray& points) const
{
    return VArray(apply_inverse(VPoint2D::array_to_point_vector(points)));
}

VProjPoint2D VIntrinsic::apply_inverse(const VProjPoint2D& p) const
{
    const double y = (p.y - cy * p.w) / fy;
    return VProjPoint2D((p.x - s * y - cx * p.w) / fx, y, p.w);
}

}  // namespace HLXVisionLib
