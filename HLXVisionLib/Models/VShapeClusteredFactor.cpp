/*
 * Supplies the clustered prior with its VShapeFactor objects: a template made at construction and
 * sub-models from a factory lambda.
 */
#include "HLXVisionLib/Models/VShapeClusteredFactor.h"

#include "HLXVisionLib/Models/VShapeFactor.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredFactor::VShapeClusteredFactor()
{
    VShapeClusteredFactor::initialise();
}

VShapeClusteredFactor::~VShapeClusteredFactor() = default;

bool VShapeClusteredFactor::initialise()
{
    // A template already present is kept, so a repeated call changes nothing.
    if (!template_model)
        template_model = std::make_unique<VShapeFactor>();
    return true;
}

bool VShapeClusteredFactor::create_shape_models(unsigned int count)
{
    return replace_shape_models(count, [] { return std::make_unique<VShapeFactor>(); });
}

}  // namespace HLXVisionLib
