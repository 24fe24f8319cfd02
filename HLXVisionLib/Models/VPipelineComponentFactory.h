// VPipelineComponentFactory: turns a component element ("component_name",
// "component_sub_type") into a new component owned by a shared pointer. The
// family named by "component_name" creates the kind named by
// "component_sub_type". An application that knows further names derives a
// factory of its own and installs it with
// VPipelineComponentFactorySingleton::set_global.
#pragma once

#include <memory>

namespace HLXVisionLib {

class VPipelineComponentBase;
class VXmlNode;

class VPipelineComponentFactory
{
public:
    VPipelineComponentFactory();
    virtual ~VPipelineComponentFactory();

    // The families this library holds: "VPreProcChain", "VPointTrack",
    // "VUnsharpMask" and "VProcrustes" (one kind each, any sub type),
    // "VRegressSinglePredBase" (VRegressBase::new_instance with the sub
    // type), "VRegressMultiPredBase", "VClassifyBinaryBase",
    // "VClassifyMultiClassBase", "VClassifyOAABase", "VShapeBase" and
    // "VDimRedBase" (each its family's new_instance), "VKProcrustes" (with
    // a sub type of its own name). An unknown or missing name, or a sub
    // type the family does not make, warns
    // "VPipelineComponentBase::read_component_from_xml -- cannot read
    // object <name> from the Xml file" and gives an empty pointer.
    virtual std::shared_ptr<VPipelineComponentBase> create_instance(const VXmlNode& node) const;
};

}  // namespace HLXVisionLib
