// VContourEndIntersectionEstimator: where a bundle of roughly horizontal
// contours that run towards each other meet at their left and right ends
// (the corners of the mouth, where the lip contours join). For each end a
// window of crop_width columns around the contours' ends is cut out of the
// image; every contour is traced into it by a contour chain over Canny edge
// costs, a prior on the corner and the known part of that contour; the log
// marginals of all contours are summed and the cell where they agree best is
// the end point.
//
//   VContourEndIntersectionEstimator estimator;
//   estimator.set_endpoints_gmm_error_distributions(left_errors, right_errors);
//   VPoint2DVec corners = estimator.estimate_end_intersection_points(lips, photo, to_frame, guesses);
//
// The contours are in the frame that the transform maps the image into,
// with x growing from their left ends; the corner estimates and the result
// are in that frame too (left point first).
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>

namespace HLXVisionLib {

class VContourChainModel;
class VContourVec;
class VImage;
class VProbModelMixGauss;
class VProbModelMVarGauss;
class VTransform2DAff;

class VContourEndIntersectionEstimator
{
public:
    VContourEndIntersectionEstimator();
    // Copies own their distributions. An assignment leaves a distribution
    // of the target as it was where the source has none.
    VContourEndIntersectionEstimator(const VContourEndIntersectionEstimator& other);
    VContourEndIntersectionEstimator& operator=(const VContourEndIntersectionEstimator& other);
    ~VContourEndIntersectionEstimator();

    void set_lambda_pairwise(double v) { lambda_pairwise = v; }
    void set_contour_lambda(double v) { contour_lambda = v; }
    void set_edge_lambda(double v) { edge_lambda = v; }
    void set_model_lambda(double v) { model_lambda = v; }
    void set_canny_threshold(int v) { canny_threshold = v; }
    void set_variance_threshold(double v) { variance_threshold = v; }
    void set_use_maximum(bool v) { use_maximum = v; }

    // The corner error distributions (two-dimensional offsets from a corner
    // estimate), left then right; copies are stored.
    void set_endpoints_gaussian_error_distributions(const VProbModelMVarGauss& left, const VProbModelMVarGauss& right);
    void set_endpoints_gmm_error_distributions(const VProbModelMixGauss& left, const VProbModelMixGauss& right);

    // The estimator's pairwise costs on a chain: changes of 0 .. 3 states
    // cost 0.80003..., 0.80003..., 2.30003... and 6.80003..., 4 or more 10,
    // all times lambda_pairwise; a transition band of 4.
    void set_pairwise_properties(VContourChainModel* model) const;

    // The left and the right end point, both set. Fewer than two corner
    // estimates warn and give two unset points.
    VPoint2DVec estimate_end_intersection_points(const VContourVec& contours, const VImage& image,
                                                 const VTransform2DAff& to_frame, const VPoint2DVec& corners) const;
    // One end (left when left is true). Contours too short for the window
    // (fewer than crop_width / 2 points), a window without rows, an unusable
    // image or values that are not finite warn and give that end's corner
    // estimate.
    VPoint2D estimate_endpoint(const VContourVec& contours, const VImage& image, const VTransform2DAff& to_frame,
                               const VPoint2DVec& corners, bool left) const;
    // The window's first and last row: the extent of the y values of the
    // first (left) or last (right) crop_width / 2 points of every contour,
    // widened by row_margin. False with a warning when a contour has fewer
    // points or a value is not finite.
    bool calculate_min_max_row(const VContourVec& contours, bool left, int& min_row, int& max_row) const;

    int inq_crop_width() const { return crop_width; }
    int inq_row_margin() const { return row_margin; }
    double inq_lambda_pairwise() const { return lambda_pairwise; }
    double inq_contour_lambda() const { return contour_lambda; }
    double inq_edge_lambda() const { return edge_lambda; }
    double inq_model_lambda() const { return model_lambda; }
    int inq_canny_threshold() const { return canny_threshold; }
    double inq_variance_threshold() const { return variance_threshold; }
    bool inq_use_maximum() const { return use_maximum; }
    const VProbModelMVarGauss* inq_left_gaussian() const { return left_gaussian.get(); }
    const VProbModelMVarGauss* inq_right_gaussian() const { return right_gaussian.get(); }
    const VProbModelMixGauss* inq_left_mixture() const { return left_mixture.get(); }
    const VProbModelMixGauss* inq_right_mixture() const { return right_mixture.get(); }

private:
    int crop_width = 40;
    int row_margin = 10;
    double lambda_pairwise = 0.14;
    double contour_lambda = -1.1;
    double edge_lambda = 0.01;
    double model_lambda = 0.06;
    int canny_threshold = 11;
    double variance_threshold = 0.01;
    bool use_maximum = true;
    std::unique_ptr<VProbModelMVarGauss> left_gaussian;
    std::unique_ptr<VProbModelMVarGauss> right_gaussian;
    std::unique_ptr<VProbModelMixGauss> left_mixture;
    std::unique_ptr<VProbModelMixGauss> right_mixture;
};

}  // namespace HLXVisionLib
