// The tool's training samples on a drawn face whose labels are known: the
// upright turn, the seeded augmentation, and each stage's samples against
// counts and offsets worked out from the labels.
#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeTreeSamples.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

using EyeTrees::EyeTreeLearner;
using EyeTrees::EyeTreeSamples;
using EyeTrees::FaceLabels;
using EyeTrees::UprightFace;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Eyes centred at (100, 120) and (200, 120) (d = 100), outer corners 30
// pixels from the centre, inner ones 20; a lens-shaped outline, irises of
// radius 10 at the centres; a noisy 300 x 300 picture.
UprightFace drawn_face()
{
    UprightFace f;
    cv::Mat rgb(300, 300, CV_8UC3);
    cv::randu(rgb, cv::Scalar::all(60), cv::Scalar::all(200));
    cv::Mat planes[4];
    cv::split(rgb, planes);
    planes[3] = cv::Mat(300, 300, CV_8UC1, cv::Scalar(255));
    cv::merge(planes, 4, f.rgba);
    const double cx[2] = {100, 200}, left[2] = {70, 180}, right[2] = {120, 230};
    for (int k = 0; k < 2; ++k) {
        EyeTrees::EyeLabel& e = f.labels.eyes[static_cast<std::size_t>(k)];
        e.centre = cv::Point2d(cx[k], 120);
        e.left_corner = cv::Point2d(left[k], 120);
        e.right_corner = cv::Point2d(right[k], 120);
        for (int i = 0; i <= 8; ++i)
            e.outline.emplace_back(left[k] + (right[k] - left[k]) * i / 8.0, 120 - 12 * std::sin(kPi * i / 8.0));
        for (int i = 7; i >= 1; --i)
            e.outline.emplace_back(left[k] + (right[k] - left[k]) * i / 8.0, 120 + 10 * std::sin(kPi * i / 8.0));
        e.other_corner = 8;
        e.iris_centre = e.centre;
        e.iris_radius = 10;
    }
    f.expected_eye_distance = 100;
    return f;
}

TEST(EyeTreeSamplesTest, DetectionSamplesAreTheSpotDiscsAndAGridOfTheRestInBothPasses)
{
    const UprightFace face = drawn_face();
    const IrisDetector::ParametersEyesDetection& p = IrisDetector::defaultParameters.eyesDetection;
    const int stride = 5;
    EyeTreeLearner::Samples s;
    EyeTreeSamples::s_detection(face, p, stride, &s);
    // The working image: 300 * 84 / 100 = 252 pixels a side; points scale
    // on pixel centres, as the detected eyes do: (p + 0.5) f - 0.5.
    const double f = 252.0 / 300.0, r = std::sqrt(p.expectedSpotArea) * p.targetEyeDistance / std::sqrt(kPi);
    long long inside = 0, grid = 0;
    for (int y = 0; y < 252; ++y)
        for (int x = 0; x < 252; ++x) {
            bool in = false;
            for (double cx : {100.0, 200.0})
                in = in || std::hypot(x - ((cx + 0.5) * f - 0.5), y - (120.5 * f - 0.5)) <= r;
            inside += in;
            grid += !in && x % stride == 0 && y % stride == 0;
        }
    long long positives = 0;
    for (unsigned char t : s.targets) {
        EXPECT_TRUE(t == 0 || t == 255);
        positives += t == 255;
    }
    EXPECT_EQ(positives, 2 * inside);
    EXPECT_EQ(static_cast<long long>(s.no_samples()), 2 * (inside + grid));
}

