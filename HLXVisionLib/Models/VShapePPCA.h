// VShapePPCA: the factor-analyser shape prior (VShapeFactor) whose analyser
// is trained in closed form by probabilistic PCA (VProbModelPPCA) with
// "no_factors" factors and handed over as a factor analyser; prediction,
// fits, settings and files are those of VShapeFactor, including its
// settings element "VShapeFactor". The analyser iteration count is not
// used.
#pragma once

#include "HLXVisionLib/Models/VShapeFactor.h"

namespace HLXVisionLib {

class VShapePPCA : public VShapeFactor
{
public:
    using VShapeBase::train;

    VShapePPCA();
    ~VShapePPCA() override;

    VString inq_sub_component_name() const override { return VString("VShapePPCA"); }
    // An empty array, more factors than rows - 2 or an odd row count
    // (both warned), or data PPCA refuses give false with the model kept.
    bool train(const VArray& data) override;
};

}  // namespace HLXVisionLib
