// VPipelineComponentFactorySingleton: the holder of the process-wide
// component factory. The factory is created on first use unless set_global
// installed one before; it lives until the program ends. Neither operation
// takes a lock: install a factory before components are read on several
// threads.
#pragma once

#include <memory>

namespace HLXVisionLib {

class VPipelineComponentBase;
class VPipelineComponentFactory;
class VXmlNode;

class VPipelineComponentFactorySingleton
{
public:
    VPipelineComponentFactorySingleton();

    // The process-wide factory's create_instance on node; a default
    // VPipelineComponentFactory is created first when none is installed.
    static std::shared_ptr<VPipelineComponentBase> create_component_from_xml(const VXmlNode& node);
    // Replaces the process-wide factory (shared ownership); the previous
    // one is released.
    static void set_global(std::shared_ptr<VPipelineComponentFactory> factory);

private:
    static std::shared_ptr<VPipelineComponentFactory>& global();
};

}  // namespace HLXVisionLib
