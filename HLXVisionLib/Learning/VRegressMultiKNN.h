// VRegressMultiKNN: the multi-output regressor "KNN_Multi", one VRegressKNN per output. The
// template VRegressKNN holds the settings; every created regressor receives its
// k and the distance metric; every regressor keeps its own weighting flag and sigma (true, 0.5).
#pragma once

#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

namespace HLXVisionLib {

class VRegressMultiKNN : public VRegressSingleToMultiBase
{
public:
    VRegressMultiKNN();
    ~VRegressMultiKNN() override;

    VString inq_sub_component_name() const override { return VString("KNN_Multi"); }
    bool initialise() override;
    bool create_regressors(unsigned int n) override;
};

}  // namespace HLXVisionLib
