// VSegmentDescriptorColorHistogram: a region's colour histogram, either one
// joint histogram over red, green and blue (bins^3 entries) or three
// per-channel histograms side by side (3 bins entries).
//
// precompute stores every pixel's bin index (channel value / (256 / bins),
// truncated): joint, one layer of r + bins g + bins^2 b; per channel, three
// layers of bins k + bin_k. The descriptor of a binary mask counts the bin
// indices of the pixels labelled 1 over every layer and divides by the
// count, so a joint histogram sums to 1 (each per-channel part to a third).
// The bin-index map is public state: a skin estimator back-projects the
// histogram through it.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"

namespace HLXVisionLib {

// 1 selects the joint histogram, any other value the per-channel ones.
enum VSegmentColorHistogramTypes : int { V_COLOR_HISTOGRAM_PER_CHANNEL = 0, V_COLOR_HISTOGRAM_JOINT = 1 };

class VSegmentDescriptorColorHistogram : public VSegmentDescriptorBase
{
public:
    explicit VSegmentDescriptorColorHistogram(VSegmentColorHistogramTypes type);

    VString inq_sub_component_name() const override;
    // "VSegmentDescriptorColorHistogram" with "no_bins_per_channel" and
    // "use_joint_histogram".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // A missing property keeps its value; the length is recomputed.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Three layers, else a warning and false.
    bool precompute(const VArray& image) override;
    VArray inq_descriptor_binary_mask(const VSegmentation& mask) const override;
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override;

    // The joint flag only; the length follows at set_descriptor_length.
    void set_descriptor_type(VSegmentColorHistogramTypes type);
    void set_descriptor_length();
    // Bins per channel, from 1 to 256 (others warn and change nothing); the
    // length is recomputed.
    void set_no_bins(int n);

    int inq_no_bins() const { return no_bins_per_channel; }
    bool inq_use_joint_histogram() const { return use_joint_histogram; }

    // One bin index per pixel and layer, from the last precompute.
    VArrayInt bin_index_map;

private:
    int no_bins_per_channel = 16;
    bool use_joint_histogram = true;
};

}  // namespace HLXVisionLib
