// VShapeClusteredChain: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapeChain chain priors.
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredChain : public VShapeClusteredBase
{
public:
    VShapeClusteredChain();
    ~VShapeClusteredChain() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredChain"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
