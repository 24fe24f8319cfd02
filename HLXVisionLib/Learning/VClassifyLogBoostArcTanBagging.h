// VClassifyLogBoostArcTanBagging: the bagging ensemble of boosted arctan members (settings 0 to 3).
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBaggingBase.h"

#include <memory>

namespace HLXVisionLib {

class VClassifyLogBoostArcTanBagging : public VClassifyBinaryBaggingBase
{
public:
    VClassifyLogBoostArcTanBagging();
    ~VClassifyLogBoostArcTanBagging() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostArcTanBagging"); }
    // A copy sharing nothing with this ensemble.
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise_canonical() override;
    bool create_classifiers(unsigned int n) override;
};

}  // namespace HLXVisionLib
