// VRegressSinglePredBase: the family of regressors with one output value per
// sample. A set prediction with targets keeps the absolute errors, sorted
// ascending, for the statistics.
#pragma once

#include "HLXVisionLib/Learning/VRegressBase.h"

#include <vector>

namespace HLXVisionLib {

class VRegressSinglePredBase : public VRegressBase
{
public:
    VRegressSinglePredBase();
    ~VRegressSinglePredBase() override;

    VString inq_component_name() const override { return VString("VRegressSinglePredBase"); }

    VArray predict_set(const VArray& data, const VArray& targets, VArray* second) override;
    VArray predict_set(const VArray& data, VArray* second) override;
    // "Mean error %f\n\n", "Percent of error below \tError\n" and 101
    // percentile lines; empty, with a warning, before a set prediction.
    VString inq_stats_string() override;
    double inq_mean_error() override;
    double inq_mean_sq_error() override;
    double inq_percentile_error(double percentile) override;
    double inq_percent_better_than(double bound) override;

    // The default ignores the validation pair.
    virtual bool train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                                 const VArray& valid_targets);
    using VRegressBase::train_regressor;
    virtual double predict(const VArray& x, double* second) const = 0;
    virtual double predict(const VArray& x, double* second);
    // Warns that the kind cannot flip; nothing changes.
    virtual void flip_about(double value);
    virtual VArray predict_set(std::vector<VArray> samples, const VArray& targets, VArray* second);
    // The default reads nothing: false.
    virtual bool load_binary(const VString& path);

    // The predictions replaced by the given ones and the errors rebuilt;
    // arrays of other shapes warn and change nothing.
    void set_results(const VArray& targets, const VArray& given_predictions);

protected:
    VArray abs_errors;
};

}  // namespace HLXVisionLib
