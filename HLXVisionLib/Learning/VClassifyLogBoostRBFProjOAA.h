// VClassifyLogBoostRBFProjOAA: the one-against-all ensemble of VClassifyLogBoostRBFProj members; every new
// member receives the canonical member's settings 0 to 6, then recomputes its RBF centres.
#pragma once

#include "HLXVisionLib/Learning/VClassifyOAABase.h"

namespace HLXVisionLib {

class VClassifyLogBoostRBFProjOAA : public VClassifyOAABase
{
public:
    VClassifyLogBoostRBFProjOAA();
    ~VClassifyLogBoostRBFProjOAA() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostRBFProjOAA"); }
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise() override;
    bool create_classifiers(unsigned int n) override;
};

}  // namespace HLXVisionLib
