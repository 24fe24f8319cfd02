// VKeypointDescriptorFREAK: fast retina keypoints (Alahi et al., CVPR 2012).
// 43 receptive fields, 7 rings of 6 around a centre, their radii and their
// sizes shrinking toward the centre (odd rings turned by 30 degrees), each
// the mean intensity of a box over an integral image; 512 comparisons of
// field pairs give the 64-byte string (bit i: byte i / 8, bit 7 - i % 8 from
// the least significant; 1 when the first field of pair i is brighter).
//
// Scale: with the scale flag the pattern grows with the keypoint's size over
// no_octaves octaves of pattern_scale (64 steps); without it the pattern has
// the radius factor pattern_scale. Orientation: with the orientation flag
// the gradient over 45 symmetric pairs of the 5 outer rings turns the
// pattern and becomes the keypoint's angle (degrees); without it the pattern
// is not turned and the angle is kept. Keypoints whose pattern leaves the
// image are dropped. The pairs are a fixed table chosen by greedy
// decorrelation (tools/freak_pairs.cpp).
//
// Settings element "descriptor_config": "orientation_normalised_flag"
// (true), "scale_normalised_flag" (true), "pattern_scale" (22),
// "no_octaves" (4); four searchable parameters of the same names.
// A pattern scale that is not a positive finite number describes nothing,
// with a warning; fewer than one octave uses the single scale.
#pragma once

#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"

namespace HLXVisionLib {

enum VKeypointDescriptorFREAKParam {
    FREAK_ORIENTATION_NORMALISED = 0,
    FREAK_SCALE_NORMALISED = 1,
    FREAK_PATTERN_SCALE = 2,
    FREAK_NO_OCTAVES = 3
};

class VKeypointDescriptorFREAK : public VKeypointDescriptorBase
{
public:
    static constexpr int no_fields = 43;
    static constexpr int no_pairs = 512;
    static constexpr int no_bytes = no_pairs / 8;
    static constexpr int no_orientation_pairs = 45;
    static constexpr int no_scales = 64;

    VKeypointDescriptorFREAK();
    ~VKeypointDescriptorFREAK() override;

    VString inq_sub_component_name() const override { return "VKeypointDescriptorFREAK"; }
    unsigned int inq_opt_no_params() override { return 4; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    // detector is not used.
    std::vector<VKeypointDescriptor> inq_descriptors(const VImage& image, const std::vector<VKeypoint>& keypoints,
                                                     VKeypointBase* detector) override;
    void set_parameter(VKeypointDescriptorFREAKParam index, double value);

    // The descriptors (one row of no_bytes each) of the keypoints on an 8-bit
    // grey picture with the current settings; keypoints whose pattern leaves
    // the picture are removed, the others get their angle when the
    // orientation flag is set.
    cv::Mat compute(const cv::Mat& grey, std::vector<cv::KeyPoint>* keypoints) const;
    // The 43 field means of keypoint k over the double integral image of a
    // picture of cols x rows pixels; false when the pattern leaves it. angle
    // receives the pattern's turn in degrees (the keypoint's own angle when
    // the orientation flag is clear).
    bool sample_fields(const cv::Mat& integral, int cols, int rows, const cv::KeyPoint& k, double* fields,
                       float* angle) const;

    // Field i of pair p is s_pairs[p][i]; the orientation pairs likewise.
    static const unsigned char pairs[no_pairs][2];
    static const unsigned char orientation_pairs[no_orientation_pairs][2];

    bool orientation_normalised_flag = true;
    bool scale_normalised_flag = true;
    double pattern_scale = 22.0;
    int no_octaves = 4;
};

}  // namespace HLXVisionLib
