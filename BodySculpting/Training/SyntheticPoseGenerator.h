// SyntheticPoseGenerator: random but plausible people for training and
// testing the skeleton positioner where no annotated photographs exist.
// Each pose is the sixteen joints of the standard skeleton (vertex data
// order, all set) in an image of its own size:
//   - body proportions drawn from the logit prior of the scale estimator
//     (class logits, softmax over the fifteen bones);
//   - a body scale (the sum of the unforeshortened bone lengths) of 200 to
//     1500 pixels;
//   - the torso (chest to pelvis) within 20 degrees of upright, neck and
//     head tilted a little against it;
//   - limb angles of people standing, walking, sitting, with arms hanging,
//     bent, akimbo or raised, and per-bone foreshortening of limbs pointing
//     towards the camera;
//   - frontal, three-quarter and profile views (shoulders and hips
//     narrowed, limbs swinging in the body's plane);
//   - portrait or landscape images of 600 x 800 to 4000 x 3000 pixels, the
//     whole body inside.
// The random numbers come from a 64-bit Mersenne twister seeded by the
// caller and are turned into uniform and normal values here, so a seed gives
// the same poses on every platform.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cstdint>
#include <random>
#include <vector>

namespace BodySculpting {

struct SyntheticPose {
    // The sixteen joints in vertex data order.
    HLXVisionLib::VPoint2DVec points;
    unsigned int width = 0;
    unsigned int height = 0;
    // The body scale in pixels and the view.
    double scale = 0.0;
    bool profile = false;
};

class SyntheticPoseGenerator
{
public:
    explicit SyntheticPoseGenerator(std::uint64_t seed);

    SyntheticPose next();
    std::vector<SyntheticPose> generate(unsigned int n);

    // The fifteen bone proportions (summing to 1) of one draw of the class
    // logits from the prior.
    HLXVisionLib::VArray draw_proportions();

    // The joints and the image sizes (x width, y height) of poses, as the
    // training file holds them.
    static std::vector<HLXVisionLib::VPoint2DVec> inq_bodies(const std::vector<SyntheticPose>& poses);
    static HLXVisionLib::VPoint2DVec inq_image_sizes(const std::vector<SyntheticPose>& poses);

    // Uniform in [lo, hi); standard normal.
    double uniform(double lo, double hi);
    double normal();

private:
    // Uniform in [0, 1) from the top 53 bits of one draw.
    double unit();
    // A normal value of that mean and deviation, kept within [lo, hi].
    double clipped_normal(double mean, double deviation, double lo, double hi);

    std::mt19937_64 engine;
    bool has_spare = false;
    double spare = 0.0;
};

}  // namespace BodySculpting
