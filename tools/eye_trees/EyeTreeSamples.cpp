/*
 * Turns labelled photographs into training vectors for the eye detector's stages. A picture is
 * first cropped and turned so that the eyes lie level, with varied copies made on top of that. The
 * sample functions then resize the face for their stage, carry the labels over with the factors
 * the resize returned, and pair each chosen pixel's FeatureVector with a target byte. The corner
 * and segmentation stages start from eyes built out of the labels. Vectors are added plain and
 * mirrored, except for corners, where the second eye is mirrored onto the first.
 */
#include "tools/eye_trees/EyeTreeSamples.h"

#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Detectors/EyeCornersDetection.h"
#include "EyeFinder/Detectors/EyeProcessing.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Detectors/FeatureVector.h"
#include "EyeFinder/Support/EdgeFeatures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace EyeTrees {

using IrisDetector::DetectedEye;
using IrisDetector::EdgeFeatures;
using IrisDetector::FeatureVector;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The caller's trailing bytes: the face editor passes one, its feature
// flag, and the trees learn with it clear (a zero the vector already holds).
constexpr std::size_t kExtraBytes = 1;

// Halves go to the even neighbour in the default rounding mode, so 126.5 gives 126 and 127.5 gives
// 128.
unsigned char clamp_byte(double v)
{
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::rint(v))));
}

unsigned char clamp_byte(int v)
{
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

// A uniform draw in [lo, hi) from 32 bits of the generator (the same
// sequence on every platform).
double draw(std::mt19937& rng, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
}

// A point of the face's frame at a stage's scale, on pixel centres as the
// detected eyes' scale transforms put it: (p + 0.5) f - 0.5.
cv::Point2d stage_point(const cv::Point2d& p, const cv::Vec2d& f)
{
    return cv::Point2d((p.x + 0.5) * f[0] - 0.5, (p.y + 0.5) * f[1] - 0.5);
}

// The same in 1/16 pixels, for the drawing functions' shift of 4.
cv::Point fixed_point(const cv::Point2d& p, const cv::Vec2d& f)
{
    // At f = 0.5, p = 10 gives 10.5 * 0.5 - 0.5 = 4.75, which is stored as 76 sixteenths.
    const cv::Point2d q = stage_point(p, f);
    return cv::Point(static_cast<int>(std::lround(q.x * 16)), static_cast<int>(std::lround(q.y * 16)));
}

std::vector<cv::Point> scaled_polygon(const std::vector<cv::Point2d>& outline, const cv::Vec2d& f)
{
    std::vector<cv::Point> poly;
    for (const cv::Point2d& p : outline)
        poly.push_back(fixed_point(p, f));
    return poly;
}

}  // namespace

