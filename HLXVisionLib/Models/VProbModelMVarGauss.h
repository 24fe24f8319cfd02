// VProbModelMVarGauss: the multivariate normal distribution over D x 1
// column vectors, with a full, diagonal or spherical covariance. Beside the
// covariance it keeps the information (the inverse covariance) and the log
// determinant, in the covariance's own shape, so a density costs one
// quadratic form:
//   full       covariance D x D   information its inverse   ln|S|
//   diagonal   D x 1 variances    their reciprocals         sum of their logs
//   spherical  1 x 1 variance     its reciprocal            D ln(variance)
// Data sets are D x N, one sample per column; missing values are marked by
// a same-sized array that is not 0 where a value is missing, and masks
// select the dimensions whose element is not 0.
//
// The lower Cholesky factor of a full covariance is kept for sampling and
// is filled only by inq_sample and inq_samples; every const query reads
// members only, so several threads may query one Gaussian at once.
//
// Binary form (VFile): the mean, the covariance, the information (arrays)
// and the log determinant (double). Stream form: the three arrays by
// VArray::write_to_stream and the log determinant as a float. Readers check
// that the shapes agree with one kind; a record that does not is refused
// and leaves the Gaussian empty.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelBase.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VEllipse;
class VFile;
class VPoint2D;
class VProbModelGauss;
class VTransform2DSim;

enum VGaussCovarType : int { V_GAUSS_FULL = 0, V_GAUSS_DIAGONAL = 1, V_GAUSS_SPHERICAL = 2 };

class VProbModelMVarGauss : public VProbModelBase
{
public:
    // --- Construction --------------------------------------------------------
    // Empty arrays, log determinant 0, kind full.
    VProbModelMVarGauss();
    // Mean 0 and the unit covariance of the kind (other kinds: the mean only).
    VProbModelMVarGauss(unsigned int D, VGaussCovarType kind);
    // fit_ml(data, kind, 0).
    VProbModelMVarGauss(const VArray& data, VGaussCovarType kind);
    // The points as a 2 x N array (x, y per column), then fit_ml(..., 0).
    VProbModelMVarGauss(const std::vector<VPoint2D>& points, VGaussCovarType kind);
    // As set.
    VProbModelMVarGauss(const VArray& mean, const VArray& covariance);
    // As read.
    explicit VProbModelMVarGauss(VFile& file);

    // --- Setting and conversion -----------------------------------------------
    // A mean that is not a column vector warns and changes nothing; a
    // covariance refused by set_covariance leaves the new mean. Always true.
    bool set(const VArray& mean, const VArray& covariance);
    // A column vector is stored (its size is not compared); else a warning
    // and false.
    bool set_mean(const VArray& mean);
    // The kind follows the shape: one element spherical, a D x 1 column
    // diagonal, a D x D matrix full; anything else warns and gives false.
    bool set_covariance(const VArray& covariance);
    // Stores a full information matrix and log determinant as given and
    // empties the covariance: only the densities and distances remain.
    bool set_info_log_det(const VArray& information, double log_det);
    void set_type(VGaussCovarType kind);
    void to_full();
    void to_diagonal();
    void to_spherical();
    void add_mean_offset(const VArray& offset);

    // --- Members ----------------------------------------------------------------
    // 0 while there is no mean.
    unsigned int inq_no_dims() const { return mean.inq_is_empty() ? 0 : mean.inq_no_rows(); }
    const VArray& inq_mean() const { return mean; }
    const VArray& inq_covariance() const { return covariance; }
    const VArray& inq_information() const { return information; }
    double inq_log_det() const { return log_det; }
    VGaussCovarType inq_type() const { return type; }
    // The kept Cholesky factor (empty until a full Gaussian is sampled).
    const VArray& inq_sqrt_covariance() const { return sqrt_cov; }
    // The covariance as a D x D matrix, whatever the kind.
    VArray inq_full_covariance() const;

    // --- Fits -------------------------------------------------------------------
    // r is added to every variance. Refused data warn and change nothing:
    // more than two dimensions, no samples, weights that do not match the
    // columns, weights summing to 0 or with (sum w)^2 = sum w^2, pairs of
    // dimensions observed together too rarely.
    void fit_ml(const VArray& data, VGaussCovarType kind, double r);
    void fit_ml_weighted(const VArray& data, const VArray& weights, VGaussCovarType kind, double r);
    void fit_ml_missing(const VArray& data, const VArray& missing, VGaussCovarType kind, double r);
    void fit_ml_missing_weighted(const VArray& data, const VArray& missing, const VArray& weights,
                                 VGaussCovarType kind, double r);
    // Rounds of fits to m random columns; the fit with the most columns of
    // log density above threshold (-1: minus the log of twice the summed
    // ranges of the rows) gives the inliers the final fit uses. No rounds,
    // or no columns per round, warn and change nothing.
    void fit_robust(const VArray& data, int m, int iterations, VGaussCovarType kind, double r, double threshold);