TEST(EyeTreeSamplesTest, CornerTargetsAreTheOffsetsToTheirCornersInEveryBank)
{
    const UprightFace face = drawn_face();
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    std::array<EyeTreeLearner::Samples, 4> banks;
    EyeTreeSamples::s_corners(face, params, 1, &banks);
    // Target minus position byte: the corner's offset from the eye centre
    // at the corner stage's scale (1.7): outer corners 30 * 1.7 = 51 pixels
    // outwards (read as left-eye offsets: -51), inner ones 34 inwards;
    // vertically 0. The position bytes follow the caller's one extra byte.
    const std::size_t tail = static_cast<std::size_t>(params.cornersDetection.edgeFeatures.numLevels) * 55 + 1;
    const int expected[4] = {-51, 0, 34, 0};  // OX, OY, IX, IY
    for (std::size_t b = 0; b < 4; ++b) {
        ASSERT_GT(banks[b].no_samples(), 100u) << b;
        const std::size_t position = tail + (b % 2);
        for (std::size_t i = 0; i < banks[b].no_samples(); ++i)
            ASSERT_EQ(int(banks[b].targets[i]) - int(banks[b].vectors[i * 256 + position]), expected[b])
                << "bank " << b << " sample " << i;
    }
    // Both eyes feed every bank: as many outer as inner samples, give or take
    // the eyes' centre columns.
    EXPECT_NEAR(double(banks[0].no_samples()), double(banks[2].no_samples()), 0.1 * banks[0].no_samples());
}

// Started from the corners' midpoints (95, 120) and (205, 120), as the
// front end starts the corner stage without eye detection, in place of the
// eye centres (100, 120) and (200, 120): target minus position byte is the
// corner's offset from the rounded midpoint at the stage's scale, worked
// out here per eye (the right eye read mirrored), and both eyes give theirs.
TEST(EyeTreeSamplesTest, CornerSamplesFromTheCornersMidpoints)
{
    const UprightFace face = drawn_face();
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    std::array<EyeTreeLearner::Samples, 4> banks;
    EyeTreeSamples::s_corners(face, params, 1, &banks, EyeTreeSamples::CornerStart::corner_midpoints);
    const double f = params.cornersDetection.targetEyeDistance / 100;
    const auto at = [f](double x) { return (x + 0.5) * f - 0.5; };
    // Left eye: corners 70 (outer) and 120, midpoint 95; right eye: 180
    // (inner) and 230, midpoint 205. A corner's rounded stage position less
    // the rounded midpoint (left eye), or the negative (right eye, mirrored).
    const double lm = std::rint(at(95)), rm = std::rint(at(205));
    const int outer[2] = {int(std::rint(at(70)) - lm), int(rm - std::rint(at(230)))};
    const int inner[2] = {int(std::rint(at(120)) - lm), int(rm - std::rint(at(180)))};
    const std::size_t tail = static_cast<std::size_t>(params.cornersDetection.edgeFeatures.numLevels) * 55 + 1;
    for (std::size_t b = 0; b < 4; ++b) {
        SCOPED_TRACE("bank " + std::to_string(b));
        ASSERT_GT(banks[b].no_samples(), 100u);
        const std::size_t position = tail + (b % 2);
        std::set<int> offsets;
        for (std::size_t i = 0; i < banks[b].no_samples(); ++i)
            offsets.insert(int(banks[b].targets[i]) - int(banks[b].vectors[i * 256 + position]));
        if (b % 2 == 1)
            EXPECT_EQ(offsets, std::set<int>{0});
        else
            EXPECT_EQ(offsets, (b == 0 ? std::set<int>{outer[0], outer[1]} : std::set<int>{inner[0], inner[1]}));
    }
    // The midpoints lie 5 pixels nearer the outer corners than the centres.
    EXPECT_EQ(outer[0], -43);
    EXPECT_EQ(inner[1], 43);
}

