// VTreeContinuousLogReg: the online regression tree whose gates are soft
// logistic regressions, a(x) = w . x (constant first), fitted by L-BFGS to
// split a leaf's targets into two Gaussian groups: the cost is
// -sum_i log(s_i N(y_i; mu_R, v_R) + (1 - s_i) N(y_i; mu_L, v_L)) +
// reg_value sum_{j >= 1} w_j^2, with s the clipped logistic of a and the
// side moments weighted by s and 1 - s. Its weights are a column.
//
// Files: settings "VTreeContinuousLogRegConfig", parameters
// "VTreeContinuousLogRegParam" ("total_data_in_tree", "data_filename":
// model.xml gives modelLR.bin, the binary tree).
#pragma once

#include "HLXVisionLib/Learning/VTreeContinuousBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

namespace HLXVisionLib {

class VTreeContinuousLogReg : public VTreeContinuousBase, public VOptNonLin
{
public:
    explicit VTreeContinuousLogReg(double min_variance = 1e-6, unsigned int no_data_to_split = 100);
    ~VTreeContinuousLogReg() override;

    VString inq_sub_component_name() const override { return VString("VTreeContinuousLogReg"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Reads the tree into a new root first: a file that does not open or
    // does not read whole gives false with this tree and the node counter
    // unchanged.
    bool read_params_from_xml(const VXmlNode& node) override;

    bool left_or_right(const VArray& x) const override;
    bool train() override;
    std::shared_ptr<VTreeContinuousBase> new_node() const override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;
    // The gate's activation: w . x, or w_0 + sum w_(i+1) x_i for a column
    // without the constant.
    double compute_activation(const VArray& x) const;
    // The derivative of the cost with respect to w at the current weights
    // (the gradient compute_cost_function_gradient hands over).
    VArray inq_cost_gradient() const;

    const VArray& inq_weights() const { return w; }
    void set_weights(const VArray& weights) { w = weights; }
    void set_reg_value(double r) { reg_value = r; }
    void set_max_iterations(int n) { max_iterations = n; }
    double inq_reg_value() const { return reg_value; }
    int inq_max_iterations() const { return max_iterations; }

    // The side file's name for an XML path: extension "bin", "LR" before it.
    static VString data_file_name(const VString& path);

protected:
    // Both sides with variance 1 (the fixed-variance kind).
    virtual bool fixed_variance() const { return false; }
    virtual const char* element_prefix() const { return "VTreeContinuousLogReg"; }
    bool write_gate(VFile* file) const override;
    bool read_gate(VFile* file) override;
    void take_tree(VTreeContinuousBase& other) override;
    // The cost, and with gradient not null its derivative with respect to w.
    double cost_and_gradient(std::vector<double>* gradient) const;

    VArray scale;
    VArray w;
    double reg_value = 0.01;
    int max_iterations = 300;
};

}  // namespace HLXVisionLib
