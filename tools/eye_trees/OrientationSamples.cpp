/*
 * Makes the training samples of the face-roll trees and turns the grown trees' leaves into votes.
 * s_crop and s_augmented cut a turned picture around both eyes and note its roll and assumed eye
 * distance; s_samples scales it for the stage and stores the doubled roll as a vote with each
 * feature vector. s_vote_leaves then sets the votes' final length and is meant for freshly grown
 * trees, as a second run would rescale them.
 */
#include "tools/eye_trees/OrientationSamples.h"

#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Detectors/OrientationDetection.h"
#include "EyeFinder/DiffFeatures/DiffFeatures.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace EyeTrees {

using IrisDetector::DiffFeatures;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Scales the raw 32-bit number by 2^32 itself, since the standard distributions may give different
// values in different libraries.
double draw(std::mt19937& rng, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
}

// A vote part is stored around 127, which stands for 0: -127 gives 0, 128 gives 255, and anything
// beyond is clamped.
unsigned char vote_byte(double v)
{
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::rint(127 + v))));
}

cv::Point2d mapped(const cv::Matx23d& m, const cv::Point2d& p)
{
    return cv::Point2d(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
}

}  // namespace

// The crop spans the turned outer eye corners plus a margin. Level corners 100 pixels apart give
// 140 by 80 pixels and an assumed eye distance of 70.
OrientationSamples::Crop OrientationSamples::s_crop(const cv::Mat& bgr, const FaceLabels& labels, double angle)
{
    CV_Assert(bgr.type() == CV_8UC3);
    Crop crop;
    const cv::Point2d a = labels.eyes[0].centre, b = labels.eyes[1].centre;
    const cv::Point2d mid = (a + b) * 0.5;
    const double c = std::cos(angle), s = std::sin(angle);
    // The turn about mid (y down: a positive angle turns x towards y).
    cv::Matx23d turn(c, -s, mid.x - (c * mid.x - s * mid.y), s, c, mid.y - (s * mid.x + c * mid.y));
    const cv::Point2d lo = mapped(turn, labels.eyes[0].left_corner), ro = mapped(turn, labels.eyes[1].right_corner);
    const double d = std::hypot(ro.x - lo.x, ro.y - lo.y);
    const int w = std::max(8, static_cast<int>(std::lround(std::fabs(ro.x - lo.x) + 0.4 * d)));
    const int h = std::max(8, static_cast<int>(std::lround(std::fabs(ro.y - lo.y) + 0.8 * d)));
    const cv::Point2d centre = (lo + ro) * 0.5;
    // Moves the corners' midpoint to the middle of the crop; it must follow the size, which is
    // measured on the turned corners.
    turn(0, 2) -= centre.x - w / 2.0;
    turn(1, 2) -= centre.y - h / 2.0;
    cv::warpAffine(bgr, crop.bgr, cv::Mat(turn), cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    crop.expected_eye_distance = 0.7 * d;
    const cv::Point2d ta = mapped(turn, a), tb = mapped(turn, b);
    // Measured after the turn, so it includes the face's own tilt: a tilt of 0.05 turned by 0.3
    // gives 0.35.
    crop.roll = std::atan2(tb.y - ta.y, tb.x - ta.x);
    return crop;
}

OrientationSamples::Crop OrientationSamples::s_augmented(const cv::Mat& bgr, const FaceLabels& labels,
                                                         std::uint32_t seed, int copy)
{
    if (copy == 0)
        return s_crop(bgr, labels, 0);
    std::mt19937 rng(seed * 6151u + static_cast<std::uint32_t>(copy));
    const double angle = draw(rng, -s_max_turn, s_max_turn);
    const double scale = draw(rng, 0.9, 1.1);
    Crop crop = s_crop(bgr, labels, angle);
    // The pixels stay as they are; a larger assumed distance makes s_samples shrink the crop more,
    // which imitates a wrong size estimate.
    crop.expected_eye_distance *= scale;
    return crop;
}

int OrientationSamples::s_no_features(const IrisDetector::ParametersOrientation& params)
{
    const cv::Mat probe(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
    const DiffFeatures features(probe, false, params.diffFeatures, cv::Rect(), cv::Mat());
    return features.numPairFeatures() + features.numValueFeatures() + 4 + 1;
}

void OrientationSamples::s_samples(const Crop& crop, const IrisDetector::ParametersOrientation& params, int stride,
                                   EyeTreeLearner::Samples* samples)
{
    const int F = s_no_features(params);
    // Set before any return, so that a crop without samples still leaves the width known.
    samples->width = static_cast<std::size_t>(F);
    if (crop.bgr.empty() || !(crop.expected_eye_distance > 0))
        return;
    cv::Vec2d factors;
    const cv::Mat working =
        IrisDetector::resizeForStage(crop.bgr, params.targetEyeDistance / crop.expected_eye_distance, factors);
    if (working.cols < 2 || working.rows < 2)
        return;
    cv::Mat transposed;
    cv::transpose(working, transposed);
    const DiffFeatures a(working, false, params.diffFeatures, cv::Rect(), cv::Mat());
    const DiffFeatures b(transposed, false, params.diffFeatures, cv::Rect(), cv::Mat());
    const std::vector<unsigned char> extra(1, 0);
    const cv::Point m = IrisDetector::orientationMargins(working.size(), params.marginX, params.marginY);
    // The roll in the working picture (its axes scaled apart a little).
    const double phi = std::atan2(std::sin(crop.roll) * factors[1], std::cos(crop.roll) * factors[0]);
    // One pixel serves four views: plain, mirrored, transposed, and transposed and mirrored. A
    // roll of 0.1 becomes 0.1, -0.1, 1.471 and -1.471.
    const double rolls[4] = {phi, -phi, kPi / 2 - phi, phi - kPi / 2};
    const double L = s_vote_length;
    std::vector<unsigned char> v(static_cast<std::size_t>(F));
    const int step = std::max(1, stride);
    for (int y = m.y; y < working.rows - m.y; y += step)
        for (int x = m.x; x < working.cols - m.x; x += step) {
            if (a.alpha.at<uchar>(y, x) < 128)
                continue;
            for (int k = 0; k < 4; ++k) {
                const int variant = k % 2;
                for (int f = 0; f < F; ++f)
                    v[static_cast<std::size_t>(f)] =
                        k < 2 ? a.featureValue(x, y, f, variant, extra) : b.featureValue(y, x, f, variant, extra);
                // Doubling the angle gives a direction and its opposite the same vote, so they do
                // not cancel in a leaf's mean.
                samples->add_pair(v.data(), vote_byte(L * std::cos(2 * rolls[k])),
                                  vote_byte(L * std::sin(2 * rolls[k])));
            }
        }
}

// Both trees must have the same nodes, since a leaf's x and y are read at the same index; the
// assertion compares only their number.
void OrientationSamples::s_vote_leaves(const IrisDetector::ParametersOrientation& params,
                                       TreeClassifier<unsigned short>* x, TreeClassifier<unsigned short>* y)
{
    CV_Assert(x->nodes.size() == y->nodes.size());
    const double p = params.voteNormPower;
    CV_Assert(std::fabs(1 - 2 * p) > 1e-6);
    // With this exponent, length^(1 - 2p) grows in proportion to the mean vote's length until the
    // cap. For p = 0.25 it is 2, so a half-length mean gives K / 4; for p = 1 it is -1, and the
    // same mean gives 2K.
    const double exponent = 1 / (1 - 2 * p);
    // The 1.5 leaves room for rounding, which lengthens a vote by at most about 0.71.
    const double K = p > 0.5 ? 12.0 : std::min(127.0, std::sqrt(std::max(0.0, static_cast<double>(params.maxVoteLengthSquared))) - 1.5);
    for (std::size_t k = 0; k < x->nodes.size(); ++k) {
        if (x->nodes[k].child != 0)
            continue;
        const double mx = x->nodes[k].value - 127.0, my = y->nodes[k].value - 127.0;
        const double m = std::hypot(mx, my);
        double length = 0;
        // A mean shorter than 1 has no reliable direction and becomes the zero vote, 127 in both
        // trees.
        if (m >= 1 && K > 0)
            length = std::min(127.0, K * std::pow(std::min(1.0, m / s_vote_length), exponent));
        x->nodes[k].value = vote_byte(length * mx / std::max(m, 1.0));
        y->nodes[k].value = vote_byte(length * my / std::max(m, 1.0));
    }
}

}  // namespace EyeTrees
