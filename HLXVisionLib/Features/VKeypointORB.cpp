/*
 * Puts OpenCV's ORB detector behind the keypoint component interface. Settings arrive from XML,
 * from the searchable parameters or through set_parameter, and stay plain fields until
 * create_detector turns them into a cv::ORB. inq_keypoints rebuilds that detector on each call,
 * whereas inq_cv_orb hands out the held one as it is. A setting changed in between therefore
 * reaches users of inq_cv_orb after the next create_detector or inq_keypoints.
 */
#include "HLXVisionLib/Features/VKeypointORB.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VKeypointORB::VKeypointORB() = default;

VKeypointORB::~VKeypointORB() = default;

bool VKeypointORB::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double features[] = {500};
    const double scale[] = {1.2};
    const double levels[] = {8};
    const double border[] = {31};
    // The one list with a real choice; the other five hold a single candidate. OpenCV accepts 2, 3
    // or 4 points here.
    const double points[] = {2, 3, 4};
    const double patch[] = {31};
    opt_params[0].initialise("max_features", VArray(features, 1, 1));
    opt_params[1].initialise("scale_factor", VArray(scale, 1, 1));
    opt_params[2].initialise("no_levels", VArray(levels, 1, 1));
    opt_params[3].initialise("border_threshold", VArray(border, 1, 1));
    opt_params[4].initialise("no_comparison_points", VArray(points, 1, 3));
    opt_params[5].initialise("patch_size", VArray(patch, 1, 1));
    return true;
}

bool VKeypointORB::update_from_opt_parameters()
{
    // With fewer than six entries, as before registration, the fields keep their values and the
    // call still succeeds. The indices below must follow the order used in
    // register_opt_parameters.
    if (opt_params.size() < 6)
        return true;
    opt_params[0].inq_current_val(&max_features);
    opt_params[1].inq_current_val(&scale_factor);
    opt_params[2].inq_current_val(&no_levels);
    opt_params[3].inq_current_val(&border_threshold);
    opt_params[4].inq_current_val(&no_comparison_points);
    opt_params[5].inq_current_val(&patch_size);
    return true;
}

VXmlNode VKeypointORB::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "keypoint_config");
    node.add_property("max_features", max_features);
    node.add_property("scale_factor", scale_factor);
    node.add_property("no_levels", no_levels);
    node.add_property("border_threshold", border_threshold);
    node.add_property("no_comparison_points", no_comparison_points);
    node.add_property("patch_size", patch_size);
    return node;
}

bool VKeypointORB::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("max_features", &max_features);
    node.inq_prop_val("scale_factor", &scale_factor);
    node.inq_prop_val("no_levels", &no_levels);
    node.inq_prop_val("border_threshold", &border_threshold);
    node.inq_prop_val("no_comparison_points", &no_comparison_points);
    node.inq_prop_val("patch_size", &patch_size);
    return true;
}

// Stores the value without touching the held detector; an index outside the enum changes nothing.
void VKeypointORB::set_parameter(VKeypointORBParam index, double value)
{
    switch (index) {
    case ORB_MAX_FEATURES: max_features = truncate_to_unsigned(value); break;
    case ORB_SCALE_FACTOR: scale_factor = value; break;
    case ORB_NO_LEVELS: no_levels = truncate_to_int(value); break;
    case ORB_BORDER_THRESHOLD: border_threshold = truncate_to_int(value); break;
    case ORB_NO_COMPARISON_POINTS: no_comparison_points = truncate_to_int(value); break;
    case ORB_PATCH_SIZE: patch_size = truncate_to_int(value); break;
    }
}

void VKeypointORB::create_detector()
{
    detector = cv::ORB::create(truncate_to_int(max_features), static_cast<float>(scale_factor), no_levels,
                               border_threshold, 0, no_comparison_points, cv::ORB::HARRIS_SCORE, patch_size, 20);
}

cv::Ptr<cv::ORB> VKeypointORB::inq_cv_orb()
{
    // Built on first use, so a caller can ask for the detector before keypoints were ever sought.
    if (!detector)
        create_detector();
    return detector;
}

std::vector<VKeypoint> VKeypointORB::inq_keypoints(const VImage& image)
{
    const VImage* grey = check_and_prepare_image(image);
    // Rebuilt even when one is held, so that the search follows the current fields.
    create_detector();
    std::vector<cv::KeyPoint> found;
    // The first noArray means no mask, the second skips the descriptors, and false makes OpenCV
    // detect afresh instead of taking found as input.
    detector->detectAndCompute(grey->to_cv_mat_uchar(true), cv::noArray(), found, cv::noArray(), false);
    return std::vector<VKeypoint>(found.begin(), found.end());
}

}  // namespace HLXVisionLib
