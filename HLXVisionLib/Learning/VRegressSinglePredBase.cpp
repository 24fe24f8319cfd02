/*
 * Runs a regressor with one output over a set of samples and keeps what is needed to report how
 * well it did. The predict_set overloads call predict once per sample and store the predictions;
 * those given targets, and set_results, also store the absolute errors in ascending order. The
 * statistics methods read only these stored arrays, so they need such a call first and otherwise
 * warn and answer -1 or an empty string. Derived classes supply the const predict and the
 * training.
 */
#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VRegressSinglePredBase::VRegressSinglePredBase() = default;

VRegressSinglePredBase::~VRegressSinglePredBase() = default;

bool VRegressSinglePredBase::train_regressor(const VArray& data, const VArray& targets, const VArray&, const VArray&)
{
    return train_regressor(data, targets);
}

// Lets a derived class implement the const overload alone. The cast is needed because a plain call
// from this non-const method would pick itself again and never return.
double VRegressSinglePredBase::predict(const VArray& x, double* second)
{
    return static_cast<const VRegressSinglePredBase*>(this)->predict(x, second);
}

void VRegressSinglePredBase::flip_about(double)
{
    VWarn("VRegressSinglePredBase::flip_about -- Flip not yet implemented for this regressor");
}

// Answer for kinds that have no binary form. VRegressSingleToMultiBase::load hands this result
// straight to its caller.
bool VRegressSinglePredBase::load_binary(const VString&)
{
    return false;
}

VArray VRegressSinglePredBase::predict_set(const VArray& data, const VArray& targets, VArray* second)
{
    const unsigned int n = data.inq_no_cols();
    // Tested before any member is touched, so a refused call leaves the earlier results and
    // statistics as they were. Only the count matters: a row and a column of n targets both pass.
    if (targets.inq_no_elements() != n) {
        VWarn("VRegressSinglePredBase::predict_set -- the targets must hold one value per sample\n");
        return VArray();
    }
    predictions = VArray(1, n);
    second_outputs = VArray(1, n);
    abs_errors = VArray(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        double s = 0;
        // Called on a non-const object, this goes to the non-const overload, which forwards to the
        // const one unless a derived class overrides it.
        const double p = predict(data.inq_col(i), &s);
        predictions.inq_data_ptr()[i] = p;
        second_outputs.inq_data_ptr()[i] = s;
        abs_errors.inq_data_ptr()[i] = std::fabs(p - targets.inq_data_ptr()[i]);
    }
    // After the sort, position i no longer belongs to sample i: errors 0.5, 0.1, 0.3 become 0.1,
    // 0.3, 0.5. The predictions and second outputs keep the order of the samples.
    std::sort(abs_errors.inq_data_ptr(), abs_errors.inq_data_ptr() + n);
    if (second)
        *second = second_outputs;
    return predictions;
}

// Prediction alone: without targets no errors are formed, so this call does not prepare the
// statistics.
VArray VRegressSinglePredBase::predict_set(const VArray& data, VArray* second)
{
    const unsigned int n = data.inq_no_cols();
    predictions = VArray(1, n);
    second_outputs = VArray(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        double s = 0;
        predictions.inq_data_ptr()[i] = predict(data.inq_col(i), &s);
        second_outputs.inq_data_ptr()[i] = s;
    }
    if (second)
        *second = second_outputs;
    return predictions;
}

// Works like the overload for a data array, but each sample is its own VArray and goes to predict
// as it stands, so the samples need not be joined into one array first.
VArray VRegressSinglePredBase::predict_set(std::vector<VArray> samples, const VArray& targets, VArray* second)
{
    const unsigned int n = static_cast<unsigned int>(samples.size());
    if (targets.inq_no_elements() != n) {
        VWarn("VRegressSinglePredBase::predict_set -- the targets must hold one value per sample\n");
        return VArray();
    }
    predictions = VArray(1, n);
    second_outputs = VArray(1, n);
    abs_errors = VArray(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        double s = 0;
        const double p = predict(samples[i], &s);
        predictions.inq_data_ptr()[i] = p;
        second_outputs.inq_data_ptr()[i] = s;
        abs_errors.inq_data_ptr()[i] = std::fabs(p - targets.inq_data_ptr()[i]);
    }
    std::sort(abs_errors.inq_data_ptr(), abs_errors.inq_data_ptr() + n);
    if (second)
        *second = second_outputs;
    return predictions;
}

