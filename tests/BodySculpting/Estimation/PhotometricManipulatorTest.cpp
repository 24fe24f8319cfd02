// The photometric blur: the 7-tap weights of a one-pixel cell on an
// impulse, constant pictures kept at every radius, the interior of a real
// photograph against cv::sepFilter2D with the same (normalised) weights, and
// the refusals.
#include "BodySculpting/Estimation/PhotometricManipulator.h"

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

using BodySculpting::PhotometricManipulator;
using HLXVisionLib::VImage;

namespace {

// The weights of a one-pixel cell: trunc(exp(-4 (j - 3)^2 / (3 radius / 2.05)^2) * 3e6).
std::vector<double> cell_one_weights(double radius)
{
    const double s = 3.0 * radius / 2.05;
    std::vector<double> w(7);
    for (int j = 0; j < 7; ++j)
        w[j] = std::trunc(std::exp(-4.0 * (j - 3) * (j - 3) / (s * s)) * 3000000.0);
    return w;
}

}  // namespace

TEST(PhotometricBlur, ImpulseGivesTheSevenTapWeights)
{
    for (double radius : {1.0, 1.5, 2.05}) {
        SCOPED_TRACE(radius);
        // One row: the column pass sees a single sample, so the output is
        // the row pass alone, round(255 w_j / sum w).
        VImage im;
        im.zeros(1, 21, 1);
        im.set(0u, 10u, 255);
        const VImage out = PhotometricManipulator::blur_filter(im, radius);
        ASSERT_EQ(out.inq_no_cols(), 21u);
        const std::vector<double> w = cell_one_weights(radius);
        double sum = 0.0;
        for (double x : w)
            sum += x;
        for (int c = 0; c < 21; ++c) {
            const int j = c - 10 + 3;
            const double expect = (j >= 0 && j < 7) ? std::floor(255.0 * w[j] / sum + 0.5) : 0.0;
            EXPECT_EQ(out.inq(0u, static_cast<unsigned int>(c)), expect) << c;
        }
    }
    // At the border the window shrinks and the weights are renormalised.
    VImage edge;
    edge.zeros(1, 10, 1);
    edge.set(0u, 0u, 200);
    const VImage out = PhotometricManipulator::blur_filter(edge, 1.0);
    const std::vector<double> w = cell_one_weights(1.0);
    const double left = w[3] + w[4] + w[5] + w[6];
    EXPECT_EQ(out.inq(0u, 0u), std::floor(200.0 * w[3] / left + 0.5));
    const double second = w[2] + w[3] + w[4] + w[5] + w[6];
    EXPECT_EQ(out.inq(0u, 1u), std::floor(200.0 * w[2] / second + 0.5));
}

TEST(PhotometricBlur, ConstantPicturesStayConstant)
{
    for (double radius : {0.0, 1.0, 4.0, 9.0, 30.0}) {
        SCOPED_TRACE(radius);
        VImage im(37, 53, 3);
        for (unsigned int l = 0; l < 3; ++l)
            for (unsigned int r = 0; r < 37; ++r)
                for (unsigned int c = 0; c < 53; ++c)
                    im.set(r, c, l, static_cast<unsigned char>(40 + 70 * l));
        const VImage out = PhotometricManipulator::blur_filter(im, radius);
        ASSERT_EQ(out.inq_no_layers(), 3u);
        for (unsigned int l = 0; l < 3; ++l)
            for (unsigned int r = 0; r < 37; ++r)
                for (unsigned int c = 0; c < 53; ++c)
                    ASSERT_EQ(out.inq(r, c, l), 40 + 70 * l) << r << " " << c;
    }
}

TEST(PhotometricBlur, LargeRadiusSmoothsAStepWithoutOvershoot)
{
    // A cell of several pixels: box means, then the phase-weighted
    // interpolation; a step edge becomes a monotone ramp within its range.
    VImage im;
    im.zeros(40, 120, 1);
    for (unsigned int r = 0; r < 40; ++r)
        for (unsigned int c = 60; c < 120; ++c)
            im.set(r, c, 240);
    const VImage out = PhotometricManipulator::blur_filter(im, 12.0);
    for (unsigned int c = 1; c < 120; ++c)
        EXPECT_GE(out.inq(20u, c), out.inq(20u, c - 1)) << c;
    EXPECT_EQ(out.inq(20u, 0u), 0);
    EXPECT_EQ(out.inq(20u, 119u), 240);
    EXPECT_GT(out.inq(20u, 62u), 60);
    EXPECT_LT(out.inq(20u, 57u), 180);
}

TEST(PhotometricBlur, InteriorMatchesOpenCvSeparableFilter)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    ASSERT_FALSE(path.empty());
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage im(bgr, true);
    ASSERT_EQ(im.inq_no_layers(), 3u);
    const VImage out = PhotometricManipulator::blur_filter(im, 1.0);
    const std::vector<double> w = cell_one_weights(1.0);
    double sum = 0.0;
    for (double x : w)
        sum += x;
    cv::Mat k(7, 1, CV_64F);
    for (int j = 0; j < 7; ++j)
        k.at<double>(j) = w[j] / sum;
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    int worst = 0;
    for (int l = 0; l < 3; ++l) {
        // VImage(mat, true) gives layer 0 red: plane 2 of the BGR picture.
        cv::Mat f, ref;
        planes[2 - l].convertTo(f, CV_64F);
        cv::sepFilter2D(f, ref, CV_64F, k, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        for (int r = 3; r < bgr.rows - 3; ++r)
            for (int c = 3; c < bgr.cols - 3; ++c) {
                const int d = std::abs(static_cast<int>(out.inq(static_cast<unsigned int>(r),
                                                                static_cast<unsigned int>(c),
                                                                static_cast<unsigned int>(l))) -
                                       static_cast<int>(std::lround(ref.at<double>(r, c))));
                worst = std::max(worst, d);
            }
    }
    // Each pass rounds to an integer: at most one level apart.
    EXPECT_LE(worst, 1);
}

TEST(PhotometricBlur, RefusalsWarnAndKeepThePicture)
{
    VImage four(5, 6, 4);
    four.set(2u, 2u, 1u, 99);
    {
        visiontest::Messages msg;
        const VImage out = PhotometricManipulator::blur_filter(four, 1.0);
        EXPECT_TRUE(msg.has("PhotometricManipulator::blur_filter -- the image should have 1 or 3 layers\n"));
        ASSERT_EQ(out.inq_no_layers(), 4u);
        EXPECT_EQ(out.inq(2u, 2u, 1u), 99);
    }
    VImage one(5, 6, 1);
    one.set(1u, 1u, 50);
    {
        visiontest::Messages msg;
        const VImage out = PhotometricManipulator::blur_filter(one, std::nan(""));
        EXPECT_TRUE(msg.has("PhotometricManipulator::blur_filter -- the radius is not finite\n"));
        EXPECT_EQ(out.inq(1u, 1u), 50);
        const VImage big = PhotometricManipulator::blur_filter(one, 1e12);
        EXPECT_TRUE(msg.has("PhotometricManipulator::blur_filter -- the radius is too large for the image\n"));
        EXPECT_EQ(big.inq(1u, 1u), 50);
    }
    EXPECT_TRUE(PhotometricManipulator::blur_filter(VImage(), 1.0).inq_is_empty());
}
