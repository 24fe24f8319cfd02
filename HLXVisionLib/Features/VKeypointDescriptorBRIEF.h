// VKeypointDescriptorBRIEF: binary robust independent elementary features
// (Calonder et al., ECCV 2010): 256 intensity comparisons inside a 48 x 48
// patch around each keypoint, on the picture smoothed by a 9 x 9 box (sums
// over an integral image). Bit i of the 32-byte string (byte i / 8, bit
// 7 - i % 8 counted from the least significant) is 1 when the first point of
// test i is darker than the second. The test points are a fixed table drawn
// once from an isotropic Gaussian of deviation 48 / 5 about the keypoint,
// clipped to the patch.
//
// The pattern is not turned or scaled: keypoint angle and size are ignored
// and kept. Keypoints closer than 28 pixels (half the patch and half the
// kernel) to a border are dropped. No settings: the element
// "descriptor_config" has no keys.
#pragma once

#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"

namespace HLXVisionLib {

class VKeypointDescriptorBRIEF : public VKeypointDescriptorBase
{
public:
    static constexpr int no_bytes = 32;
    static constexpr int patch_size = 48;
    static constexpr int kernel_size = 9;
    // The distance to the border a keypoint needs.
    static constexpr int border = patch_size / 2 + kernel_size / 2;

    VKeypointDescriptorBRIEF();
    ~VKeypointDescriptorBRIEF() override;

    VString inq_sub_component_name() const override { return "VKeypointDescriptorBRIEF"; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    // detector is not used.
    std::vector<VKeypointDescriptor> inq_descriptors(const VImage& image, const std::vector<VKeypoint>& keypoints,
                                                     VKeypointBase* detector) override;

    // The descriptors of the keypoints (one row of no_bytes each) on an 8-bit
    // grey picture; keypoints near the border are removed from keypoints.
    static cv::Mat compute(const cv::Mat& grey, std::vector<cv::KeyPoint>* keypoints);
};

}  // namespace HLXVisionLib
