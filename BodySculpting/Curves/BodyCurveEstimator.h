// BodyCurveEstimator: fits the curves of a curve set to the photograph. For
// every valid curve the strip of the picture beside its bone is resampled
// into a rectangular curve image (columns along the bone, rows away from
// it), the outline is found in each column by chain inference over the
// prior, colour and edge costs, and the outlines of all curves are then
// reconciled with the set's prior Gaussian before they are written into the
// curves and the positioner.
//
//   BodyCurveEstimator estimator(&project, 100, 200, 0.8);
//   project.inq_body_models()->init_curve_sets(&estimator, male, female);
//
// Curve image of a curve with n segments: the quad of the image points
// whose bone coordinates are (0, 0), (n, 0), (n, range) and (0, range),
// resampled into width x height pixels; column c is U = c n / width, row r
// is V = r range / height.
//
// The estimator reads the picture through its project's image data and walks
// the project's original body models; it owns neither. Without a project it
// can be given a picture (image data) and a list of persons directly, which
// is how a single curve set is fitted to a picture outside any project.
// Beyond its parameters it keeps only the working storage of the strip
// searches (cost arrays, chain tables, edge maps), reused by every later
// call of the same curve-image size and not copied with the estimator; it
// writes only the curve set it is handed. One thread at a time.
//
// Decisions:
// - A curve set without a valid curve is left exactly as it was (shape,
//   knot tables and positioner): there is no colour model over no strip and
//   nothing to reconcile.
// - A set whose positioner's Gaussians do not cover its spline positions,
//   or a curve whose strip cannot be cut from the picture, warns and leaves
//   the set unchanged (false).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace HLXVisionLib {
class VProbModelMVarGauss;
class VTransform2DProj;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurve;
class BodyCurveSet;
class BodyModel;
class BodyModelProject;
class ImageData;

class BodyCurveEstimator
{
public:
    // No project, no picture, no persons, the standard sizes 100, 200 and 0.8.
    BodyCurveEstimator();
    // The project (not owned) whose picture is cropped and whose original
    // body models are walked, curve-image height and width and the distance
    // range the height covers. The application passes (project, 100, 200,
    // 0.8).
    BodyCurveEstimator(const BodyModelProject* project, const double& height, const double& width,
                       const double& range);
    // The same over a picture alone (not owned), with no project.
    BodyCurveEstimator(const ImageData* image_data, const double& height, const double& width,
                       const double& range);

    const BodyModelProject* inq_project() const { return project; }
    // The picture cropped: the project's image data when there is a
    // project, else the image data given; null when there is neither.
    const ImageData* inq_image_data() const;

    // The persons estimate_all_curves and inq_contour_image walk when there
    // is no project (not owned); with a project its original body models
    // are walked and this list is not used.
    void set_body_models(const std::vector<BodyModel*>& models) { body_models = models; }
    // The persons walked: the project's original body models, or the list
    // set.
    std::vector<BodyModel*> inq_body_models() const;

    // Fits every valid curve of the set and updates the curves and the
    // positioner; false, with a warning, when nothing was changed.
    bool estimate_curve_set(BodyCurveSet* set) const;
    // Every curve set of every body model, in order; without all the body
    // models that already have curve sets are skipped.
    void estimate_all_curves(bool all) const;

    // The outline in one curve image: the open contour of (c, mean row) for
    // every column whose marginal variance is below the variance limit.
    // constraint_points are in curve-image coordinates; those on the border
    // or outside are ignored. Inputs that do not fit the curve-image size
    // warn and give an empty contour.
    HLXVisionLib::VContour extract_contour(const HLXVisionLib::VImage& image, const HLXVisionLib::VContour& mean,
                                           const HLXVisionLib::VProbModelMVarGauss& marginal,
                                           const HLXVisionLib::VArray& colour_cost,
                                           const HLXVisionLib::VPoint2DVec& constraint_points) const;
    HLXVisionLib::VContour extract_contour(const HLXVisionLib::VImage& image, const HLXVisionLib::VContour& mean,
                                           const HLXVisionLib::VProbModelMVarGauss& marginal,
                                           const HLXVisionLib::VArray& colour_cost) const;

    // height x width: minus the log density of the row under a Gaussian
    // whose mean follows the open spline through the mean contour and whose
    // deviation is interpolated from the marginal's variances.
    HLXVisionLib::VArray calculate_model_unary_cost(const HLXVisionLib::VProbModelMVarGauss& marginal,
                                                    const HLXVisionLib::VContour& mean) const;

