#include "HLXVisionLib/Features/VRegionDescriptorHOG.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

namespace HLXVisionLib {

VRegionDescriptorHOG::VRegionDescriptorHOG(int size)
{
    if (size >= 1) {
        bin_size = size;
    } else {
        VWarn("VRegionDescriptorHOG -- the bin size must be at least 1, 8 is used\n");
    }
}

VRegionDescriptorHOG::~VRegionDescriptorHOG() = default;

VString VRegionDescriptorHOG::inq_sub_component_name() const
{
    return VString("VRegionDescriptorHOG");
}

std::shared_ptr<VRegionDescriptorBase> VRegionDescriptorHOG::clone() const
{
    return std::make_shared<VRegionDescriptorHOG>(*this);
}

unsigned int VRegionDescriptorHOG::inq_descriptor_length() const
{
    const long long cells = static_cast<long long>(region_height / bin_size) * (region_width / bin_size);
    const long long n = cells * n_orients * 4;
    return n > 0 && n < (1LL << 31) ? static_cast<unsigned int>(n) : 0u;
}

VArray VRegionDescriptorHOG::compute(const VArray& image) const
{
    if (fixed_size_flag
        && (static_cast<int>(image.inq_no_cols()) != region_width || static_cast<int>(image.inq_no_rows()) != region_height)) {
        VWarn("VRegionDescriptorHOG -- incoming image is incorrect size\n");
        return VArray(inq_descriptor_length(), 1);
    }
    const VArray grey = preprocess(image);
    if (grey.inq_is_empty())
        return VArray(inq_descriptor_length(), 1);
    const VArray cells = VPreProcGradient::inq_hog(grey, bin_size, n_orients, soft_bin > 0, or_in_zero_pi,
                                                   static_cast<float>(clip_hog_threshold));
    return cells.inq_reshape_to_column_vector();
}

bool VRegionDescriptorHOG::train(const std::vector<VArray>& images)
{
    return take_region_from(images);
}

bool VRegionDescriptorHOG::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("region_height", 6, 30, 6);
    opt_params[1].initialise("region_width", 6, 30, 6);
    opt_params[2].initialise("bin_size", 3, 12, 3);
    opt_params[3].initialise("n_orients", 9, 18, 9, 9);
    opt_params[4].initialise("clip_hog_threshold", 0.1, 0.4, 0.1, 0.2);
    return true;
}

bool VRegionDescriptorHOG::update_from_opt_parameters()
{
    if (opt_params.size() < 5)
        return true;
    int h = region_height, w = region_width, b = bin_size, o = n_orients;
    opt_params[0].inq_current_val(&h);
    opt_params[1].inq_current_val(&w);
    opt_params[2].inq_current_val(&b);
    opt_params[3].inq_current_val(&o);
    region_height = h >= 0 ? h : region_height;
    region_width = w >= 0 ? w : region_width;
    bin_size = b >= 1 ? b : bin_size;
    n_orients = o >= 1 ? o : n_orients;
    opt_params[4].inq_current_val(&clip_hog_threshold);
    return true;
}

bool VRegionDescriptorHOG::inq_opt_parameter_set_valid()
{
    int h = region_height, w = region_width, b = bin_size;
    if (opt_params.size() >= 3) {
        opt_params[0].inq_current_val(&h);
        opt_params[1].inq_current_val(&w);
        opt_params[2].inq_current_val(&b);
    }
    return b < h && h <= 6 * b && b < w && w <= 6 * b;
}

VXmlNode VRegionDescriptorHOG::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VRegionDescriptorHOG");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    node.add_property("fixed_size", fixed_size_flag);
    node.add_property("flip_x", flip_x_flag);
    node.add_property("bin_size", bin_size);
    node.add_property("n_orients", n_orients);
    node.add_property("soft_bin", soft_bin);
    node.add_property("or_in_zero_pi", or_in_zero_pi);
    node.add_property("clip_hog_threshold", clip_hog_threshold);
    return node;
}

VXmlNode VRegionDescriptorHOG::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VRegionDescriptorHOGParams");
    node.add_property("region_height", region_height);
    node.add_property("region_width", region_width);
    node.add_property("bin_size", bin_size);
    node.add_property("n_orients", n_orients);
    node.add_property("soft_bin", soft_bin);
    node.add_property("clip_hog_threshold", clip_hog_threshold);
    return node;
}

void VRegionDescriptorHOG::read_keys(const VXmlNode& node, bool config)
{
    int h = region_height, w = region_width, b = bin_size, o = n_orients;
    node.inq_prop_val("region_height", &h);
    node.inq_prop_val("region_width", &w);
    if (config) {
        node.inq_prop_val("fixed_size", &fixed_size_flag);
        node.inq_prop_val("flip_x", &flip_x_flag);
    }
    node.inq_prop_val("bin_size", &b);
    node.inq_prop_val("n_orients", &o);
    node.inq_prop_val("soft_bin", &soft_bin);
    if (config)
        node.inq_prop_val("or_in_zero_pi", &or_in_zero_pi);
    node.inq_prop_val("clip_hog_threshold", &clip_hog_threshold);
    if (h >= 0 && w >= 0) {
        region_height = h;
        region_width = w;
    } else {
        VWarn("VRegionDescriptorHOG -- the region size must not be negative\n");
    }
    if (b >= 1)
        bin_size = b;
    else
        VWarn("VRegionDescriptorHOG -- the bin size must be at least 1\n");
    if (o >= 1)
        n_orients = o;
    else
        VWarn("VRegionDescriptorHOG -- the orientation count must be at least 1\n");
}

bool VRegionDescriptorHOG::read_config_from_xml(const VXmlNode& node)
{
    read_keys(node, true);
    return true;
}

bool VRegionDescriptorHOG::read_params_from_xml(const VXmlNode& node)
{
    read_keys(node, false);
    return true;
}

}  // namespace HLXVisionLib
