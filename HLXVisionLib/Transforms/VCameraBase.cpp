/*
 * Runs lists of space points through the derived camera's project, and averages the image error
 * over usable pairs.
 */
#include "HLXVisionLib/Transforms/VCameraBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

VPoint2DVec VCameraBase::project_set(const std::vector<VPoint3D>& points) const
{
    VPoint2DVec out;
    for (const VPoint3D& p : points)
        out.push_back(p.inq_is_set() ? project(p) : VPoint2D());
    return out;
}

double VCameraBase::compute_mean_reprojection_error(std::vector<VPoint3D> points, const VPoint2DVec& image_points)
{
    if (points.size() != image_points.inq_no_points()) {
        VWarn("VCameraBase::compute_mean_reprojection_error -- vectors must be the same size\n");
        // No mean distance can be negative, so -1 stays distinct from a perfect fit's 0.
        return -1.0;
    }
    // Unset pairs are dropped before projecting; project_set would turn an unset point into (0, 0)
    // and its distance would distort the mean.
    std::vector<VPoint3D> used;
    VPoint2DVec targets;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].inq_is_set() && image_points[static_cast<unsigned int>(i)].inq_is_set()) {
            used.push_back(points[i]);
            targets.push_back(image_points[static_cast<unsigned int>(i)]);
        }
    if (used.empty()) {
        VWarn("VCameraBase::compute_mean_reprojection_error -- no pair of set points\n");
        return -1.0;
    }
    return project_set(used).inq_dist(targets).inq_mean_all();
}

}  // namespace HLXVisionLib
