/*
 * Follows points from image to image with OpenCV's pyramidal Lucas-Kanade flow. initialise stores
 * the first image, its pyramid and the points; a tracking call then checks the settings, converts
 * the new image, runs the flow and, if all went well, moves the state on. track_points with a list
 * and track_points_keep work on pyramids through step_pyramids, while track_points without a list
 * runs on the stored images. tracked_points, previous_points, status and errors are parallel
 * lists, and an empty status means that no step has been taken since the points were set. Failures
 * are reported by a warning and an empty or false result, not by an exception from OpenCV.
 */
#include "HLXVisionLib/Features/VPointTrack.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace HLXVisionLib {

namespace {

void warn(const char* method, const VString& text)
{
    VWarn(VString("VPointTrack::") + VString(method) + VString(" -- ") + text + VString("\n"));
}

// Pairs positions with their status as the point's set flag, over the shorter of the two lists.
// With an empty status the result is empty, as for the queries below right after initialise.
VPoint2DVec to_point_vec(const std::vector<cv::Point2f>& points, const std::vector<uchar>& status)
{
    const size_t n = std::min(points.size(), status.size());
    VPoint2DVec out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(VPoint2D(points[i].x, points[i].y, status[i] != 0));
    return out;
}

}  // namespace

VPointTrack::VPointTrack() = default;

VPointTrack::VPointTrack(const VImage& image, const VPoint2DVec& points)
{
    initialise(image, points);
}

VPointTrack::VPointTrack(const VImage& image, const std::vector<VKeypoint>& keypoints)
{
    initialise(image, keypoints);
}

VPointTrack::~VPointTrack() = default;

// --- Settings -----------------------------------------------------------------

VXmlNode VPointTrack::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VPointTrack");
    node.add_property("grayscale_flag", grayscale_flag);
    node.add_property("window_size", window_size);
    node.add_property("max_pyramid_level", max_pyramid_level);
    node.add_property("max_iterations_before_terminate", max_iterations_before_terminate);
    node.add_property("min_shift_before_terminate", min_shift_before_terminate);
    node.add_property("use_inital_flow_flag", use_inital_flow_flag);
    node.add_property("use_min_eigenvalues", use_min_eigenvalues);
    node.add_property("min_eig_threshold", min_eig_threshold);
    return node;
}

// Values are taken as read; the window size and pyramid level are tested by settings_usable when
// an image is next processed.
bool VPointTrack::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("grayscale_flag", &grayscale_flag);
    node.inq_prop_val("window_size", &window_size);
    node.inq_prop_val("max_pyramid_level", &max_pyramid_level);
    node.inq_prop_val("max_iterations_before_terminate", &max_iterations_before_terminate);
    node.inq_prop_val("min_shift_before_terminate", &min_shift_before_terminate);
    node.inq_prop_val("use_inital_flow_flag", &use_inital_flow_flag);
    node.inq_prop_val("use_min_eigenvalues", &use_min_eigenvalues);
    node.inq_prop_val("min_eig_threshold", &min_eig_threshold);
    return true;
}

// The current fields are passed along as the last argument of each entry. The positions 0 to 7
// must match those read in update_from_opt_parameters.
bool VPointTrack::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // Grows the list if needed but does not cut a longer one.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("grayscale_flag", 0, 1, 1, grayscale_flag);
    opt_params[1].initialise("window_size", 13, 29, 4, window_size);
    opt_params[2].initialise("max_pyramid_level", 1, 4, 1, max_pyramid_level);
    opt_params[3].initialise("max_iterations_before_terminate", 20, 50, 10, max_iterations_before_terminate);
    const double shifts[] = {0.001, 0.01, 0.1};
    opt_params[4].initialise("min_shift_before_terminate", VArray(shifts, 1, 3), min_shift_before_terminate);
    opt_params[5].initialise("use_inital_flow_flag", 0, 1, 1, use_inital_flow_flag ? 1.0 : 0.0);
    opt_params[6].initialise("use_min_eigenvalues", 0, 1, 1, use_min_eigenvalues ? 1.0 : 0.0);
    const double thresholds[] = {1e-5, 1e-4, 1e-3};
    opt_params[7].initialise("min_eig_threshold", VArray(thresholds, 1, 3), min_eig_threshold);
    return true;
}

bool VPointTrack::update_from_opt_parameters()
{
    // An unregistered or short list leaves the settings alone and counts as success.
    if (opt_params.size() < 8)
        return true;
    opt_params[0].inq_current_val(&grayscale_flag);
    opt_params[1].inq_current_val(&window_size);
    opt_params[2].inq_current_val(&max_pyramid_level);
    opt_params[3].inq_current_val(&max_iterations_before_terminate);
    opt_params[4].inq_current_val(&min_shift_before_terminate);
    opt_params[5].inq_current_val(&use_inital_flow_flag);
    opt_params[6].inq_current_val(&use_min_eigenvalues);
    opt_params[7].inq_current_val(&min_eig_threshold);
    return true;
}

