// VClassifyMultiClassBase: the classifiers of any number of labels; one
// probability per label.
#pragma once

#include "HLXVisionLib/Learning/VClassifyBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VClassifyMultiClassBase : public VClassifyBase
{
public:
    VClassifyMultiClassBase();
    ~VClassifyMultiClassBase() override;

    VString inq_component_name() const override { return VString("VClassifyMultiClassBase"); }
    bool inq_is_multi_class() const override { return true; }
    unsigned int inq_opt_no_params() override { return 0; }
    bool update_from_opt_parameters() override { return true; }
    bool register_opt_parameters() override { return true; }
    VArray classify_set(const VArray& data, const VArray& labels) override;
    // "Todo - write code to return stats for multi-class case".
    VString inq_results_string() override;

    // Character for character: "VClassifyBayesian" (and "BayesianClassifier",
    // the name its files carry) the Bayesian classifier,
    // "VTreeDiscreteLogReg" the logistic-regression tree of two classes and
    // 100 samples per split, "VClassifySVM" (or "SupportVectorMachine") the
    // support vector machine, "VClassifyTree" (or "ClassificationTree") the
    // decision tree, "VClassifyNearestNeighbour", and the three
    // one-against-all ensembles by their names. Any other name warns
    // "VClassifyMultiClassBase::new_instance -- proposed type is not
    // valid\n" and gives an empty pointer.
    static std::shared_ptr<VClassifyMultiClassBase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();
};

}  // namespace HLXVisionLib
