// VSegmentDescriptorO2P: second-order pooling of per-pixel features over a
// region: dense SIFT (the map's own length), RGB, HSV and Lab / 255 and the
// pixel's place in the region's bounding box (x and y over the box width,
// then over its height), pooled into the upper triangle of the mean outer
// product (or of the element-wise maximum), power-normalised, optionally
// followed by the box centre over the image size.
//
// Presets: 0 SIFT only (8256 values), 1 everything (10013 values); both with
// coefficient 0.75 and no log mapping. The superpixel path samples every
// grid step and pools only the sampled pixels; a segment without sampled
// pixels keeps a zero column.
//
// Settings element "VSegmentDescriptorO2P" ("use_sift", "use_location",
// "use_pixel_location", "use_RGB", "use_HSV", "use_LAB",
// "use_average_pooling", "power_normalization_coefficient",
// "use_log_mapping", "grid_step_size"; a step below 1 or a coefficient
// outside (0, 1] is refused with a warning) with the dense SIFT map's
// settings as child when SIFT is on.
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"
#include "HLXVisionLib/Features/VTopoSIFT.h"

#include <memory>

namespace HLXVisionLib {

enum VSegmentO2PTypes { V_SEGMENT_O2P_SIFT = 0, V_SEGMENT_O2P_ALL = 1 };

class VSegmentDescriptorO2P : public VSegmentDescriptorBase
{
public:
    explicit VSegmentDescriptorO2P(VSegmentO2PTypes type);
    ~VSegmentDescriptorO2P() override;

    VString inq_sub_component_name() const override { return "VSegmentDescriptorO2P"; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    bool precompute(const VArray& image) override;
    VArray inq_descriptor_binary_mask(const VSegmentation& mask) const override;
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override;

    // The preset (other values keep the settings), then
    // ini_external_descriptors.
    void set_descriptor_type(int type);
    // Creates the dense SIFT map when SIFT is on and there is none; the
    // lengths; returns the features per pixel.
    int ini_external_descriptors();
    int set_descriptor_length();
    int length_before_pooling() const;

    bool use_sift = false;
    bool use_pixel_location = false;
    bool use_location = false;
    bool use_rgb = false;
    bool use_hsv = false;
    bool use_lab = false;
    bool use_average_pooling = true;

private:
    // The colour rows (RGB, HSV, Lab / 255, as switched on) of every pixel.
    VArray colour_features(const VArray& image) const;
    VArray pool(const VArray& features) const;

    VArray features;
    VArray positions;
    std::unique_ptr<VTopoSIFT> dense_sift;
};

}  // namespace HLXVisionLib