// --- The OpenCV steps -----------------------------------------------------------

bool VPointTrack::settings_usable(const char* method) const
{
    if (window_size < 3 || window_size > max_window_size) {
        warn(method, VString("the window size must lie in 3 ... ") + VString(std::to_string(max_window_size)));
        return false;
    }
    if (max_pyramid_level > max_pyramid_levels) {
        warn(method, VString("the pyramid level must lie in 0 ... ") + VString(std::to_string(max_pyramid_levels)));
        return false;
    }
    return true;
}

// Turns the image into the 8-bit matrix that the flow works on, reduced to grey first when
// grayscale_flag is not 0. On failure *out may have been overwritten, so callers pass a local
// matrix and store it after success.
bool VPointTrack::prepare_image(const VImage& image, cv::Mat* out, const char* method) const
{
    if (image.inq_is_empty()) {
        warn(method, "the image is empty");
        return false;
    }
    if (grayscale_flag != 0.0)
        *out = image.inq_rgb_to_gray().to_cv_mat_uchar(true);
    else
        *out = image.to_cv_mat_uchar(true);
    if (out->empty()) {
        warn(method, "the image cannot be tracked in (one or three layers)");
        return false;
    }
    return true;
}

// The type covers depth and channel count, so a switch of grayscale_flag that changes the number
// of channels between two images is refused here as well. A new frame size needs initialise, which
// skips this test.
bool VPointTrack::same_frame(const cv::Mat& image, const char* method) const
{
    if (image.size() != current_image.size() || image.type() != current_image.type()) {
        warn(method, "the image differs in size or layers from the one before");
        return false;
    }
    return true;
}

bool VPointTrack::build_pyramid(const cv::Mat& image, std::vector<cv::Mat>* pyramid, const char* method) const
{
    // The window size sets the padding around each level. OpenCV requires it to be at least the
    // window later used for the flow, so enlarging window_size after initialise makes the next
    // pyramid step fail until the tracker is initialised again.
    const int w = static_cast<int>(window_size);
    try {
        // The first true stores a derivative image after each level, which spares the flow from
        // computing it and feeds inq_gradient_image. The last true lets OpenCV reuse the input's
        // buffer instead of copying it where it can.
        cv::buildOpticalFlowPyramid(image, *pyramid, cv::Size(w, w), static_cast<int>(max_pyramid_level), true,
                                    cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, true);
    } catch (const cv::Exception& e) {
        warn(method, VString("OpenCV cannot build the pyramid: ") + VString(e.what()));
        pyramid->clear();
        return false;
    }
    return true;
}

// Runs the flow from one image or pyramid to another; both inputs must be of the same kind of
// frame. It writes to result and to no member, so a failed call leaves the tracker's state as it
// was.
bool VPointTrack::flow(const cv::_InputArray& from, const cv::_InputArray& to, const std::vector<cv::Point2f>& points,
                       FlowResult* result, const char* method) const
{
    // OpenCV refuses an empty point list: nothing to track, nothing lost.
    if (points.empty()) {
        *result = FlowResult();
        return true;
    }
    const int w = static_cast<int>(window_size);
    int flags = 0;
    if (use_inital_flow_flag) {
        // One estimate per point tracked from.
        result->points = points;
        flags |= cv::OPTFLOW_USE_INITIAL_FLOW;
    }
    if (use_min_eigenvalues)
        flags |= cv::OPTFLOW_LK_GET_MIN_EIGENVALS;
    // The cap keeps the unsigned count within int: 4000000000 would otherwise turn negative in the
    // cast.
    const int iterations = static_cast<int>(std::min(max_iterations_before_terminate, 1000000u));
    try {
        cv::calcOpticalFlowPyrLK(
            from, to, points, result->points, result->status, result->errors, cv::Size(w, w),
            static_cast<int>(max_pyramid_level),
            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, iterations, min_shift_before_terminate),
            flags, min_eig_threshold);
    } catch (const cv::Exception& e) {
        warn(method, VString("OpenCV cannot track the points: ") + VString(e.what()));
        return false;
    }
    return true;
}

// The points to track from next, in their stored order. track_points_keep relies on that order to
// put the answers back in place.
std::vector<cv::Point2f> VPointTrack::surviving_points() const
{
    // No step since the points were set: all of them count as alive.
    if (status.empty())
        return tracked_points;
    std::vector<cv::Point2f> out;
    const size_t n = std::min(status.size(), tracked_points.size());
    for (size_t i = 0; i < n; ++i)
        if (status[i] != 0)
            out.push_back(tracked_points[i]);
    return out;
}

