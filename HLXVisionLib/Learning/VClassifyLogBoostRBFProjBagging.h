// VClassifyLogBoostRBFProjBagging: the bagging ensemble of boosted RBF-projection members (settings 0 to 6).
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBaggingBase.h"

#include <memory>

namespace HLXVisionLib {

class VClassifyLogBoostRBFProjBagging : public VClassifyBinaryBaggingBase
{
public:
    VClassifyLogBoostRBFProjBagging();
    ~VClassifyLogBoostRBFProjBagging() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostRBFProjBagging"); }
    // A copy sharing nothing with this ensemble.
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise_canonical() override;
    bool create_classifiers(unsigned int n) override;
};

}  // namespace HLXVisionLib
