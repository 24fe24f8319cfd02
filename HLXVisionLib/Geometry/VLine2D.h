// VLine2D: an infinite straight line a x + b y + c = 0. From two points the
// coefficients are a = y1 - y2, b = x2 - x1, c = x1 y2 - y1 x2, not
// normalised: (a, b) is the line's right normal in image coordinates and
// (b, -a) runs from the first point to the second. Two equal points give
// the degenerate line (0, 0, 0).
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

namespace HLXVisionLib {

class VLineSegment2D;
class VPoint2DVec;

class VLine2D
{
public:
    VLine2D() = default;
    VLine2D(double pa, double pb, double pc) : a(pa), b(pb), c(pc) {}
    VLine2D(const VPoint2D& p1, const VPoint2D& p2);
    explicit VLine2D(const VLineSegment2D& s);
    // The fitted line of the points.
    explicit VLine2D(const VPoint2DVec& points);

    // Orthogonal least squares through the mean along the principal
    // direction. Fewer than two points warn and give (0, 0, 0).
    void fit(const VPoint2DVec& points);
    // Random two-point candidates over `iterations` rounds; the one with the
    // most points closer than threshold wins (the earliest of equals), and
    // its inliers are fitted. Fewer than two points warn and give (0, 0, 0).
    void fit_robust(const VPoint2DVec& points, double threshold, int iterations);

    double inq_distance_to_point(const VPoint2D& p) const;
    VPoint2D inq_project_point(const VPoint2D& p) const;
    // Unset (0, 0) for parallel or equal lines.
    VPoint2D inq_intersection(const VLine2D& o) const;
    bool inq_is_horizontal() const { return a == 0; }
    bool inq_is_vertical() const { return b == 0; }
    bool inq_is_parallel(const VLine2D& o) const;
    bool inq_is_perpendicular(const VLine2D& o) const { return a * o.a + b * o.b == 0; }
    VPoint2D inq_vector_along() const;
    VPoint2D inq_vector_perpendicular() const;

    // Divides the three coefficients by the length of (a, b, c), then turns
    // the signs so that a > 0, or a = 0 and b >= 0: one form per line. The
    // degenerate line stays as it is.
    void normalise();
    VLine2D inq_normalise() const;
    // The same line: equal normalised coefficients.
    bool operator==(const VLine2D& o) const;
    bool operator!=(const VLine2D& o) const { return !(*this == o); }

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

}  // namespace HLXVisionLib
