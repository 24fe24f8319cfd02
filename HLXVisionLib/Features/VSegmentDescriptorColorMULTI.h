// VSegmentDescriptorColorMULTI: a region's mean colour in RGB, HSV and Lab,
// optionally followed by the standard deviations and the region's normalised
// location.
//
// precompute fills one feature column per pixel (raster order): three rows
// per colour space that is on, RGB, then HSV, then Lab (OpenCV's 8-bit
// conversions), every value divided by 255. The descriptor of a mask is the
// mean of every row over the pixels labelled 1, then (std flag) the
// population deviations about it, then (location flag) the centre of the
// mask's bounding box, x over the image width and y over its height. The
// superpixel path places each segment at the middle of its pixel extent,
// half a pixel from the box centre the mask query uses.
//
// Length: 3 per colour space, doubled with the deviations, plus 2 for the
// location.
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"

namespace HLXVisionLib {

// Presets: 0 RGB; 1 RGB, Lab and HSV; 2 those with the deviations; 3 those
// with the location as well.
enum VSegmentColorTypes : int {
    V_SEGMENT_COLOR_RGB = 0,
    V_SEGMENT_COLOR_RGB_LAB_HSV = 1,
    V_SEGMENT_COLOR_RGB_LAB_HSV_STD = 2,
    V_SEGMENT_COLOR_RGB_LAB_HSV_STD_LOCATION = 3
};

class VSegmentDescriptorColorMULTI : public VSegmentDescriptorBase
{
public:
    explicit VSegmentDescriptorColorMULTI(VSegmentColorTypes type);

    VString inq_sub_component_name() const override;
    // "VSegmentDescriptorColorMULTI" with "use_rgb", "use_hsv", "use_lab",
    // "use_std" and "use_location".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // A missing property keeps its flag; the length is recomputed.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Three layers and at least one colour space, else a warning, false and
    // no features.
    bool precompute(const VArray& image) override;
    VArray inq_descriptor_binary_mask(const VSegmentation& mask) const override;
    // Per segment from the segmentation's colour means and deviations; the
    // features are cleared afterwards.
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override;

    // The preset's flags and length; a value outside the presets warns and
    // keeps the flags (the length is recomputed).
    void set_descriptor_type(int type);
    void set_descriptor_length();

    bool inq_use_rgb() const { return use_rgb; }
    bool inq_use_lab() const { return use_lab; }
    bool inq_use_hsv() const { return use_hsv; }
    bool inq_use_std() const { return use_std; }
    bool inq_use_location() const { return use_location; }
    const VArray& inq_features() const { return features; }

private:
    bool use_rgb = false;
    bool use_lab = false;
    bool use_hsv = false;
    bool use_std = false;
    bool use_location = false;
    VArray features;
};

}  // namespace HLXVisionLib
