/*
 * Runs a regressor with several outputs over a set of samples, one sample per column, and answers
 * error statistics about the result. predict_set with targets and set_results fill predictions,
 * output_errors (a row per output) and sample_errors (a value per sample). The inq_ error methods
 * and inq_stats_string read these, so one of those two calls has to come first; otherwise they
 * warn and answer -1 or an empty string. The model itself lives in the derived classes and is
 * reached through predict, and new_instance builds one of them from its type name.
 */
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VRegressMultiBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressMultiBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressMultiKNN.h"
#include "HLXVisionLib/Learning/VRegressMultiLinear.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Each row is sorted on its own, so afterwards a column no longer stands for one sample: the
// smallest error of output 0 may come from sample 5 and that of output 1 from sample 2.
void sort_rows_ascending(VArray* a)
{
    const unsigned int cols = a->inq_no_cols();
    for (unsigned int r = 0; r < a->inq_no_rows(); ++r)
        std::sort(a->inq_row_ptr(r), a->inq_row_ptr(r) + cols);
}

}  // namespace

VRegressMultiPredBase::VRegressMultiPredBase() = default;

VRegressMultiPredBase::~VRegressMultiPredBase() = default;

std::vector<VString> VRegressMultiPredBase::inq_object_types()
{
    return {VString("Linear_Multi"), VString("Linear_Least_Squares_Multi"), VString("BoostArcTan_Multi"),
            VString("BoostRBFProj_Multi"), VString("KNN_Multi")};
}

std::shared_ptr<VRegressMultiPredBase> VRegressMultiPredBase::new_instance(const VString& type)
{
    // The check wants the exact spelling, so "linear_multi" is refused here even though the
    // comparisons below work on the lower-case form.
    const std::vector<VString> types = inq_object_types();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VRegressMultiPredBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    const VString key = type.inq_lower_case();
    if (key == VString("linear_multi"))
        return std::make_shared<VRegressMultiLinear>();
    if (key == VString("linear_least_squares_multi"))
        return std::make_shared<VRegressMultiLinearLeastSquares>();
    if (key == VString("boostarctan_multi"))
        return std::make_shared<VRegressMultiBoostArcTan>();
    if (key == VString("boostrbfproj_multi"))
        return std::make_shared<VRegressMultiBoostRBFProj>();
    // Only the KNN name is left at this point, because unlisted names were turned away above. A
    // type added to inq_object_types needs its own branch before this line, or it would be built
    // as KNN.
    return std::make_shared<VRegressMultiKNN>();
}

std::shared_ptr<VRegressMultiPredBase> VRegressMultiPredBase::clone() const
{
    VWarn("VRegressMultiPredBase::clone -- clone not implemented for this class\n");
    return nullptr;
}

// Default for regressors that have no use for validation data: the pair is dropped and the
// two-argument overload does the training.
bool VRegressMultiPredBase::train_regressor(const VArray& data, const VArray& targets, const VArray&, const VArray&)
{
    return train_regressor(data, targets);
}

VArray VRegressMultiPredBase::predict(const VArray& x, VArray* second)
{
    // The cast selects the const overload. Without it the call would resolve to this same method
    // and recurse without end.
    return static_cast<const VRegressMultiPredBase*>(this)->predict(x, second);
}

void VRegressMultiPredBase::flip_about(unsigned int, double)
{
    VWarn("VRegressMultiPredBase::flip_about -- Flip not yet implemented for this regressor");
}

unsigned int VRegressMultiPredBase::inq_no_outputs() const
{
    VWarn("VRegressMultiPredBase::inq_no_outputs(void): default implementation returning 0");
    return 0;
}

