// VRegressGPBase: single-output zero-mean Gaussian-process regression on
// whitened inputs and standardised targets. The kernel is sigma_p_squared
// times the kind's k(a, b); the noise variance sigma_squared (and a kind's
// own kernel settings) are fitted by minimising -log p(targets) with L-BFGS.
// A constant input row or constant targets are scaled by 1.
//
// Files: the settings element "VRegressGPBase_config" ("sigma_p_squared");
// the parameters element "VRegressGPBase_params" ("sigma_squared",
// "data_file" and, for kinds with one, "length_scale"); the side file
// (model.xml gives model_gp_base.bin), host byte order, arrays in their
// VArray file form: targets, training inputs, scaled kernel, inverse,
// weights, target mean and deviation (float64), input means, input
// deviations.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

namespace HLXVisionLib {

class VRegressGPBase : public VRegressSinglePredBase, public VOptNonLin
{
public:
    explicit VRegressGPBase(bool bias);
    ~VRegressGPBase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Writes the side file whether or not the regressor is trained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Reads the side file into temporaries: a file that does not open, is
    // cut short or whose arrays do not fit together warns and gives false
    // with the regressor unchanged. A full read sets the trained flag.
    bool read_params_from_xml(const VXmlNode& node) override;

    // X: one sample per column; y: one target per sample. Refused (warning,
    // false, nothing changed) when the sizes disagree or there are no
    // samples.
    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressSinglePredBase::train_regressor;
    bool inq_trained() const override { return trained; }
    // Prints "VRegressGPBase::predict const method not implemented\n": 0.
    double predict(const VArray& x, double* second) const override;
    // The predictive mean; second receives the predictive variance, both in
    // target units. Untrained, or a sample that is not a column of the
    // training dimension: a warning and 0 (second 0).
    double predict(const VArray& x, double* second) override;

    virtual double compute_kernel_element(const VArray& a, const VArray& b) const = 0;
    virtual void optimise_parameters();
    virtual void initialise_kernel_parameters() {}
    // -log p(targets) at the members' current values.
    double compute_cost_function() override;

    // Entry (i, j) = k(column i of A, column j of B).
    VArray compute_kernel(const VArray& A, const VArray& B) const;
    void compute_marginal_gaussian();
    double compute_marginal_log_like() const;

    void set_sigma_p_squared(double v) { sigma_p_squared = v; }
    void set_sigma_squared(double v) { sigma_squared = v; }
    void set_optimise_flag(bool on) { optimise_flag = on; }
    void set_max_iterations(int n) { max_iterations = n; }
    double inq_sigma_p_squared() const { return sigma_p_squared; }
    double inq_sigma_squared() const { return sigma_squared; }
    bool inq_bias_flag() const { return bias_flag; }
    bool inq_optimise_flag() const { return optimise_flag; }
    int inq_max_iterations() const { return max_iterations; }
    const VArray& inq_training_inputs() const { return inputs; }
    const VArray& inq_targets() const { return targets; }
    const VProbModelMVarGauss& inq_marginal() const { return marginal; }
    double inq_target_mean() const { return target_mean; }
    double inq_target_deviation() const { return target_deviation; }
    const VArray& inq_input_means() const { return input_means; }
    const VArray& inq_input_deviations() const { return input_deviations; }

    // The side file's name for an XML path: the extension replaced by
    // "_gp_base.bin".
    static VString side_file_name(const VString& path);

protected:
    // The kind's own parameters: written into and read from the parameters
    // element. Nothing in the base.
    virtual void write_kernel_params(VXmlNode&) const {}
    virtual void read_kernel_params(const VXmlNode&) {}
    // x whitened, with the bias row when the flag is set.
    VArray whiten(const VArray& x) const;

    double sigma_p_squared = 1.0;
    double sigma_squared = 0.1;
    VArray targets;
    VArray inputs;
    VArray scaled_kernel;
    VArray inverse;
    VArray alpha;
    VProbModelMVarGauss marginal;
    bool trained = false;
    int max_iterations = 100;
    bool optimise_flag = true;
    bool bias_flag = false;
    double target_mean = 0.0;
    double target_deviation = 1.0;
    VArray input_deviations;
    VArray input_means;
};

}  // namespace HLXVisionLib
