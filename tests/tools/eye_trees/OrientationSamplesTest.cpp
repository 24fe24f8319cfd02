// The face-roll stage's training samples and leaves: a crop's roll is the
// eye line's angle after the turn; the four reads of a pixel carry the
// doubled rolls phi, -phi, pi/2 - phi, phi - pi/2; rewritten leaves give the
// stage normalised votes in proportion to the leaves' mean votes, for both
// settings tables.
#include "tools/eye_trees/OrientationSamples.h"

#include "EyeFinder/Trees/ParametersAll.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using EyeTrees::OrientationSamples;

namespace {

constexpr double kPi = 3.14159265358979323846;

EyeTrees::FaceLabels level_eyes()
{
    EyeTrees::FaceLabels l;
    l.eyes[0].centre = {80, 100};
    l.eyes[0].left_corner = {65, 100};
    l.eyes[0].right_corner = {95, 100};
    l.eyes[1].centre = {160, 100};
    l.eyes[1].left_corner = {145, 100};
    l.eyes[1].right_corner = {175, 100};
    return l;
}

TreeClassifier<unsigned short> leaf(int value)
{
    TreeClassifier<unsigned short> t;
    t.nodes.resize(1);
    t.nodes[0].value = static_cast<unsigned char>(value);
    return t;
}

}  // namespace

TEST(OrientationSamplesTest, CropsAndTargets)
{
    cv::Mat picture(200, 240, CV_8UC3);
    cv::randu(picture, 0, 255);
    for (double degrees : {0.0, 30.0, -40.0}) {
        SCOPED_TRACE(degrees);
        const OrientationSamples::Crop crop = OrientationSamples::s_crop(picture, level_eyes(), degrees * kPi / 180);
        EXPECT_NEAR(crop.roll, degrees * kPi / 180, 1e-9);
        // The outer corners 110 apart: the finder's region and distance.
        const double c = std::fabs(std::cos(degrees * kPi / 180)), s = std::fabs(std::sin(degrees * kPi / 180));
        EXPECT_NEAR(crop.bgr.cols, std::lround(110 * c + 44), 1);
        EXPECT_NEAR(crop.bgr.rows, std::lround(110 * s + 88), 1);
        EXPECT_NEAR(crop.expected_eye_distance, 77, 1e-9);
    }
    const IrisDetector::ParametersOrientation& p = IrisDetector::defaultParameters.orientation;
    const OrientationSamples::Crop crop = OrientationSamples::s_crop(picture, level_eyes(), 30 * kPi / 180);
    EyeTrees::EyeTreeLearner::Samples samples;
    OrientationSamples::s_samples(crop, p, 7, &samples);
    ASSERT_EQ(samples.width, static_cast<std::size_t>(OrientationSamples::s_no_features(p)));
    ASSERT_GT(samples.no_samples(), 0u);
    ASSERT_EQ(samples.no_samples() % 4, 0u);
    ASSERT_EQ(samples.second_targets.size(), samples.no_samples());
    // 2 phi = 60 degrees nearly (the working picture's axes are scaled
    // apart by under a pixel's worth).
    const double L = OrientationSamples::s_vote_length;
    const double expected[4][2] = {{L * 0.5, L * 0.866}, {L * 0.5, -L * 0.866}, {-L * 0.5, L * 0.866}, {-L * 0.5, -L * 0.866}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(samples.targets[k] - 127, expected[k][0], 3);
        EXPECT_NEAR(samples.second_targets[k] - 127, expected[k][1], 3);
    }
}

TEST(OrientationSamplesTest, LeavesFollowTheStagesNormalisation)
{
    // Leaves (mean votes) of full and of one-tenth agreement along x, and
    // one of no vote; the stage's vote v |v|^(-2p) must keep the direction
    // and come out ten times smaller for the weaker one.
    const double L = OrientationSamples::s_vote_length;
    for (const IrisDetector::ParametersOrientation* p :
         {&IrisDetector::defaultParameters.orientation, &IrisDetector::defaultParametersAsian.orientation}) {
        SCOPED_TRACE(p->voteNormPower);
        const auto stage_vote = [&](int mx, int my) {
            auto x = leaf(127 + mx), y = leaf(127 + my);
            OrientationSamples::s_vote_leaves(*p, &x, &y);
            const double vx = x.nodes[0].value - 127.0, vy = y.nodes[0].value - 127.0;
            const double q = vx * vx + vy * vy;
            EXPECT_LE(q, p->maxVoteLengthSquared);
            if (q == 0)
                return cv::Vec2d(0, 0);
            const double k = std::pow(q, p->voteNormPower);
            return cv::Vec2d(vx / k, vy / k);
        };
        const cv::Vec2d strong = stage_vote(static_cast<int>(L), 0), weak = stage_vote(static_cast<int>(L / 10), 0);
        EXPECT_GT(strong[0], 0);
        EXPECT_NEAR(strong[1], 0, 1e-12);
        EXPECT_NEAR(weak[0] / strong[0], 0.1, 0.02);
        const cv::Vec2d diagonal = stage_vote(-60, 60);
        EXPECT_NEAR(std::atan2(diagonal[1], diagonal[0]), 3 * kPi / 4, 0.03);
        EXPECT_EQ(stage_vote(0, 0), cv::Vec2d(0, 0));
    }
}
