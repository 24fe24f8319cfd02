// PersonPose: one person as the pose networks see it: the 16 joints of the
// skeleton's design order (forehead, chin, chest, left shoulder, left elbow,
// left wrist, right shoulder, right elbow, right wrist, pelvis, left hip,
// left knee, left ankle, right hip, right knee, right ankle; left and right
// are the person's own) in picture pixels, each with a confidence in [0, 1]
// (0: not found), the person's score, box and nose.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <array>

namespace BodySculpting {

struct PersonPose
{
    enum Joint {
        forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist,
        pelvis, left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
    };
    static constexpr int no_joints = 16;

    std::array<HLXVisionLib::VPoint2D, no_joints> joints{};
    std::array<double, no_joints> confidence{};
    // The person detector's score.
    double score = 0.0;
    // Corners of the detector's box, picture pixels.
    HLXVisionLib::VPoint2D box_min, box_max;
    // Where the detector saw the person's nose, and its score there (0:
    // not known): whose head the person is.
    HLXVisionLib::VPoint2D nose;
    double nose_score = 0.0;
};

}  // namespace BodySculpting
