/*
 * Fits a linear map with offsets, y = W x + b, for several outputs at once from weighted sums over
 * the samples. train_incremental_add_samples gathers the sums, and train_incremental_finish turns
 * them into W and b and drops them, so adding must come before finishing. When ransac_no_it is
 * positive, training instead runs many such fits on random subsets, drops outliers and keeps the
 * model with the most inliers. The iterations work on clones, and only the winner's W and b are
 * stored in this object. Models are saved either as doubles in a file named by XML or as floats in
 * a stream.
 */
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowMap = Eigen::Map<RowMatrix>;
using ConstRowMap = Eigen::Map<const RowMatrix>;

// The largest absolute error over the outputs of every column.
std::vector<double> largest_errors(const VArray& P, const VArray& Y)
{
    const unsigned int m = P.inq_no_rows(), n = P.inq_no_cols();
    std::vector<double> e(n, 0.0);
    // Taking the maximum means one bad output spoils the sample: errors of 0.1 and 0.3 give 0.3. P
    // and Y must have the same size, which the callers check first.
    for (unsigned int r = 0; r < m; ++r)
        for (unsigned int c = 0; c < n; ++c)
            e[c] = std::max(e[c], std::fabs(P.inq_new(r, c) - Y.inq_new(r, c)));
    return e;
}

// Builds a new array from the listed columns in the order of idx, so samples, targets and weights
// stay aligned when they are cut with the same list. The indexes must be below the number of
// columns.
VArray columns(const VArray& A, const std::vector<unsigned int>& idx)
{
    VArray out(A.inq_no_rows(), static_cast<unsigned int>(idx.size()));
    for (unsigned int r = 0; r < A.inq_no_rows(); ++r)
        for (size_t k = 0; k < idx.size(); ++k)
            *out.inq_data_ptr(r, static_cast<unsigned int>(k)) = A.inq_new(r, idx[k]);
    return out;
}

}  // namespace

VRegressMultiLinearLeastSquares::VRegressMultiLinearLeastSquares() = default;

VRegressMultiLinearLeastSquares::~VRegressMultiLinearLeastSquares() = default;

bool VRegressMultiLinearLeastSquares::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {0, 1e-6, 1e-4, 0.01, 1, 100};
    // The positions are fixed: update_from_opt_parameters reads these three entries by index and
    // not by name.
    opt_params[0].initialise("regularisation_value", VArray(reg, 1, 6), 0.0);
    opt_params[1].initialise("no_ransac_it", 0, 100, 100, 0);
    opt_params[2].initialise("ransac_inlier_error", 0, 1, 0.25, 1);
    return true;
}

bool VRegressMultiLinearLeastSquares::update_from_opt_parameters()
{
    // Before registration there is nothing to read, and the settings keep their present values.
    if (opt_params.size() < 3)
        return true;
    double v = regularisation_value;
    if (opt_params[0].inq_current_val(&v))
        regularisation_value = v;
    int it = ransac_no_it;
    if (opt_params[1].inq_current_val(&it))
        ransac_no_it = it;
    double e = ransac_inlier_error;
    if (opt_params[2].inq_current_val(&e))
        ransac_inlier_error = e;
    return true;
}

VXmlNode VRegressMultiLinearLeastSquares::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "regressor_config");
    node.add_property("regularisation_value", regularisation_value);
    // The count is stored unsigned, so a negative one is written as 0; both mean a plain fit
    // without RANSAC.
    node.add_property("ransac_no_it", static_cast<unsigned int>(std::max(ransac_no_it, 0)));
    node.add_property("ransac_inlier_error", ransac_inlier_error);
    node.add_property("ransac_min_no_inliers", static_cast<unsigned int>(std::max(ransac_min_no_inliers, 0)));
    return node;
}

bool VRegressMultiLinearLeastSquares::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_value", &regularisation_value);
    unsigned int u = 0;
    // Capped so that the value fits an int: 4294967295 becomes 2147483647 and not a negative
    // count.
    if (node.inq_prop_val("ransac_no_it", &u))
        ransac_no_it = static_cast<int>(std::min(u, 0x7fffffffu));
    node.inq_prop_val("ransac_inlier_error", &ransac_inlier_error);
    if (node.inq_prop_val("ransac_min_no_inliers", &u))
        ransac_min_no_inliers = static_cast<int>(std::min(u, 0x7fffffffu));
    return true;
}

