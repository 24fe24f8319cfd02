// EfficientPose: the EfficientPose network (368 x 368 RGB in, as
// x / 127.5 - 1) on a square around one person: a confidence map at the
// input's resolution for each of the 16 MPII joints. A joint is the map's
// strongest pixel, refined to a fraction of a pixel by a parabola through
// it and its neighbours in each direction; its confidence is the map's
// value there.
#pragma once

#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Estimation/PoseNetworkModel.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <array>
#include <vector>

namespace BodySculpting {

class EfficientPose : public PoseNetworkModel
{
public:
    static constexpr int input_size = 368;
    static constexpr int no_joints = 16;

    // The network's channel order; left and right are the person's own.
    enum Joint {
        head_top, upper_neck, right_shoulder, right_elbow, right_wrist, thorax, left_shoulder, left_elbow,
        left_wrist, pelvis, right_hip, right_knee, right_ankle, left_hip, left_knee, left_ankle
    };

    struct Joint2D
    {
        HLXVisionLib::VPoint2D position;
        double confidence = 0.0;
    };

    // Checks and loads folder/efficientpose-368.pb; throws
    // std::runtime_error "Failed to load compute graph at" with the path.
    explicit EfficientPose(const HLXVisionLib::VString& folder);
    ~EfficientPose() override;

    static bool inq_installed(const HLXVisionLib::VString& folder);

    // The joints in the square (the whole picture when none is given), in
    // picture pixels. False, with a warning, when the square cannot be cut.
    bool estimate(const HLXVisionLib::VImage& picture, const PoseNetworkCrop& crop,
                  std::array<Joint2D, no_joints>* joints) const;
    bool estimate(const HLXVisionLib::VImage& picture, std::array<Joint2D, no_joints>* joints) const;

    // The joints of the confidence maps, in input pixels. False for an
    // output of another shape.
    static bool s_decode(const std::vector<NetworkTensor>& outputs, std::array<Joint2D, no_joints>* joints);
};

}  // namespace BodySculpting
