// VKeypointORB: keypoints of OpenCV's ORB detector (Harris score, first
// level 0, FAST threshold 20). The ORB keypoint descriptor describes with
// the detector this component holds, so both follow one set of settings.
//
// Settings element "keypoint_config": "max_features" (500), "scale_factor"
// (1.2), "no_levels" (8), "border_threshold" (31), "no_comparison_points"
// (2), "patch_size" (31). Six searchable parameters of the same names, all
// copied back.
#pragma once

#include "HLXVisionLib/Features/VKeypointBase.h"

#include <opencv2/features2d.hpp>

namespace HLXVisionLib {

enum VKeypointORBParam {
    ORB_MAX_FEATURES = 0,
    ORB_SCALE_FACTOR = 1,
    ORB_NO_LEVELS = 2,
    ORB_BORDER_THRESHOLD = 3,
    ORB_NO_COMPARISON_POINTS = 4,
    ORB_PATCH_SIZE = 5
};

class VKeypointORB : public VKeypointBase
{
public:
    VKeypointORB();
    ~VKeypointORB() override;

    VString inq_sub_component_name() const override { return "VKeypointORB"; }
    unsigned int inq_opt_no_params() override { return 6; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    std::vector<VKeypoint> inq_keypoints(const VImage& image) override;
    void set_parameter(VKeypointORBParam index, double value);

    // Replaces the held detector by one built from the current settings.
    void create_detector();
    // The held detector, created first when there is none.
    cv::Ptr<cv::ORB> inq_cv_orb();

    unsigned int max_features = 500;
    double scale_factor = 1.2;
    int no_levels = 8;
    int border_threshold = 31;
    int no_comparison_points = 2;
    int patch_size = 31;
    cv::Ptr<cv::ORB> detector;
};

}  // namespace HLXVisionLib