VXmlNode VRegressMultiLinearLeastSquares::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "regressor_params");
    if (!inq_trained())
        return node;
    // The index in the name keeps components that share one XML path apart: "model.xml" with index
    // 2 gives "model_2.bin".
    const VString src =
        path.inq_replace(VString(".xml"), VString::format("_%d.bin", static_cast<int>(component_index)));
    node.add_property("src", src);
    try {
        VFile file(src, VFile::WRITE);
        // Weights first, then offsets, in the order read_pair expects, and without the leading
        // marker that write puts into a stream.
        if (!(file.write(W) && file.write(b)))
            VWarn("VRegressMultiLinearLeastSquares::write_params_to_xml -- could not write the parameters\n");
        file.close();
    } catch (const VException&) {
        VWarn(VString("VRegressMultiLinearLeastSquares::write_params_to_xml -- could not open ") + src
              + VString("\n"));
    }
    return node;
}

bool VRegressMultiLinearLeastSquares::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VPrint("VRegressMultiLinearLeastSquare::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    // Loaded into temporaries, so W and b change only after both arrays were read and found to
    // match.
    VArray w, bias;
    try {
        VFile file(src, VFile::READ);
        if (!read_pair(&file, false, &w, &bias))
            return false;
    } catch (const VException&) {
        return false;
    }
    W = w;
    b = bias;
    return true;
}

// Reads the weights and then the offsets, as floats or in the array's own format. The arguments
// may be partly filled when it returns false, which is why both callers pass temporaries.
bool VRegressMultiLinearLeastSquares::read_pair(VFile* file, bool as_float, VArray* w, VArray* bias)
{
    const bool ok = as_float ? (w->read_as_float(file) && bias->read_as_float(file))
                             : (file->read(w) && file->read(bias));
    if (!ok)
        return false;
    // W has one row per output and one column per feature, so the offsets must be a single column
    // with as many entries as W has rows.
    if (w->inq_is_empty() || w->inq_no_dims() > 2 || bias->inq_no_elements() != w->inq_no_rows()
        || bias->inq_no_cols() != 1) {
        VWarn("VRegressMultiLinearLeastSquares::read -- the weights and offsets do not fit together\n");
        return false;
    }
    return true;
}

bool VRegressMultiLinearLeastSquares::write(VFile* file) const
{
    // The zero marker tells read that single-precision arrays follow; the values are therefore
    // rounded to about seven digits.
    const unsigned int marker = 0;
    return file->write(&marker, 4, 1) && W.write_as_float(file) && b.write_as_float(file);
}

bool VRegressMultiLinearLeastSquares::read(VFile* file)
{
    const long pos = file->inq_pos();
    unsigned int marker = 0;
    if (!file->read(&marker, 4, 1))
        return false;
    // Any other first word is taken as the start of the arrays themselves, so the position is put
    // back and they are read in the unmarked format.
    const bool as_float = marker == 0;
    if (!as_float && !file->seek(pos))
        return false;
    VArray w, bias;
    if (!read_pair(file, as_float, &w, &bias))
        return false;
    W = w;
    b = bias;
    return true;
}

// Drops the model and the gathered sums together but keeps the settings, so a new fit starts from
// zero with the same configuration.
void VRegressMultiLinearLeastSquares::reset()
{
    W.clear();
    b.clear();
    cov.clear();
    op.clear();
    y_sum.clear();
    x_sum.clear();
    total_weight = 0.0;
}

// The gathered sums are not passed on, so a clone taken between adding and finishing cannot
// complete that fit.
std::shared_ptr<VRegressMultiPredBase> VRegressMultiLinearLeastSquares::clone() const
{
    auto c = std::make_shared<VRegressMultiLinearLeastSquares>();
    c->W = W;
    c->b = b;
    c->no_outputs = no_outputs;
    c->copy_parameters_from_regressor(*this);
    return c;
}

void VRegressMultiLinearLeastSquares::copy_parameters_from_regressor(const VRegressMultiLinearLeastSquares& o)
{
    regularisation_value = o.regularisation_value;
    ransac_no_it = o.ransac_no_it;
    ransac_inlier_error = o.ransac_inlier_error;
    ransac_min_no_inliers = o.ransac_min_no_inliers;
}

