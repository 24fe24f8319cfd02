// VShapeClusteredFactorClosest: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapeFactorClosest closest-examples factor priors (whose copy_config passes no_closest only).
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredFactorClosest : public VShapeClusteredBase
{
public:
    VShapeClusteredFactorClosest();
    ~VShapeClusteredFactorClosest() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredFactorClosest"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
