// VProbModelMVarGaussSMW: a multivariate normal distribution over D
// dimensions whose covariance is a diagonal plus a low-rank term of K
// factors,
//   Sigma = diag(1 / a) + W^T diag(1 / d) W,
// with a the D noise precisions, W the K x D factor matrix and d the K
// factor precisions. By the Sherman-Morrison-Woodbury identity
//   Sigma^-1 = diag(a) - B M^-1 B^T, M = diag(d) + W diag(a) W^T, B = diag(a) W^T,
// so a density costs products with D x K and K x K arrays; recompute()
// derives M^-1, B and ln|Sigma| = ln|M| - sum ln a - sum ln d once.
//
// File form: mu, a, W, d, M^-1 (arrays), ln|Sigma| (double), B (array).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelBase.h"

namespace HLXVisionLib {

class VFile;

class VProbModelMVarGaussSMW : public VProbModelBase
{
public:
    // Every array empty, the log determinant 0.
    VProbModelMVarGaussSMW();
    VProbModelMVarGaussSMW(const VArray& mean, const VArray& a, const VArray& W, const VArray& d);

    // mean and a D x 1, W K x D and d K x 1 with D, K > 0, then recompute;
    // other shapes warn and give false with the model unchanged.
    bool set(const VArray& mean, const VArray& a, const VArray& W, const VArray& d);
    // A column vector; the derived members are not touched.
    bool set_mean(const VArray& mean);
    // a D x 1, W K x D and d K x 1, then recompute; else a warning and false.
    bool set_covariance(const VArray& a, const VArray& W, const VArray& d);
    // M^-1, B and the log determinant from a, W and d.
    void recompute();

    // The D x D covariance, formed in full; an element of it (formed from
    // the whole matrix on every call; outside it warns and gives 0).
    VArray inq_covariance() const;
    double inq_covariance(unsigned int row, unsigned int col) const;
    // The D x D inverse covariance diag(a) - B M^-1 B^T.
    VArray inq_information() const;

    // Log densities of D x 1 vectors (columns of a D x N array). Data of
    // another dimension, and a model whose shapes disagree, warn and give
    // -1e30 (an empty array); the total of no columns is 0.
    double inq_one_log_prob(const VArray& x) const;
    VArray inq_log_prob(const VArray& data) const;
    double inq_total_log_prob(const VArray& data) const;

    // Each item only when the one before it was written.
    bool write(VFile& file) const;
    // The seven items as stored, without recomputing; false at the first
    // item that fails. Arrays whose shapes disagree warn and leave an
    // empty model (false).
    bool read(VFile& file);

    const VArray& inq_mean() const { return mean; }
    const VArray& inq_a() const { return a; }
    const VArray& inq_W() const { return W; }
    const VArray& inq_d() const { return d; }
    const VArray& inq_inner_inverse() const { return inner_inverse; }
    double inq_log_det() const { return log_det; }
    const VArray& inq_B() const { return B; }

private:
    static bool covariance_shapes_agree(const VArray& a, const VArray& W, const VArray& d);
    // Every member of the shapes the densities index.
    bool shapes_agree() const;
    bool usable(const VArray& data, const char* where) const;
    void clear();

    VArray mean;
    VArray a;
    VArray W;
    VArray d;
    VArray inner_inverse;
    double log_det = 0.0;
    VArray B;
};

}  // namespace HLXVisionLib
