/*
 * Plugs VShapeFactorClosest into the clustered prior, creating the template during construction
 * and the sub-models when create_shape_models is called.
 */
#include "HLXVisionLib/Models/VShapeClusteredFactorClosest.h"

#include "HLXVisionLib/Models/VShapeFactorClosest.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredFactorClosest::VShapeClusteredFactorClosest()
{
    // The qualified call names this class's own version, the one a constructor would reach anyway.
    VShapeClusteredFactorClosest::initialise();
}

VShapeClusteredFactorClosest::~VShapeClusteredFactorClosest() = default;

bool VShapeClusteredFactorClosest::initialise()
{
    if (!template_model)
        template_model = std::make_unique<VShapeFactorClosest>();
    return true;
}

bool VShapeClusteredFactorClosest::create_shape_models(unsigned int count)
{
    return replace_shape_models(count, [] { return std::make_unique<VShapeFactorClosest>(); });
}

}  // namespace HLXVisionLib