void VRegressSinglePredBase::set_results(const VArray& targets, const VArray& given)
{
    // Stricter than predict_set, which compares counts only: here a row of targets against a
    // column of predictions is refused.
    if (!targets.inq_same_size(given)) {
        VWarn("VRegressSinglePredBase::set_results -- the incoming arrays must be the same size\n");
        return;
    }
    predictions = given;
    const unsigned int n = given.inq_no_elements();
    abs_errors = VArray(1, n);
    // Both arrays are walked by flat index, which pairs the right elements only because their
    // shapes were found equal above.
    for (unsigned int i = 0; i < n; ++i)
        abs_errors.inq_data_ptr()[i] = std::fabs(targets.inq_data_ptr()[i] - given.inq_data_ptr()[i]);
    std::sort(abs_errors.inq_data_ptr(), abs_errors.inq_data_ptr() + n);
}

// Absolute errors have a mean of at least 0, so -1 is free to mean that no errors are stored.
double VRegressSinglePredBase::inq_mean_error()
{
    if (predictions.inq_is_empty() || abs_errors.inq_is_empty()) {
        VWarn("VRegressSinglePredBase::inq_mean_error - must call predict_many before can compute mean error");
        return -1.0;
    }
    return mean_of(abs_errors.inq_data_ptr(), abs_errors.inq_no_elements());
}

double VRegressSinglePredBase::inq_mean_sq_error()
{
    if (predictions.inq_is_empty() || abs_errors.inq_is_empty()) {
        VWarn("VRegressSinglePredBase::inq_mean_error - must call predict_many before can compute mean error");
        return -1.0;
    }
    return mean_sq_of(abs_errors.inq_data_ptr(), abs_errors.inq_no_elements());
}

// Relies on the ascending order left by predict_set or set_results. Anything else that fills
// abs_errors has to sort it too.
double VRegressSinglePredBase::inq_percentile_error(double p)
{
    if (predictions.inq_is_empty() || abs_errors.inq_is_empty()) {
        VWarn("VRegressSinglePredBase::inq_percentile_error - must call predict_many before can compute mean error");
        return -1.0;
    }
    return percentile_of(abs_errors.inq_data_ptr(), abs_errors.inq_no_elements(), p);
}

double VRegressSinglePredBase::inq_percent_better_than(double x)
{
    if (predictions.inq_is_empty() || abs_errors.inq_is_empty()) {
        VWarn("VRegressSinglePredBase::inq_percent_better_than_this - must call predict_many before can compute mean "
              "error");
        return -1.0;
    }
    return percent_better_of(abs_errors.inq_data_ptr(), abs_errors.inq_no_elements(), x);
}

// The mean and the percentile lines come from the same stored errors, so the text describes the
// latest set that had targets or was given to set_results.
VString VRegressSinglePredBase::inq_stats_string()
{
    if (predictions.inq_is_empty() || abs_errors.inq_is_empty()) {
        VWarn("VRegressSinglePredBase:inq_stats_string -- must call predict_many before can retrieve stats");
        return VString();
    }
    const unsigned int n = abs_errors.inq_no_elements();
    VString out = VString::format("Mean error %f\n\n", mean_of(abs_errors.inq_data_ptr(), n));
    out += VString("Percent of error below \tError\n");
    out += percentile_lines(abs_errors.inq_data_ptr(), n);
    return out;
}

}  // namespace HLXVisionLib
