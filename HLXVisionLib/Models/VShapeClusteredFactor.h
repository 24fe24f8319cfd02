// VShapeClusteredFactor: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapeFactor factor-analyser priors.
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredFactor : public VShapeClusteredBase
{
public:
    VShapeClusteredFactor();
    ~VShapeClusteredFactor() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredFactor"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