VArray VRegressMultiLinearLeastSquares::predict(const VArray& x, VArray* second) const
{
    const unsigned int m = W.inq_no_rows(), d = W.inq_no_cols();
    // The length must match exactly; a longer input is refused too.
    if (!inq_trained() || x.inq_no_elements() != d) {
        VWarn("VRegressMultiLinearLeastSquares::predict -- the regressor is not trained or the input's length is "
              "not its dimension\n");
        return VArray();
    }
    // The result starts from the offsets, and W x is added onto them.
    VArray y(b);
    Eigen::Map<Eigen::VectorXd> out(y.inq_data_ptr(), m);
    out.noalias() += ConstRowMap(W.inq_data_ptr(), m, d) * Eigen::Map<const Eigen::VectorXd>(x.inq_data_ptr(), d);
    // This model has no error estimate of its own, so the second output is filled with zeros.
    if (second)
        *second = VArray::zeros_array(no_outputs, 1, 1);
    return y;
}

bool VRegressMultiLinearLeastSquares::train_regressor(const VArray& X, const VArray& Y)
{
    reset();
    // A positive iteration count selects RANSAC; otherwise a single pass over all samples is added
    // and finished at once.
    if (ransac_no_it > 0)
        return train_regressor_ransac(X, Y, nullptr, ransac_no_it, ransac_inlier_error, ransac_min_no_inliers);
    return train_incremental_add_samples(X, Y, nullptr) && train_incremental_finish();
}

bool VRegressMultiLinearLeastSquares::train_regressor_weighted(const VArray& X, const VArray& Y, const VArray& w)
{
    reset();
    if (ransac_no_it > 0)
        return train_regressor_ransac(X, Y, &w, ransac_no_it, ransac_inlier_error, ransac_min_no_inliers);
    return train_incremental_add_samples(X, Y, &w) && train_incremental_finish();
}

// Adds a batch to the running sums, so a large set can be passed in pieces before one call of
// train_incremental_finish. Without weights each sample counts as 1; with weights the first n
// entries are used.
bool VRegressMultiLinearLeastSquares::train_incremental_add_samples(const VArray& X, const VArray& Y,
                                                                    const VArray* weights)
{
    const unsigned int d = X.inq_no_rows(), n = X.inq_no_cols(), m = Y.inq_no_rows();
    if (Y.inq_no_cols() != n || X.inq_no_dims() > 2 || Y.inq_no_dims() > 2 || d == 0 || m == 0
        || (weights && weights->inq_no_elements() < n)) {
        VWarn("VRegressMultiLinearLeastSquares::train_incremental_add_samples -- the inputs, targets and weights "
              "must have one column per sample\n");
        return false;
    }
    no_outputs = m;
    // A finished model or a change in the number of features or outputs starts a new fit;
    // otherwise the batch is added to the sums already held.
    if (!W.inq_is_empty() || cov.inq_no_rows() != d || op.inq_no_cols() != m) {
        reset();
        cov = VArray(d, d);
        op = VArray(d, m);
        y_sum = VArray(m, 1);
        x_sum = VArray(d, 1);
    }
    ConstRowMap Xm(X.inq_data_ptr(), d, n);
    ConstRowMap Ym(Y.inq_data_ptr(), m, n);
    Eigen::VectorXd w = Eigen::VectorXd::Ones(n);
    if (weights)
        w = Eigen::Map<const Eigen::VectorXd>(weights->inq_data_ptr(), n);
    // Each column of X is multiplied by its sample's weight once, and the product serves both
    // matrices: cov gathers w x x^T and op gathers w x y^T.
    const RowMatrix Xw = Xm * w.asDiagonal();
    RowMap(cov.inq_data_ptr(), d, d).noalias() += Xw * Xm.transpose();
    RowMap(op.inq_data_ptr(), d, m).noalias() += Xw * Ym.transpose();
    Eigen::Map<Eigen::VectorXd>(y_sum.inq_data_ptr(), m) += Ym * w;
    Eigen::Map<Eigen::VectorXd>(x_sum.inq_data_ptr(), d) += Xm * w;
    total_weight += w.sum();
    return true;
}

// stride is the distance between two features of one sample. In a row-major features x samples
// array it equals the number of samples, so with 100 samples feature 2 is read from x[200]. Only
// cov is updated here, and it must already have its size.
void VRegressMultiLinearLeastSquares::add_sample_to_cov_matrix(const double* x, int stride, double w)
{
    const unsigned int d = cov.inq_no_rows();
    for (unsigned int r = 0; r < d; ++r)
        for (unsigned int c = 0; c < d; ++c)
            *cov.inq_data_ptr(r, c) += w * x[r * stride] * x[c * stride];
}

