// VTreeContinuousLogRegFixedVar: the logistic-regression tree whose gate
// cost gives both sides variance 1 (the soft-weighted means as before). Its
// weights are a row; the fit prints the log likelihood before and after.
// Elements "VTreeContinuousLogRegFixedVarConfig" and
// "VTreeContinuousLogRegFixedVarParam".
#pragma once

#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"

namespace HLXVisionLib {

class VTreeContinuousLogRegFixedVar : public VTreeContinuousLogReg
{
public:
    explicit VTreeContinuousLogRegFixedVar(double min_variance = 1e-6, unsigned int no_data_to_split = 100);
    ~VTreeContinuousLogRegFixedVar() override;

    VString inq_sub_component_name() const override { return VString("VTreeContinuousLogRegFixedVar"); }
    bool train() override;
    std::shared_ptr<VTreeContinuousBase> new_node() const override;

protected:
    bool fixed_variance() const override { return true; }
    const char* element_prefix() const override { return "VTreeContinuousLogRegFixedVar"; }
};

}  // namespace HLXVisionLib