// Turns the picture about the midpoint between the eyes, so that with extra_angle 0 the line
// between them lies level. The crop is a square of at least 16 pixels a side. The fourth plane of
// the result marks which pixels came from the picture.
UprightFace EyeTreeSamples::s_upright(const cv::Mat& bgr, const FaceLabels& labels, double extra_angle, double scale)
{
    UprightFace face;
    CV_Assert(bgr.type() == CV_8UC3);
    const cv::Point2d a = labels.eyes[0].centre, b = labels.eyes[1].centre;
    const double d = labels.inq_eye_distance() * scale;
    const int side = std::max(16, static_cast<int>(std::lround(d * s_crop_factor)));
    const double angle = -std::atan2(b.y - a.y, b.x - a.x) + extra_angle;
    const cv::Point2d mid = (a + b) * 0.5;
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    // x' = R s (x - mid) + (side / 2, 0.4 side), y downwards.
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, 0, s, c, 0);
    // The shift is what remains after the midpoint itself is turned and scaled, so the midpoint
    // lands on the same spot of the crop at any angle.
    m.at<double>(0, 2) = side * 0.5 - (c * mid.x - s * mid.y);
    m.at<double>(1, 2) = side * 0.4 - (s * mid.x + c * mid.y);
    cv::Mat rgb, turned, valid;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // Beyond the picture the colours repeat its border, which avoids a false edge there. The mask,
    // warped with nearest sampling, stays strictly 0 or 255 and tells such pixels apart.
    cv::warpAffine(rgb, turned, m, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpAffine(cv::Mat(bgr.size(), CV_8UC1, cv::Scalar(255)), valid, m, cv::Size(side, side), cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat planes[4];
    cv::split(turned, planes);
    planes[3] = valid;
    cv::merge(planes, 4, face.rgba);
    // The labels go through the same matrix as the pixels, which keeps them on the face; the
    // distance measured afterwards therefore includes the scale.
    face.labels = labels.inq_mapped(m);
    face.expected_eye_distance = face.labels.inq_eye_distance();
    return face;
}

// Copy 0 is the plain upright face. In further copies each number is drawn whether or not its step
// is applied, so skipping the blur does not shift the quality draw. An inserted draw changes the
// ones after it.
UprightFace EyeTreeSamples::s_augmented(const cv::Mat& bgr, const FaceLabels& labels, std::uint32_t seed, int copy)
{
    if (copy == 0)
        return s_upright(bgr, labels, 0, 1);
    // The factor keeps neighbouring seeds apart: seed 3, copy 2 gives 23759, and copies below 7919
    // do not reach the next seed's numbers.
    std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(copy));
    const double angle = draw(rng, -8, 8) * kPi / 180;
    const double scale = draw(rng, 0.85, 1.2);
    // The picture's own resolution is kept; the scale is the error of the
    // eye distance the stages are told, so that they see the face at 0.85 -
    // 1.2 times their working size.
    UprightFace face = s_upright(bgr, labels, angle, 1);
    // With a true distance of 120 and scale 1.2 the stages are told 100, so a stage that aims at
    // 50 resizes by 0.5 and sees the eyes 60 apart.
    face.expected_eye_distance /= scale;
    // Contrast about mid-grey and gamma, one table for the colour planes.
    const double contrast = draw(rng, 0.7, 1.3), gamma = draw(rng, 0.75, 1.33);
    cv::Mat table(1, 256, CV_8UC1);
    // The value is clipped before the power, which needs a base from 0 to 1. With contrast 0.7 and
    // gamma 1, v = 0 gives 128 - 89.6 = 38.4, stored as 38.
    for (int v = 0; v < 256; ++v)
        table.at<uchar>(v) = clamp_byte(255 * std::pow(std::min(1.0, std::max(0.0, (128 + (v - 128) * contrast) / 255)), gamma));
    cv::Mat planes[4];
    // Only the first three planes are altered, so the mask keeps its hard values. planes[3] holds
    // it until the last merge, because the later split of three channels leaves it alone.
    cv::split(face.rgba, planes);
    cv::Mat rgb;
    cv::merge(planes, 3, rgb);
    cv::LUT(rgb, table, rgb);
    const double blur = draw(rng, 0, 1.2);
    if (blur > 0.4)
        cv::GaussianBlur(rgb, rgb, cv::Size(0, 0), blur);
    const int quality = static_cast<int>(draw(rng, 30, 100));
    if (quality < 90) {
        std::vector<uchar> jpeg;
        // Both calls take the planes as BGR, so the RGB order comes back as it went in.
        cv::imencode(".jpg", rgb, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
        rgb = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    }
    cv::split(rgb, planes);
    cv::merge(planes, 4, face.rgba);
    return face;
}

// The target is 255 within a disc about either eye centre and 0 elsewhere. The disc's area is
// expectedSpotArea times the squared target distance: 0.0314 gives a radius of 0.1 of that
// distance. Pixels outside the photograph are left out.
void EyeTreeSamples::s_detection(const UprightFace& face, const IrisDetector::ParametersEyesDetection& p,
                                 int negative_stride, EyeTreeLearner::Samples* samples)
{
    const double d = face.expected_eye_distance;
    cv::Vec2d f;
    // The call fills f with the factors for x and y; the labels are mapped with f so that they
    // follow the resized pixels.
    const cv::Mat working = IrisDetector::resizeForStage(face.rgba, p.targetEyeDistance / d, f);
    if (working.cols < 2 || working.rows < 2)
        return;
    const EdgeFeatures features(working, true, p.edgeFeatures, cv::Rect());
    // The expected spot: a disc of the spot's expected area.
    const double radius = std::sqrt(p.expectedSpotArea) * p.targetEyeDistance / std::sqrt(kPi);
    std::array<cv::Point2d, 2> centres;
    for (std::size_t k = 0; k < 2; ++k)
        centres[k] = stage_point(face.labels.eyes[k].centre, f);
    FeatureVector v(features, kExtraBytes + 1);
    unsigned char* side = v.tail() + kExtraBytes;
    const int half = working.cols / 2;
    // Negatives are kept where x and y are both multiples of the stride, so a stride of 4 keeps
    // one in 16; a stride below 1 counts as 1.
    const int stride = std::max(1, negative_stride);
    for (int y = 0; y < working.rows; ++y) {
        const uchar* valid = features.alpha.ptr<uchar>(y);
        for (int x = 0; x < working.cols; ++x) {
            if (valid[x] < 128)
                continue;
            bool inside = false;
            for (const cv::Point2d& c : centres)
                inside = inside || (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= radius * radius;
            // Every pixel of the discs, every stride-th of the rest.
            if (!inside && (x % stride != 0 || y % stride != 0))
                continue;
            const unsigned char target = inside ? 255 : 0;
            v.setPixel(x, y);
            *side = x >= half ? 1 : 0;
            samples->add(v.data(), target);
            // Flipping the picture flips the discs with it, so the target holds for the mirrored
            // vector and only the side byte changes over.
            v.mirror();
            *side = x < half ? 1 : 0;
            samples->add(v.data(), target);
        }
    }
}

namespace {

// Eyes at two centres of the face's frame with the bounding ellipses the
// eye-detection stage builds (at its scale, brought back).
std::vector<DetectedEye> eyes_at(const UprightFace& face, const IrisDetector::ParametersEyesDetection& p,
                                 const cv::Point2d (&centres)[2])
{
    // The ellipses are sized for the target distance D, so the centres are taken to that scale,
    // the ellipses built there, and the eyes brought back with the same k.
    const double D = p.targetEyeDistance;
    const double k = D / face.expected_eye_distance;
    std::vector<DetectedEye> eyes(2);
    for (std::size_t i = 0; i < 2; ++i) {
        const cv::Point2d c = stage_point(centres[i], cv::Vec2d(k, k));
        eyes[i].boundingEllipse.center = cv::Vec2d(c.x, c.y);
    }
    IrisDetector::calculateBoundingEllipsesByEyesCenters(eyes, p.ellipseAlongFactor, p.ellipseAcrossFactor, D);
    for (DetectedEye& e : eyes)
        e = IrisDetector::unApplyScale(cv::Vec2d(k, k), e);
    return eyes;
}

}  // namespace

std::vector<DetectedEye> EyeTreeSamples::s_centre_eyes(const UprightFace& face,
                                                       const IrisDetector::ParametersEyesDetection& p)
{
    const cv::Point2d centres[2] = {face.labels.eyes[0].centre, face.labels.eyes[1].centre};
    return eyes_at(face, p, centres);
}

std::vector<DetectedEye> EyeTreeSamples::s_midpoint_eyes(const UprightFace& face,
                                                         const IrisDetector::ParametersEyesDetection& p)
{
    cv::Point2d centres[2];
    for (std::size_t i = 0; i < 2; ++i)
        centres[i] = (face.labels.eyes[i].left_corner + face.labels.eyes[i].right_corner) * 0.5;
    return eyes_at(face, p, centres);
}

// The labelled corners serve as the corners that segmentation starts from. The ellipse's centre is
// set first, and the ellipse is then updated from the corners.
std::vector<DetectedEye> EyeTreeSamples::s_corner_eyes(const UprightFace& face,
                                                       const IrisDetector::ParametersCornersDetection& p)
{
    std::vector<DetectedEye> eyes(2);
    for (std::size_t i = 0; i < 2; ++i) {
        const EyeLabel& l = face.labels.eyes[i];
        eyes[i].hasBoundingEllipse = true;
        eyes[i].boundingEllipse.center = cv::Vec2d(l.centre.x, l.centre.y);
        eyes[i].hasCorners = true;
        eyes[i].leftCorner = cv::Vec2d(l.left_corner.x, l.left_corner.y);
        eyes[i].rightCorner = cv::Vec2d(l.right_corner.x, l.right_corner.y);
    }
    IrisDetector::updateBoundingEllipsesByCorners(eyes, p.cornerEllipseAlongFactor, p.cornerEllipseAcrossFactor);
    return eyes;
}

// Each sampled pixel of an eye's ellipse votes for the corner on its side of the ellipse centre.
// Banks 0 and 1 take the x and y offsets to the corner away from the other eye, banks 2 and 3
// those to the corner beside it. stride must be at least 1, as the loops step by it directly.
void EyeTreeSamples::s_corners(const UprightFace& face, const IrisDetector::ParametersAll& params, int stride,
                               std::array<EyeTreeLearner::Samples, 4>* banks, CornerStart start)
{
    const IrisDetector::ParametersCornersDetection& p = params.cornersDetection;
    const double d = face.expected_eye_distance;
    cv::Vec2d f;
    const cv::Mat working = IrisDetector::resizeForStage(face.rgba, p.targetEyeDistance / d, f);
    if (working.cols < 2 || working.rows < 2)
        return;
    const std::vector<DetectedEye> eyes = IrisDetector::scaledEyes(
        start == CornerStart::detected_centres ? s_centre_eyes(face, params.eyesDetection)
                                               : s_midpoint_eyes(face, params.eyesDetection),
        f);
    enum { OX = 0, OY = 1, IX = 2, IY = 3 };
    for (std::size_t k = 0; k < 2; ++k) {
        const IrisDetector::Ellipse& el = eyes[k].boundingEllipse;
        const cv::Rect region = IrisDetector::ellipseRegion(el, working.size());
        if (region.area() == 0)
            continue;
        const EdgeFeatures features(working, true, p.edgeFeatures, region);
        FeatureVector v(features, kExtraBytes + 2);
        unsigned char* position = v.tail() + kExtraBytes;
        const EyeLabel& l = face.labels.eyes[k];
        const cv::Point2d lc = stage_point(l.left_corner, f), rc = stage_point(l.right_corner, f);
        const int ex = static_cast<int>(std::rint(el.center[0])), ey = static_cast<int>(std::rint(el.center[1]));
        const bool left_eye = k == 0;
        for (int y = region.y; y < region.y + region.height; y += stride)
            for (int x = region.x; x < region.x + region.width; x += stride) {
                // The centre column belongs to neither half, so its pixels cast no vote.
                if (x == ex || !IrisDetector::insideEllipse(el, x, y))
                    continue;
                const bool left_half = x < ex;
                const cv::Point2d& corner = left_half ? lc : rc;
                const double dx = corner.x - x, dy = corner.y - y;
                v.setPixel(x, y);
                position[1] = clamp_byte(ey - y + 127);
                // A byte holds offsets from -127 to 128 about 127. With ex = 60, x = 50 and the
                // corner at x = 44, position[0] is 137 and the target 127 - 6 = 121.
                if (left_eye) {
                    position[0] = clamp_byte(ex - x + 127);
                    (*banks)[left_half ? OX : IX].add(v.data(), clamp_byte(127 + dx));
                    (*banks)[left_half ? OY : IY].add(v.data(), clamp_byte(127 + dy));
                } else {
                    // The right eye is read mirrored: its horizontal leaves are negated.
                    v.mirror();
                    // With ex = 60, a pixel at x = 70 and its corner at 76 give the same 137 and
                    // 121 as the mirror image in the left eye, so both eyes can share the banks.
                    position[0] = clamp_byte(x - ex + 127);
                    (*banks)[left_half ? IX : OX].add(v.data(), clamp_byte(127 - dx));
                    (*banks)[left_half ? IY : OY].add(v.data(), clamp_byte(127 + dy));
                }
            }
    }
}

// Each sampled pixel in the ellipse gives an eye and an iris sample, plain and mirrored. The iris
// sets take pixels within 1.25 iris radii of the centre, inside the outline unless a flag lets
// them go beyond it. iris_sets may be null, which leaves those sets out; stride must be at least
// 1.
void EyeTreeSamples::s_segmentation(const UprightFace& face, const IrisDetector::ParametersAll& params, int stride,
                                    EyeTreeLearner::Samples* eye_samples, EyeTreeLearner::Samples* iris_samples,
                                    IrisSamples* iris_sets, bool radius_beyond_outline,
                                    bool centre_beyond_outline)
{
    const IrisDetector::ParametersEyeProcessing& p = params.eyeProcessing;
    const double d = face.expected_eye_distance;
    cv::Vec2d f;
    const cv::Mat working = IrisDetector::resizeForStage(face.rgba, p.targetEyeDistance / d, f);
    if (working.cols < 2 || working.rows < 2)
        return;
    const std::vector<DetectedEye> eyes = IrisDetector::scaledEyes(s_corner_eyes(face, params.cornersDetection), f);
    for (std::size_t k = 0; k < 2; ++k) {
        const DetectedEye& e = eyes[k];
        const cv::Rect region = IrisDetector::ellipseRegion(e.boundingEllipse, working.size());
        if (region.width < 2 || region.height < 2)
            continue;
        const EyeLabel& l = face.labels.eyes[k];
        // The label masks on the working grid: the outline, and the iris disc within it.
        cv::Mat outline(working.size(), CV_8UC1, cv::Scalar(0)), iris(working.size(), CV_8UC1, cv::Scalar(0));
        const std::vector<std::vector<cv::Point>> poly{scaled_polygon(l.outline, f)};
        cv::fillPoly(outline, poly, cv::Scalar(255), cv::LINE_8, 4);
        // The radius is in sixteenths too: the mean factor times 16 is (f[0] + f[1]) * 8, so a
        // radius of 10 at factors of 0.5 gives 80, or 5 pixels.
        cv::circle(iris, fixed_point(l.iris_centre, f),
                   static_cast<int>(std::lround(l.iris_radius * (f[0] + f[1]) * 8)), cv::Scalar(255), cv::FILLED,
                   cv::LINE_8, 4);
        // The part of the iris hidden by the lids counts as not iris.
        cv::bitwise_and(iris, outline, iris);
        const EdgeFeatures features(working, true, p.edgeFeatures, region);
        const int side = IrisDetector::eyeSideCode(eyes, k);
        const int lx = static_cast<int>(std::rint(e.leftCorner[0])), ly = static_cast<int>(std::rint(e.leftCorner[1]));
        const int rx = static_cast<int>(std::rint(e.rightCorner[0])), ry = static_cast<int>(std::rint(e.rightCorner[1]));
        // The iris in the working frame; the quadrant bytes are told about
        // its rounded centre, as the radius step tells them about the found one.
        const cv::Point2d ic = stage_point(l.iris_centre, f);
        const double R = l.iris_radius * (f[0] + f[1]) / 2;
        const int icx = static_cast<int>(std::rint(ic.x)), icy = static_cast<int>(std::rint(ic.y));
        // -1 marks a pupil that was not measured; a ratio of 0.4 becomes 102.
        const int pupil = l.pupil_ratio >= 0 ? clamp_byte(255 * l.pupil_ratio) : -1;
        FeatureVector v(features, kExtraBytes + 7);
        unsigned char* t = v.tail() + kExtraBytes;
        for (int y = region.y; y < region.y + region.height; y += stride)
            for (int x = region.x; x < region.x + region.width; x += stride) {
                if (!IrisDetector::insideEllipse(e.boundingEllipse, x, y))
                    continue;
                const unsigned char in_eye = outline.at<uchar>(y, x), in_iris = iris.at<uchar>(y, x);
                const double ox = ic.x - x, oy = ic.y - y;
                const double r = std::sqrt(ox * ox + oy * oy);
                // The centre trees' pixels; the radius and pupil trees learn
                // on them too, since the radius step reads the centre
                // search's good pixels, which may be any pixel voting for
                // the centre (eye white beside the iris included).
                const bool reach = iris_sets && R > 0 && r <= 1.25 * R;
                const bool eye_votes = reach && in_eye;
                const bool centre_votes = eye_votes || (reach && centre_beyond_outline);
                const bool radius_votes = eye_votes || (reach && radius_beyond_outline);
                v.setPixel(x, y);
                t[0] = static_cast<unsigned char>(side);
                t[1] = clamp_byte(lx - x + 127);
                t[2] = clamp_byte(ly - y + 127);
                t[3] = clamp_byte(rx - x + 127);
                t[4] = clamp_byte(ry - y + 127);
                for (int pass = 0; pass < 2; ++pass) {
                    if (pass == 1) {
                        v.mirror();
                        // Mirroring exchanges side codes 0 and 2 and leaves 1 as it is. Only the
                        // horizontal offsets turn their sign, so t[2] and t[4] stay.
                        t[0] = static_cast<unsigned char>(2 - side);
                        t[1] = clamp_byte(x - lx + 127);
                        t[3] = clamp_byte(x - rx + 127);
                    }
                    eye_samples->add(v.data(), in_eye);
                    iris_samples->add(v.data(), in_iris);
                    if (centre_votes) {
                        // Three steps a pixel make the leaves finer but limit them to about 42
                        // pixels: a centre 4 pixels to the right is 139 plain and 115 mirrored.
                        iris_sets->dx.add(v.data(), clamp_byte(127 + (pass == 0 ? 3 : -3) * ox));
                        iris_sets->dy.add(v.data(), clamp_byte(127 + 3 * oy));
                    }
                    if (radius_votes) {
                        // The radius step's two quadrant bytes, then cleared
                        // again for the five-byte stages.
                        t[5] = (pass == 0 ? x < icx : x >= icx) ? 1 : 0;
                        t[6] = y < icy ? 1 : 0;
                        // The leaf holds the distance as a share of the radius, 127 on the iris
                        // edge and at most 159 at 1.25 radii, so it does not depend on the eye's
                        // size.
                        iris_sets->radius.add(v.data(), clamp_byte(127 * r / R));
                        // The pupil's target is one value for the whole eye, and its pixels stay
                        // inside the outline whatever the flags say.
                        if (pupil >= 0 && eye_votes)
                            iris_sets->pupil.add(v.data(), static_cast<unsigned char>(pupil));
                        t[5] = t[6] = 0;
                    }
                }
            }
    }
}

}  // namespace EyeTrees