// Predicts through the overload without targets, then compares element by element. The error of a
// sample is the sum over its outputs, so absolute errors of 3 and 4 count as 7.
VArray VRegressMultiPredBase::predict_set(const VArray& data, const VArray& targets, VArray*)
{
    VArray second;
    const VArray p = predict_set(data, &second);
    // The inner call has already warned and cleared predictions, which is enough for the
    // statistics methods to refuse, even if errors of an earlier set are still stored.
    if (p.inq_is_empty() && data.inq_no_cols() > 0)
        return VArray();
    // A set without columns passes whatever the shape of the targets, as there is nothing to
    // compare.
    if (!targets.inq_same_size(p) && !(data.inq_no_cols() == 0)) {
        VWarn("VRegressMultiPredBase::predict_set -- the targets must have the shape of the predictions\n");
        // Without this the statistics would combine the new predictions with errors from an
        // earlier set.
        predictions.clear();
        return VArray();
    }
    const unsigned int m = p.inq_no_rows(), n = p.inq_no_cols();
    output_errors = VArray(m, n);
    sample_errors = VArray(1, n);
    for (unsigned int r = 0; r < m; ++r)
        for (unsigned int c = 0; c < n; ++c) {
            const double e = std::fabs(targets.inq_new(r, c) - p.inq_new(r, c));
            *output_errors.inq_data_ptr(r, c) = e;
            // The sum relies on a newly built VArray starting out as zeros.
            sample_errors.inq_data_ptr()[c] += e;
        }
    // Sorting has to wait until the loop is done, since there column c still means sample c.
    // predictions is not sorted and stays in sample order.
    sort_rows_ascending(&output_errors);
    sort_rows_ascending(&sample_errors);
    return predictions;
}

// Predicts one column at a time and gathers the results as the columns of an m x n array. One
// unusable sample discards the whole result, including columns already filled, and *second is then
// left as the caller had it.
VArray VRegressMultiPredBase::predict_set(const VArray& data, VArray* second)
{
    const unsigned int n = data.inq_no_cols();
    predictions.clear();
    second_outputs.clear();
    unsigned int m = 0;
    for (unsigned int i = 0; i < n; ++i) {
        VArray s;
        const VArray p = predict(data.inq_col(i), &s);
        // The row count is unknown until the first prediction, so the arrays are built here. With
        // no samples this never runs and both stay empty.
        if (i == 0) {
            m = p.inq_no_elements();
            predictions = VArray(m, n);
            second_outputs = VArray(m, n);
        }
        if (m == 0 || p.inq_no_elements() != m) {
            VWarn("VRegressMultiPredBase::predict_set -- a sample gave no prediction of the outputs' count\n");
            predictions.clear();
            second_outputs.clear();
            return VArray();
        }
        // A regressor that gives no second output, or one of another length, gets zeros in that
        // column, which avoids reading past the end of s.
        for (unsigned int r = 0; r < m; ++r) {
            *predictions.inq_data_ptr(r, i) = p.inq_data_ptr()[r];
            *second_outputs.inq_data_ptr(r, i) = s.inq_no_elements() == m ? s.inq_data_ptr()[r] : 0.0;
        }
    }
    if (second)
        *second = second_outputs;
    return predictions;
}

// Builds the statistics from predictions made elsewhere, without calling predict. On a shape
// mismatch it returns before any member changes, so earlier results stay usable.
void VRegressMultiPredBase::set_results(const VArray& targets, const VArray& given)
{
    if (!targets.inq_same_size(given)) {
        VWarn("VRegressMultiPredBase::set_results -- the incoming arrays must be the same size\n");
        return;
    }
    predictions = given;
    const unsigned int m = given.inq_no_rows(), n = given.inq_no_cols();
    output_errors = VArray(m, n);
    sample_errors = VArray(1, n);
    for (unsigned int r = 0; r < m; ++r)
        for (unsigned int c = 0; c < n; ++c) {
            const double e = std::fabs(targets.inq_new(r, c) - given.inq_new(r, c));
            *output_errors.inq_data_ptr(r, c) = e;
            // Squares are summed here and the root is taken after the loop: errors 3 and 4 give 9
            // + 16 = 25, then 5, where predict_set would store 7. Overall figures from the two
            // routes are therefore on different scales.
            sample_errors.inq_data_ptr()[c] += e * e;
        }
    for (unsigned int c = 0; c < n; ++c)
        sample_errors.inq_data_ptr()[c] = std::sqrt(sample_errors.inq_data_ptr()[c]);
    sort_rows_ascending(&output_errors);
    sort_rows_ascending(&sample_errors);
}

