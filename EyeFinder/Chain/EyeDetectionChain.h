// The eye and iris detector's chains: the stages (face roll, eye centres,
// eye corners, eye processing) run in order, each on the picture turned
// upright by the best current estimate of the eye line, the eyes carried
// into each stage's frame and back. A caller either lets the chain find the
// roll and the eyes itself, gives the two eye centres, or gives eyes whose
// corners are known.
//
// Results travel as at most two DetectedEye records in the caller's frame;
// a stage that finds no eyes, corners or iris leaves the record's presence
// flags clear. The chains return (angle, distance): the angle, radians, of
// the line from eye 0 to eye 1 in the caller's picture (each stage adds the
// angle it sees in its upright frame to the one it was turned by), and the
// distance between the eye centres in pixels.
//
// The chains that turn the picture accept 8-bit pictures of 1 or 3
// channels (easyDetectOrientation alone also 2 and 4). Tree sets and
// parameters are only read, so chains may run at once on different
// pictures as long as they agree on the interpolation switch. Programming
// errors (empty or unequal tree sets, more than two eyes) are CV_Asserts.
#pragma once

#include "EyeFinder/Chain/SourceImage.h"
#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Support/Utils.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "EyeFinder/Trees/Trees.h"

#include <opencv2/core.hpp>

#include <vector>

namespace IrisDetector {

// The picture turned upright by `rotation` (its border replicated, a
// validity channel appended), the rest of the record copied.
SourceImage rotatedSourceImage(const Rotation& rotation, const SourceImage& image);

// to = the eyes of `from` carried into (rotateEyes) or out of (unrotateEyes)
// the rotation's upright frame; to takes from's length.
void rotateEyes(const Rotation& rotation, const std::vector<DetectedEye>& from, std::vector<DetectedEye>& to);
void unrotateEyes(const Rotation& rotation, const std::vector<DetectedEye>& from, std::vector<DetectedEye>& to);

double easyDetectOrientation(const SourceImage& image, const Trees& trees, const ParametersAll& params,
                             cv::Mat* canvas);

cv::Vec2d easyDetectOrientationEyes(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                    const ParametersAll& params, cv::Mat* canvas);

cv::Vec2d detectCornersByBoundingEllipses(std::vector<DetectedEye>& eyes, const cv::Vec2d& angleAndDistance,
                                          const SourceImage& image, const Trees& trees, bool updateEllipses,
                                          const ParametersAll& params, cv::Mat* canvas);

cv::Vec2d easyDetectCornersByCenters(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                     bool updateEllipses, const ParametersAll& params, cv::Mat* canvas);

// Corners from two given eye centres; `eyes` must be empty and ends with
// two eyes, eye 0 from center0.
cv::Vec2d easyDetectEyesCorners(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                bool updateEllipses, const ParametersAll& params, cv::Mat* canvas,
                                const cv::Vec2d& center0, const cv::Vec2d& center1);

cv::Vec2d easyDetectOrientationEyesCorners(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                           const Trees& trees, bool updateEllipses, const ParametersAll& params,
                                           cv::Mat* canvas);

// Eye processing of the eyes with corners; resampleToImage puts each
// segmentation on the caller's pixel grid. Returns angleAndDistance.
cv::Vec2d processEyesByCorners(std::vector<DetectedEye>& eyes, const cv::Vec2d& angleAndDistance,
                               const SourceImage& image, const Trees& trees, bool resampleToImage,
                               bool findIrisCenter, bool findIrisRadii, const ParametersAll& params,
                               cv::Mat* canvas);

cv::Vec2d easyDetectCornersProcessEyesByCenters(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                                const Trees& trees, bool resampleToImage, bool findIrisCenter,
                                                bool findIrisRadii, const ParametersAll& params, cv::Mat* canvas);

// Eyes whose corners are filled in: marked as having corners, ellipses
// rebuilt from them, then processed.
cv::Vec2d easyProcessEyesByCorners(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                   bool resampleToImage, bool findIrisCenter, bool findIrisRadii,
                                   const ParametersAll& params, cv::Mat* canvas);

// The whole chain from nothing.
cv::Vec2d easyDetectOrientationEyesCornersProcessEyes(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                                      const Trees& trees, bool resampleToImage, bool findIrisCenter,
                                                      bool findIrisRadii, const ParametersAll& params,
                                                      cv::Mat* canvas);

// The whole chain from two eye centres (`eyes` empty on entry; two eyes,
// eye 0 from center0, on return).
cv::Vec2d easyDetectEyesCornersProcessEyes(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                           const Trees& trees, const cv::Vec2d& center0, const cv::Vec2d& center1,
                                           bool resampleToImage, bool findIrisCenter, bool findIrisRadii,
                                           const ParametersAll& params, cv::Mat* canvas);

}  // namespace IrisDetector
