// VRegressMultiBoostArcTan: the multi-output regressor "BoostArcTan_Multi", one VRegressBoostArcTan per output. The
// template VRegressBoostArcTan holds the settings; every created regressor receives its
// parameters 0 to 3.
#pragma once

#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

namespace HLXVisionLib {

class VRegressMultiBoostArcTan : public VRegressSingleToMultiBase
{
public:
    VRegressMultiBoostArcTan();
    ~VRegressMultiBoostArcTan() override;

    VString inq_sub_component_name() const override { return VString("BoostArcTan_Multi"); }
    bool initialise() override;
    bool create_regressors(unsigned int n) override;
};

}  // namespace HLXVisionLib
