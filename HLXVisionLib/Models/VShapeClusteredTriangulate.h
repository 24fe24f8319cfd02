// VShapeClusteredTriangulate: the clustered shape prior (VShapeClusteredBase) whose template
// model and per-cluster sub-models are VShapeTriangulate triangulated priors.
#pragma once

#include "HLXVisionLib/Models/VShapeClusteredBase.h"

namespace HLXVisionLib {

class VShapeClusteredTriangulate : public VShapeClusteredBase
{
public:
    VShapeClusteredTriangulate();
    ~VShapeClusteredTriangulate() override;

    VString inq_sub_component_name() const override { return VString("VShapeClusteredTriangulate"); }
    bool initialise() override;
    bool create_shape_models(unsigned int count) override;
};

}  // namespace HLXVisionLib