TEST(EyeTreeSamplesTest, IrisSamplesLieInsideTheEyeSamples)
{
    const UprightFace face = drawn_face();
    EyeTreeLearner::Samples eye, iris;
    EyeTreeSamples::s_segmentation(face, IrisDetector::defaultParameters, 1, &eye, &iris);
    ASSERT_EQ(eye.no_samples(), iris.no_samples());
    long long in_eye = 0, in_iris = 0;
    for (std::size_t i = 0; i < eye.no_samples(); ++i) {
        ASSERT_TRUE(iris.targets[i] == 0 || eye.targets[i] == 255) << i;
        EXPECT_EQ(0, std::memcmp(&eye.vectors[i * 256], &iris.vectors[i * 256], 256));
        in_eye += eye.targets[i] == 255;
        in_iris += iris.targets[i] == 255;
    }
    // At 1.98 times, two eyes, both passes: the lens (two half-sine arcs)
    // is (2 / pi) 50 x 22 * 1.98^2 pixels an eye; the iris disc of radius
    // 19.8 within it loses a little at the bottom, and its drawn rim (a
    // pixel wide) adds at most pi ((r + 1)^2 - r^2).
    const double lens = 2 * 2 * (2 / kPi) * (50 * 1.98) * (22 * 1.98);
    const double disc = 2 * 2 * kPi * 19.8 * 19.8, rimmed = 2 * 2 * kPi * 20.8 * 20.8;
    EXPECT_NEAR(double(in_eye), lens, 0.1 * lens);
    EXPECT_LT(double(in_iris), rimmed);
    EXPECT_GT(double(in_iris), 0.8 * disc);
}

// The iris sets: the radius and pupil trees learn on the pixels of the
// centre trees (the radius step reads the centre search's good pixels,
// which may lie on the eye white beside the iris): every eye pixel within
// 1.25 iris radii of the centre, both passes, the radius target 127 times
// the distance in radii (above 127 beyond the iris), the pupil target the
// eye's ratio. Counts against the drawn lens and disc sampled here.
TEST(EyeTreeSamplesTest, IrisRadiusAndPupilSamplesAreTheCentreSamples)
{
    UprightFace face = drawn_face();
    for (EyeTrees::EyeLabel& e : face.labels.eyes)
        e.pupil_ratio = 0.4;
    EyeTreeLearner::Samples eye, iris;
    EyeTrees::IrisSamples sets;
    EyeTreeSamples::s_segmentation(face, IrisDetector::defaultParameters, 1, &eye, &iris, &sets);
    ASSERT_GT(sets.dx.no_samples(), 0u);
    ASSERT_EQ(sets.dy.no_samples(), sets.dx.no_samples());
    ASSERT_EQ(sets.radius.no_samples(), sets.dx.no_samples());
    ASSERT_EQ(sets.pupil.no_samples(), sets.dx.no_samples());
    // The working scale: the processing stage's eye distance over 100.
    const double f = IrisDetector::defaultParameters.eyeProcessing.targetEyeDistance / 100;
    const double R = 10 * f;
    // Level bytes, the caller's byte, side and corner offsets; the radius
    // set's two quadrant bytes follow.
    const std::size_t shared = 4 * 55 + 1 + 5;
    int beyond = 0;
    for (std::size_t i = 0; i < sets.dx.no_samples(); ++i) {
        ASSERT_EQ(0, std::memcmp(&sets.dx.vectors[i * 256], &sets.radius.vectors[i * 256], shared)) << i;
        ASSERT_EQ(0, std::memcmp(&sets.radius.vectors[i * 256], &sets.pupil.vectors[i * 256], 256)) << i;
        // The offset to the centre from the centre targets (thirds of a pixel).
        const double ox = (sets.dx.targets[i] - 127) / 3.0, oy = (sets.dy.targets[i] - 127) / 3.0;
        EXPECT_NEAR(sets.radius.targets[i], 127 * std::hypot(ox, oy) / R, 2.0) << i;
        EXPECT_LE(sets.radius.targets[i], 127 * 1.25 + 1) << i;
        EXPECT_EQ(sets.pupil.targets[i], 102) << i;
        beyond += sets.radius.targets[i] > 127 + 2;
    }
    // Working pixels (pixel centres: p = (x + 0.5) / f - 0.5 in the face)
    // inside the lens (the outline's two half-sine arcs) and within 1.25
    // radii of the iris centre, and those beyond one radius; both eyes,
    // both passes.
    long long near = 0, outside = 0;
    const double cx[2] = {100, 200}, left[2] = {70, 180}, right[2] = {120, 230};
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x) {
                const double px = (x + 0.5) / f - 0.5, py = (y + 0.5) / f - 0.5;
                if (px <= left[k] || px >= right[k])
                    continue;
                const double arc = std::sin(kPi * (px - left[k]) / (right[k] - left[k]));
                if (py < 120 - 12 * arc || py > 120 + 10 * arc)
                    continue;
                const double r = std::hypot(px - cx[k], py - 120) * f;
                near += r <= 1.25 * R;
                outside += r <= 1.25 * R && r > R;
            }
    EXPECT_NEAR(double(sets.radius.no_samples()), 2.0 * near, 0.05 * 2 * near);
    EXPECT_NEAR(double(beyond), 2.0 * outside, 0.15 * 2 * outside);
}

