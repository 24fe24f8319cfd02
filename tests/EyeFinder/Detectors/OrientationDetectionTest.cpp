// The face-roll stage with hand-made 16-bit trees over the difference
// features: a tree that votes for "upright" where the vertical difference
// is strong gives roll 0 on horizontal stripes and a quarter turn on
// vertical ones (through the transposed votes); neutral trees, rejected
// votes and an invalid picture give 0; the pixel vectors, margins (their
// swap and clamp), the sparse sampling, the tint colours and the canvas.
#include "EyeFinder/Detectors/OrientationDetection.h"

#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/DiffFeatures/DiffFeatures.h"
#include "EyeFinder/Trees/Trees.h"
#include "tests/EyeFinder/Detectors/TreeFixtures.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace IrisDetector;
using ShortTree = TreeClassifier<unsigned short>;
using ShortTrees = std::vector<ShortTree>;

namespace {

// (feature, value) records; feature -1 is a leaf.
ShortTree short_tree(const std::vector<std::pair<int, int>>& nodes)
{
    std::vector<unsigned char> bytes;
    for (const auto& n : nodes) {
        const int code = n.first + 1;
        bytes.push_back(static_cast<unsigned char>(code & 0xff));
        bytes.push_back(static_cast<unsigned char>(code >> 8));
        bytes.push_back(static_cast<unsigned char>(n.second));
    }
    ShortTree t;
    EXPECT_TRUE(readTree(t, bytes.data(), bytes.size()));
    return t;
}

ParametersOrientation parameters()
{
    ParametersOrientation p;
    p.targetEyeDistance = 50;
    p.diffFeatures.blueWeight = 0.333;
    p.diffFeatures.redWeight = 0.333;
    p.diffFeatures.firstLevelStep = 1;
    p.diffFeatures.windowRad = 1;
    p.diffFeatures.numLevels = 1;
    p.maxVoteLengthSquared = 100000;
    p.voteNormPower = 0.5;
    p.sumNormPower = 0.5;
    p.marginX = 0;
    p.marginY = 0;
    return p;
}

// The index of pair (i, j) of the 3 x 3 disc's points (numbered by rows,
// then columns: (0, -1) is point 1, (0, 1) point 7, (-1, 0) point 3),
// pairs (i, j > i) in order.
int pair_index(int i, int j)
{
    int k = 0;
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b) {
            if (a == i && b == j)
                return k;
            ++k;
        }
    return -1;
}

// X: 177 (an upright vote) where the vertical difference upper - lower is
// below -10 or above 10, else 127.
ShortTree upright_tree()
{
    const int f = pair_index(1, 7);
    return short_tree({{f, 117}, {-1, 177}, {f, 137}, {-1, 127}, {-1, 177}});
}

ShortTree neutral()
{
    return short_tree({{-1, 127}});
}

// Rows (or columns) a ramp of 6 grey levels per pixel.
cv::Mat ramp(const cv::Size& size, bool along_rows)
{
    cv::Mat m(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const int g = 20 + 6 * (along_rows ? y : x);
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(g, g, g);
        }
    return m;
}

}  // namespace

