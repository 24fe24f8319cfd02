// VClassifyLogRegBagging: the bagging ensemble of logistic-regression members (settings 0 and 1: regularisation factor, iteration limit).
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBaggingBase.h"

#include <memory>

namespace HLXVisionLib {

class VClassifyLogRegBagging : public VClassifyBinaryBaggingBase
{
public:
    VClassifyLogRegBagging();
    ~VClassifyLogRegBagging() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogRegBagging"); }
    // A copy sharing nothing with this ensemble.
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise_canonical() override;
    bool create_classifiers(unsigned int n) override;
    // The run-time entry: count logistic-regression members read from
    // folder + prefix + "_<i>.bin" (the folder ends with its separator).
    // After the first member that does not load no further file is read;
    // the unloaded members answer 0.5 and the result is false.
    bool load(const VString& folder, const VString& prefix, int count);
    using VClassifyBase::load;
};

}  // namespace HLXVisionLib
