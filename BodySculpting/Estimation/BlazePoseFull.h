// BlazePoseFull: the BlazePose full landmark network (256 x 256 RGB in, as
// x / 255) on a square around one person: 33 body landmarks (and 6 more
// the network uses for its own alignment), each with a visibility and a
// presence, a person flag and a person mask of the square. The landmarks are
// the network's regression; its heat map is left unused.
#pragma once

#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Estimation/PoseNetworkModel.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <array>
#include <vector>

namespace BodySculpting {

class BlazePoseFull : public PoseNetworkModel
{
public:
    static constexpr int input_size = 256;
    static constexpr int no_landmarks = 39;
    static constexpr int no_body_landmarks = 33;

    // The body landmarks; left and right are the person's own.
    enum Landmark {
        nose, left_eye_inner, left_eye, left_eye_outer, right_eye_inner, right_eye, right_eye_outer, left_ear,
        right_ear, mouth_left, mouth_right, left_shoulder, right_shoulder, left_elbow, right_elbow, left_wrist,
        right_wrist, left_pinky, right_pinky, left_index, right_index, left_thumb, right_thumb, left_hip,
        right_hip, left_knee, right_knee, left_ankle, right_ankle, left_heel, right_heel, left_foot_index,
        right_foot_index
    };

    struct Landmark3D
    {
        // In picture pixels; depth in the same pixels, relative to the hips.
        HLXVisionLib::VPoint2D position;
        double depth = 0.0;
        // Probabilities (the network's logits through the logistic).
        double visibility = 0.0;
        double presence = 0.0;
    };

    struct Pose
    {
        // Probability that the square holds a person.
        double person_score = 0.0;
        std::array<Landmark3D, no_landmarks> landmarks;
        // Person probability per pixel of the picture, rows x columns x 1;
        // 0 outside the square.
        HLXVisionLib::VArrayF mask;
    };

    // Checks and loads folder/blazepose-full-256.pb; throws
    // std::runtime_error "Failed to load compute graph at" with the path.
    explicit BlazePoseFull(const HLXVisionLib::VString& folder);
    ~BlazePoseFull() override;

    static bool inq_installed(const HLXVisionLib::VString& folder);

    // The pose in the square (the whole picture when none is given). False,
    // with a warning, when the square cannot be cut from the picture. The
    // mask is made only when with_mask is set.
    bool estimate(const HLXVisionLib::VImage& picture, const PoseNetworkCrop& crop, bool with_mask, Pose* pose) const;
    bool estimate(const HLXVisionLib::VImage& picture, bool with_mask, Pose* pose) const;

    // Landmarks and person score of the outputs, in input pixels, and the
    // 256 x 256 mask as a CV_32F map. False for outputs of other shapes.
    static bool s_decode(const std::vector<NetworkTensor>& outputs, Pose* pose, cv::Mat* mask);
};

}  // namespace BodySculpting
