#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"

namespace HLXVisionLib {

VPipelineComponentBase::VPipelineComponentBase() = default;

VPipelineComponentBase::~VPipelineComponentBase() = default;

VXmlNode VPipelineComponentBase::write_params_to_xml(VXmlDoc& doc, VString)
{
    return VXmlNode(doc, "VPipelineComponent");
}

bool VPipelineComponentBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

std::shared_ptr<VOptObject> VPipelineComponentBase::inq_opt_object()
{
    return shared_from_this();
}

VXmlNode VPipelineComponentBase::write_component_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VPipelineComponent");
    node.add_property("component_name", inq_component_name());
    node.add_property("component_sub_type", inq_sub_component_name());
    node.add_child(write_config_to_xml(doc));
    return node;
}

VXmlNode VPipelineComponentBase::write_component_to_xml(VXmlDoc& doc, const VString& path)
{
    VXmlNode node = write_component_config_to_xml(doc);
    node.add_child(write_params_to_xml(doc, VString(path)));
    return node;
}

}  // namespace HLXVisionLib
