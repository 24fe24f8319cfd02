// The eye-processing stage of the eye and iris detector: for every eye
// whose corners are known, an eye map and an iris map over the eye's
// region from two banks of trees (each pixel read directly and mirrored,
// with its side code and its offsets to both corners), smoothed (the iris
// map under the picture's guidance) and combined into the eye's
// segmentation: about 0 outside the eye, 1 on its white, up to 2 on the
// iris; then the upper and lower lid at three columns of the largest eye
// spot.
#pragma once

#include "EyeFinder/Chain/SourceImage.h"
#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Trees/ParametersAll.h"

#include <opencv2/core.hpp>

#include <vector>

namespace IrisDetector {

// The side code of eye k of a list: 0 for the left eye of a pair (the
// other centre has a larger x), 2 for the right one (the other's x is
// smaller or equal), 1 for a single eye.
int eyeSideCode(const std::vector<DetectedEye>& eyes, std::size_t k);

// The raw eye and iris maps (CV_32FC1, region size, 0 .. 1: the direct and
// mirrored leaf sums over 510 n) of a working eye with corners, 0 outside
// its bounding ellipse, interpolated when the switch was on.
template <typename Features, typename Tree>
void eyeAndIrisMaps(const Features& features, const cv::Rect& region, const DetectedEye& eye, int side,
                    const std::vector<unsigned char>& extraFeatures, bool interpolateMaps,
                    const std::vector<Tree>& eyeTrees, const std::vector<Tree>& irisTrees, cv::Mat& eyeMap,
                    cv::Mat& irisMap);

// The segmentation of a working eye: both maps filtered and combined into
// a new matrix placed on the region's pixels. *irisProbability (when given)
// receives the iris map before its filter.
template <typename Features, typename Tree>
void segmentateEyeAndIris(DetectedEye& eye, const Features& features, const cv::Rect& region, int side,
                          const std::vector<unsigned char>& extraFeatures, bool interpolateMaps,
                          const ParametersEyeProcessing& params, const std::vector<Tree>& eyeTrees,
                          const std::vector<Tree>& irisTrees, cv::Mat* irisProbability);

// The lids off the largest spot of the segmentation above `level`: three
// columns (midway between the spot's left edge and its mean column, the
// mean column, midway to its right edge), the top and bottom pixel edges
// of the spot in each. Nothing changes for a spot 4 columns wide or
// narrower, or (it cannot happen for a connected spot) a column without a
// spot pixel.
void extractEyeContour(DetectedEye& eye, double level);

// Segmentation and lids of every eye with corners; corners and bounding
// ellipses are kept. findIrisCenter adds the iris centre search over five
// feature scales (IrisDetection.h), and findIrisRadii, after a centre was
// found, the fitted half-axes, the pupil ratio and the segmentation cut back
// around the iris. Each pair of lists a step uses must be equally long and
// not empty.
template <typename Features, typename Tree>
void processEyes(std::vector<DetectedEye>& eyes, const SourceImage& image, bool findIrisCenter, bool findIrisRadii,
                 const ParametersEyeProcessing& params, const std::vector<Tree>& eyeSegmentationTrees,
                 const std::vector<Tree>& irisSegmentationTrees, const std::vector<Tree>& irisCenterDXTrees,
                 const std::vector<Tree>& irisCenterDYTrees, const std::vector<Tree>& irisRadiusTrees,
                 const std::vector<Tree>& pupilTrees, cv::Mat* canvas);

}  // namespace IrisDetector
