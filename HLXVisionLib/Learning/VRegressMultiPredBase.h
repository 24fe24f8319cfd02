// VRegressMultiPredBase: the family of regressors with a column of outputs
// per sample. A set prediction with targets keeps, per sample, the sum of
// its absolute errors over the outputs and, per output, its absolute errors,
// each row sorted ascending.
#pragma once

#include "HLXVisionLib/Learning/VRegressBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegressMultiPredBase : public VRegressBase
{
public:
    VRegressMultiPredBase();
    ~VRegressMultiPredBase() override;

    VString inq_component_name() const override { return VString("VRegressMultiPredBase"); }

    // The outputs' count is that of the first sample's prediction; a sample
    // whose prediction has another count (or none) warns and gives an
    // empty result.
    VArray predict_set(const VArray& data, const VArray& targets, VArray* second) override;
    VArray predict_set(const VArray& data, VArray* second) override;
    VString inq_stats_string() override;
    double inq_mean_error() override;
    double inq_mean_sq_error() override;
    double inq_percentile_error(double percentile) override;
    double inq_percent_better_than(double bound) override;

    virtual void reset() {}
    // Warns and gives an empty pointer.
    virtual std::shared_ptr<VRegressMultiPredBase> clone() const;
    virtual bool train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                                 const VArray& valid_targets);
    using VRegressBase::train_regressor;
    virtual VArray predict(const VArray& x, VArray* second);
    virtual VArray predict(const VArray& x, VArray* second) const = 0;
    virtual void flip_about(unsigned int output, double value);
    // Warns and answers 0.
    virtual unsigned int inq_no_outputs() const;

    // Per output, over row output of the output errors.
    double inq_mean_error(unsigned int output);
    double inq_mean_sq_error(int output);
    double inq_percentile_error(unsigned int output, double percentile);
    double inq_percent_better_than(unsigned int output, double bound);

    // As in the single-output family; here each sample's error is the
    // Euclidean length of its error column.
    void set_results(const VArray& targets, const VArray& given_predictions);

    // "Linear_Multi", "Linear_Least_Squares_Multi", "BoostArcTan_Multi",
    // "BoostRBFProj_Multi", "KNN_Multi", character for character; else
    // "VRegressMultiPredBase:: new instance -- proposed type is not
    // valid\n" and an empty pointer.
    static std::shared_ptr<VRegressMultiPredBase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();

protected:
    // The statistics of row k of errors (k < rows), or a warning and -1.
    bool has_output_stats(unsigned int output) const;

    VArray sample_errors;
    VArray output_errors;
};

}  // namespace HLXVisionLib
