#include "EyeFinder/Chain/EyeDetectionChain.h"

#include "EyeFinder/DiffFeatures/DiffFeatures.h"
#include "EyeFinder/Detectors/EyeCornersDetection.h"
#include "EyeFinder/Detectors/EyeProcessing.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Detectors/OrientationDetection.h"
#include "EyeFinder/Support/EdgeFeatures.h"

namespace IrisDetector {

namespace {

Rotation rotationOf(double angle, const SourceImage& image)
{
    return Rotation(angle, cv::Size(image.image.cols, image.image.rows));
}

}  // namespace

SourceImage rotatedSourceImage(const Rotation& rotation, const SourceImage& image)
{
    return SourceImage(applyRotation(rotation, image.image, true, true), image.isRGB, image.extraFeatures,
                       image.expectedEyeDistance);
}

void rotateEyes(const Rotation& rotation, const std::vector<DetectedEye>& from, std::vector<DetectedEye>& to)
{
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = applyRotation(rotation, from[i]);
}

void unrotateEyes(const Rotation& rotation, const std::vector<DetectedEye>& from, std::vector<DetectedEye>& to)
{
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = unApplyRotation(rotation, from[i]);
}

double easyDetectOrientation(const SourceImage& image, const Trees& trees, const ParametersAll& params,
                             cv::Mat* canvas)
{
    return detectOrientation<DiffFeatures>(image, params.orientation, trees.orientationX, trees.orientationY, canvas);
}

cv::Vec2d easyDetectOrientationEyes(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                    const ParametersAll& params, cv::Mat* canvas)
{
    const double roll = detectOrientation<DiffFeatures>(image, params.orientation, trees.orientationX,
                                                        trees.orientationY, nullptr);
    const Rotation rotation = rotationOf(roll, image);
    const SourceImage upright = rotatedSourceImage(rotation, image);
    std::vector<DetectedEye> temp;
    const cv::Vec2d r = detectEyes<EdgeFeatures>(temp, upright, params.eyesDetection, trees.eyesDetection, canvas);
    unrotateEyes(rotation, temp, eyes);
    return cv::Vec2d(roll + r[0], r[1]);
}

cv::Vec2d detectCornersByBoundingEllipses(std::vector<DetectedEye>& eyes, const cv::Vec2d& angleAndDistance,
                                          const SourceImage& image, const Trees& trees, bool updateEllipses,
                                          const ParametersAll& params, cv::Mat* canvas)
{
    const Rotation rotation = rotationOf(angleAndDistance[0], image);
    const SourceImage upright = rotatedSourceImage(rotation, image);
    std::vector<DetectedEye> temp;
    rotateEyes(rotation, eyes, temp);
    const cv::Vec2d r = detectEyesCorners<EdgeFeatures>(temp, upright, params.cornersDetection, updateEllipses,
                                                        trees.eyeCornerOX, trees.eyeCornerOY, trees.eyeCornerIX,
                                                        trees.eyeCornerIY, canvas);
    unrotateEyes(rotation, temp, eyes);
    return cv::Vec2d(angleAndDistance[0] + r[0], r[1]);
}

cv::Vec2d easyDetectCornersByCenters(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                     bool updateEllipses, const ParametersAll& params, cv::Mat* canvas)
{
    calculateBoundingEllipsesByEyesCenters(eyes, params.eyesDetection.ellipseAlongFactor,
                                           params.eyesDetection.ellipseAcrossFactor, 0);
    const cv::Vec2d a = calcAngleAndDistance(eyes, 0);
    return detectCornersByBoundingEllipses(eyes, a, image, trees, updateEllipses, params, canvas);
}

cv::Vec2d easyDetectEyesCorners(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                bool updateEllipses, const ParametersAll& params, cv::Mat* canvas,
                                const cv::Vec2d& center0, const cv::Vec2d& center1)
{
    CV_Assert(eyes.empty());
    eyes.resize(2);
    eyes[0].boundingEllipse.center = center0;
    eyes[1].boundingEllipse.center = center1;
    calculateBoundingEllipsesByEyesCenters(eyes, params.eyesDetection.ellipseAlongFactor,
                                           params.eyesDetection.ellipseAcrossFactor,
                                           params.eyesDetection.targetEyeDistance);
    const cv::Vec2d a = calcAngleAndDistance(eyes, image.expectedEyeDistance);
    return detectCornersByBoundingEllipses(eyes, a, image, trees, updateEllipses, params, canvas);
}

cv::Vec2d easyDetectOrientationEyesCorners(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                           const Trees& trees, bool updateEllipses, const ParametersAll& params,
                                           cv::Mat* canvas)
{
    const cv::Vec2d a = easyDetectOrientationEyes(eyes, image, trees, params, nullptr);
    return detectCornersByBoundingEllipses(eyes, a, image, trees, updateEllipses, params, canvas);
}

cv::Vec2d processEyesByCorners(std::vector<DetectedEye>& eyes, const cv::Vec2d& angleAndDistance,
                               const SourceImage& image, const Trees& trees, bool resampleToImage,
                               bool findIrisCenter, bool findIrisRadii, const ParametersAll& params,
                               cv::Mat* canvas)
{
    const Rotation rotation = rotationOf(angleAndDistance[0], image);
    const SourceImage upright = rotatedSourceImage(rotation, image);
    std::vector<DetectedEye> temp;
    rotateEyes(rotation, eyes, temp);
    processEyes<EdgeFeatures>(temp, upright, findIrisCenter, findIrisRadii, params.eyeProcessing,
                              trees.eyeSegmentation, trees.irisSegmentation, trees.irisCenterDX, trees.irisCenterDY,
                              trees.irisRadius, trees.pupil, resampleToImage ? nullptr : canvas);
    unrotateEyes(rotation, temp, eyes);
    if (resampleToImage)
        for (DetectedEye& e : eyes)
            if (e.segmentation.rows >= 2 && e.segmentation.cols >= 2)
                e.resampleSegmentation(cv::Rect(0, 0, image.image.cols, image.image.rows), &image.image);
    return angleAndDistance;
}

cv::Vec2d easyDetectCornersProcessEyesByCenters(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                                const Trees& trees, bool resampleToImage, bool findIrisCenter,
                                                bool findIrisRadii, const ParametersAll& params, cv::Mat* canvas)
{
    calculateBoundingEllipsesByEyesCenters(eyes, params.eyesDetection.ellipseAlongFactor,
                                           params.eyesDetection.ellipseAcrossFactor, 0);
    const cv::Vec2d a = calcAngleAndDistance(eyes, 0);
    const cv::Vec2d c = detectCornersByBoundingEllipses(eyes, a, image, trees, true, params, canvas);
    return processEyesByCorners(eyes, c, image, trees, resampleToImage, findIrisCenter, findIrisRadii, params,
                                canvas);
}

cv::Vec2d easyProcessEyesByCorners(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees& trees,
                                   bool resampleToImage, bool findIrisCenter, bool findIrisRadii,
                                   const ParametersAll& params, cv::Mat* canvas)
{
    for (DetectedEye& e : eyes) {
        e.hasCorners = true;
        e.updateBoundingEllipseByCorners(params.cornersDetection.cornerEllipseAlongFactor,
                                         params.cornersDetection.cornerEllipseAcrossFactor);
    }
    const cv::Vec2d a = calcAngleAndDistance(eyes, 0);
    return processEyesByCorners(eyes, a, image, trees, resampleToImage, findIrisCenter, findIrisRadii, params,
                                canvas);
}

cv::Vec2d easyDetectOrientationEyesCornersProcessEyes(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                                      const Trees& trees, bool resampleToImage, bool findIrisCenter,
                                                      bool findIrisRadii, const ParametersAll& params,
                                                      cv::Mat* canvas)
{
    const cv::Vec2d c = easyDetectOrientationEyesCorners(eyes, image, trees, true, params, canvas);
    return processEyesByCorners(eyes, c, image, trees, resampleToImage, findIrisCenter, findIrisRadii, params,
                                canvas);
}

cv::Vec2d easyDetectEyesCornersProcessEyes(std::vector<DetectedEye>& eyes, const SourceImage& image,
                                           const Trees& trees, const cv::Vec2d& center0, const cv::Vec2d& center1,
                                           bool resampleToImage, bool findIrisCenter, bool findIrisRadii,
                                           const ParametersAll& params, cv::Mat* canvas)
{
    const cv::Vec2d c = easyDetectEyesCorners(eyes, image, trees, true, params, canvas, center0, center1);
    return processEyesByCorners(eyes, c, image, trees, resampleToImage, findIrisCenter, findIrisRadii, params,
                                canvas);
}

}  // namespace IrisDetector
