// VRegionDescriptorHOG: histograms of oriented gradients over square cells
// of the region, four values per orientation and cell, from the gradient
// kernel of the image-processing library, reshaped into one column of
// (rows / bin size) * (columns / bin size) * orientations * 4 values. Bin
// sizes and orientation counts below 1, and negative region sizes, are
// refused (warning, value kept).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorHOG : public VRegionDescriptorBase
{
public:
    explicit VRegionDescriptorHOG(int bin_size);
    ~VRegionDescriptorHOG() override;

    unsigned int inq_opt_no_params() override { return 5; }
    bool update_from_opt_parameters() override;
    // b < h <= 6 b and b < w <= 6 b for the current region height h, width w
    // and bin size b.
    bool inq_opt_parameter_set_valid() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    // Takes an unset region from the first image.
    bool train(const std::vector<VArray>& images) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    int inq_bin_size() const { return bin_size; }
    int inq_no_orientations() const { return n_orients; }

private:
    // The shared keys of both elements, each checked.
    void read_keys(const VXmlNode& node, bool config);

    int bin_size = 8;
    int n_orients = 9;
    int soft_bin = 1;
    bool or_in_zero_pi = true;
    double clip_hog_threshold = 0.2;
};

}  // namespace HLXVisionLib
