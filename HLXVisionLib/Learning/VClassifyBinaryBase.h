// VClassifyBinaryBase: the two-label classifiers. Classifying one sample
// gives [1 - p, p] with p the probability of label 1 (any label above 0 is
// positive). A set classification keeps the ROC statistics of p against
// the labels.
#pragma once

#include "HLXVisionLib/Features/VRoc.h"
#include "HLXVisionLib/Learning/VClassifyBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VClassifyBinaryBase : public VClassifyBase
{
public:
    VClassifyBinaryBase();
    ~VClassifyBinaryBase() override;

    VString inq_component_name() const override { return VString("VClassifyBinaryBase"); }
    bool inq_is_multi_class() const override { return false; }
    // results, and the ROC of row 1 against the labels.
    VArray classify_set(const VArray& data, const VArray& labels) override;
    // The exact ROC table.
    VString inq_results_string() override;
    // The default ignores the validation pair.
    virtual bool train_classifier(const VArray& data, const VArray& labels, const VArray& valid_data,
                                  const VArray& valid_labels, unsigned int no_labels);
    using VClassifyBase::train_classifier;

    // p of classify_one(x) (0.5 when it gives fewer than two values), for
    // callers that need only p; kinds may answer without building the pair.
    virtual double inq_probability(const VArray& x);

    double inq_frr(double far) { return roc.inq_frr(far); }
    double inq_eer() { return roc.inq_eer(); }
    double inq_eer_threshold() { return roc.inq_eer_threshold(); }
    VString inq_roc_string(unsigned int no_rows) { return roc.inq_roc_string(no_rows); }

    // "VClassifyLogReg", "VClassifyLogBoostArcTan", "VClassifyLogBoostRBFProj",
    // "VClassifyLogRegBagging", "VClassifyLogBoostArcTanBagging",
    // "VClassifyLogBoostRBFProjBagging", "VClassifyGMM", character for
    // character; another name warns "VClassifyBinaryBase::new_instance --
    // proposed type is not valid\n" and gives an empty pointer, as does a
    // kind this library does not hold yet.
    static std::shared_ptr<VClassifyBinaryBase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();

protected:
    VRoc roc;
};

}  // namespace HLXVisionLib
