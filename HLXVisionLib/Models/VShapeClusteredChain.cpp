#include "HLXVisionLib/Models/VShapeClusteredChain.h"

#include "HLXVisionLib/Models/VShapeChain.h"

#include <memory>

namespace HLXVisionLib {

VShapeClusteredChain::VShapeClusteredChain()
{
    VShapeClusteredChain::initialise();
}

VShapeClusteredChain::~VShapeClusteredChain() = default;

bool VShapeClusteredChain::initialise()
{
    if (!template_model)
        template_model = std::make_unique<VShapeChain>();
    return true;
}

bool VShapeClusteredChain::create_shape_models(unsigned int count)
{
    return replace_shape_models(count, [] { return std::make_unique<VShapeChain>(); });
}

}  // namespace HLXVisionLib