// The same stride serves x and y, so both arrays need the same number of columns.
void VRegressMultiLinearLeastSquares::add_sample_to_op_matrix(const double* x, const double* y, int stride, double w)
{
    const unsigned int d = op.inq_no_rows(), m = op.inq_no_cols();
    for (unsigned int r = 0; r < d; ++r)
        for (unsigned int c = 0; c < m; ++c)
            *op.inq_data_ptr(r, c) += w * x[r * stride] * y[c * stride];
}

bool VRegressMultiLinearLeastSquares::train_incremental_finish()
{
    // A NaN total passes the comparison with zero, so the finiteness test is needed as well.
    if (cov.inq_is_empty() || !(total_weight != 0.0) || !std::isfinite(total_weight)) {
        VWarn("VRegressMultiLinearLeastSquares::train_incremental_finish -- no samples of weight were added\n");
        return false;
    }
    const unsigned int d = cov.inq_no_rows(), m = op.inq_no_cols();
    // Dividing by the total weight first makes the regularisation act on averages, so 0.01 has the
    // same strength for 100 samples as for 10000 with the same averages.
    VArray S = cov / total_weight;
    const VArray C = op / total_weight;
    // A negative or NaN value fails this test and leaves the diagonal as it is.
    if (regularisation_value >= 0.0)
        for (unsigned int i = 0; i < d; ++i)
            *S.inq_data_ptr(i, i) += regularisation_value;
    // The product is features x outputs, so it is transposed into the layout that predict uses.
    // For x = 1, 3 and y = 2, 6 without regularisation, S = 10 / 2 = 5 and C = 20 / 2 = 10, which
    // gives W = 2.
    W = (S.inq_inverse_sym_def() * C).inq_transpose();
    if (W.inq_no_rows() != m || W.inq_no_cols() != d) {
        VWarn("VRegressMultiLinearLeastSquares::train_incremental_finish -- the moments could not be inverted\n");
        // W is emptied but the sums stay, so more samples can still be added before another
        // attempt.
        W.clear();
        return false;
    }
    // b is the mean target minus W times the mean input, so the model maps the mean input to the
    // mean target. In the example above that is 4 - 2 * 2 = 0.
    const VArray x_mean = x_sum / total_weight;
    b = y_sum / total_weight;
    Eigen::Map<Eigen::VectorXd>(b.inq_data_ptr(), m).noalias() -=
        ConstRowMap(W.inq_data_ptr(), m, d) * Eigen::Map<const Eigen::VectorXd>(x_mean.inq_data_ptr(), d);
    // The sums are no longer needed; the next batch finds W filled and starts over, which also
    // zeroes total_weight.
    cov.clear();
    op.clear();
    y_sum.clear();
    x_sum.clear();
    return true;
}

// Shrinks X, Y and the weights in place to the samples the current model predicts with an error
// strictly below threshold in every output. The weights must be a single row, since they are cut
// by column like the samples. If the predictions do not have the shape of Y, nothing is removed.
void VRegressMultiLinearLeastSquares::remove_outliers(VArray& X, VArray& Y, double threshold, VArray* weights)
{
    if (X.inq_no_cols() == 0)
        return;
    const VArray P = predict_set(X, nullptr);
    if (!P.inq_same_size(Y))
        return;
    const std::vector<double> e = largest_errors(P, Y);
    std::vector<unsigned int> keep;
    for (unsigned int c = 0; c < e.size(); ++c)
        if (e[c] < threshold)
            keep.push_back(c);
    X = columns(X, keep);
    Y = columns(Y, keep);
    if (weights)
        *weights = columns(*weights, keep);
}

