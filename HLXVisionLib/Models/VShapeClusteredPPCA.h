// VShapeClusteredPPCA: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapePPCA probabilistic-PCA priors.
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredPPCA : public VShapeClusteredBase
{
public:
    VShapeClusteredPPCA();
    ~VShapeClusteredPPCA() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredPPCA"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
