#include "HLXVisionLib/Features/VRegionDescriptorGradHist.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

namespace HLXVisionLib {

VRegionDescriptorGradHist::VRegionDescriptorGradHist() = default;

VRegionDescriptorGradHist::~VRegionDescriptorGradHist() = default;

VString VRegionDescriptorGradHist::inq_sub_component_name() const
{
    return VString("VRegionDescriptorGradHist");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorGradHist::clone() const
{
    return std::make_shared<VRegionDescriptorGradHist>(*this);
}

unsigned int VRegionDescriptorGradHist::inq_descriptor_length() const
{
    const long long n = static_cast<long long>(region_height / bin_size) * (region_width / bin_size) * n_orients;
    return n > 0 && n < (1LL << 31) ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorGradHist::compute(const VArray& image) const
{
    const bool cols_ok = !fixed_size_flag || static_cast<int>(image.inq_no_cols()) == region_width;
    if (!cols_ok || static_cast<int>(image.inq_no_rows()) != region_height) {
        VWarn("VRegionDescriptorGradHist -- incoming image is incorrect size\n");
        return VArray(inq_descriptor_length(), 1);
    }
    const VArray grey = preprocess(image);
    if (grey.inq_is_empty())
        return VArray(inq_descriptor_length(), 1);
    return VPreProcGradient::inq_gradient_hist(grey, bin_size, n_orients, soft_bin > 0, or_in_zero_pi)
        .inq_reshape_to_column_vector();
}

bool VRegionDescriptorGradHist::train(const std::vector<VArray>& images)
{
    return take_region_from(images);
}

VXmlNode VRegionDescriptorGradHist::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorGradHist");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("bin_size", bin_size);
    node.add_property("n_orients", n_orients);
    node.add_property("soft_bin", soft_bin);
    node.add_property("or_in_zero_pi", or_in_zero_pi);
    return node;
}

bool VRegionDescriptorGradHist::read_config_from_xml(const VXmlNode& node)
{
    int h = region_height, w = region_width, b = bin_size, o = n_orients;
    node.inq_prop_val("region_height", &h);
    node.inq_prop_val("region_width", &w);
    node.inq_prop_val("fixed_size", &fixed_size_flag);
    node.inq_prop_val("flip_x", &flip_x_flag);
    node.inq_prop_val("bin_size", &b);
    node.inq_prop_val("n_orients", &o);
    node.inq_prop_val("soft_bin", &soft_bin);
    node.inq_prop_val("or_in_zero_pi", &or_in_zero_pi);
    if (h >= 0 && w >= 0)
        set_height_width(h, w, fixed_size_flag);
    else
        VWarn("VRegionDescriptorGradHist -- the region size must not be negative\n");
    if (b >= 1 && o >= 1) {
        bin_size = b;
        n_orients = o;
    } else {
        VWarn("VRegionDescriptorGradHist -- the bin size and the orientation count must be at least 1\n");
    }
    return true;
}

VXmlNode VRegionDescriptorGradHist::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptorGradHistParams");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    return node;
}

bool VRegionDescriptorGradHist::read_params_from_xml(const VXmlNode& node)
{
    int h = region_height, w = region_width;
    node.inq_prop_val("region_height", &h);
    node.inq_prop_val("region_width", &w);
    if (h >= 0 && w >= 0)
        set_height_width(h, w, fixed_size_flag);
    else
        VWarn("VRegionDescriptorGradHist -- the region size must not be negative\n");
    return true;
}

}  // namespace HLXVisionLib
