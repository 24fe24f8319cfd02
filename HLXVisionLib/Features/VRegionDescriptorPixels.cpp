/*
 * Turns a region's image into a descriptor by passing it through the base class's preprocess and
 * flattening the result into one column. The work hangs on the inherited region_height and
 * region_width: train or the XML readers can fill them in, and compute and inq_descriptor_length
 * read them as they stand, so the region must be set before compute is called.
 */
#include "HLXVisionLib/Features/VRegionDescriptorPixels.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VRegionDescriptorPixels::VRegionDescriptorPixels() = default;

VRegionDescriptorPixels::~VRegionDescriptorPixels() = default;

VString VRegionDescriptorPixels::inq_sub_component_name() const
{
    return VString("VRegionDescriptorPixels");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorPixels::clone() const
{
    return std::make_shared<VRegionDescriptorPixels>(*this);
}

unsigned int VRegionDescriptorPixels::inq_descriptor_length() const
{
    if (region_width <= 0 || region_height <= 0)
        return 0;
    // Multiplied in 64 bits because the product of two ints can overflow: 65536 by 32768 is 2^31,
    // for which the next line returns 0.
    const long long n = static_cast<long long>(region_width) * region_height;
    return n < (1LL << 31) ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorPixels::compute(const VArray& image) const
{
    if ((fixed_size_flag && static_cast<int>(image.inq_no_cols()) != region_width)
        || static_cast<int>(image.inq_no_rows()) != region_height) {
        // After the warning the caller still gets a column of the descriptor's usual length, not
        // an empty array.
        VWarn("VRegionDescriptorPixels -- incoming image is incorrect size\n");
        return VArray(inq_descriptor_length(), 1);
    }
    return preprocess(image).inq_reshape_to_column_vector();
}

bool VRegionDescriptorPixels::train(const std::vector<VArray>& images)
{
    return take_region_from(images);
}

VXmlNode VRegionDescriptorPixels::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorPixels");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("flip_x", flip_x_flag);
    return node;
}

// The region size is stored here as well as in the configuration, since train can set it.
VXmlNode VRegionDescriptorPixels::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptorPixelsParams");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    return node;
}

bool VRegionDescriptorPixels::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("region_width", &region_width);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("flip_x", &flip_x_flag);
    return true;
}

bool VRegionDescriptorPixels::read_params_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("region_height", &region_height);
    node.inq_prop_val("region_width", &region_width);
    return true;
}

}  // namespace HLXVisionLib
