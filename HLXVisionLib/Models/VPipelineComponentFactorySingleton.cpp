/*
 * Hands component elements to one shared factory, kept in a function-local static so that it
 * exists whenever it is first asked for.
 */
#include "HLXVisionLib/Models/VPipelineComponentFactorySingleton.h"

#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Models/VPipelineComponentFactory.h"

#include <utility>

namespace HLXVisionLib {

VPipelineComponentFactorySingleton::VPipelineComponentFactorySingleton() = default;

std::shared_ptr<VPipelineComponentFactory>& VPipelineComponentFactorySingleton::global()
{
    static std::shared_ptr<VPipelineComponentFactory> factory;
    return factory;
}

std::shared_ptr<VPipelineComponentBase> VPipelineComponentFactorySingleton::create_component_from_xml(
    const VXmlNode& node)
{
    std::shared_ptr<VPipelineComponentFactory>& factory = global();
    // factory is a reference to the static, so the assignment installs the default for later calls
    // too; after set_global with an empty pointer the next call lands here again.
    if (!factory)
        factory = std::make_shared<VPipelineComponentFactory>();
    return factory->create_instance(node);
}

void VPipelineComponentFactorySingleton::set_global(std::shared_ptr<VPipelineComponentFactory> factory)
{
    global() = std::move(factory);
}

}  // namespace HLXVisionLib