// The radius (or centre) trees may also learn on the lids: with radius_beyond_outline
// the centre and pupil sets stay as they were, the radius set keeps its
// samples in order and gains, in both passes, the pixels within 1.25 iris
// radii of the centre outside the eye outline (here above and below the
// drawn lens, all inside the bounding ellipses), their targets again 127
// times the distance in radii.
TEST(EyeTreeSamplesTest, RadiusSamplesBeyondTheOutlineAddTheLidsWithinTheSameReach)
{
    UprightFace face = drawn_face();
    for (EyeTrees::EyeLabel& e : face.labels.eyes)
        e.pupil_ratio = 0.4;
    EyeTreeLearner::Samples eye, iris, eye2, iris2;
    EyeTrees::IrisSamples plain, wide;
    EyeTreeSamples::s_segmentation(face, IrisDetector::defaultParameters, 1, &eye, &iris, &plain);
    EyeTreeSamples::s_segmentation(face, IrisDetector::defaultParameters, 1, &eye2, &iris2, &wide, true);
    EXPECT_EQ(eye.vectors, eye2.vectors);
    EXPECT_EQ(iris.targets, iris2.targets);
    EXPECT_EQ(plain.dx.vectors, wide.dx.vectors);
    EXPECT_EQ(plain.dx.targets, wide.dx.targets);
    EXPECT_EQ(plain.dy.targets, wide.dy.targets);
    EXPECT_EQ(plain.pupil.vectors, wide.pupil.vectors);
    EXPECT_EQ(plain.pupil.targets, wide.pupil.targets);
    // The plain radius samples, in order, among the wide ones.
    std::size_t j = 0;
    for (std::size_t i = 0; i < wide.radius.no_samples() && j < plain.radius.no_samples(); ++i)
        if (wide.radius.targets[i] == plain.radius.targets[j] &&
            std::memcmp(&wide.radius.vectors[i * 256], &plain.radius.vectors[j * 256], 256) == 0)
            ++j;
    EXPECT_EQ(j, plain.radius.no_samples());
    for (unsigned char t : wide.radius.targets)
        EXPECT_LE(t, 127 * 1.25 + 1);
    const double f = IrisDetector::defaultParameters.eyeProcessing.targetEyeDistance / 100;
    const double R = 10 * f;
    long long lids = 0;
    const double cx[2] = {100, 200}, left[2] = {70, 180}, right[2] = {120, 230};
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x) {
                const double px = (x + 0.5) / f - 0.5, py = (y + 0.5) / f - 0.5;
                if (std::hypot(px - cx[k], py - 120) * f > 1.25 * R)
                    continue;
                const double arc = px <= left[k] || px >= right[k] ? 0 : std::sin(kPi * (px - left[k]) / (right[k] - left[k]));
                lids += py < 120 - 12 * arc || py > 120 + 10 * arc;
            }
    ASSERT_GT(lids, 0);
    const double added = double(wide.radius.no_samples()) - double(plain.radius.no_samples());
    EXPECT_NEAR(added, 2.0 * lids, 0.1 * 2 * lids);

    // The centre trees the same way when asked: the radius and pupil sets
    // then stay as they were, the centre sets gain the lid pixels, every
    // offset within 1.25 radii.
    EyeTrees::IrisSamples centre;
    EyeTreeSamples::s_segmentation(face, IrisDetector::defaultParameters, 1, &eye2, &iris2, &centre, false, true);
    EXPECT_EQ(plain.radius.vectors, centre.radius.vectors);
    EXPECT_EQ(plain.pupil.targets, centre.pupil.targets);
    ASSERT_EQ(centre.dx.no_samples(), centre.dy.no_samples());
    EXPECT_NEAR(double(centre.dx.no_samples()) - double(plain.dx.no_samples()), 2.0 * lids, 0.1 * 2 * lids);
    for (std::size_t i = 0; i < centre.dx.no_samples(); ++i)
        EXPECT_LE(std::hypot((centre.dx.targets[i] - 127) / 3.0, (centre.dy.targets[i] - 127) / 3.0), 1.25 * R + 1)
            << i;
}