    // The curve image of a curve and, when transform is given, the map from
    // image to curve-image coordinates; empty without a picture or a frame.
    HLXVisionLib::VImage inq_curve_image(BodyCurve* curve, HLXVisionLib::VTransform2DProj* transform) const;
    // The same for a curve named by body model, curve set and curve index;
    // empty when an index is out of range.
    HLXVisionLib::VImage inq_contour_image(unsigned int model, unsigned int set, unsigned int curve,
                                           HLXVisionLib::VTransform2DProj* transform) const;

    // Distances to rows (factor height / range) and back, as a linear map of
    // mean and covariance with zero offset.
    void transform_gauss_to_image(HLXVisionLib::VProbModelMVarGauss* gauss) const;
    void transform_gauss_from_image(HLXVisionLib::VProbModelMVarGauss* gauss) const;

    // mean + B^T B (values - mean), B the k leading eigenvectors of the
    // covariance; the values as they are for k <= 0 (or a Gaussian that does
    // not fit them, with a warning).
    static HLXVisionLib::VArray project_points(const HLXVisionLib::VArray& values,
                                               const HLXVisionLib::VProbModelMVarGauss& gauss, int k);

    // 1 x (to - from): y at x = from .. to - 1, linear between the
    // neighbouring points (sorted by x), the end values beyond them.
    HLXVisionLib::VArray interpolate_y_across_domain(const HLXVisionLib::VPoint2DVec& points, const int& from,
                                                     const int& to) const;

    // For every point of the mean contour, the extracted point nearest in x
    // to its column (x clipped to 0 .. width - 1; the first on ties) when it
    // lies less than 3 columns away, else the mean point; observed[j] tells
    // which. No extracted point: every mean point, none observed.
    HLXVisionLib::VContour match_extracted_points(const HLXVisionLib::VContour& mean,
                                                  const HLXVisionLib::VContour& extracted,
                                                  std::vector<bool>* observed) const;

    double inq_curve_image_height() const { return curve_image_height; }
    double inq_curve_image_width() const { return curve_image_width; }
    double inq_distance_range() const { return distance_range; }

    // The parameters, in the order the estimator keeps them.
    double edge_parameter = 10.0;
    double prior_weight = 18.0;
    double colour_weight = 5.0;
    int no_principal_components = 2;
    double variance_limit = 7.0;
    double covariance_regulariser = 0.0001;

private:
    // The strip search's storage for one curve-image size.
    struct StripWork;

    // estimate_curve_set's work, on the calling thread.
    bool fit_curve_set(BodyCurveSet* set) const;
    // The storage for w x h strips, made on first use or when the size
    // changed; null when the chain cannot be set up.
    StripWork* strip_work(int w, int h) const;
    // extract_contour over sizes already checked, with the variances of the
    // mean contour's points, the colour cost read at
    // colour[r * colour_stride + c].
    HLXVisionLib::VContour trace_strip(StripWork* work, const HLXVisionLib::VImage& image,
                                       const HLXVisionLib::VContour& mean, const std::vector<double>& point_variances,
                                       const double* colour, size_t colour_stride,
                                       const HLXVisionLib::VPoint2DVec& constraint_points) const;
    // The variances of the marginal, one per point of the mean contour;
    // false, with a warning, when it does not fit the contour.
    bool knot_variances(const HLXVisionLib::VProbModelMVarGauss& marginal, const HLXVisionLib::VContour& mean,
                        std::vector<double>* variances) const;
    // Per column c of the curve image: the prior's mean row, the inverse of
    // twice its variance and the log of its normalisation, from the mean
    // contour (two points or more) and its points' variances.
    bool prior_columns(const std::vector<double>& variances, const HLXVisionLib::VContour& mean, int w,
                       std::vector<double>* centre, std::vector<double>* half_precision,
                       std::vector<double>* log_norm) const;
    // Width and height as pixel counts; false, with a warning naming who,
    // when they are not usable.
    bool sizes_ok(const char* who, int* w, int* h) const;

    const BodyModelProject* project = nullptr;
    const ImageData* image_data = nullptr;
    std::vector<BodyModel*> body_models;
    double curve_image_height = 100.0;
    double curve_image_width = 200.0;
    double distance_range = 0.8;
    // The working storage, which a copy of the estimator does not share: a
    // copied slot starts empty, an assigned one keeps its own.
    struct WorkSlot {
        WorkSlot();
        WorkSlot(const WorkSlot&);
        WorkSlot& operator=(const WorkSlot&);
        ~WorkSlot();
        std::unique_ptr<StripWork> work;
    };
    mutable WorkSlot slot;
};

}  // namespace BodySculpting
