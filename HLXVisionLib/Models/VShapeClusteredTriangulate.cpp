/*
 * Gives the clustered prior VShapeTriangulate models, one as the template from construction on,
 * others through the factory lambda.
 */
#include "HLXVisionLib/Models/VShapeClusteredTriangulate.h"

#include "HLXVisionLib/Models/VShapeTriangulate.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredTriangulate::VShapeClusteredTriangulate()
{
    VShapeClusteredTriangulate::initialise();
}

VShapeClusteredTriangulate::~VShapeClusteredTriangulate() = default;

bool VShapeClusteredTriangulate::initialise()
{
    if (!template_model)
        template_model = std::make_unique<VShapeTriangulate>();
    // Returns true whether the template was just made or already there.
    return true;
}

bool VShapeClusteredTriangulate::create_shape_models(unsigned int count)
{
    return replace_shape_models(count, [] { return std::make_unique<VShapeTriangulate>(); });
}

}  // namespace HLXVisionLib