TEST(OrientationStage, StripesGiveTheirRoll)
{
    eyetest::StageGuard guard;
    set_interpolate_feature_maps(false);
    const ParametersOrientation p = parameters();
    const ShortTrees X{upright_tree()}, Y{neutral()};
    struct Case {
        const char* what;
        cv::Mat image;
        double expected_abs;
    };
    const std::vector<Case> cases = {
        {"grey changing down the rows", ramp(cv::Size(40, 30), true), 0.0},
        {"grey changing along the columns", ramp(cv::Size(30, 40), false), pi / 2},
        {"flat", cv::Mat(30, 40, CV_8UC3, cv::Scalar(90, 90, 90)), 0.0},
    };
    for (const Case& c : cases) {
        const SourceImage image(c.image, 0, {}, 50);
        const double theta = detectOrientation<DiffFeatures>(image, p, X, Y, nullptr);
        EXPECT_NEAR(std::fabs(theta), c.expected_abs, 1e-12) << c.what;
    }
    // Neutral trees, rejected votes and an invalid picture: 0.
    const cv::Mat rows = ramp(cv::Size(40, 30), false);
    EXPECT_EQ(detectOrientation<DiffFeatures>(SourceImage(rows, 0, {}, 50), p, ShortTrees{neutral()}, Y, nullptr), 0);
    ParametersOrientation short_votes = p;
    short_votes.maxVoteLengthSquared = 50 * 50 - 1;
    EXPECT_EQ(detectOrientation<DiffFeatures>(SourceImage(rows, 0, {}, 50), short_votes, X, Y, nullptr), 0);
    cv::Mat transparent(30, 40, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    cv::Mat planes[4];
    cv::split(rows, planes);
    planes[3] = cv::Mat(30, 40, CV_8UC1, cv::Scalar(127));
    cv::merge(planes, 4, transparent);
    EXPECT_EQ(detectOrientation<DiffFeatures>(SourceImage(transparent, 0, {}, 50), p, X, Y, nullptr), 0);
    planes[3].setTo(128);
    cv::merge(planes, 4, transparent);
    EXPECT_NEAR(std::fabs(detectOrientation<DiffFeatures>(SourceImage(transparent, 0, {}, 50), p, X, Y, nullptr)),
                pi / 2, 1e-12);
    // Unequal or empty lists are refused.
    EXPECT_THROW(detectOrientation<DiffFeatures>(SourceImage(rows, 0, {}, 50), p, X, ShortTrees{}, nullptr),
                 cv::Exception);
    EXPECT_THROW(detectOrientation<DiffFeatures>(SourceImage(rows, 0, {}, 50), p, ShortTrees{}, ShortTrees{}, nullptr),
                 cv::Exception);
}

TEST(OrientationStage, Margins)
{
    struct Case {
        cv::Size size;
        int mx, my;
        cv::Point expected;
    };
    const std::vector<Case> cases = {
        {{41, 21}, 8, 2, {8, 2}},       // landscape: the larger margin along x
        {{21, 41}, 8, 2, {2, 8}},       // portrait: swapped
        {{30, 30}, 2, 8, {2, 8}},       // square: the smaller along x
        {{30, 30}, 8, 2, {2, 8}},
        {{31, 21}, 1000, 1000, {15, 10}},  // clamped to the middle
        {{32, 22}, 1000, 5, {15, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orientationMargins(c.size, c.mx, c.my), c.expected) << c.size << " " << c.mx << " " << c.my;
}

TEST(OrientationStage, PixelVectorsWhereEvaluated)
{
    const cv::Mat img = ramp(cv::Size(23, 17), true);
    ParametersOrientation p = parameters();
    p.marginX = 4;
    p.marginY = 2;  // rows 0 and 16 (replicated border: no vote) left out
    const DiffFeatures a(img, false, p.diffFeatures, cv::Rect(), cv::Mat());
    cv::Mat t;
    cv::transpose(img, t);
    const DiffFeatures b(t, false, p.diffFeatures, cv::Rect(), cv::Mat());
    for (const int step : {1, 2}) {
        cv::Mat field;
        const cv::Vec2d s =
            orientationSums(a, b, a.alpha, {}, p, ShortTrees{upright_tree()}, ShortTrees{neutral()}, step, &field);
        ASSERT_EQ(field.size(), img.size());
        double sx = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const bool evaluated = x >= 4 && x < 19 && y >= 2 && y < 15 && (x - 4) % step == 0 &&
                                       (y - 2) % step == 0;
                // Two unit votes (direct and mirrored) along +x, normalised
                // to length 2, then by 2.
                const cv::Vec2d expected = evaluated ? cv::Vec2d(1, 0) : cv::Vec2d(0, 0);
                EXPECT_EQ(field.at<cv::Vec2d>(y, x), expected) << x << " " << y << " step " << step;
                if (evaluated) {
                    double wx = (x - 4 + 1) / 16.0, wy = (y - 2 + 1) / 14.0;
                    sx += wx * (1 - wx) * wy * (1 - wy);
                }
            }
        EXPECT_NEAR(s[0], sx, 1e-12);
        EXPECT_EQ(s[1], 0);
    }
}

TEST(OrientationStage, TintColours)
{
    struct Case {
        cv::Vec2d v;
        cv::Vec3b expected;
    };
    const std::vector<Case> cases = {
        {{1, 0}, {0, 128, 128}},     // along x: halfway from red to green
        {{-3, 0}, {255, 0, 0}},      // against x: blue
        {{0.5, 0}, {5, 74, 79}},     // half-way to the colour
        {{0, -1}, {64, 0, 191}},     // a quarter from red to blue
        {{0, 2}, {64, 191, 0}},      // a quarter from green to blue
        {{0, 0}, {10, 20, 30}},      // nothing
    };
    for (const Case& c : cases) {
        cv::Vec3b px(10, 20, 30);
        tintByVector(px, c.v);
        EXPECT_EQ(px, c.expected) << c.v;
    }
}

TEST(OrientationStage, CanvasSparseSamplingAndTeams)
{
    eyetest::StageGuard guard;
    const ParametersOrientation p = parameters();
    const cv::Mat img = ramp(cv::Size(80, 36), true);
    // The picture's eye distance twice the stage's: a half-size working copy.
    const SourceImage image(img, 0, {}, 100);
    cv::Mat canvas;
    set_interpolate_feature_maps(false);
    EXPECT_EQ(detectOrientation<DiffFeatures>(image, p, ShortTrees{upright_tree()}, ShortTrees{neutral()}, &canvas), 0);
    ASSERT_EQ(canvas.size(), cv::Size(40, 18));
    ASSERT_EQ(canvas.type(), CV_8UC3);
    // Away from the roll line (rows 8.5 -+ 1, its smoothing reaching a
    // row or two further), every pixel votes (the
    // working ramp is steep enough even at the replicated border) and
    // carries the tint of (1, 0).
    for (const int y : {0, 3, 5, 13, 17})
        for (const int x : {0, 5, 39})
            EXPECT_EQ(canvas.at<cv::Vec3b>(y, x), cv::Vec3b(0, 128, 128)) << x << " " << y;
    cv::Mat half;
    cv::resize(img, half, cv::Size(40, 18), 0, 0, cv::INTER_AREA);
    // The line darkens the centre rows.
    EXPECT_LT(canvas.at<cv::Vec3b>(8, 20)[1], 128);
    EXPECT_LT(canvas.at<cv::Vec3b>(9, 20)[1], 128);
    // Sparse sampling: every second pixel tinted.
    set_interpolate_feature_maps(true);
    cv::Mat sparse;
    detectOrientation<DiffFeatures>(image, p, ShortTrees{upright_tree()}, ShortTrees{neutral()}, &sparse);
    EXPECT_EQ(sparse.at<cv::Vec3b>(2, 4), cv::Vec3b(0, 128, 128));
    EXPECT_EQ(sparse.at<cv::Vec3b>(3, 5), half.at<cv::Vec3b>(3, 5));
    // The same angle on one thread and on all cores.
    set_interpolate_feature_maps(false);
    const cv::Mat big = ramp(cv::Size(400, 60), false);
    ParametersOrientation q = p;
    q.voteNormPower = 0.3;
    const ShortTrees x2{upright_tree(), upright_tree()}, y2{neutral(), short_tree({{pair_index(3, 5), 130},
                                                                                     {-1, 100},
                                                                                     {-1, 150}})};
    omp_set_num_threads(1);
    const double one = detectOrientation<DiffFeatures>(SourceImage(big, 0, {}, 50), q, x2, y2, nullptr);
    omp_set_num_threads(guard.threads);
    const double all = detectOrientation<DiffFeatures>(SourceImage(big, 0, {}, 50), q, x2, y2, nullptr);
    EXPECT_EQ(one, all);
}
