// VPointTrack: follows image points from one image to the next with
// OpenCV's pyramidal Lucas-Kanade optical flow. The caller hands in one
// image after another; the tracker keeps the last image, its pyramid (with
// derivatives), the last positions and each point's status and error.
//
// Two families of tracking calls:
// - pyramid calls (track_points with points, track_points_keep) build the
//   pyramid of each new image once and track from the previous one;
// - the image-only call (track_points with an image) hands the two plain
//   images to the optical flow, which builds their pyramids itself.
// Each family leaves the other's previous-frame state untouched.
//
//   VPointTrack t(frame0, points);
//   VPoint2DVec p1 = t.track_points_keep(frame1);   // one entry per point
//   VPoint2DVec p2 = t.track_points_keep(frame2);   // lost ones unset
//
// Starting estimates: with use_inital_flow_flag set the flow starts from one
// estimate per point tracked from, the given points or the surviving
// tracked points.
//
// Failures: an empty image, an image of another size or type than the one
// before, settings the flow refuses (a window below 3 or above
// max_window_size, a pyramid level above max_pyramid_levels) or a tracking
// call before any image warn through VWarn, leave every piece of state as
// it was and give an empty list (initialise gives false).
//
// Component: settings element "VPointTrack" with "grayscale_flag",
// "window_size", "max_pyramid_level", "max_iterations_before_terminate",
// "min_shift_before_terminate", "use_inital_flow_flag",
// "use_min_eigenvalues" and "min_eig_threshold"; no parameters of its own.
// Eight searchable parameters, one per setting in that order.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <vector>

namespace HLXVisionLib {

class VImage;

class VPointTrack : public VPipelineComponentBase
{
public:
    // The largest window and pyramid level the tracker hands to the flow.
    static constexpr unsigned int max_window_size = 255;
    static constexpr unsigned int max_pyramid_levels = 30;

    VPointTrack();
    // The default settings, then initialise.
    VPointTrack(const VImage& image, const VPoint2DVec& points);
    VPointTrack(const VImage& image, const std::vector<VKeypoint>& keypoints);
    ~VPointTrack() override;

    unsigned int inq_opt_no_params() override { return 8; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_component_name() const override { return VString("VPointTrack"); }
    VString inq_sub_component_name() const override { return VString("VPointTrack"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // A missing property leaves its setting; true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // The image becomes current with its pyramid; the points become the
    // tracked points; status and errors are emptied.
    bool initialise(const VImage& image, const VPoint2DVec& points);
    bool initialise(const VImage& image, const std::vector<VKeypoint>& keypoints);

    // The given points tracked from the current pyramid into the new image:
    // one result per given point, set where it was found, an unset (0, 0)
    // where it was lost.
    VPoint2DVec track_points(const VImage& image, const VPoint2DVec& points);
    // The surviving tracked points (all of them after initialise or
    // set_tracked_points) tracked from the current image into the new one:
    // one result per point tracked.
    VPoint2DVec track_points(const VImage& image);
    // The surviving tracked points tracked from the current pyramid into
    // the new image, every point keeping its place: a lost point stays
    // unset at the position reported by the call that lost it.
    VPoint2DVec track_points_keep(const VImage& image);

    // New tracked points; status and errors emptied.
    void set_tracked_points(const VPoint2DVec& points);

    // One entry per status entry, set where the status is not 0.
    VPoint2DVec inq_tracked_points_next() const;
    // The points of the last call tracked from, one per status entry, set
    // where the status is not 0; after track_points_keep the points lost
    // in an earlier call are unset (0, 0).
    VPoint2DVec inq_tracked_points_previous() const;
    // 1 x n, n the status count.
    VArray inq_tracking_errors() const;
    // The values whose point was found in the last call, in order. A list
    // shorter than the status count warns and gives an empty list.
    VPoint2DVec refine_point_vector(const VPoint2DVec& values) const;
    // The derivatives of the coarsest level of the current pyramid as a
    // rows x columns x 2c array (c the image's channels; layer 2k the x and
    // 2k + 1 the y derivative of channel k, OpenCV's 16-bit Scharr values);
    // empty before any pyramid was built.
    VArray inq_gradient_image() const;

    // Not 0 (NaN included): images are turned grey before use.
    double grayscale_flag = 0.0;
    unsigned int window_size = 21;
    unsigned int max_pyramid_level = 3;
    unsigned int max_iterations_before_terminate = 30;
    double min_shift_before_terminate = 0.1;
    bool use_inital_flow_flag = false;
    bool use_min_eigenvalues = false;
    double min_eig_threshold = 1e-4;

private:
    struct FlowResult {
        std::vector<cv::Point2f> points;
        std::vector<uchar> status;
        std::vector<float> errors;
    };

    // The image as the tracker's 8-bit matrix; false, warned, when the
    // image is empty or of a layer count OpenCV cannot take.
    bool prepare_image(const VImage& image, cv::Mat* out, const char* method) const;
    // Window and level within what the flow takes; warns otherwise.
    bool settings_usable(const char* method) const;
    // The new image has the current one's size and type; warns otherwise.
    bool same_frame(const cv::Mat& image, const char* method) const;
    bool build_pyramid(const cv::Mat& image, std::vector<cv::Mat>* pyramid, const char* method) const;
    // One optical-flow call (plain images or pyramids); false, warned, when
    // OpenCV refuses it.
    bool flow(const cv::_InputArray& from, const cv::_InputArray& to, const std::vector<cv::Point2f>& points,
              FlowResult* result, const char* method) const;
    // The pyramid family's step: the points tracked from the current
    // pyramid into the new image's; the new image and its pyramid become
    // current, the old pyramid the previous one. False, warned, with
    // nothing changed when a step fails.
    bool step_pyramids(const VImage& image, const std::vector<cv::Point2f>& from, FlowResult* result,
                       const char* method);
    // The tracked points the next image-only or keeping call starts from.
    std::vector<cv::Point2f> surviving_points() const;

    cv::Mat previous_image;
    cv::Mat current_image;
    // One per status entry (see inq_tracked_points_previous).
    std::vector<cv::Point2f> previous_points;
    std::vector<cv::Point2f> tracked_points;
    std::vector<uchar> status;
    std::vector<float> errors;
    std::vector<cv::Mat> previous_pyramid;
    std::vector<cv::Mat> current_pyramid;
};

}  // namespace HLXVisionLib
