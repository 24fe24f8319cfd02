// EyeTreeSamples: the training vectors of the eye detector's tree sets,
// read from upright face crops at each stage's working scale with the
// stages' own feature code (EdgeFeatures, FeatureVector, the stages'
// regions and trailing bytes), in both passes (direct and mirrored), with
// the targets of the face's labels:
// - eye detection: 255 inside the expected spot's disc around an eye
//   centre, else 0 (tail: the half byte);
// - corners: 127 + the offset from the pixel to its corner, clamped, one
//   sample list per bank (OX, OY, IX, IY; tail: the position bytes), from
//   the eye centres eye detection finds and from the corners' midpoints;
// - segmentation: 255 inside the eye outline, and 255 inside the iris disc
//   within it (tail: side code and corner offsets);
// - iris centre (with the segmentation, pixels of the outline within 1.25
//   iris radii of the centre): 127 + the offset to the iris centre in thirds
//   of a working pixel, negated across for the mirrored pass (tail as the
//   segmentation's);
// - iris radius and pupil (the iris-centre samples' pixels: the radius
//   step reads the centre search's good pixels, eye white beside the iris
//   included; the radius also on the lids within the same reach when asked):
//   127 times the distance from the centre in iris radii (up to
//   1.25 radii), and 255 times the eye's measured pupil ratio where there
//   is one (tail: the segmentation's and the quadrant bytes).
// The seeded augmentation turns (+-8 degrees) and scales (0.85 - 1.2) the
// stages' view of it and varies contrast, gamma, JPEG quality and blur.
#pragma once

#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeLearner.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace EyeTrees {

// An upright face: 8-bit RGB + validity crop and its labels.
struct UprightFace {
    cv::Mat rgba;
    FaceLabels labels;
    double expected_eye_distance = 0;  // what the stages are told (the labels' one, or off by the augmentation)
};

// The iris stage's sample lists.
struct IrisSamples {
    EyeTreeLearner::Samples dx, dy, radius, pupil;
};

class EyeTreeSamples
{
public:
    // The crop's side over the eye distance.
    static constexpr double s_crop_factor = 3.2;

    // The face of an 8-bit BGR picture turned upright (eye line level) by
    // its labels, turned further by `extra_angle` (radians) and scaled by
    // `scale`, the eye midpoint at the crop's centre column, 0.4 of its
    // height; pixels outside the picture have validity 0.
    static UprightFace s_upright(const cv::Mat& bgr, const FaceLabels& labels, double extra_angle, double scale);

    // Augmented copy number `copy` (0: the plain upright face), seeded by
    // `seed` and the copy number.
    static UprightFace s_augmented(const cv::Mat& bgr, const FaceLabels& labels, std::uint32_t seed, int copy);

    // Samples of a stage; every `stride`-th pixel of a row and column.
    static void s_detection(const UprightFace& face, const IrisDetector::ParametersEyesDetection& params,
                            int negative_stride, EyeTreeLearner::Samples* samples);
    // The corner stage starts from the eye-detection stage's centres (the
    // labels' outline means, which that stage learns) in the default chain,
    // and from the midpoints of the corner guesses when the front end skips
    // eye detection (the face editor's set-up); its samples are read from
    // either start (`start`), the trainer takes both.
    enum class CornerStart { detected_centres, corner_midpoints };
    static void s_corners(const UprightFace& face, const IrisDetector::ParametersAll& params, int stride,
                          std::array<EyeTreeLearner::Samples, 4>* banks,
                          CornerStart start = CornerStart::detected_centres);
    // The iris sets learn on the eye's pixels within 1.25 iris radii of the
    // iris centre; with radius_beyond_outline the radius trees, with
    // centre_beyond_outline the centre trees also learn on the bounding
    // ellipse's pixels there outside the eye outline (lids).
    static void s_segmentation(const UprightFace& face, const IrisDetector::ParametersAll& params, int stride,
                               EyeTreeLearner::Samples* eye, EyeTreeLearner::Samples* iris,
                               IrisSamples* iris_sets = nullptr, bool radius_beyond_outline = false,
                               bool centre_beyond_outline = false);

    // The detection ellipses of the labels' centres as the eye-centre stage
    // makes them (at its scale), in the face's frame, left eye first.
    static std::vector<IrisDetector::DetectedEye> s_centre_eyes(const UprightFace& face,
                                                                 const IrisDetector::ParametersEyesDetection& params);
    // The same from the midpoints of the labels' corners, as the front end
    // starts the corner stage without eye detection.
    static std::vector<IrisDetector::DetectedEye> s_midpoint_eyes(const UprightFace& face,
                                                                  const IrisDetector::ParametersEyesDetection& params);
    // The labels' corners as eyes with corners, their ellipses rebuilt as
    // the corner stage rebuilds them.
    static std::vector<IrisDetector::DetectedEye> s_corner_eyes(const UprightFace& face,
                                                                 const IrisDetector::ParametersCornersDetection& params);
};

}  // namespace EyeTrees
