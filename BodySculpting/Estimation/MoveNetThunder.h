// MoveNetThunder: the MoveNet Thunder single-person network (256 x 256 RGB
// in, as x / 127.5 - 1): the 17 COCO keypoints of the person nearest the
// input's middle. The graph stops at the network's four maps on a 64 x 64
// grid (centre heat map, keypoint regression, keypoint heat maps, keypoint
// offsets); the choice of the person and of each keypoint's cell, which the
// original graph appends (an argmax over the grid), is done here in C++,
// step for step as it did. Meant to be fed a square about one person.
#pragma once

#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Estimation/PoseNetworkModel.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <array>
#include <vector>

namespace BodySculpting {

class MoveNetThunder : public PoseNetworkModel
{
public:
    static constexpr int input_size = 256;
    static constexpr int grid_size = 64;
    static constexpr int no_keypoints = 17;

    // COCO order, as MoveNetMultiPose's; left and right are the person's own.
    enum Keypoint {
        nose, left_eye, right_eye, left_ear, right_ear, left_shoulder, right_shoulder, left_elbow, right_elbow,
        left_wrist, right_wrist, left_hip, right_hip, left_knee, right_knee, left_ankle, right_ankle
    };

    struct Keypoint2D
    {
        HLXVisionLib::VPoint2D position;
        // The keypoint heat map at the chosen cell (unweighted).
        double score = 0.0;
    };

    struct Pose
    {
        // The centre heat map at the chosen centre (unweighted).
        double centre_score = 0.0;
        std::array<Keypoint2D, no_keypoints> keypoints;
    };

    // The graph's weighting: the centre map is divided by the distance (in
    // cells) from the grid's middle plus centre_bias, each keypoint map by
    // the distance from the keypoint's regressed place plus keypoint_bias.
    static constexpr float centre_bias = 1.8f;
    static constexpr float keypoint_bias = 1.8f;

    // Checks and loads folder/movenet-thunder-256.pb; throws
    // std::runtime_error "Failed to load compute graph at" with the path.
    explicit MoveNetThunder(const HLXVisionLib::VString& folder);
    ~MoveNetThunder() override;

    static bool inq_installed(const HLXVisionLib::VString& folder);

    // The keypoints of the square (the whole picture when none is given),
    // in picture pixels. False, with a warning, when the square cannot be
    // cut from the picture; a failed run throws.
    bool estimate(const HLXVisionLib::VImage& picture, const PoseNetworkCrop& crop, Pose* pose) const;
    bool estimate(const HLXVisionLib::VImage& picture, Pose* pose) const;

    // The pose of the four maps, in input pixels (a 256-pixel square). Maps
    // of other shapes warn and give false.
    static bool s_decode(const std::vector<NetworkTensor>& maps, Pose* pose);
};

}  // namespace BodySculpting
