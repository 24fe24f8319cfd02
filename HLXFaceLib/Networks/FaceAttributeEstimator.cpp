#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace HLXFaceLib {

namespace {

const char* const gender_output = "StatefulPartitionedCall/model_1/predictions/Softmax";

}  // namespace

FaceAttributeEstimator::FaceAttributeEstimator(const VString& folder)
    : SingleGraphEstimator(folder, FaceNetworkFiles::gender_graph, {gender_output})
{
    // Layers of some ten microseconds: a team's waking costs more.
    graph.set_alone(true);
}

bool FaceAttributeEstimator::inq_installed(const VString& folder)
{
    return FaceNetworkGraph::s_inq_installed(folder, FaceNetworkFiles::gender_graph);
}

SquareNetworkCrop FaceAttributeEstimator::s_face_crop(const VRect& box)
{
    const double longer = std::max(box.width, box.height);
    if (!std::isfinite(longer) || !(longer > 0.0) || !box.center.inq_is_set())
        return SquareNetworkCrop();
    return SquareNetworkCrop(box.center, crop_scale * longer, box.angle, false);
}

VRect FaceAttributeEstimator::s_landmark_box(const std::vector<VPoint2D>& landmarks)
{
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    int used = 0;
    for (const VPoint2D& p : landmarks) {
        if (!p.inq_is_set() || !std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        ++used;
    }
    if (used < 2)
        return VRect();
    return VRect(VPoint2D(0.5 * (x0 + x1), 0.5 * (y0 + y1)), x1 - x0, y1 - y0, 0.0);
}

FaceAttributes FaceAttributeEstimator::estimate(const VImage& picture, const std::vector<VPoint2D>& landmarks)
{
    return estimate(picture, s_landmark_box(landmarks));
}

FaceAttributes FaceAttributeEstimator::estimate(const VImage& picture, const VRect& box)
{
    std::lock_guard<std::mutex> lock(mutex);
    FaceAttributes out;
    if (!age_warned)
        VWarn("FaceAttributeEstimator::estimate -- the age network is not installed\n");
    age_warned = true;
    if (!load_once() || !s_usable_picture(picture, "FaceAttributeEstimator::estimate"))
        return out;
    const SquareNetworkCrop crop = s_face_crop(box);
    if (!crop.inq_is_valid()) {
        VWarn("FaceAttributeEstimator::estimate -- the landmark box is empty or not finite\n");
        return out;
    }
    const cv::Mat grey = crop.cut_grey(picture, input_size);
    std::vector<cv::Mat> outputs;
    if (grey.empty() || !graph.run(s_input_blob(grey, 1.0 / 127.5, -1.0), &outputs) || outputs.size() != 1 ||
        outputs[0].total() != 2 ||
        outputs[0].type() != CV_32F)
        return out;
    const cv::Mat flat = outputs[0].isContinuous() ? outputs[0] : outputs[0].clone();
    const float* p = flat.ptr<float>();
    const double female = p[female_index], male = p[1 - female_index];
    if (!std::isfinite(female) || !std::isfinite(male) || female + male <= 0.0)
        return out;
    out.has_gender = true;
    out.female_probability = std::clamp(female / (female + male), 0.0, 1.0);
    return out;
}

}  // namespace HLXFaceLib
