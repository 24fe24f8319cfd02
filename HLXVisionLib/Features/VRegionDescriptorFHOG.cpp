/*
 * Turns a region into a column of FHOG cell features: compute checks the size, has preprocess
 * prepare the image, runs the gradient kernel and flattens its cells. The region size, bin size
 * and orientation count together fix the descriptor length. Both XML readers pass the region
 * through read_region, so the same size rule holds for configuration and parameters.
 */
#include "HLXVisionLib/Features/VRegionDescriptorFHOG.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

namespace HLXVisionLib {

VRegionDescriptorFHOG::VRegionDescriptorFHOG() = default;

VRegionDescriptorFHOG::~VRegionDescriptorFHOG() = default;

VString VRegionDescriptorFHOG::inq_sub_component_name() const
{
    return VString("VRegionDescriptorFHOG");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorFHOG::clone() const
{
    return std::make_shared<VRegionDescriptorFHOG>(*this);
}

unsigned int VRegionDescriptorFHOG::inq_descriptor_length() const
{
    // Integer division drops partial cells: a 68 by 50 region with bin size 8 has 8 * 6 = 48
    // cells, and 9 orientations give 32 channels, so 1536 values. The product is formed in 64
    // bits, and a length of 2^31 or more is reported as 0.
    const long long cells = static_cast<long long>(region_height / bin_size) * (region_width / bin_size);
    const long long n = cells * (3LL * n_orients + 5);
    return n > 0 && n < (1LL << 31) ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorFHOG::compute(const VArray& image) const
{
    if ((fixed_size_flag && static_cast<int>(image.inq_no_cols()) != region_width)
        || static_cast<int>(image.inq_no_rows()) != region_height) {
        VWarn("VRegionDescriptorFHOG -- incoming image is incorrect size\n");
        // A refused image still yields a column of the expected length, so callers that stack
        // descriptors keep their layout.
        return VArray(inq_descriptor_length(), 1);
    }
    const VArray grey = preprocess(image);
    if (grey.inq_is_empty())
        return VArray(inq_descriptor_length(), 1);
    const VArray cells =
        VPreProcGradient::inq_fhog(grey, bin_size, n_orients, static_cast<float>(clip_hog_threshold));
    return cells.inq_reshape_to_column_vector();
}

bool VRegionDescriptorFHOG::train(const std::vector<VArray>& images)
{
    return take_region_from(images);
}

VXmlNode VRegionDescriptorFHOG::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorFHOG");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("bin_size", bin_size);
    node.add_property("n_orients", n_orients);
    node.add_property("clip_hog_threshold", clip_hog_threshold);
    return node;
}

VXmlNode VRegionDescriptorFHOG::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptorFHOGParams");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    return node;
}

void VRegionDescriptorFHOG::read_region(const VXmlNode& node)
{
    // The locals start from the current size, so a value the node does not overwrite stays as it
    // is.
    int h = region_height, w = region_width;
    node.inq_prop_val("region_height", &h);
    node.inq_prop_val("region_width", &w);
    // Height and width are accepted as a pair: a negative height also discards a valid new width.
    if (h >= 0 && w >= 0) {
        region_height = h;
        region_width = w;
    } else {
        VWarn("VRegionDescriptorFHOG -- the region size must not be negative\n");
    }
}

bool VRegionDescriptorFHOG::read_config_from_xml(const VXmlNode& node)
{
    read_region(node);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("flip_x", &flip_x_flag);
    int b = bin_size, o = n_orients;
    node.inq_prop_val("bin_size", &b);
    node.inq_prop_val("n_orients", &o);
    node.inq_prop_val("clip_hog_threshold", &clip_hog_threshold);
    // Bin size and orientation count are judged separately, so one bad value does not block the
    // other. A bin size of 0 would make inq_descriptor_length divide by zero.
    if (b >= 1)
        bin_size = b;
    else
        VWarn("VRegionDescriptorFHOG -- the bin size must be at least 1\n");
    if (o >= 1)
        n_orients = o;
    else
        VWarn("VRegionDescriptorFHOG -- the orientation count must be at least 1\n");
    return true;
}

bool VRegionDescriptorFHOG::read_params_from_xml(const VXmlNode& node)
{
    read_region(node);
    return true;
}

}  // namespace HLXVisionLib
