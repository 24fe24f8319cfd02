// VShapeClusteredIndependent: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapeIndependent independent-coordinate priors.
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredIndependent : public VShapeClusteredBase
{
public:
    VShapeClusteredIndependent();
    ~VShapeClusteredIndependent() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredIndependent"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