bool VRegressMultiLinearLeastSquares::train_regressor_ransac(const VArray& X, const VArray& Y, const VArray* weights,
                                                             int no_it, double e, int k)
{
    const unsigned int n = X.inq_no_cols();
    W.clear();
    b.clear();
    if (Y.inq_no_cols() != n || (weights && weights->inq_no_elements() < n) || k < 1 || no_it < 1) {
        VWarn("VRegressMultiLinearLeastSquares::train_regressor_ransac -- the samples, weights or settings are not "
              "usable\n");
        return false;
    }
    // Laid out as one row whatever shape the caller used, so that columns can pick weights by
    // sample index.
    VArray w_row;
    if (weights)
        w_row = VArray(weights->inq_data_ptr(), 1, n);
    // Every iteration's subset is drawn here, in order, so the result does
    // not depend on how the iterations are spread over the threads.
    std::vector<std::vector<unsigned int>> perms(static_cast<size_t>(no_it));
    for (auto& p : perms) {
        const VArrayInt perm = VRandPerm::randperm(static_cast<int>(n));
        p.assign(perm.inq_data_ptr(), perm.inq_data_ptr() + n);
    }
    // -1 marks an iteration that gave no model. Each iteration writes only to its own slot of
    // these vectors, so the threads need no lock.
    std::vector<int> counts(static_cast<size_t>(no_it), -1);
    std::vector<VArray> best_w(static_cast<size_t>(no_it)), best_b(static_cast<size_t>(no_it));
    const unsigned int ku = static_cast<unsigned int>(k);
#pragma omp parallel for schedule(static)
    for (int it = 0; it < no_it; ++it) {
        const std::vector<unsigned int>& p = perms[static_cast<size_t>(it)];
        // With k or fewer samples the first part takes them all and the rest is empty.
        const unsigned int split = std::min(ku, n);
        const std::vector<unsigned int> first(p.begin(), p.begin() + split), rest(p.begin() + split, p.end());
        // Fitting and outlier removal change the model's state, so each iteration needs its own
        // copy; W and b were cleared above, so the copy brings only the settings.
        auto model = std::static_pointer_cast<VRegressMultiLinearLeastSquares>(clone());
        model->ransac_no_it = 0;
        VArray Xs = columns(X, first), Ys = columns(Y, first), Ws;
        if (weights)
            Ws = columns(w_row, first);
        // The reset makes each fit count only the samples handed to it; without it the first fit's
        // model would still be in place when the second begins.
        auto fit = [&](const VArray& A, const VArray& B, const VArray& Wt) {
            model->reset();
            return model->train_incremental_add_samples(A, B, weights ? &Wt : nullptr)
                   && model->train_incremental_finish();
        };
        if (!fit(Xs, Ys, Ws))
            continue;
        // Both parts are judged by the model of the first subset, so this must happen before the
        // second fit replaces it.
        model->remove_outliers(Xs, Ys, e, weights ? &Ws : nullptr);
        VArray Xr = columns(X, rest), Yr = columns(Y, rest), Wr;
        if (weights)
            Wr = columns(w_row, rest);
        model->remove_outliers(Xr, Yr, e, weights ? &Wr : nullptr);
        // The agreeing samples must outnumber the starting subset: with k = 20, finding 18 in the
        // subset and 2 elsewhere is not enough, while 18 and 3 is.
        if (Xs.inq_no_cols() + Xr.inq_no_cols() <= ku)
            continue;
        // Samples, targets and weights are joined in the same order so that their columns still
        // correspond.
        const VArray Xi = Xs.inq_concat_right(Xr), Yi = Ys.inq_concat_right(Yr);
        const VArray Wi = weights ? Ws.inq_concat_right(Wr) : VArray();
        if (!fit(Xi, Yi, Wi))
            continue;
        // The refitted model is scored on all samples, as the refit can gain or lose inliers
        // compared with the set it was built from.
        const VArray P = model->predict_set(X, nullptr);
        if (!P.inq_same_size(Y))
            continue;
        int count = 0;
        for (double err : largest_errors(P, Y))
            count += err < e ? 1 : 0;
        counts[static_cast<size_t>(it)] = count;
        best_w[static_cast<size_t>(it)] = model->W;
        best_b[static_cast<size_t>(it)] = model->b;
    }
    // The winner is chosen after the parallel loop, in iteration order, and only a strictly higher
    // count replaces it. Counts of -1, 40, 55 and 55 select the third iteration, and one with no
    // inliers is never taken.
    int best = 0;
    for (size_t it = 0; it < counts.size(); ++it)
        if (counts[it] > best) {
            best = counts[it];
            W = best_w[it];
            b = best_b[it];
            VWarn("Maximum number of inliers  %d\n", best);
        }
    return true;
}

}  // namespace HLXVisionLib