    // The covariance, information and log determinant of one kind from
    // centred data (and weights, and missing marks with weights that may be
    // empty); the caller has checked the sizes.
    void compute_covariance_full(const VArray& centred, double r);
    void compute_covariance_diagonal(const VArray& centred, double r);
    void compute_covariance_spherical(const VArray& centred, double r);
    void compute_covariance_full_weighted(const VArray& centred, const VArray& weights, double r);
    void compute_covariance_diagonal_weighted(const VArray& centred, const VArray& weights, double r);
    void compute_covariance_spherical_weighted(const VArray& centred, const VArray& weights, double r);
    bool compute_covariance_full_missing(const VArray& centred, const VArray& missing, const VArray& weights,
                                         double r);
    bool compute_covariance_diagonal_missing(const VArray& centred, const VArray& missing, const VArray& weights,
                                             double r);
    bool compute_covariance_spherical_missing(const VArray& centred, const VArray& missing, const VArray& weights,
                                              double r);

    // --- Densities and distances ------------------------------------------------------
    // The 1 x N row of log densities; data of another row count warn and
    // give an empty array.
    VArray inq_log_prob(const VArray& data) const;
    VArray compute_log_prob_full(const VArray& data) const;
    VArray compute_log_prob_diagonal(const VArray& data) const;
    VArray compute_log_prob_spherical(const VArray& data) const;
    // One vector; fewer elements than dimensions warn and give -1e30.
    double inq_one_log_prob(const VArray& x) const;
    double compute_one_log_prob(const VArray& x) const;
    double compute_one_log_prob_full(const VArray& x) const;
    double compute_one_log_prob_diagonal(const VArray& x) const;
    double compute_one_log_prob_spherical(const VArray& x) const;
    double inq_total_log_prob(const VArray& data) const;
    // The log densities of the pixels of a layer-planar image (D planes of
    // n values, plane d at planes + d n) where mask > 0, written to out
    // (other entries keep their values): for each pixel what
    // inq_one_log_prob gives, without a vector per pixel. False, nothing
    // written, for a Gaussian that is not full, has more than
    // s_max_plane_dims dimensions or arrays that disagree.
    bool inq_log_prob_of_planes(const double* planes, size_t n, const double* mask, double* out) const;
    static constexpr unsigned int s_max_plane_dims = 4;
    // The density of the present elements under their marginal.
    double inq_one_log_prob_missing(const VArray& x, const VArray& missing) const;
    double inq_mahal(const VArray& x) const;
    double compute_mahal_full(const VArray& x) const;
    double compute_mahal_diagonal(const VArray& x) const;
    double compute_mahal_spherical(const VArray& x) const;
    VArray inq_mahal_all(const VArray& data) const;

    // --- Derivatives ----------------------------------------------------------------
    VArray inq_dprob_ddata(const VArray& x) const;
    VArray inq_dprob_dmean(const VArray& x) const;
    // Of the total log density (and of the joint density) with respect to
    // the covariance's elements: D x D for full, D x 1 for diagonal.
    VArray inq_dlogprob_dcov(const VArray& data) const;
    VArray inq_dprob_dcov(const VArray& data) const;
    // With respect to a parameter of a full covariance, given dcov = dS/dt;
    // 1e30 for other kinds or sizes.
    double inq_log_prob_cov_param_deriv(const VArray& data, const VArray& dcov) const;

    // I_D with rows U (mask 0), columns K (mask not 0) replaced by
    // S_UK S_KK^-1, the operator behind the conditional mean.
    VArray inq_conditional_product_matrix(const VArray& mask) const;
    // The block S_UK S_KK^-1 of that operator alone (|U| x |K|, empty when
    // either set is empty), with the known and unknown dimensions in
    // ascending order; false, with the operator's warnings, where it gives
    // an empty array.
    bool inq_conditional_gain(const VArray& mask, VArray* gain, std::vector<unsigned int>* known,
                              std::vector<unsigned int>* unknown) const;

    // --- Sampling -----------------------------------------------------------------
    VArray inq_sample();
    VArray inq_samples(const unsigned int& n);

    // --- Smoothness prior ------------------------------------------------------------
    // s (g I + K), K_jk = exp(-(j - k)^2 / (2 l^2)); the second argument is
    // not read. A length not above 0 gives K = I, the limit.
    static VArray smooth_covariance(unsigned int n, double unused, double s, double l, double g);
    static VProbModelMVarGauss smooth_function(unsigned int n, double m, double s, double l, double g);

    // --- Marginals and conditionals (VProbModelMVarGauss_derived.cpp), products,
    // transforms, the divergence and the ellipse (VProbModelMVarGauss_products.cpp) -
    VProbModelMVarGauss inq_marginal_distribution(const VArray& mask) const;
    VProbModelMVarGauss inq_marginal_distribution_first_n(unsigned int n) const;
    VProbModelMVarGauss inq_marginal_distribution_last_n(unsigned int n) const;
    VProbModelGauss inq_marginal_distribution(unsigned int d) const;
    void marginal_distribution(const VArray& mask);
    void marginal_distribution_first_n(unsigned int n);
    void marginal_distribution_last_n(unsigned int n);

