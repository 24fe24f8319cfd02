// VRegionDescriptorGradHist: plain gradient-orientation histograms over
// square cells of the region from the gradient kernel of the
// image-processing library, one column of (rows / bin size) * (columns /
// bin size) * orientations values. The row count must match the region
// always, the column count only with the fixed-size flag (other widths are
// resized). Bin sizes and orientation counts below 1, and negative region
// sizes, are refused (warning, value kept).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorGradHist : public VRegionDescriptorBase
{
public:
    VRegionDescriptorGradHist();
    ~VRegionDescriptorGradHist() override;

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
    int bin_size = 2;
    int n_orients = 6;
    int soft_bin = 1;
    bool or_in_zero_pi = true;
};

}  // namespace HLXVisionLib
