/*
 * Builds the VShapeIndependent template as the object is constructed, and passes the base a lambda
 * that makes further ones.
 */
#include "HLXVisionLib/Models/VShapeClusteredIndependent.h"

#include "HLXVisionLib/Models/VShapeIndependent.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredIndependent::VShapeClusteredIndependent()
{
    VShapeClusteredIndependent::initialise();
}

VShapeClusteredIndependent::~VShapeClusteredIndependent() = default;

bool VShapeClusteredIndependent::initialise()
{
    if (!template_model)
        template_model = std::make_unique<VShapeIndependent>();
    return true;
}

bool VShapeClusteredIndependent::create_shape_models(unsigned int count)
{
    // Each lambda call allocates a new model, owned by the pointer it returns.
    return replace_shape_models(count, [] { return std::make_unique<VShapeIndependent>(); });
}

}  // namespace HLXVisionLib
