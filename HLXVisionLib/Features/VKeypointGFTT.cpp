/*
 * Detects corners with OpenCV's GFTT detector and, if asked, moves them to sub-pixel positions on
 * the same grey picture. The settings fields feed a detector that inq_keypoints builds anew on
 * each call. The static find_keypoints functions run a temporary instance with default settings,
 * and the rectangle form maps its results back to the full image.
 */
#include "HLXVisionLib/Features/VKeypointGFTT.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

namespace {

// cornerSubPix's half-window; the image must be at least 2 * 5 + 5 wide and
// high.
constexpr int refine_half_window = 5;
// 2 * 5 + 5 = 15. cv::cornerSubPix itself demands this size and raises an error on a smaller
// picture, so a larger half-window must raise this limit as well.
constexpr int refine_min_side = 2 * refine_half_window + 5;

}  // namespace

VKeypointGFTT::VKeypointGFTT() = default;

VKeypointGFTT::~VKeypointGFTT() = default;

// The positions in opt_params are the link to update_from_opt_parameters, which reads by index and
// not by name, so both lists must change together. Only the two flags offer a choice, which gives
// 2 x 2 = 4 combinations; the other five have a single value.
bool VKeypointGFTT::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double corners[] = {1000};
    const double quality[] = {0.01};
    const double distance[] = {1};
    const double block[] = {3};
    const double harris[] = {0, 1};
    const double k[] = {0.04};
    const double sub_pix[] = {0, 1};
    opt_params[0].initialise("max_corners", VArray(corners, 1, 1));
    opt_params[1].initialise("quality_level", VArray(quality, 1, 1));
    opt_params[2].initialise("min_distance", VArray(distance, 1, 1));
    opt_params[3].initialise("block_size", VArray(block, 1, 1));
    opt_params[4].initialise("use_harris_detector", VArray(harris, 1, 2));
    opt_params[5].initialise("k_value", VArray(k, 1, 1));
    opt_params[6].initialise("find_sub_pix", VArray(sub_pix, 1, 2));
    return true;
}

bool VKeypointGFTT::update_from_opt_parameters()
{
    // Guards the fixed indices 0 to 6 below: with a shorter list, as before registration, all
    // settings keep their values.
    if (opt_params.size() < 7)
        return true;
    opt_params[0].inq_current_val(&max_corners);
    opt_params[1].inq_current_val(&quality_level);
    opt_params[2].inq_current_val(&min_distance);
    opt_params[3].inq_current_val(&block_size);
    opt_params[4].inq_current_val(&use_harris_detector);
    opt_params[5].inq_current_val(&k_value);
    opt_params[6].inq_current_val(&find_sub_pix);
    return true;
}

VXmlNode VKeypointGFTT::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "keypoint_config");
    node.add_property("max_corners", max_corners);
    node.add_property("quality_level", quality_level);
    node.add_property("min_distance", min_distance);
    node.add_property("block_size", block_size);
    node.add_property("use_harris_detector", use_harris_detector);
    node.add_property("k_value", k_value);
    node.add_property("find_sub_pix", find_sub_pix);
    return node;
}

bool VKeypointGFTT::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("max_corners", &max_corners);
    node.inq_prop_val("quality_level", &quality_level);
    node.inq_prop_val("min_distance", &min_distance);
    node.inq_prop_val("block_size", &block_size);
    node.inq_prop_val("use_harris_detector", &use_harris_detector);
    node.inq_prop_val("k_value", &k_value);
    node.inq_prop_val("find_sub_pix", &find_sub_pix);
    return true;
}

// Integer settings lose their fraction, so 3.9 becomes a block size of 3, and a flag is set only
// by a value above zero. An index outside the enum changes nothing.
void VKeypointGFTT::set_parameter(VKeypointGFTTParam index, double value)
{
    switch (index) {
    case GFTT_MAX_CORNERS: max_corners = truncate_to_int(value); break;
    case GFTT_QUALITY_LEVEL: quality_level = value; break;
    case GFTT_MIN_DISTANCE: min_distance = value; break;
    case GFTT_BLOCK_SIZE: block_size = truncate_to_int(value); break;
    case GFTT_USE_HARRIS_DETECTOR: use_harris_detector = value > 0; break;
    case GFTT_K_VALUE: k_value = value; break;
    case GFTT_FIND_SUB_PIX: find_sub_pix = value > 0; break;
    }
}

std::vector<VKeypoint> VKeypointGFTT::inq_keypoints(const VImage& image)
{
    const VImage* grey = check_and_prepare_image(image);
    // Created per call, so edits to the fields since the last call are picked up here.
    detector = cv::GFTTDetector::create(max_corners, quality_level, min_distance, block_size, use_harris_detector,
                                        k_value);
    const cv::Mat mat = grey->to_cv_mat_uchar(true);
    std::vector<cv::KeyPoint> found;
    detector->detect(mat, found);
    // Copied before refinement, so that each early return below can hand back the corners as
    // detected.
    std::vector<VKeypoint> out(found.begin(), found.end());
    if (!find_sub_pix || found.empty())
        return out;
    if (mat.cols < refine_min_side || mat.rows < refine_min_side) {
        VWarn("VKeypointGFTT::inq_keypoints -- image smaller than 15 x 15, corners not refined\n");
        return out;
    }
    std::vector<cv::Point2f> corners;
    corners.reserve(found.size());
    for (const cv::KeyPoint& k : found)
        corners.push_back(k.pt);
    cv::cornerSubPix(mat, corners, cv::Size(refine_half_window, refine_half_window), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 40, 0.001));
    // cornerSubPix refines the points in place and keeps their order, so corner i still belongs to
    // keypoint i. Only the position is overwritten; the other keypoint fields stay as the detector
    // set them.
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].x = corners[i].x;
        out[i].y = corners[i].y;
    }
    return out;
}

std::vector<VKeypoint> VKeypointGFTT::find_keypoints(const VImage& image)
{
    // A fresh local instance keeps this call independent of the settings of any other detector.
    // Refinement is on by default, so it applies here too.
    VKeypointGFTT detector;
    return detector.inq_keypoints(image);
}

std::vector<VKeypoint> VKeypointGFTT::find_keypoints(const VImage& image, const VRect& rect)
{
    // Detection sees only the cut-out, so its size decides whether corners are refined: a cut-out
    // 12 pixels wide gives unrefined ones.
    const VImage cut = image.inq_cut_out_rect(rect);
    std::vector<VKeypoint> keys = find_keypoints(cut);
    // Keypoints come back relative to the cut-out. The similarity takes the cut-out's own frame
    // onto rect, so the whole keypoint, not just its position, goes through the transform.
    const VTransform2DSim to_image(VRect(cut), rect);
    for (VKeypoint& k : keys)
        k = to_image * k;
    return keys;
}

}  // namespace HLXVisionLib
