#include "HLXFaceLib/Networks/PersonMaskEstimator.h"

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/SquareNetworkCrop.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace HLXFaceLib {

namespace {

const char* const matte_output = "activation_10";

}  // namespace

PersonMaskEstimator::PersonMaskEstimator(const VString& folder)
    : SingleGraphEstimator(folder, FaceNetworkFiles::person_matte_graph, {matte_output})
{
    // Some two hundred layers of about 60 microseconds each on one core:
    // waking the team for each costs more than it saves.
    graph.set_alone(true);
}

bool PersonMaskEstimator::inq_installed(const VString& folder)
{
    return FaceNetworkGraph::s_inq_installed(folder, FaceNetworkFiles::person_matte_graph);
}

cv::Mat PersonMaskEstimator::run_view(const cv::Mat& rgb, const cv::Rect& box)
{
    cv::Mat small(input_size, input_size, CV_8UC3, cv::Scalar::all(0));
    const bool shrinks = rgb.cols >= box.width && rgb.rows >= box.height;
    cv::resize(rgb, small(box), box.size(), 0.0, 0.0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    std::vector<cv::Mat> outputs;
    if (!graph.run(s_input_blob(small, 1.0 / 255.0, 0.0), &outputs) || outputs.size() != 1 ||
        outputs[0].total() != size_t(input_size) * input_size || outputs[0].type() != CV_32F)
        return cv::Mat();
    cv::Mat matte = cv::Mat(input_size, input_size, CV_32F, outputs[0].ptr<float>()).clone();
    // A value that is not finite counts as background.
    cv::patchNaNs(matte, 0.0);
    return cv::min(cv::max(matte, 0.0), 1.0);
}

cv::Mat PersonMaskEstimator::network_matte(const VImage& picture, cv::Mat* rgb)
{
    if (!load_once() || !s_usable_picture(picture, "PersonMaskEstimator::estimate"))
        return cv::Mat();
    *rgb = SquareNetworkCrop::s_rgb_of(picture);
    return run_view(*rgb, s_letterbox(rgb->size()));
}

cv::Rect PersonMaskEstimator::s_letterbox(cv::Size picture)
{
    const double longer = std::max(1, std::max(picture.width, picture.height));
    const int w = std::max(1, std::min(input_size, int(std::lround(picture.width * input_size / longer))));
    const int h = std::max(1, std::min(input_size, int(std::lround(picture.height * input_size / longer))));
    return cv::Rect((input_size - w) / 2, (input_size - h) / 2, w, h);
}

cv::Mat PersonMaskEstimator::estimate_network_matte(const VImage& picture)
{
    std::lock_guard<std::mutex> lock(mutex);
    cv::Mat rgb;
    return network_matte(picture, &rgb);
}

cv::Mat PersonMaskEstimator::views_matte(const VImage& picture, cv::Mat* rgb, cv::Size size)
{
    const cv::Mat letterboxed = network_matte(picture, rgb);
    if (letterboxed.empty())
        return cv::Mat();
    if (size.area() == 0)
        size = rgb->size();
    cv::Mat up, squeezed_up;
    cv::resize(letterboxed(s_letterbox(rgb->size())), up, size, 0.0, 0.0, cv::INTER_LINEAR);
    const cv::Mat squeezed = run_view(*rgb, cv::Rect(0, 0, input_size, input_size));
    if (squeezed.empty())
        return cv::Mat();
    cv::resize(squeezed, squeezed_up, size, 0.0, 0.0, cv::INTER_LINEAR);
    return cv::max(up, squeezed_up);
}

cv::Mat PersonMaskEstimator::estimate_unfiltered(const VImage& picture)
{
    std::lock_guard<std::mutex> lock(mutex);
    cv::Mat rgb;
    return views_matte(picture, &rgb, cv::Size());
}

cv::Mat PersonMaskEstimator::estimate(const VImage& picture)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!load_once() || !s_usable_picture(picture, "PersonMaskEstimator::estimate"))
        return cv::Mat();
    // The filter works at the picture's size up to guide_max_side; a larger
    // picture's matte is filtered at that size and scaled up after.
    const cv::Mat rgb = SquareNetworkCrop::s_rgb_of(picture);
    const double longer = std::max(rgb.cols, rgb.rows);
    cv::Mat guide = rgb;
    if (longer > guide_max_side) {
        const double f = guide_max_side / longer;
        cv::resize(rgb, guide, cv::Size(std::max(1, int(std::lround(rgb.cols * f))),
                                        std::max(1, int(std::lround(rgb.rows * f)))),
                   0.0, 0.0, cv::INTER_AREA);
    }
    cv::Mat picture_rgb;
    const cv::Mat up = views_matte(picture, &picture_rgb, guide.size());
    if (up.empty())
        return cv::Mat();
    const double pixels_per_cell = std::max(double(guide.cols), double(guide.rows)) / input_size;
    const int radius = std::max(1, int(std::lround(guide_radius * pixels_per_cell)));
    cv::Mat guide_values;
    guide.convertTo(guide_values, CV_32F, 1.0 / 255.0);
    cv::Mat filtered;
    cv::ximgproc::guidedFilter(guide_values, up, filtered, radius, guide_eps);
    if (guide.size() != rgb.size())
        cv::resize(filtered, filtered, rgb.size(), 0.0, 0.0, cv::INTER_LINEAR);
    return cv::min(cv::max(filtered, 0.0), 1.0);
}

}  // namespace HLXFaceLib
