// VKeypointFAST: corners of OpenCV's FAST segment test (9 of 16), with the
// threshold truncated to an integer and optional non-maximum suppression.
//
// Settings element "keypoint_config": "threshold" (1.0),
// "non_max_suppression" (true). Searchable: "threshold" {1} and
// "use_non_max_suppression" {1}; only the second is copied back.
#pragma once

#include "HLXVisionLib/Features/VKeypointBase.h"

#include <opencv2/features2d.hpp>

namespace HLXVisionLib {

enum VKeypointFASTParam { FAST_THRESHOLD = 0, FAST_NON_MAX_SUPPRESSION = 1 };

class VKeypointFAST : public VKeypointBase
{
public:
    VKeypointFAST();
    ~VKeypointFAST() override;

    VString inq_sub_component_name() const override { return "VKeypointFAST"; }
    unsigned int inq_opt_no_params() override { return 2; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    std::vector<VKeypoint> inq_keypoints(const VImage& image) override;
    // Integer fields truncate toward zero, flags are value > 0; other
    // indices are ignored.
    void set_parameter(VKeypointFASTParam index, double value);

    double threshold = 1.0;
    bool non_max_suppression = true;
    cv::Ptr<cv::FastFeatureDetector> detector;
};

}  // namespace HLXVisionLib
