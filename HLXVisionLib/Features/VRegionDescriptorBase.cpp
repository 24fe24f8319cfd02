#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VRegionDescriptorBase::VRegionDescriptorBase() = default;

VRegionDescriptorBase::~VRegionDescriptorBase() = default;

VString VRegionDescriptorBase::inq_component_name() const
{
    return VString("VRegionDescriptorBase");
}

VXmlNode VRegionDescriptorBase::write_params_to_xml(VXmlDoc& doc, VString name)
{
    return VXmlNode(doc, name);
}

bool VRegionDescriptorBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

VArray VRegionDescriptorBase::compute(const VImage& region) const
{
    return compute(VArray(region));
}

bool VRegionDescriptorBase::train(const std::vector<VArray>&)
{
    return false;
}

bool VRegionDescriptorBase::train_one(const VArray& region)
{
    return train(std::vector<VArray>{region});
}

void VRegionDescriptorBase::flip_x()
{
    flip_x_flag = !flip_x_flag;
}

bool VRegionDescriptorBase::load(const VString&)
{
    return true;
}

void VRegionDescriptorBase::set_height_width(int height, int width, bool fixed_size)
{
    region_height = height;
    region_width = width;
    fixed_size_flag = fixed_size;
}

VArray VRegionDescriptorBase::inq_descriptor_parameters_summary() const
{
    VWarn("VRegionDescriptorBase::inq_descriptor_parameters_summary - using default returing empty array\n");
    return VArray();
}

void VRegionDescriptorBase::reset_parameters()
{
    flip_x_flag = false;
    fixed_size_flag = false;
    region_width = 0;
    region_height = 0;
}

}  // namespace HLXVisionLib
