#include "HLXVisionLib/Models/VPipelineComponentFactory.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VDimRedBase.h"

namespace HLXVisionLib {

namespace {

using Creator = std::shared_ptr<VPipelineComponentBase> (*)(const VString& sub_type);

struct Family {
    const char* name;
    Creator create;
};

std::shared_ptr<VPipelineComponentBase> create_dim_red(const VString& sub_type)
{
    return VDimRedBase::new_instance(sub_type);
}

const Family s_families[] = {
    {"VDimRedBase", create_dim_red},
};

}  // namespace

VPipelineComponentFactory::VPipelineComponentFactory() = default;

VPipelineComponentFactory::~VPipelineComponentFactory() = default;

std::shared_ptr<VPipelineComponentBase> VPipelineComponentFactory::create_instance(const VXmlNode& node) const
{
    VString name;
    VString sub_type;
    node.inq_prop_val("component_name", &name);
    node.inq_prop_val("component_sub_type", &sub_type);
    std::shared_ptr<VPipelineComponentBase> component;
    for (const Family& family : s_families)
        if (name == family.name)
            component = family.create(sub_type);
    if (!component)
        VWarn(VString("VPipelineComponentBase::read_component_from_xml -- cannot read object ") + name
              + VString(" from the Xml file\n"));
    return component;
}

}  // namespace HLXVisionLib
