// VCameraPinhole: the pinhole camera with two radial distortion terms. A
// world point X has camera coordinates Xc = R X + t (the pose, extrinsic);
// its normalised image point (Xc.x / Xc.z, Xc.y / Xc.z) is scaled by
// 1 + k1 r^2 + k2 r^4 and mapped to pixels by the intrinsics.
//
// The camera fits its pose alone (a linear estimate on normalised image
// coordinates refined by L-BFGS on the reprojection error), the pose of a
// planar target from its homography, and whole calibrations from one view
// or from several views of a planar target: alternating linear estimates of
// pose and intrinsics, then a joint refinement of intrinsics, distortion
// and every view's pose. The refinements run through VOptNonLin, with the
// camera's own members as the registered parameters; extrinsic_only_flag
// chooses the cost the optimiser sees.
//
// A point with Xc.z = 0 is not guarded. A camera is not shared between
// threads.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"
#include "HLXVisionLib/Transforms/VCameraBase.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"

namespace HLXVisionLib {

class VRect;

class VCameraPinhole : public VOptNonLin, public VCameraBase
{
public:
    // Intrinsics (w, w, w / 2, h / 2, 0), the identity pose.
    VCameraPinhole(double w, double h);
    explicit VCameraPinhole(const VRect& r);
    // The identity pose, then estimate(points, image_points).
    VCameraPinhole(std::vector<VPoint3D> points, const VPoint2DVec& image_points);
    VCameraPinhole(const VIntrinsic& k, const VTransform3DEuc& pose, double k1, double k2);

    void set_intrinsic(const VIntrinsic& k) { intrinsic = k; }
    void set_extrinsic(const VTransform3DEuc& pose) { extrinsic = pose; }
    const VIntrinsic& inq_intrinsic() const { return intrinsic; }
    const VTransform3DEuc& inq_extrinsic() const { return extrinsic; }
    double inq_k1() const { return k1; }
    double inq_k2() const { return k2; }

    // Set, whatever the point's flag.
    VPoint2D project(const VPoint3D& X) const override;

    // The pose alone from the pairs of set points (at least 7); weights of
    // the image points' count weigh the pairs kept. The final pose cost, or
    // -1 with a warning and the camera unchanged.
    double estimate_extrinsic(std::vector<VPoint3D> points, const VPoint2DVec& image_points, VArray weights);
    // The linear estimate on normalised coordinates, then the refinement.
    double estimate_extrinsic_internal(std::vector<VPoint3D> points, const VPoint2DVec& image_points);
    // The pose of a target in the plane Z = 0 from its homography, refined.
    double estimate_extrinsic_planar(std::vector<VPoint3D> points, const VPoint2DVec& image_points);
    // The intrinsics by linear least squares under the current pose; fewer
    // than three usable pairs leave them. Lists of different lengths warn
    // and change nothing.
    void estimate_intrinsic(const std::vector<VPoint3D>& points, const VPoint2DVec& image_points);
    // The same over several views of camera-frame points.
    void estimate_intrinsic(std::vector<std::vector<VPoint3D>> views, const std::vector<VPoint2DVec>& image_points);
    // Single-view calibration; the final cost. Lists of different lengths
    // or no pair of set points warn and give -1.
    double estimate(std::vector<VPoint3D> points, const VPoint2DVec& image_points) override;
    // Calibration from several views of a planar target (world points in
    // Z = 0); the pose becomes the first view's. Different numbers of views
    // or of points within a view, or a view without a pair of set points,
    // warn and give -1.
    double estimate(std::vector<std::vector<VPoint3D>> views, const std::vector<VPoint2DVec>& image_points);
    // The joint refinement of intrinsics, k1, k2 and every pose in views.
    double minimise_projection_error(std::vector<VTransform3DEuc>& views);
    double minimise_projection_error_extrinsic();

    double compute_cost_function() override;
    double compute_cost_function_extrinsic_only();

private:
    // The pose-only refinement on a single view.
    double refine_extrinsic(const std::vector<VPoint3D>& points, const VPoint2DVec& image_points);
    // An image point with the radial distortion taken out (itself without
    // distortion terms).
    VPoint2D undistorted(const VPoint2D& p) const;

    VTransform3DEuc extrinsic;
    VIntrinsic intrinsic;
    double k1 = 0.0;
    double k2 = 0.0;
    double rotation_prior_weight = 0.0;
    std::vector<std::vector<VPoint3D>> view_points_3d;
    std::vector<VPoint2DVec> view_points_2d;
    VArray point_weights;
    bool extrinsic_only_flag = false;
    // What the optimiser holds: nothing, the pose alone, or the joint
    // refinement's intrinsics, distortion and poses.
    enum class Registration { none, pose, joint };
    Registration registration = Registration::none;
};

}  // namespace HLXVisionLib
