// VRegressMultiLinear: the multi-output regressor "Linear_Multi", one VRegressLinear per output. The
// template VRegressLinear holds the settings; every created regressor receives its
// lambda and the dual flag.
#pragma once

#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

namespace HLXVisionLib {

class VRegressMultiLinear : public VRegressSingleToMultiBase
{
public:
    VRegressMultiLinear();
    ~VRegressMultiLinear() override;

    VString inq_sub_component_name() const override { return VString("Linear_Multi"); }
    bool initialise() override;
    bool create_regressors(unsigned int n) override;
};

}  // namespace HLXVisionLib