// The shared step of the pyramid-based calls. It replaces the images and pyramids, but leaves the
// point lists to the caller, which merges the result in its own way.
bool VPointTrack::step_pyramids(const VImage& image, const std::vector<cv::Point2f>& from, FlowResult* result,
                                const char* method)
{
    if (current_pyramid.empty()) {
        warn(method, "no image to track from: initialise the tracker first");
        return false;
    }
    cv::Mat img;
    std::vector<cv::Mat> pyramid;
    // The order matters: the settings guard the casts, same_frame needs the converted image, and
    // the flow needs the new pyramid. The new pyramid stays local until all five have succeeded,
    // so after a failure the next image is still tracked from the old one.
    if (!settings_usable(method) || !prepare_image(image, &img, method) || !same_frame(img, method)
        || !build_pyramid(img, &pyramid, method) || !flow(current_pyramid, pyramid, from, result, method))
        return false;
    current_image = img;
    // Must come before the next line, which would otherwise overwrite the pyramid that is to
    // become the previous one.
    previous_pyramid = std::move(current_pyramid);
    current_pyramid = std::move(pyramid);
    return true;
}

// --- Tracking -------------------------------------------------------------------

bool VPointTrack::initialise(const VImage& image, const VPoint2DVec& points)
{
    const char* method = "initialise";
    cv::Mat img;
    std::vector<cv::Mat> pyramid;
    // Everything that can be refused is tried before the first member changes, so a failed call
    // keeps the earlier tracking state.
    if (!settings_usable(method) || !prepare_image(image, &img, method) || !build_pyramid(img, &pyramid, method))
        return false;
    tracked_points = VPoint2D::to_cv_point2f_vector(*points.inq_p_points());
    current_image = img;
    current_pyramid = std::move(pyramid);
    // The results of earlier steps belong to other points; emptying status also marks the new
    // points as alive.
    previous_points.clear();
    status.clear();
    errors.clear();
    return true;
}

bool VPointTrack::initialise(const VImage& image, const std::vector<VKeypoint>& keypoints)
{
    return initialise(image, VPoint2DVec(VPoint2D::from_keypoint_vector(keypoints)));
}

// Tracks the caller's list instead of the stored one, which it replaces on success. The result has
// one entry per given point at the same index, while tracked_points keeps OpenCV's position even
// for a lost point.
VPoint2DVec VPointTrack::track_points(const VImage& image, const VPoint2DVec& points)
{
    const std::vector<cv::Point2f> from = VPoint2D::to_cv_point2f_vector(*points.inq_p_points());
    FlowResult r;
    if (!step_pyramids(image, from, &r, "track_points"))
        return VPoint2DVec();
    previous_points = from;
    tracked_points = std::move(r.points);
    status = std::move(r.status);
    errors = std::move(r.errors);
    // The lost points stay unset at (0, 0).
    VPoint2DVec result(static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i)
        if (status[i] != 0)
            result[static_cast<unsigned int>(i)] = VPoint2D(tracked_points[i].x, tracked_points[i].y);
    return result;
}

// Tracks the stored points and drops those lost in the step before. With 5 points of which 2 are
// lost, the first call returns 5 entries, 2 of them unset; the next call starts from the remaining
// 3 and returns 3. Indices therefore shift between calls, and refine_point_vector shortens a
// companion list to match.
VPoint2DVec VPointTrack::track_points(const VImage& image)
{
    const char* method = "track_points";
    if (current_image.empty()) {
        warn(method, "no image to track from: initialise the tracker first");
        return VPoint2DVec();
    }
    const std::vector<cv::Point2f> from = surviving_points();
    cv::Mat img;
    FlowResult r;
    // A refused image or a failed flow returns before any member is written.
    if (!settings_usable(method) || !prepare_image(image, &img, method) || !same_frame(img, method)
        || !flow(current_image, img, from, &r, method))
        return VPoint2DVec();
    previous_points = from;
    // Nothing writes into the matrices: the previous image shares the old
    // current image's buffer.
    previous_image = current_image;
    current_image = img;
    tracked_points = std::move(r.points);
    status = std::move(r.status);
    errors = std::move(r.errors);
    return inq_tracked_points_next();
}

