// VClassifyLogRegOAA: the one-against-all ensemble of VClassifyLogReg members; every new
// member receives the canonical member's settings 0 and 1 (regularisation and iterations).
#pragma once

#include "HLXVisionLib/Learning/VClassifyOAABase.h"

namespace HLXVisionLib {

class VClassifyLogRegOAA : public VClassifyOAABase
{
public:
    VClassifyLogRegOAA();
    ~VClassifyLogRegOAA() override;

    VString inq_sub_component_name() const override { return VString("VClassifyLogRegOAA"); }
    std::shared_ptr<VClassifyBase> clone() const override;
    bool initialise() override;
    bool create_classifiers(unsigned int n) override;
    // n members, member i read from files[i] (every file tried); false,
    // with a warning and the members unchanged, when files does not hold n
    // names.
    bool create_load_classifiers(int n, const std::vector<VString>& files);
};

}  // namespace HLXVisionLib
