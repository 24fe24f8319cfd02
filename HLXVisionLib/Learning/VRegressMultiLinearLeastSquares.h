// VRegressMultiLinearLeastSquares: y = W x + b for an input column x of
// length d and an output column y of length m (W m x d, b m x 1), trained
// by weighted, optionally regularised least squares over moments that can
// be gathered in several calls, or by a RANSAC search.
//
// The moments are taken about zero; W = (S + lambda I)^-1 C, transposed,
// from the normalised second moments S and cross moments C, and b = mean(y)
// - W mean(x).
//
// Binary form (write, read): a 32-bit 0, then W and b as float arrays
// (dimension count 5, columns, rows, 1, 1, 1, then the elements row by
// row). read also takes the older form without the marker, whose arrays
// hold doubles.
#pragma once

#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"

#include <memory>

namespace HLXVisionLib {

class VFile;

class VRegressMultiLinearLeastSquares : public VRegressMultiPredBase
{
public:
    VRegressMultiLinearLeastSquares();
    ~VRegressMultiLinearLeastSquares() override;

    // "regularisation_value" (0, 1e-6, 1e-4, 0.01, 1, 100), "no_ransac_it"
    // (0 and 100), "ransac_inlier_error" (0, 0.25, 0.5, 0.75, 1; initially 1).
    unsigned int inq_opt_no_params() override { return 3; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("Linear_Least_Squares_Multi"); }

    // "regressor_config" with "regularisation_value", "ransac_no_it",
    // "ransac_inlier_error", "ransac_min_no_inliers".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // "regressor_params" with "src": the path with ".xml" replaced by
    // "_<component index>.bin", holding W and b as double arrays; empty
    // when untrained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // Inputs and targets of as many columns; false, with a warning, else.
    bool train_regressor(const VArray& X, const VArray& Y) override;
    using VRegressMultiPredBase::train_regressor;
    bool train_regressor_weighted(const VArray& X, const VArray& Y, const VArray& weights);
    // RANSAC over the samples: each iteration fits a random subset of
    // min_no_inliers samples, keeps its inliers (largest absolute output
    // error strictly below inlier_error), refits on them and counts the
    // inliers of the whole set; the model of the first iteration with the
    // most inliers is kept. The subsets are drawn on the calling thread
    // before the iterations run in parallel, so the model does not depend
    // on the number of threads. Untrained when no iteration succeeds.
    bool train_regressor_ransac(const VArray& X, const VArray& Y, const VArray* weights, int no_it,
                                double inlier_error, int min_no_inliers);
    // Adds the samples to the moments (restarting them when the regressor
    // is trained or the shapes differ); false, with a warning, when the
    // shapes of X, Y and the weights disagree.
    bool train_incremental_add_samples(const VArray& X, const VArray& Y, const VArray* weights);
    // W and b from the moments; false, with a warning, without samples.
    bool train_incremental_finish();
    void add_sample_to_cov_matrix(const double* x, int stride, double w);
    void add_sample_to_op_matrix(const double* x, const double* y, int stride, double w);
    // Keeps the columns whose largest absolute error is strictly below
    // threshold.
    void remove_outliers(VArray& X, VArray& Y, double threshold, VArray* weights);

    bool inq_trained() const override { return !W.inq_is_empty() && !b.inq_is_empty(); }
    void reset() override;
    std::shared_ptr<VRegressMultiPredBase> clone() const override;
    // W x + b; an input of another length than d, or an untrained
    // regressor, warns and gives an empty array. second: zeros.
    VArray predict(const VArray& x, VArray* second) const override;
    using VRegressMultiPredBase::predict;
    // The elements of b.
    unsigned int inq_no_outputs() const override { return b.inq_no_elements(); }

    bool write(VFile* file) const;
    // False, with the object unchanged, when an array is cut short or W and
    // b do not fit together.
    bool read(VFile* file);
    void copy_parameters_from_regressor(const VRegressMultiLinearLeastSquares& other);

    const VArray& inq_W() const { return W; }
    const VArray& inq_b() const { return b; }
    void set_regularisation_value(double v) { regularisation_value = v; }
    double inq_regularisation_value() const { return regularisation_value; }
    void set_ransac(int no_it, double inlier_error, int min_no_inliers)
    {
        ransac_no_it = no_it;
        ransac_inlier_error = inlier_error;
        ransac_min_no_inliers = min_no_inliers;
    }
    int inq_ransac_no_it() const { return ransac_no_it; }
    double inq_ransac_inlier_error() const { return ransac_inlier_error; }
    int inq_ransac_min_no_inliers() const { return ransac_min_no_inliers; }

private:
    // W and b read in either layout into temporaries.
    static bool read_pair(VFile* file, bool as_float, VArray* w, VArray* bias);

    VArray W;
    VArray b;
    double regularisation_value = 0.0;
    int ransac_no_it = 0;
    double ransac_inlier_error = 0.1;
    int ransac_min_no_inliers = 100;
    VArray cov;
    VArray op;
    VArray y_sum;
    VArray x_sum;
    double total_weight = 0.0;
};

}  // namespace HLXVisionLib
