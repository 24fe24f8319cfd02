// VRegressMultiBoostRBFProj: the multi-output regressor "BoostRBFProj_Multi", one VRegressBoostRBFProj per output. The
// template VRegressBoostRBFProj holds the settings; every created regressor receives its
// parameters 0 to 8.
#pragma once

#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

namespace HLXVisionLib {

class VRegressMultiBoostRBFProj : public VRegressSingleToMultiBase
{
public:
    VRegressMultiBoostRBFProj();
    ~VRegressMultiBoostRBFProj() override;

    VString inq_sub_component_name() const override { return VString("BoostRBFProj_Multi"); }
    bool initialise() override;
    bool create_regressors(unsigned int n) override;
};

}  // namespace HLXVisionLib
