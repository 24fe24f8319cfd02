/*
 * Runs a pose network on a square cut from a picture and turns its raw outputs into landmarks, a
 * person score and an optional mask. The full estimate cuts the square, runs the network, lets
 * s_decode read the outputs in input pixels, and only then maps positions, depths and mask back to
 * the picture. The constructor and s_decode share graph_outputs, so the outputs requested and the
 * outputs expected agree in order and shape.
 */
#include "BodySculpting/Estimation/BlazePoseFull.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace BodySculpting {

using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

constexpr int S = BlazePoseFull::input_size;
constexpr int N = BlazePoseFull::no_landmarks;

// The order matters: s_decode takes the mask, landmarks and person flag by their places 1, 2 and
// 3.
std::vector<PoseNetworkModel::Output> graph_outputs()
{
    // Heat map, mask, landmarks (five values each), person flag.
    return {{"Identity", {1, 64, 64, N}},
            {"Identity_1", {1, S, S, 1}},
            {"StatefulPartitionedCall/model/convld_3d/BiasAdd", {1, 1, 1, 5 * N}},
            {"StatefulPartitionedCall/model/activation_poseflag/Sigmoid", {1, 1, 1, 1}}};
}

double logistic(double v)
{
    return 1.0 / (1.0 + std::exp(-v));
}

}  // namespace

BlazePoseFull::BlazePoseFull(const HLXVisionLib::VString& folder)
    : PoseNetworkModel(folder, PoseNetworkFiles::blazepose_graph, "input_1", input_size, float(1.0 / 255.0), 0.0f,
                       graph_outputs())
{
}

BlazePoseFull::~BlazePoseFull() = default;

bool BlazePoseFull::inq_installed(const HLXVisionLib::VString& folder)
{
    return PoseNetworkFiles::s_check_graph(folder, PoseNetworkFiles::blazepose_graph);
}

bool BlazePoseFull::s_decode(const std::vector<NetworkTensor>& answers, Pose* pose, cv::Mat* mask)
{
    const std::vector<Output> expected = graph_outputs();
    if (answers.size() != expected.size()) {
        VWarn("BlazePoseFull::s_decode -- %d outputs, not four\n", int(answers.size()));
        return false;
    }
    // These checks are what allow the unchecked indexing below: 39 landmarks of five values use
    // elements 0 to 194.
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i].inq_shape() != expected[i].shape || !answers[i].inq_float_data()) {
            VWarn("BlazePoseFull::s_decode -- output %d does not have its shape\n", int(i));
            return false;
        }
    const float* v = answers[2].inq_float_data();
    for (int i = 0; i < N; ++i) {
        Landmark3D& l = pose->landmarks[i];
        // Landmark 11, the left shoulder, occupies values 55 to 59: x, y, depth, then visibility
        // and presence as logits.
        l.position = VPoint2D(v[5 * i], v[5 * i + 1]);
        l.depth = v[5 * i + 2];
        l.visibility = logistic(v[5 * i + 3]);
        l.presence = logistic(v[5 * i + 4]);
    }
    pose->person_score = answers[3].inq_float_data()[0];
    // The matrix only wraps the tensor's memory; without the clone the mask would dangle once the
    // answers are destroyed.
    if (mask)
        *mask = cv::Mat(S, S, CV_32F, const_cast<float*>(answers[1].inq_float_data())).clone();
    return true;
}

bool BlazePoseFull::estimate(const VImage& picture, bool with_mask, Pose* pose) const
{
    return estimate(picture, PoseNetworkCrop::s_whole(picture.inq_no_cols(), picture.inq_no_rows()), with_mask, pose);
}

bool BlazePoseFull::estimate(const VImage& picture, const PoseNetworkCrop& crop, bool with_mask, Pose* pose) const
{
    if (!pose)
        return false;
    const cv::Mat input = crop.cut(picture, input_size);
    if (input.empty()) {
        VWarn("BlazePoseFull::estimate -- the picture cannot be fed to the network\n");
        return false;
    }
    std::vector<NetworkTensor> answers;
    if (!run_network(input, &answers))
        return false;
    // Filled locally, so the caller's pose is untouched when a step fails.
    Pose result;
    cv::Mat square_mask;
    if (!s_decode(answers, &result, with_mask ? &square_mask : nullptr))
        return false;
    // Picture pixels per input pixel: a square of side 512 gives 2, so a depth of 10 becomes 20.
    const double pixels = crop.inq_side() / input_size;
    for (Landmark3D& l : result.landmarks) {
        l.position = crop.to_picture(l.position, input_size);
        l.depth *= pixels;
    }
    if (with_mask) {
        const cv::Mat back = crop.put_back(square_mask, picture.inq_no_cols(), picture.inq_no_rows());
        result.mask = VArrayF(picture.inq_no_rows(), picture.inq_no_cols(), 1);
        if (!back.empty() && back.isContinuous() && result.mask.inq_no_elements() == back.total())
            std::copy(back.ptr<float>(), back.ptr<float>() + back.total(), result.mask.inq_data_ptr());
    }
    *pose = std::move(result);
    return true;
}

}  // namespace BodySculpting
