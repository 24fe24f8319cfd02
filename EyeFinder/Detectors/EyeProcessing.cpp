#include "EyeFinder/Detectors/EyeProcessing.h"

#include "EyeFinder/Detectors/EyeCornersDetection.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Detectors/FeatureVector.h"
#include "EyeFinder/Detectors/IrisDetection.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "EyeFinder/Support/Masks.h"
#include "EyeFinder/Support/Utils.h"
#include "EyeFinder/Trees/TreeClassifier.h"

#include <algorithm>
#include <cmath>

namespace IrisDetector {

namespace {

unsigned char clamp_byte(int v)
{
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

}  // namespace

int eyeSideCode(const std::vector<DetectedEye>& eyes, std::size_t k)
{
    if (eyes.size() != 2)
        return 1;
    return eyes[1 - k].boundingEllipse.center[0] > eyes[k].boundingEllipse.center[0] ? 0 : 2;
}

template <typename Features, typename Tree>
void eyeAndIrisMaps(const Features& features, const cv::Rect& region, const DetectedEye& eye, int side,
                    const std::vector<unsigned char>& extra, bool interpolateMaps, const std::vector<Tree>& eyeTrees,
                    const std::vector<Tree>& irisTrees, cv::Mat& eyeMap, cv::Mat& irisMap)
{
    CV_Assert(eyeTrees.size() == irisTrees.size() && !eyeTrees.empty());
    const int x0 = region.x, y0 = region.y, w = region.width, h = region.height;
    eyeMap = cv::Mat(h, w, CV_32FC1, cv::Scalar(0));
    irisMap = cv::Mat(h, w, CV_32FC1, cv::Scalar(0));
    const int lx = static_cast<int>(std::rint(eye.leftCorner[0])), ly = static_cast<int>(std::rint(eye.leftCorner[1]));
    const int rx = static_cast<int>(std::rint(eye.rightCorner[0])), ry = static_cast<int>(std::rint(eye.rightCorner[1]));
    // Tail: the caller's bytes, then side code and the horizontal and
    // vertical offsets to the left and to the right corner.
    std::vector<unsigned char> direct(extra), mirrored(extra);
    direct.resize(extra.size() + 5);
    mirrored.resize(extra.size() + 5);
    const std::size_t t = extra.size();
    direct[t] = static_cast<unsigned char>(side);
    mirrored[t] = static_cast<unsigned char>(2 - side);
    FeatureVector v(features, direct.size());
    const int m = interpolateMaps ? 2 : 1;
    const float norm = static_cast<float>(1.0 / (510.0 * eyeTrees.size()));
    for (int y = y0; y < y0 + h; y += m) {
        const unsigned char dy_left = clamp_byte(ly - y + 127), dy_right = clamp_byte(ry - y + 127);
        direct[t + 2] = mirrored[t + 2] = dy_left;
        direct[t + 4] = mirrored[t + 4] = dy_right;
        float* e_row = eyeMap.ptr<float>(y - y0);
        float* i_row = irisMap.ptr<float>(y - y0);
        for (int x = x0; x < x0 + w; x += m) {
            if (!insideEllipse(eye.boundingEllipse, x, y))
                continue;
            direct[t + 1] = clamp_byte(lx - x + 127);
            mirrored[t + 1] = clamp_byte(x - lx + 127);
            direct[t + 3] = clamp_byte(rx - x + 127);
            mirrored[t + 3] = clamp_byte(x - rx + 127);
            v.setPixel(x, y);
            v.setTail(direct.data(), direct.size());
            int se = v.sum(eyeTrees), si = v.sum(irisTrees);
            v.mirror();
            v.setTail(mirrored.data(), mirrored.size());
            se += v.sum(eyeTrees);
            si += v.sum(irisTrees);
            e_row[x - x0] = static_cast<float>(se) * norm;
            i_row[x - x0] = static_cast<float>(si) * norm;
        }
    }
    interpolate(eyeMap, 0, h, 0, w, interpolateMaps);
    interpolate(irisMap, 0, h, 0, w, interpolateMaps);
}

template <typename Features, typename Tree>
void segmentateEyeAndIris(DetectedEye& eye, const Features& features, const cv::Rect& region, int side,
                          const std::vector<unsigned char>& extra, bool interpolateMaps,
                          const ParametersEyeProcessing& p, const std::vector<Tree>& eyeTrees,
                          const std::vector<Tree>& irisTrees, cv::Mat* irisProbability)
{
    cv::Mat E, I;
    eyeAndIrisMaps(features, region, eye, side, extra, interpolateMaps, eyeTrees, irisTrees, E, I);
    filterMask(E, p.eyeMaskBlurX, p.eyeMaskBlurY, 0, p.eyeMaskMid, 1, p.eyeMaskContrast, 0, 1);
    if (irisProbability)
        *irisProbability = I.clone();
    filterMask(I, features.levels[0].image(region), p.irisMaskBlur, p.irisMaskBlur, 0, p.irisMaskMid, 1,
               p.irisMaskContrast, 0, 1, 0.333, 0.333);
    cv::Mat seg(region.height, region.width, CV_32FC1);
    for (int r = 0; r < seg.rows; ++r) {
        const float* e = E.ptr<float>(r);
        const float* i = I.ptr<float>(r);
        float* s = seg.ptr<float>(r);
        for (int c = 0; c < seg.cols; ++c)
            s[c] = (1 - i[c]) * e[c] + 2 * i[c];
    }
    eye.segmentation = seg;
    eye.segmentationOrigin = cv::Vec2d(region.x, region.y);
    eye.segmentationAxisX = cv::Vec2d(region.width - 1, 0);
    eye.segmentationAxisY = cv::Vec2d(0, region.height - 1);
}

void extractEyeContour(DetectedEye& eye, double level)
{
    CV_Assert(eye.segmentation.type() == CV_32FC1);
    cv::Mat spot;
    const cv::Rect b = leaveLargestSpot(eye.segmentation, spot, static_cast<float>(level));
    if (b.width <= 4)
        return;
    double sum = 0;
    long long count = 0;
    for (int r = b.y; r < b.y + b.height; ++r) {
        const uchar* row = spot.ptr<uchar>(r);
        for (int c = b.x; c < b.x + b.width; ++c)
            if (row[c]) {
                sum += c;
                ++count;
            }
    }
    if (count == 0)
        return;
    const double mean = sum / count;
    const double columns[3] = {(b.x + mean) / 2, mean, (b.x + b.width - 1 + mean) / 2};
    double top[3], bottom[3];
    for (int k = 0; k < 3; ++k) {
        const int c = std::min(spot.cols - 1, std::max(0, static_cast<int>(std::rint(columns[k]))));
        int r0 = -1, r1 = -1;
        for (int r = b.y; r < b.y + b.height && r0 < 0; ++r)
            if (spot.at<uchar>(r, c))
                r0 = r;
        for (int r = b.y + b.height - 1; r >= b.y && r1 < 0; --r)
            if (spot.at<uchar>(r, c))
                r1 = r;
        if (r0 < 0 || r1 < 0)
            return;  // a column without spot pixels: no contour
        top[k] = r0 - 0.5;
        bottom[k] = r1 + 0.5;
    }
    const cv::Mat& s = eye.segmentation;
    const double sx = s.cols > 1 ? 1.0 / (s.cols - 1) : 0, sy = s.rows > 1 ? 1.0 / (s.rows - 1) : 0;
    const auto place = [&](double gx, double gy) {
        return eye.segmentationOrigin + gx * sx * eye.segmentationAxisX + gy * sy * eye.segmentationAxisY;
    };
    eye.hasContour = true;
    for (int k = 0; k < 3; ++k) {
        eye.contour[k] = place(columns[k], top[k]);
        eye.contour[3 + k] = place(columns[k], bottom[k]);
    }
}

template <typename Features, typename Tree>
void processEyes(std::vector<DetectedEye>& eyes, const SourceImage& image, bool findIrisCenter, bool findIrisRadii,
                 const ParametersEyeProcessing& params, const std::vector<Tree>& eyeSegmentationTrees,
                 const std::vector<Tree>& irisSegmentationTrees, const std::vector<Tree>& irisCenterDXTrees,
                 const std::vector<Tree>& irisCenterDYTrees, const std::vector<Tree>& irisRadiusTrees,
                 const std::vector<Tree>& pupilTrees, cv::Mat* canvas)
{
    CV_Assert(eyeSegmentationTrees.size() == irisSegmentationTrees.size() && !eyeSegmentationTrees.empty());
    if (findIrisCenter)
        CV_Assert(irisCenterDXTrees.size() == irisCenterDYTrees.size() && !irisCenterDXTrees.empty());
    if (findIrisCenter && findIrisRadii)
        CV_Assert(irisRadiusTrees.size() == pupilTrees.size() && !irisRadiusTrees.empty());
    CV_Assert(eyes.size() <= 2);
    const bool interpolateMaps = inq_interpolate_feature_maps();
    double d = image.expectedEyeDistance;
    if (!image.extraFeatures.empty() && image.extraFeatures[0] != 0)
        d *= params.flaggedDistanceFactor;
    cv::Vec2d factors;
    const cv::Mat working = resizeForStage(image.image, params.targetEyeDistance / d, factors);
    if (canvas && !working.empty())
        convertToBGRAlpha(working, image.isRGB != 0, *canvas, nullptr, false);
    if (working.cols < 2 || working.rows < 2)
        return;
    std::vector<DetectedEye> scaled = scaledEyes(eyes, factors);
    const int count = static_cast<int>(eyes.size());
    // An eye: its region's pixels, each a feature read-out and 4 n walks.
    const int team = eyeLoopTeam(scaled, working.size(),
                                 400 + 40 * static_cast<long long>(eyeSegmentationTrees.size()),
                                 [](const DetectedEye& e) { return e.hasCorners; });
    // The sides from both eyes' places before the loop: an eye's iteration
    // writes its record back whole, which the other eye's must not read
    // meanwhile.
    std::vector<int> sides(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        sides[static_cast<std::size_t>(k)] = eyeSideCode(scaled, static_cast<std::size_t>(k));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
    for (int k = 0; k < count; ++k) {
        DetectedEye& e = scaled[k];
        if (!e.hasCorners)
            continue;
        const cv::Rect region = ellipseRegion(e.boundingEllipse, working.size());
        if (region.width < 2 || region.height < 2)
            continue;
        const Features features(working, image.isRGB != 0, params.edgeFeatures, region);
        const int side = sides[static_cast<std::size_t>(k)];
        cv::Mat irisProbability;
        segmentateEyeAndIris(e, features, region, side, image.extraFeatures, interpolateMaps, params,
                             eyeSegmentationTrees, irisSegmentationTrees, findIrisCenter ? &irisProbability : nullptr);
        extractEyeContour(e, params.eyeMaskMid);
        if (findIrisCenter) {
            cv::Mat goodPixels;
            double featureScale = 1;
            const bool found = searchIrisCenter(e, irisProbability, features, image.extraFeatures, region, side, params,
                                                irisCenterDXTrees, irisCenterDYTrees, goodPixels, featureScale);
            if (found && findIrisRadii)
                detectIrisRadii(e, goodPixels, featureScale, features, region, side, image.extraFeatures,
                                interpolateMaps, irisRadiusTrees, pupilTrees);
        }
        const DetectedEye back = unApplyScale(factors, e);
        DetectedEye& target = eyes[k];
        target.segmentation = back.segmentation;
        target.segmentationOrigin = back.segmentationOrigin;
        target.segmentationAxisX = back.segmentationAxisX;
        target.segmentationAxisY = back.segmentationAxisY;
        if (back.hasContour) {
            target.hasContour = true;
            std::copy(back.contour, back.contour + 6, target.contour);
        }
        if (back.hasIris) {
            target.hasIris = true;
            target.iris = back.iris;
            target.pupilRatio = back.pupilRatio;
        }
    }
}

using ByteTree = TreeClassifier<unsigned char>;
using ByteTrees = std::vector<ByteTree>;
template void eyeAndIrisMaps<EdgeFeatures, ByteTree>(const EdgeFeatures&, const cv::Rect&, const DetectedEye&, int,
                                                     const std::vector<unsigned char>&, bool, const ByteTrees&,
                                                     const ByteTrees&, cv::Mat&, cv::Mat&);
template void segmentateEyeAndIris<EdgeFeatures, ByteTree>(DetectedEye&, const EdgeFeatures&, const cv::Rect&, int,
                                                           const std::vector<unsigned char>&, bool,
                                                           const ParametersEyeProcessing&, const ByteTrees&,
                                                           const ByteTrees&, cv::Mat*);
template void processEyes<EdgeFeatures, ByteTree>(std::vector<DetectedEye>&, const SourceImage&, bool, bool,
                                                  const ParametersEyeProcessing&, const ByteTrees&, const ByteTrees&,
                                                  const ByteTrees&, const ByteTrees&, const ByteTrees&,
                                                  const ByteTrees&, cv::Mat*);

}  // namespace IrisDetector
