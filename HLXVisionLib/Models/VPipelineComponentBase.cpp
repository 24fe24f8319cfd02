/*
 * Writes components to XML and rebuilds them from it, leaving names, settings and parameters to
 * virtual methods of the derived class. For reading, the factory singleton picks the concrete type
 * from the element's two name properties, and the new object then reads its own children. Children
 * are found by position, so the write order and the read order have to agree.
 */
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VPipelineComponentFactorySingleton.h"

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
    // The settings child is already in place here; read_component_from_xml takes the first child
    // as settings and its sibling as parameters, so this one must come second.
    node.add_child(write_params_to_xml(doc, VString(path)));
    return node;
}

VXmlNode VPipelineComponentBase::write_opt_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VPipelineComponent");
    node.add_property("component_name", inq_component_name());
    node.add_property("component_sub_type", inq_sub_component_name());
    const std::shared_ptr<VOptObject> object = inq_opt_object();
    object->add_opt_parameters_to_xml(node, doc);
    return node;
}

bool VPipelineComponentBase::read_opt_from_xml(const VXmlNode& node)
{
    const std::shared_ptr<VOptObject> object = inq_opt_object();
    return object->read_opt_parameters_from_xml(node, "VPipelineComponentBase::read_opt_from_xml");
}

std::shared_ptr<VPipelineComponentBase> VPipelineComponentBase::read_component_from_xml(const VXmlNode& node,
                                                                                        bool read_params)
{
    std::shared_ptr<VPipelineComponentBase> component =
        VPipelineComponentFactorySingleton::create_component_from_xml(node);
    if (!component)
        return nullptr;
    const VXmlNode config = node.inq_first_child();
    if (config.is_empty())
        return component;
    component->read_config_from_xml(config);
    const VXmlNode params = config.inq_next_sibling();
    // Parameters are read after the settings, even when the settings read gave false; an element
    // from write_component_config_to_xml has no second child and skips this.
    if (read_params && !params.is_empty())
        component->read_params_from_xml(params);
    return component;
}

std::shared_ptr<VPipelineComponentBase> VPipelineComponentBase::read_opt_component_from_xml(const VXmlNode& node)
{
    // write_opt_to_xml stores the same two name properties as a full element, so one factory
    // serves both kinds of element.
    std::shared_ptr<VPipelineComponentBase> component =
        VPipelineComponentFactorySingleton::create_component_from_xml(node);
    if (component)
        component->read_opt_from_xml(node);
    return component;
}

}  // namespace HLXVisionLib