TEST(EyeTreeSamplesTest, UprightTurnLevelsTheEyesAndTheAugmentationRepeatsItself)
{
    cv::Mat bgr(400, 400, CV_8UC3);
    cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(255));
    FaceLabels labels = drawn_face().labels;
    // Turn the labels by 20 degrees about (150, 120) into the picture's frame.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(150, 120), 20, 1.0);
    labels = labels.inq_mapped(turn);
    const UprightFace up = EyeTreeSamples::s_upright(bgr, labels, 0, 1);
    const int side = up.rgba.cols;
    EXPECT_EQ(side, 320);
    EXPECT_NEAR(up.labels.eyes[0].centre.y, up.labels.eyes[1].centre.y, 1e-9);
    EXPECT_NEAR(up.labels.inq_eye_distance(), 100, 1e-9);
    EXPECT_NEAR((up.labels.eyes[0].centre.x + up.labels.eyes[1].centre.x) / 2, side * 0.5, 1e-9);
    EXPECT_NEAR(up.labels.eyes[0].centre.y, side * 0.4, 1e-9);
    EXPECT_NEAR(up.labels.eyes[0].iris_radius, 10, 1e-9);
    EXPECT_EQ(up.expected_eye_distance, up.labels.inq_eye_distance());

    const UprightFace a = EyeTreeSamples::s_augmented(bgr, labels, 5, 3), b = EyeTreeSamples::s_augmented(bgr, labels, 5, 3);
    const UprightFace c = EyeTreeSamples::s_augmented(bgr, labels, 5, 4);
    const UprightFace plain = EyeTreeSamples::s_augmented(bgr, labels, 5, 0);
    EXPECT_EQ(cv::norm(a.rgba, b.rgba, cv::NORM_INF), 0);
    EXPECT_EQ(a.expected_eye_distance, b.expected_eye_distance);
    EXPECT_EQ(cv::norm(plain.rgba, up.rgba, cv::NORM_INF), 0);
    EXPECT_TRUE(a.rgba.size() != c.rgba.size() || cv::norm(a.rgba, c.rgba, cv::NORM_INF) > 0);
    // Augmented copies are turned by at most 8 degrees and told an eye
    // distance 1 / 1.2 to 1 / 0.85 of the true one.
    for (int copy = 1; copy < 20; ++copy) {
        const UprightFace g = EyeTreeSamples::s_augmented(bgr, labels, 9, copy);
        const cv::Point2d d = g.labels.eyes[1].centre - g.labels.eyes[0].centre;
        EXPECT_LE(std::abs(std::atan2(d.y, d.x)), 8 * kPi / 180 + 1e-9);
        const double ratio = g.labels.inq_eye_distance() / g.expected_eye_distance;
        EXPECT_GE(ratio, 0.85 - 1e-9);
        EXPECT_LE(ratio, 1.2 + 1e-9);
    }
}

}  // namespace