// The -1 for missing statistics cannot be mistaken for a result, because the stored errors are not
// negative and neither is their mean.
double VRegressMultiPredBase::inq_mean_error()
{
    if (predictions.inq_is_empty() || sample_errors.inq_is_empty()) {
        VWarn("VRegressMultiPredBase::inq_mean_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return mean_of(sample_errors.inq_data_ptr(), sample_errors.inq_no_elements());
}

double VRegressMultiPredBase::inq_mean_sq_error()
{
    if (predictions.inq_is_empty() || sample_errors.inq_is_empty()) {
        VWarn("VRegressMultiPredBase::inq_mean_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return mean_sq_of(sample_errors.inq_data_ptr(), sample_errors.inq_no_elements());
}

// percentile_of receives the errors in ascending order, as predict_set and set_results leave them.
// Code that changes sample_errors has to sort it again.
double VRegressMultiPredBase::inq_percentile_error(double p)
{
    if (predictions.inq_is_empty() || sample_errors.inq_is_empty()) {
        VWarn("VRegressMultiPredBase::inq_percentile_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return percentile_of(sample_errors.inq_data_ptr(), sample_errors.inq_no_elements(), p);
}

double VRegressMultiPredBase::inq_percent_better_than(double x)
{
    if (predictions.inq_is_empty() || sample_errors.inq_is_empty()) {
        VWarn("VRegressMultiPredBase::inq_percent_better_than_this - must call predict_many before can compute mean "
              "error\n");
        return -1.0;
    }
    return percent_better_of(sample_errors.inq_data_ptr(), sample_errors.inq_no_elements(), x);
}

// predictions is tested along with the errors because a failed predict_set clears the predictions
// but can leave older errors in place. The bound on output keeps the callers' inq_row_ptr within
// the rows.
bool VRegressMultiPredBase::has_output_stats(unsigned int output) const
{
    return !predictions.inq_is_empty() && !output_errors.inq_is_empty() && output < output_errors.inq_no_rows();
}

double VRegressMultiPredBase::inq_mean_error(unsigned int k)
{
    if (!has_output_stats(k)) {
        VWarn("VRegressMultiPredBase::inq_mean_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return mean_of(output_errors.inq_row_ptr(k), output_errors.inq_no_cols());
}

// The index is signed here, unlike in the other per-output methods, so a negative one is turned
// away before the cast could make it a huge row number.
double VRegressMultiPredBase::inq_mean_sq_error(int k)
{
    if (k < 0 || !has_output_stats(static_cast<unsigned int>(k))) {
        VWarn("VRegressMultiPredBase::inq_mean_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return mean_sq_of(output_errors.inq_row_ptr(static_cast<unsigned int>(k)), output_errors.inq_no_cols());
}

double VRegressMultiPredBase::inq_percentile_error(unsigned int k, double p)
{
    if (!has_output_stats(k)) {
        VWarn("VRegressMultiPredBase::inq_percentile_error - must call predict_many before can compute mean error\n");
        return -1.0;
    }
    return percentile_of(output_errors.inq_row_ptr(k), output_errors.inq_no_cols(), p);
}

// Row k holds one error per sample, so the answer covers a single output over the whole set.
double VRegressMultiPredBase::inq_percent_better_than(unsigned int k, double x)
{
    if (!has_output_stats(k)) {
        VWarn("VRegressMultiPredBase::inq_percent_better_than_this - must call predict_many before can compute mean "
              "error\n");
        return -1.0;
    }
    return percent_better_of(output_errors.inq_row_ptr(k), output_errors.inq_no_cols(), x);
}

// Writes one block for the sample errors and then one per output, numbered from 0. The overall
// mean is not the average of the per-output means: after predict_set, two outputs with mean errors
// 3 and 4 give an overall mean of 7.
VString VRegressMultiPredBase::inq_stats_string()
{
    if (predictions.inq_is_empty() || sample_errors.inq_is_empty()) {
        VWarn("VRegressMultiPredBase:inq_stats_string -- must call predict_many before can retrieve stats\n");
        return VString();
    }
    const unsigned int n = sample_errors.inq_no_elements();
    VString out = VString::format("Overall Mean error %f\n\n", mean_of(sample_errors.inq_data_ptr(), n));
    out += VString("Percent of overall error below \tError\n");
    out += percentile_lines(sample_errors.inq_data_ptr(), n);
    for (unsigned int k = 0; k < output_errors.inq_no_rows(); ++k) {
        const unsigned int c = output_errors.inq_no_cols();
        out += VString::format("\n\nDimension %d\n", static_cast<int>(k));
        out += VString::format("Overall Mean error %f\n\n", mean_of(output_errors.inq_row_ptr(k), c));
        out += VString("Percent of overall error below \tError\n");
        out += percentile_lines(output_errors.inq_row_ptr(k), c);
    }
    return out;
}

}  // namespace HLXVisionLib
