/*
 * Finds one person's 17 keypoints, in picture pixels, from the network's four grid maps. An
 * estimate call cuts the square, runs the network, decodes the maps in s_decode and maps each
 * position back through the same crop. The decoder first picks one centre cell, favouring the
 * grid's middle, and then searches a heat map per keypoint near the place regressed from that
 * centre. The caller's pose is written only once everything has succeeded, so a false result
 * leaves it as it was.
 */
#include "BodySculpting/Estimation/MoveNetThunder.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

const char* const kPrefix = "StatefulPartitionedCall/";
constexpr int G = MoveNetThunder::grid_size;
constexpr int K = MoveNetThunder::no_keypoints;
// Grid cells to input pixels.
constexpr float kCell = float(MoveNetThunder::input_size) / G;

// s_decode reads the maps by their position in this list. The two sigmoid names stand the other
// way round from the multi-person graph: here Sigmoid_1 is the centre map and Sigmoid the keypoint
// maps.
std::vector<PoseNetworkModel::Output> graph_outputs()
{
    const std::string p = kPrefix;
    return {{p + "Sigmoid_1", {1, G, G, 1}},
            {p + "kpt_regress_0/conv2d_6/BiasAdd", {1, G, G, 2 * K}},
            {p + "Sigmoid", {1, G, G, K}},
            {p + "kpt_offset_0/conv2d_7/BiasAdd", {1, G, G, 2 * K}}};
}

}  // namespace

MoveNetThunder::MoveNetThunder(const HLXVisionLib::VString& folder)
    : PoseNetworkModel(folder, PoseNetworkFiles::thunder_graph, std::string(kPrefix) + "sub_1", input_size,
                       float(1.0 / 127.5), -1.0f, graph_outputs())
{
}

MoveNetThunder::~MoveNetThunder() = default;

bool MoveNetThunder::inq_installed(const HLXVisionLib::VString& folder)
{
    return PoseNetworkFiles::s_check_graph(folder, PoseNetworkFiles::thunder_graph);
}

bool MoveNetThunder::s_decode(const std::vector<NetworkTensor>& maps, Pose* pose)
{
    if (!pose)
        return false;
    const std::vector<Output> expected = graph_outputs();
    if (maps.size() != expected.size()) {
        VWarn("MoveNetThunder::s_decode -- %d maps, not four\n", int(maps.size()));
        return false;
    }
    // The shapes are checked before the pointers are used, since the searches below index them
    // without bounds checks.
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].inq_shape() != expected[i].shape || !maps[i].inq_float_data()) {
            VWarn("MoveNetThunder::s_decode -- map %d does not have its shape\n", int(i));
            return false;
        }
    const float* centre = maps[0].inq_float_data();
    const float* regress = maps[1].inq_float_data();
    const float* heat = maps[2].inq_float_data();
    const float* offset = maps[3].inq_float_data();

    // The centre: the strongest cell of the centre map weighted by the
    // closeness to the grid's middle (the first cell among equals, as an
    // argmax gives it).
    const float middle = 0.5f * G;
    int best = 0;
    // Below what a sigmoid divided by a positive number can give, so the first cell always
    // replaces it.
    float best_value = -1.0f;
    for (int cell = 0; cell < G * G; ++cell) {
        const float dy = float(cell / G) - middle, dx = float(cell % G) - middle;
        // A centre of 0.5 at row 32, column 32 gives 0.5 / 1.8 = 0.28, while one of 0.9 ten cells
        // away gives 0.9 / 11.8 = 0.08, so the middle one wins. The bias also keeps the divisor
        // above zero at the middle itself.
        const float v = centre[cell] / (std::sqrt(dy * dy + dx * dx) + centre_bias);
        if (v > best_value) {
            best_value = v;
            best = cell;
        }
    }
    const int cy = best / G, cx = best % G;
    Pose result;
    result.centre_score = centre[best];
    for (int k = 0; k < K; ++k) {
        // The keypoint's regressed place from the centre, then the
        // strongest cell of its heat map weighted by the closeness to it.
        const float ry = float(cy) + regress[best * 2 * K + 2 * k];
        const float rx = float(cx) + regress[best * 2 * K + 2 * k + 1];
        int kbest = 0;
        float kvalue = -1.0f;
        for (int cell = 0; cell < G * G; ++cell) {
            const float dy = float(cell / G) - ry, dx = float(cell % G) - rx;
            // The whole grid is searched, with no box to limit it. A value of 0.6 at the regressed
            // place gives 0.333 and beats 0.9 one cell away, which gives 0.9 / 2.8 = 0.321.
            const float v = heat[cell * K + k] / (std::sqrt(dy * dy + dx * dx) + keypoint_bias);
            if (v > kvalue) {
                kvalue = v;
                kbest = cell;
            }
        }
        const int ky = kbest / G, kx = kbest % G;
        // The offset is read at the keypoint's own cell, whereas the regression above was read at
        // the centre's cell.
        const float y = float(ky) + offset[kbest * 2 * K + 2 * k];
        const float x = float(kx) + offset[kbest * 2 * K + 2 * k + 1];
        result.keypoints[size_t(k)].position = VPoint2D(x * kCell, y * kCell);
        result.keypoints[size_t(k)].score = heat[kbest * K + k];
    }
    *pose = result;
    return true;
}

bool MoveNetThunder::estimate(const VImage& picture, Pose* pose) const
{
    return estimate(picture, PoseNetworkCrop::s_whole(picture.inq_no_cols(), picture.inq_no_rows()), pose);
}

bool MoveNetThunder::estimate(const VImage& picture, const PoseNetworkCrop& crop, Pose* pose) const
{
    // Refused before the crop and the network run, so a call without a place for the result costs
    // nothing.
    if (!pose)
        return false;
    const cv::Mat input = crop.cut(picture, input_size);
    if (input.empty()) {
        VWarn("MoveNetThunder::estimate -- the picture cannot be fed to the network\n");
        return false;
    }
    std::vector<NetworkTensor> maps;
    if (!run_network(input, &maps))
        return false;
    // Decoded into a local pose, whose positions are still in input pixels until the loop below
    // maps them.
    Pose result;
    if (!s_decode(maps, &result))
        return false;
    for (Keypoint2D& k : result.keypoints)
        k.position = crop.to_picture(k.position, input_size);
    *pose = result;
    return true;
}

}  // namespace BodySculpting
