// VTreeDiscreteLogReg: the online classification tree whose gates are soft
// logistic regressions, a(x) = w . x (constant first; w a row), fitted by
// L-BFGS to -sum_i log(s_i pR(k_i) + (1 - s_i) pL(k_i)) + reg_value
// sum_{j >= 1} w_j^2, the side class probabilities (soft counts + 1) /
// (side total + K).
//
// Files: settings "VTreeDiscreteLogRegConfig", parameters
// "VTreeDiscreteLogRegParam" ("total_data_in_tree", "data_filename":
// model.xml gives modelLR.bin). After loading, the class count is the one
// this object was made with.
#pragma once

#include "HLXVisionLib/Learning/VTreeDiscreteBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

namespace HLXVisionLib {

class VTreeDiscreteLogReg : public VTreeDiscreteBase, public VOptNonLin
{
public:
    explicit VTreeDiscreteLogReg(unsigned int no_classes = 2, unsigned int no_data_to_split = 100);
    ~VTreeDiscreteLogReg() override;

    VString inq_sub_component_name() const override { return VString("VTreeDiscreteLogReg"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Reads the tree into a new root first: false, with this tree and the
    // node counter unchanged, when the file does not open or read whole.
    bool read_params_from_xml(const VXmlNode& node) override;
    // Not offered: throws std::logic_error.
    std::shared_ptr<VClassifyBase> clone() const override;

    bool left_or_right(const VArray& x) const override;
    bool train() override;
    std::shared_ptr<VTreeDiscreteBase> new_node() const override;
    double compute_cost_function() override;
    void compute_cost_function_gradient() override;
    double compute_activation(const VArray& x) const;
    VArray inq_cost_gradient() const;

    const VArray& inq_weights() const { return w; }
    void set_weights(const VArray& weights) { w = weights; }
    void set_reg_value(double r) { reg_value = r; }
    void set_max_iterations(int n) { max_iterations = n; }

protected:
    bool write_gate(VFile* file) const override;
    bool read_gate(VFile* file) override;
    void take_tree(VTreeDiscreteBase& other) override;
    double cost_and_gradient(std::vector<double>* gradient) const;

    VArray scale;
    VArray w;
    double reg_value = 0.01;
    int max_iterations = 300;
};

}  // namespace HLXVisionLib
