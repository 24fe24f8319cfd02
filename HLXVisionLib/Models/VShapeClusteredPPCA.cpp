/*
 * Ties the clustered prior to VShapePPCA: construction fills the template, create_shape_models
 * gives the base a factory for the rest.
 */
#include "HLXVisionLib/Models/VShapeClusteredPPCA.h"

#include "HLXVisionLib/Models/VShapePPCA.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredPPCA::VShapeClusteredPPCA()
{
    VShapeClusteredPPCA::initialise();
}

VShapeClusteredPPCA::~VShapeClusteredPPCA() = default;

bool VShapeClusteredPPCA::initialise()
{
    // Only an empty template is filled; an existing one survives further calls.
    if (!template_model)
        template_model = std::make_unique<VShapePPCA>();
    return true;
}

bool VShapeClusteredPPCA::create_shape_models(unsigned int count)
{
    return replace_shape_models(count, [] { return std::make_unique<VShapePPCA>(); });
}

}  // namespace HLXVisionLib
