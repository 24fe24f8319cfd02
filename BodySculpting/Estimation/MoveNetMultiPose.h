// MoveNetMultiPose: the MoveNet MultiPose network (256 x 256 RGB in, as
// x / 127.5 - 1): up to six people, each with a box, a score and the 17 COCO
// keypoints. The graph stops at the network's six maps on a 64 x 64 grid
// (centre heat map, box size, box offset, keypoint regression, keypoint heat
// maps, keypoint offsets); the selection of people and keypoints that the
// original graph appends is done here in C++, step for step as it did.
#pragma once

#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Estimation/PoseNetworkModel.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <array>
#include <vector>

namespace BodySculpting {

class MoveNetMultiPose : public PoseNetworkModel
{
public:
    static constexpr int input_size = 256;
    static constexpr int grid_size = 64;
    static constexpr int no_keypoints = 17;
    static constexpr int max_people = 6;

    // COCO order; left and right are the person's own.
    enum Keypoint {
        nose, left_eye, right_eye, left_ear, right_ear, left_shoulder, right_shoulder, left_elbow, right_elbow,
        left_wrist, right_wrist, left_hip, right_hip, left_knee, right_knee, left_ankle, right_ankle
    };

    struct Keypoint2D
    {
        HLXVisionLib::VPoint2D position;
        // The weighted keypoint heat map where it was found (the strongest
        // of any person's weighting there).
        double score = 0.0;
    };

    struct Person
    {
        // The centre's heat-map value times the mean score of the keypoints
        // above keypoint_threshold (0 when none is).
        double score = 0.0;
        // Corners (x0, y0) and (x1, y1), clipped to the network's square.
        HLXVisionLib::VPoint2D box_min, box_max;
        std::array<Keypoint2D, no_keypoints> keypoints;
    };

    // The original graph's thresholds (its float16 constants): a keypoint
    // score above this counts; a centre is a peak where it is within
    // peak_tolerance of its 5 x 5 maximum.
    static constexpr float keypoint_threshold = 0.126953125f;
    static constexpr float peak_tolerance = 1.013278961181640625e-06f;

    // Checks and loads folder/movenet-multipose-256.pb; throws
    // std::runtime_error "Failed to load compute graph at" with the path.
    explicit MoveNetMultiPose(const HLXVisionLib::VString& folder);
    ~MoveNetMultiPose() override;

    static bool inq_installed(const HLXVisionLib::VString& folder);

    // The people of the six strongest centres of the picture (or of a square
    // of it), strongest centre first, in picture pixels. A picture the crop
    // cannot cut warns and gives no people.
    std::vector<Person> detect(const HLXVisionLib::VImage& picture) const;
    std::vector<Person> detect(const HLXVisionLib::VImage& picture, const PoseNetworkCrop& crop) const;

    // The people of the six maps, in input pixels (a 256-pixel square),
    // strongest centre first. Maps of other shapes warn and give none.
    static std::vector<Person> s_decode(const std::vector<NetworkTensor>& maps);
};

}  // namespace BodySculpting
