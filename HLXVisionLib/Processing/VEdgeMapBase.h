// VEdgeMapBase: an image's edge-strength map, the horizontal and vertical
// Sobel derivatives of its grey picture (gx: right column minus left, gy:
// row below minus row above, weights 1, 2, 1, zero padding) with the
// transform from image coordinates into the map. The strength at a point
// across a direction is the gradient magnitude (bilinear in gx and gy)
// times the cosine of the angle between the gradient and the direction,
// folded into [0, pi/2]: the absolute component of the gradient along the
// direction, whatever the sign of the edge. 0 outside the map.
//
//   VEdgeMap edges;
//   edges.set_image(photo, 1.0);
//   double s = edges.inq_edge_strength(point, normal);
//
// Queries are const and share nothing: one map may be read from several
// threads once it is built.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <memory>

namespace HLXVisionLib {

class VTransform2DBase;

class VEdgeMapBase
{
public:
    // Empty maps, the identity transform.
    VEdgeMapBase();
    VEdgeMapBase(const VEdgeMapBase&) = delete;
    VEdgeMapBase& operator=(const VEdgeMapBase&) = delete;
    virtual ~VEdgeMapBase();

    virtual bool inq_is_valid() const = 0;

    // The strength at point (image coordinates) across the direction angle
    // (radians); 0 when the point's pixel (coordinates truncated toward
    // zero) lies outside the map or the point is not finite.
    double inq_edge_strength(const VPoint2D& point, double angle) const;
    // The same with angle = atan2(direction.y, direction.x).
    double inq_edge_strength(const VPoint2D& point, const VPoint2D& direction) const;
    // The strength of every map pixel across the direction, without
    // interpolation or transform; the size of gx.
    VArray inq_edge_strength(const VPoint2D& direction) const;

    const VArray& inq_gx() const { return gx; }
    const VArray& inq_gy() const { return gy; }
    const VTransform2DBase& inq_transform() const { return *transform; }

protected:
    // cos(d) * |(a, b)|, d the folded angle between angle and (a, b).
    static double strength(double a, double b, double angle);

    VArray gx;
    VArray gy;
    std::unique_ptr<VTransform2DBase> transform;
};

}  // namespace HLXVisionLib
