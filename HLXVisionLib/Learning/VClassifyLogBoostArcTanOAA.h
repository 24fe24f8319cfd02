// VClassifyLogBoostArcTanOAA: the one-against-all ensemble of VClassifyLogBoostArcTan members; every new
// member receives the canonical member's settings 0 to 3.
#pragma once

#include "HLXVisionLib/Learning/VClassifyOAABase.h"

namespace HLXVisionLib {

class VClassifyLogBoostArcTanOAA : public VClassifyOAABase
{
public:
    VClassifyLogBoostArcTanOAA();
    ~VClassifyLogBoostArcTanOAA() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostArcTanOAA"); }
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise() override;
    bool create_classifiers(unsigned int n) override;
};

}  // namespace HLXVisionLib
