/*
 * Finds 16 body joints in a picture by cutting a square from it, running the network on that
 * square and reading one confidence map per joint. The estimate call without a crop makes one
 * covering the whole picture and passes it to the other, which cuts, runs, decodes and maps back
 * in that order. Decoding is static and works in input pixels alone, so the same crop that cut the
 * input must also carry the joints back to the picture. The caller's joints are written only once
 * every step has succeeded.
 */
#include "BodySculpting/Estimation/EfficientPose.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

constexpr int S = EfficientPose::input_size;
constexpr int J = EfficientPose::no_joints;

std::vector<PoseNetworkModel::Output> graph_outputs()
{
    return {{"upscaled_confs/BiasAdd", {1, S, S, J}}};
}

// The vertex of the parabola through (-1, a), (0, b), (1, c), within half a
// step of 0; 0 when b is not a strict peak of the three.
double vertex(double a, double b, double c)
{
    // The second difference, negative where the three values bend downwards. For 1, 3, 2 it is 1 -
    // 6 + 2 = -3, and the offset is 0.5 * (1 - 2) / -3, about 0.17, towards the larger neighbour.
    const double curvature = a - 2 * b + c;
    // Written as a negated comparison so that a curvature that is not a number also gives 0. A
    // flat triple stops here too, before the division.
    if (!(curvature < 0) || !std::isfinite(curvature))
        return 0.0;
    const double t = 0.5 * (a - c) / curvature;
    return std::max(-0.5, std::min(0.5, t));
}

}  // namespace

EfficientPose::EfficientPose(const HLXVisionLib::VString& folder)
    : PoseNetworkModel(folder, PoseNetworkFiles::efficientpose_graph, "input_1_0", input_size, float(1.0 / 127.5),
                       -1.0f, graph_outputs())
{
}

EfficientPose::~EfficientPose() = default;

bool EfficientPose::inq_installed(const HLXVisionLib::VString& folder)
{
    return PoseNetworkFiles::s_check_graph(folder, PoseNetworkFiles::efficientpose_graph);
}

bool EfficientPose::s_decode(const std::vector<NetworkTensor>& answers, std::array<Joint2D, no_joints>* joints)
{
    // The lookup below reads the raw floats without bounds checks, so the shape must match exactly
    // first.
    if (answers.size() != 1 || answers[0].inq_shape() != graph_outputs()[0].shape || !answers[0].inq_float_data()) {
        VWarn("EfficientPose::s_decode -- the output is not %d x %d x %d confidences\n", S, S, J);
        return false;
    }
    const float* v = answers[0].inq_float_data();
    // The joint index runs fastest: row 1, column 2, joint 3 is element (368 + 2) * 16 + 3 = 5923.
    auto at = [&](int r, int c, int j) { return double(v[(size_t(r) * S + c) * J + j]); };
    for (int j = 0; j < J; ++j) {
        int br = 0, bc = 0;
        double best = at(0, 0, j);
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c)
                if (at(r, c, j) > best) {
                    best = at(r, c, j);
                    br = r;
                    bc = c;
                }
        // A peak on the border lacks a neighbour on one side and gets no shift along that axis.
        // The 0.5 added to the position below is the pixel's centre: a peak in column 10 with
        // shift 0.17 lies at x = 10.67.
        const double dx = bc > 0 && bc + 1 < S ? vertex(at(br, bc - 1, j), best, at(br, bc + 1, j)) : 0.0;
        const double dy = br > 0 && br + 1 < S ? vertex(at(br - 1, bc, j), best, at(br + 1, bc, j)) : 0.0;
        (*joints)[j].position = VPoint2D(bc + 0.5 + dx, br + 0.5 + dy);
        (*joints)[j].confidence = best;
    }
    return true;
}

bool EfficientPose::estimate(const VImage& picture, std::array<Joint2D, no_joints>* joints) const
{
    return estimate(picture, PoseNetworkCrop::s_whole(picture.inq_no_cols(), picture.inq_no_rows()), joints);
}

bool EfficientPose::estimate(const VImage& picture, const PoseNetworkCrop& crop,
                             std::array<Joint2D, no_joints>* joints) const
{
    if (!joints)
        return false;
    const cv::Mat input = crop.cut(picture, input_size);
    if (input.empty()) {
        VWarn("EfficientPose::estimate -- the picture cannot be fed to the network\n");
        return false;
    }
    std::vector<NetworkTensor> answers;
    if (!run_network(input, &answers))
        return false;
    std::array<Joint2D, no_joints> found;
    if (!s_decode(answers, &found))
        return false;
    for (Joint2D& j : found)
        j.position = crop.to_picture(j.position, input_size);
    *joints = found;
    return true;
}

}  // namespace BodySculpting
