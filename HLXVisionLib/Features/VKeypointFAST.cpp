/*
 * Finds corners with OpenCV's FAST detector, using settings that come from XML, set_parameter or
 * the parameter search. The settings are plain fields read only when inq_keypoints runs, so they
 * can be changed in any order before it.
 */
#include "HLXVisionLib/Features/VKeypointFAST.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VKeypointFAST::VKeypointFAST() = default;

VKeypointFAST::~VKeypointFAST() = default;

bool VKeypointFAST::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double thresholds[] = {1.0};
    const double suppression[] = {1.0};
    opt_params[0].initialise("threshold", VArray(thresholds, 1, 1));
    opt_params[1].initialise("use_non_max_suppression", VArray(suppression, 1, 1));
    return true;
}

bool VKeypointFAST::update_from_opt_parameters()
{
    // Until register_opt_parameters has sized the list there is nothing to copy, and the current
    // settings stay.
    if (opt_params.size() < 2)
        return true;
    opt_params[1].inq_current_val(&non_max_suppression);
    return true;
}

VXmlNode VKeypointFAST::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "keypoint_config");
    node.add_property("threshold", threshold);
    node.add_property("non_max_suppression", non_max_suppression);
    return node;
}

bool VKeypointFAST::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("threshold", &threshold);
    node.inq_prop_val("non_max_suppression", &non_max_suppression);
    return true;
}

void VKeypointFAST::set_parameter(VKeypointFASTParam index, double value)
{
    switch (index) {
    case FAST_THRESHOLD: threshold = value; break;
    // Zero and negative values both switch suppression off; 0.5 switches it on.
    case FAST_NON_MAX_SUPPRESSION: non_max_suppression = value > 0; break;
    }
}

std::vector<VKeypoint> VKeypointFAST::inq_keypoints(const VImage& image)
{
    const VImage* grey = check_and_prepare_image(image);
    // Rebuilt on each call, so changed settings take effect at the next detection. A threshold of
    // 1.9 is passed as 1.
    detector = cv::FastFeatureDetector::create(truncate_to_int(threshold), non_max_suppression,
                                               cv::FastFeatureDetector::TYPE_9_16);
    std::vector<cv::KeyPoint> found;
    detector->detect(grey->to_cv_mat_uchar(true), found);
    return std::vector<VKeypoint>(found.begin(), found.end());
}

}  // namespace HLXVisionLib
