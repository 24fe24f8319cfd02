// VRegionDescriptorGabor: the responses of a bank of Gabor filters over the
// region, sampled on a sparse grid per filter whose spacing is the
// sampling factor times the filter's standard deviation (positions sd,
// sd + step, ... below the region's width and height). Filter j has
// standard deviation sd[j] and orientation orientation[j]; each filter
// gives its real and then its imaginary response layer, each sampled x by
// x (outer) and y by y (inner). The default bank holds four filters (sd 3,
// 6, 12, 18 at orientations 0, pi/8, pi/4, 3 pi/8), each repeated eight
// times. A filter with a standard deviation or step that is not positive
// has no samples. The mirror and fixed-size flags are kept but not used.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorGabor : public VRegionDescriptorBase
{
public:
    VRegionDescriptorGabor();
    ~VRegionDescriptorGabor() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // The sum over the filters of 2 * (x positions) * (y positions); 0
    // beyond 2^24 values.
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    // Empty, with a warning, for a region of another size, and when the
    // filter bank refuses the region or the bank's settings.
    VArray compute(const VArray& region) const override;
    // The sampling step alone: responses of the region's size with two
    // layers per filter (others warn and give an empty array).
    VArray sample_filter_responses(const VArray& responses) const;
    // The region size of the first image.
    bool train(const std::vector<VArray>& images) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    const VArray& inq_sd() const { return sd; }
    const VArray& inq_orientation() const { return orientation; }
    double inq_sampling_factor() const { return sampling_factor; }
    // The grid positions of one filter along a side of the given length.
    std::vector<double> inq_positions(double stddev, int length) const;

private:
    // The samples of every filter's grid, however many.
    unsigned long long count_samples() const;

    double sampling_factor = 4.0;
    VArray orientation;
    VArray sd;
    double no_wavelength_per_sd = 0.7;
};

}  // namespace HLXVisionLib
