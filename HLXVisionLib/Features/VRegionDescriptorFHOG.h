// VRegionDescriptorFHOG: the cell-wise FHOG feature map of the region (3 *
// orientations + 5 channels per square cell) from the gradient kernel of
// the image-processing library, laid out as one column of (rows / bin size)
// * (columns / bin size) * (3 * orientations + 5) values. The row count
// must match the region always, the column count only with the fixed-size
// flag (other widths are resized). Bin sizes below 1 and negative region
// sizes are refused (warning, value kept).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorFHOG : public VRegionDescriptorBase
{
public:
    VRegionDescriptorFHOG();
    ~VRegionDescriptorFHOG() override;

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
    double inq_clip_hog_threshold() const { return clip_hog_threshold; }

private:
    void read_region(const VXmlNode& node);

    int bin_size = 8;
    int n_orients = 9;
    double clip_hog_threshold = 0.2;
};

}  // namespace HLXVisionLib
