// VCameraBase: the camera interface: maps space points to image points and
// is fitted to space-image correspondences. Cameras are destroyed through
// their own type.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VPoint3D.h"

#include <vector>

namespace HLXVisionLib {

class VCameraBase
{
public:
    virtual VPoint2D project(const VPoint3D& X) const = 0;
    // Fits the camera to the correspondences; the final cost.
    virtual double estimate(std::vector<VPoint3D> points, const VPoint2DVec& image_points) = 0;
    // Each set point through project, an unset one as an unset (0, 0); the
    // order is kept.
    virtual VPoint2DVec project_set(const std::vector<VPoint3D>& points) const;

    // The mean distance between the projections of the pairs whose points
    // are both set and their image points. Lists of different lengths, or
    // no such pair, warn and give -1.
    double compute_mean_reprojection_error(std::vector<VPoint3D> points, const VPoint2DVec& image_points);

protected:
    VCameraBase() = default;
    VCameraBase(const VCameraBase&) = default;
    VCameraBase& operator=(const VCameraBase&) = default;
    ~VCameraBase() = default;
};

}  // namespace HLXVisionLib