    // Conditionals given known values (mask not 0) at the other dimensions.
    // With no dimension known the result is this Gaussian; with every one
    // known none is left (an empty Gaussian, or with full_size the known
    // values at the variance 1e-7).
    VProbModelMVarGauss inq_conditional_distribution(const VArray& mask, const VArray& values, bool full_size) const;
    // The first (last) D - m dimensions given the last (first) m values.
    VProbModelMVarGauss inq_conditional_distribution_first_n(const VArray& values) const;
    VProbModelMVarGauss inq_conditional_distribution_last_n(const VArray& values) const;
    void conditional_distribution(const VArray& mask, const VArray& values);
    void conditional_distribution_first_n(const VArray& values);
    void conditional_distribution_last_n(const VArray& values);
    // x with its missing elements (marks 1) replaced by their conditional
    // mean given the present ones.
    VArray predict_missing(const VArray& x, const VArray& missing) const;

    // The normalised product of two densities, of the richer kind; log_scale
    // (when not null) receives log N(other mean; this mean, S1 + S2).
    VProbModelMVarGauss inq_multiply(const VProbModelMVarGauss& other, double* log_scale) const;
    void multiply(const VProbModelMVarGauss& other, double* log_scale);
    VProbModelMVarGauss operator*(const VProbModelMVarGauss& other) const;
    VProbModelMVarGauss inq_multiply_full(const VProbModelMVarGauss& other, double* log_scale) const;
    VProbModelMVarGauss inq_multiply_diagonal(const VProbModelMVarGauss& other, double* log_scale) const;
    VProbModelMVarGauss inq_multiply_spherical(const VProbModelMVarGauss& other, double* log_scale) const;

    // The distribution of A x + b (A square, D x D; b D x 1).
    VProbModelMVarGauss inq_linear_transform(const VArray& A, const VArray& b) const;
    VProbModelMVarGauss inq_linear_transform(const VTransform2DSim& t) const;
    void linear_transform(const VArray& A, const VArray& b);
    void linear_transform(const VTransform2DSim& t);
    // For x = A y + b with covariance S in x: N(x; A y + b, S) as a function
    // of y is proportional to N(y; M x + m, Sy). S may also be a column of
    // variances or one common variance. Bad sizes warn and leave the
    // outputs as they were.
    static void change_of_variables(const VArray& A, const VArray& b, const VArray& S, VArray& M, VArray& m,
                                    VArray& Sy);

    // KL(this || other) on full copies of both; Gaussians of different
    // sizes warn and give -1.
    double inq_kullback_liebler_distance(const VProbModelMVarGauss& other) const;
    // The ellipse of a plane Gaussian, from a full copy of the covariance:
    // centred on the mean, with the square roots of the eigenvalues as its
    // axis lengths (larger first) and the angle of the leading eigenvector.
    // VEllipse axes are full lengths, so the outline lies half a standard
    // deviation from the centre along each axis. Not two dimensions, values
    // that are not finite or a covariance with a negative eigenvalue warn
    // and give the default ellipse.
    VEllipse inq_2d_gauss_as_ellipse() const;

    // P S, S P and P + S for the covariance S of any kind; an unknown kind
    // or sizes that do not fit give an empty array.
    VArray premultiply_array_with_covariance(const VArray& P) const;
    VArray postmultiply_array_with_covariance(const VArray& P) const;
    VArray add_array_with_covariance(const VArray& P) const;

    // --- Persistence -----------------------------------------------------------------
    bool write(VFile& file) const;
    bool read(VFile& file);
    void write_to_stream(ZWStream& stream) const;
    // A record whose shapes disagree warns, leaves the Gaussian empty and
    // fails the stream.
    void read_from_stream(ZRStream& stream);

    // Whether mean, information (and covariance, when held) belong to one
    // kind and dimension.
    bool inq_shapes_agree() const;

    // Minimal size of the binary form: three empty arrays and a double.
    static constexpr long long s_min_file_bytes = 3 * 24 + 8;

private:
    // Stores the covariance of the given kind with its information and log
    // determinant; empties the factor.
    void store_covariance(const VArray& cov, VGaussCovarType kind);
    void make_empty();
    // The Gaussian over the listed dimensions, of the same kind.
    VProbModelMVarGauss inq_selected(const std::vector<unsigned int>& dims) const;
    void fit_ml_missing_weighted_steps(const VArray& data, const VArray& missing, const VArray& weights,
                                       VGaussCovarType kind, double r, const char* too_much);
    bool dims_ok_for_density(const VArray& x, const char* who) const;

    VArray mean;
    VArray covariance;
    VArray information;
    double log_det = 0.0;
    VArray sqrt_cov;
    VGaussCovarType type = V_GAUSS_FULL;
};

}  // namespace HLXVisionLib
