// VKeypointGFTT: OpenCV's good features to track (minimum eigenvalue or
// Harris), optionally refined to sub-pixel positions by cv::cornerSubPix
// (half-window 5 x 5, no dead zone, at most 40 iterations or a move below
// 0.001).
//
// Settings element "keypoint_config": "max_corners" (1000),
// "quality_level" (0.01), "min_distance" (1), "block_size" (3),
// "use_harris_detector" (false), "k_value" (0.04), "find_sub_pix" (true).
// Seven searchable parameters of the same names, all copied back.
//
// The refinement needs an image of at least 15 x 15 pixels; on a smaller one
// the corners are kept as detected, with a warning.
#pragma once

#include "HLXVisionLib/Features/VKeypointBase.h"

#include <opencv2/features2d.hpp>

namespace HLXVisionLib {

enum VKeypointGFTTParam {
    GFTT_MAX_CORNERS = 0,
    GFTT_QUALITY_LEVEL = 1,
    GFTT_MIN_DISTANCE = 2,
    GFTT_BLOCK_SIZE = 3,
    GFTT_USE_HARRIS_DETECTOR = 4,
    GFTT_K_VALUE = 5,
    GFTT_FIND_SUB_PIX = 6
};

class VKeypointGFTT : public VKeypointBase
{
public:
    VKeypointGFTT();
    ~VKeypointGFTT() override;

    VString inq_sub_component_name() const override { return "VKeypointGFTT"; }
    unsigned int inq_opt_no_params() override { return 7; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    std::vector<VKeypoint> inq_keypoints(const VImage& image) override;
    void set_parameter(VKeypointGFTTParam index, double value);

    // The keypoints of a default-configured detector.
    static std::vector<VKeypoint> find_keypoints(const VImage& image);
    // The same on the cut-out of rect, mapped back into the whole image by
    // the similarity from the cut-out's frame onto rect.
    static std::vector<VKeypoint> find_keypoints(const VImage& image, const VRect& rect);

    int max_corners = 1000;
    double quality_level = 0.01;
    double min_distance = 1.0;
    int block_size = 3;
    bool use_harris_detector = false;
    double k_value = 0.04;
    bool find_sub_pix = true;
    cv::Ptr<cv::GFTTDetector> detector;
};

}  // namespace HLXVisionLib
