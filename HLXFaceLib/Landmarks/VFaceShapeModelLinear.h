// VFaceShapeModelLinear: a linear (principal-component) point-distribution
// model of face shapes: the mean shape, the covariance and its modes, and
// the similarity that places the model on a face.
//
// Shapes of n points are columns of 2n doubles, x and y interleaved. Body
// in files: mean (2n x 1), covariance (2n x 2n), eigenvectors (k x 2n, one
// mode per row by decreasing variance), eigenvalues (k values), the int32
// extra value and the int32 external-points flag (nonzero: the 49-point
// external landmark order, else the 77-point internal one). A body whose
// array sizes disagree or that holds values that are not finite is refused
// and leaves the model empty.
//
// A point set of another count than the model's gives a warning and the
// points unchanged (empty coefficients). A request for more modes than the
// model keeps uses the modes it has; 0 or fewer modes means all of them.
#pragma once

#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VTransform2DSim;

class VFaceShapeModelLinear : public VFaceShapeModelBase
{
public:
    VFaceShapeModelLinear() = default;
    VFaceShapeModelLinear(const VFaceShapeModelLinear&) = default;
    VFaceShapeModelLinear& operator=(const VFaceShapeModelLinear&) = default;

    VPoint2DVec inq_fill_missing(const VPoint2DVec& points, int n_modes) const override;
    VPoint2DVec inq_project_to_model(const VPoint2DVec& points, int n_modes, double limit) const override;
    bool write(VFile* file) const override;
    bool read(VFile* file) override;
    int inq_shape_model_type() const override { return FACE_SHAPE_MODEL_LINEAR; }
    // Noise on the first 16 modes (fewer when the model keeps fewer); with
    // n_modes above 16 the fitted coefficients of the further modes are kept
    // as they are, within 2 standard deviations.
    VPoint2DVec generate_perturbed_sample(const VPoint2DVec& points, int n_modes, double coefficient_noise,
                                          double shift_noise, double log_scale_noise,
                                          double angle_noise) const override;
    int inq_no_points() const override { return static_cast<int>(mean.inq_no_elements() / 2); }

    // Building: shapes added one by one (unset points add nothing and are
    // not counted), then the sums turned into the mean, covariance and modes.
    void add_sample(const VPoint2DVec& points);
    void finalise_cov();

    // The coefficients of the first n_modes modes: the projection of the
    // residual onto the modes (set points only), not a least-squares solution.
    VArray fit_model(const VPoint2DVec& points, VTransform2DSim* sim, int n_modes, VArray* residuals = nullptr,
                     int est_type = SIM_TRANSFORM_MODEL_DEFAULT) const;
    // The similarity from the mean shape onto the points; another type
    // than 0 to 3 leaves sim as it was.
    void estimate_similarity_transform(const VPoint2DVec& points, int est_type, VTransform2DSim* sim) const;

    VArray generate_points(const VTransform2DSim& sim, const VArray& coefficients) const;
    VArray generate_points(const VPoint2D& offset, double scale, double angle, const double* coefficients,
                           int count) const;
    // Parameters: offset x, y, scale, then with angle_flag the angle and the
    // coefficients from 4, else (cos-like, sin-like) in 3, 4 and the
    // coefficients from 5; count is the number of parameters.
    VArray generate_points(const VArray& params, int count, bool angle_flag) const;
    VArray generate_points(const double* params, int count, bool angle_flag) const;
    void generate_missing_points(VPoint2DVec* points, int n_modes) const;
    void clip_coefficients(VArray* coefficients, double limit) const;

    VArray inq_transformed_mean(const VPoint2D& offset, double angle, double scale) const;
    // Rows first to last (-1: the last row).
    VArray inq_transformed_eigenvectors(double angle, double scale, int first, int last) const;

    // Over the first n_modes modes; a mode without variance (a model built
    // from fewer shapes than coordinates) adds nothing, so no division by 0.
    double inq_log_prob(const VPoint2DVec& points, int n_modes, double variance_scale) const;
    double inq_squared_mahalanobis_distance(const VPoint2DVec& points, int n_modes, double variance_scale) const;

    void normalise_points(VPoint2DVec* points) const;
    VPoint2DVec normalise_points_error(const VPoint2DVec& points, const VPoint2DVec& reference) const;

    double inq_eigenval(int k) const;
    VPoint2DVec inq_eigenvector(int k) const;
    VPoint2DVec inq_mean_point_vector() const;
    int inq_no_modes() const { return static_cast<int>(eigenvalues.inq_no_elements()); }

    const VArray& inq_mean() const { return mean; }
    const VArray& inq_covariance() const { return covariance; }
    const VArray& inq_eigenvectors() const { return eigenvectors; }
    const VArray& inq_eigenvalues() const { return eigenvalues; }
    int inq_extra_value() const { return extra_value; }
    int inq_external_points_flag() const { return external_points_flag; }
    void set_extra_value(int v) { extra_value = v; }
    void set_external_points_flag(int v) { external_points_flag = v; }
    // Keeps the first k modes (k within the model's count).
    void set_no_modes(int k);

    // Shapes as columns and back (every point set).
    static VArray s_to_column(const VPoint2DVec& points);
    static VPoint2DVec s_to_points(const VArray& column);

private:
    bool check_count(const VPoint2DVec& points, const char* method) const;
    int modes_used(int n_modes) const;
    void clear_model();

    VArray covariance;
    VArray mean;
    VArray eigenvectors;
    VArray eigenvalues;
    int extra_value = 0;
    int external_points_flag = 0;
    VArray sample_counts;
    // The building sums again in extended precision. The covariance is the
    // mean of products less the product of means, and on face shapes (a
    // spread of 7e4 down to 3e-5 square pixels) double sums lose the smallest
    // modes' last digits; these sums keep them.
    std::vector<long double> exact_sums;
    std::vector<long double> exact_products;
};

}  // namespace HLXFaceLib