// Like track_points without a list, but with stable indices: the flow sees the alive points alone,
// and its answers are spread back over the full list. A point once lost stays lost until the
// points are set anew.
VPoint2DVec VPointTrack::track_points_keep(const VImage& image)
{
    std::vector<uchar> old_status = status;
    // Before the first step there is no status yet, so all points start as alive, in agreement
    // with surviving_points.
    if (old_status.empty())
        old_status.assign(tracked_points.size(), 1);
    const std::vector<cv::Point2f> from = surviving_points();
    FlowResult r;
    if (!step_pyramids(image, from, &r, "track_points_keep"))
        return VPoint2DVec();

    // Every point keeps its place: the alive ones take the flow's answer,
    // the ones lost before keep theirs.
    const size_t n = std::min(old_status.size(), tracked_points.size());
    std::vector<cv::Point2f> tracked, previous;
    std::vector<uchar> new_status;
    std::vector<float> new_errors;
    VPoint2DVec result;
    // f walks the compact flow result while k walks the full list. With old status {1, 0, 1}, k =
    // 0 takes answer 0, k = 1 keeps its old place, and k = 2 takes answer 1.
    size_t f = 0;
    for (size_t k = 0; k < n; ++k) {
        if (old_status[k] != 0 && f < r.points.size()) {
            tracked.push_back(r.points[f]);
            previous.push_back(from[f]);
            new_status.push_back(r.status[f]);
            new_errors.push_back(r.errors[f]);
            result.push_back(VPoint2D(r.points[f].x, r.points[f].y, r.status[f] != 0));
            ++f;
        } else {
            tracked.push_back(tracked_points[k]);
            // A point that was not tracked in this step has no previous position; (0, 0) with
            // status 0 fills the slot to keep the lists parallel.
            previous.push_back(cv::Point2f());
            new_status.push_back(0);
            // Carries over the error from the step in which the point was lost.
            new_errors.push_back(k < errors.size() ? errors[k] : 0.0f);
            result.push_back(VPoint2D(tracked_points[k].x, tracked_points[k].y, false));
        }
    }
    // Assigned after the loop, because the loop still reads the old positions and errors.
    tracked_points = std::move(tracked);
    previous_points = std::move(previous);
    status = std::move(new_status);
    errors = std::move(new_errors);
    return result;
}

// Swaps the points without touching the images, so the next step looks for them starting from the
// current image. The cleared status makes all of them alive.
void VPointTrack::set_tracked_points(const VPoint2DVec& points)
{
    tracked_points = VPoint2D::to_cv_point2f_vector(*points.inq_p_points());
    previous_points.clear();
    status.clear();
    errors.clear();
}

// --- Queries --------------------------------------------------------------------

VPoint2DVec VPointTrack::inq_tracked_points_next() const
{
    return to_point_vec(tracked_points, status);
}

VPoint2DVec VPointTrack::inq_tracked_points_previous() const
{
    return to_point_vec(previous_points, status);
}

// One row with an entry per point of the last step, in the order of tracked_points; it has no
// columns before a step.
VArray VPointTrack::inq_tracking_errors() const
{
    VArray out(1, static_cast<unsigned int>(errors.size()));
    for (size_t i = 0; i < errors.size(); ++i)
        out.inq_data_ptr()[i] = errors[i];
    return out;
}

// Keeps the entries of a parallel list whose points survived the last step. Apply it after each
// track_points call to stay aligned: status {1, 0, 1} turns {a, b, c} into {a, c}. Entries past
// the end of status are dropped, and an empty status gives an empty list.
VPoint2DVec VPointTrack::refine_point_vector(const VPoint2DVec& values) const
{
    if (values.inq_no_points() < status.size()) {
        warn("refine_point_vector", "the list is shorter than the tracked points");
        return VPoint2DVec();
    }
    VPoint2DVec out;
    for (size_t i = 0; i < status.size(); ++i)
        if (status[i] != 0)
            out.push_back(values[static_cast<unsigned int>(i)]);
    return out;
}

VArray VPointTrack::inq_gradient_image() const
{
    if (current_pyramid.empty())
        return VArray();
    // Levels and derivatives alternate in the pyramid, so the last matrix holds the derivatives of
    // the coarsest level, with the x and y gradients as separate channels.
    const cv::Mat& d = current_pyramid.back();
    if (d.depth() != CV_16S || d.empty())
        return VArray();
    const unsigned int rows = static_cast<unsigned int>(d.rows), cols = static_cast<unsigned int>(d.cols);
    const unsigned int layers = static_cast<unsigned int>(d.channels());
    VArray out(rows, cols, layers);
    double* o = out.inq_data_ptr();
    for (unsigned int r = 0; r < rows; ++r) {
        // Fetched row by row, since a pyramid level lies inside a larger padded buffer and its
        // rows are not adjacent in memory.
        const short* row = d.ptr<short>(static_cast<int>(r));
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < layers; ++l)
                o[(static_cast<size_t>(l) * rows + r) * cols + c] = row[c * layers + l];
    }
    return out;
}

}  // namespace HLXVisionLib
