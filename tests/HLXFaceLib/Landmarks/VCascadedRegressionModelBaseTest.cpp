// The face-patch resampling, checked against a reference built here from
// OpenCV alone (GaussianBlur with replicated borders, warpAffine with the
// similarity worked out from the rectangle's geometry), in both of its
// branches, on colour and grey pictures, rotated and cut by the picture's
// edge, plus hand values and refused input.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using HLXFaceLib::VCascadedRegressionModelBase;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const double kSigmaDiv = 2.355;

VImage textured_image(unsigned rows, unsigned cols, unsigned layers, unsigned seed)
{
    VImage im(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                const double v = 128 + 90 * std::sin(0.13 * c + 0.8 * l) * std::cos(0.1 * r - 0.3 * l) + noise(gen);
                im.set(r, c, l, static_cast<unsigned char>(std::min(255.0, std::max(0.0, v))));
            }
    return im;
}

// The forward map of the square rectangle (centre, side, angle) onto the
// n x n square: p -> (n / side) R(-angle) (p - centre) + (n / 2, n / 2).
cv::Mat square_map(double cx, double cy, double side, double angle, int n)
{
    const double k = n / side, c = std::cos(angle), s = std::sin(angle);
    cv::Mat m(2, 3, CV_64F);
    m.at<double>(0, 0) = k * c;
    m.at<double>(0, 1) = k * s;
    m.at<double>(1, 0) = -k * s;
    m.at<double>(1, 1) = k * c;
    m.at<double>(0, 2) = n / 2.0 - (k * c * cx + k * s * cy);
    m.at<double>(1, 2) = n / 2.0 - (-k * s * cx + k * c * cy);
    return m;
}

int odd_kernel(double sigma)
{
    int k = int(2.5 * sigma);
    return k % 2 == 0 ? k + 1 : k;
}

cv::Mat blurred(const cv::Mat& plane, double sigma)
{
    const int k = odd_kernel(sigma);
    cv::Mat out;
    cv::GaussianBlur(plane, out, cv::Size(k, k), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

cv::Mat warped(const cv::Mat& plane, const cv::Mat& map, int n)
{
    cv::Mat out;
    cv::warpAffine(plane, out, map, cv::Size(n, n), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

// The patch of one layer as the two branches define it.
cv::Mat reference_patch(const cv::Mat& plane, double cx, double cy, double side, double angle, int n)
{
    const double f = side / n;
    if (f < 2)
        return warped(blurred(plane, f / kSigmaDiv), square_map(cx, cy, side, angle, n), n);
    const int m = 2 * n + 4;
    const cv::Mat fine = blurred(warped(plane, square_map(cx, cy, side * (n + 2.0) / n, angle, m), m), 2 / kSigmaDiv);
    cv::Mat out(n, n, CV_8U);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            out.at<unsigned char>(j, k) = fine.at<unsigned char>(2 * j + 2, 2 * k + 2);
    return out;
}

struct Difference
{
    int worst = 0;
    double mean = 0;
};

Difference compare(const VImage& got, const VImage& image, double cx, double cy, double side, double angle, int n)
{
    Difference d;
    const std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    double total = 0;
    for (unsigned l = 0; l < image.inq_no_layers(); ++l) {
        const cv::Mat want = reference_patch(planes[l], cx, cy, side, angle, n);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const int diff = std::abs(int(got.inq(unsigned(j), unsigned(k), l)) - int(want.at<unsigned char>(j, k)));
                d.worst = std::max(d.worst, diff);
                total += diff;
            }
    }
    d.mean = total / (double(n) * n * image.inq_no_layers());
    return d;
}

}  // namespace

TEST(VCascadedRegressionModelBase, ResampleAgainstOpenCVReference)
{
    const VImage colour = textured_image(240, 320, 3, 7);
    const VImage grey = textured_image(200, 260, 1, 9);
    const struct {
        double cx, cy, side, angle;
        int n;
    } cases[] = {
        {160.0, 120.0, 60.0, 0.3, 48},    // f 1.25: no blur (kernel 1)
        {150.5, 110.25, 95.0, -0.5, 48},  // f 1.98: 3 x 3 blur, then the warp
        {170.0, 115.0, 150.0, 0.2, 48},   // f 3.1: fine sampling, blur, every second pixel
        {140.0, 100.0, 96.0, 0.0, 48},    // f exactly 2: the second branch
        {300.0, 20.0, 120.0, 0.7, 40},    // partly outside the picture
        {120.0, 130.0, 70.0, 2.9, 80},    // nearly upside down, f below 1
    };
    for (const auto& c : cases)
        for (const VImage* image : {&colour, &grey}) {
            const VRect rect(VPoint2D(c.cx, c.cy), c.side, c.side, c.angle);
            const VImage got = VCascadedRegressionModelBase::resample_image_for_ff(*image, rect, c.n, kSigmaDiv);
            ASSERT_EQ(got.inq_no_rows(), unsigned(c.n));
            ASSERT_EQ(got.inq_no_cols(), unsigned(c.n));
            ASSERT_EQ(got.inq_no_layers(), image->inq_no_layers());
            // The warp's matrix is single precision in the library: its
            // interpolation weights may differ by a step here and there.
            const Difference d = compare(got, *image, c.cx, c.cy, c.side, c.angle, c.n);
            EXPECT_LE(d.worst, 2) << c.side << " " << c.angle << " layers " << image->inq_no_layers();
            EXPECT_LT(d.mean, 0.05) << c.side << " " << c.angle << " layers " << image->inq_no_layers();
        }
}

TEST(VCascadedRegressionModelBase, ResampleHandValues)
{
    const VImage image = textured_image(120, 160, 3, 3);
    // One image pixel per patch pixel, on the grid: the sub-image itself
    // (sigma 1 / 2.355 has a 1 x 1 kernel).
    const VImage same = VCascadedRegressionModelBase::resample_image_for_ff(
        image, VRect(VPoint2D(100 + 24, 60 + 24), 48, 48, 0.0), 48, kSigmaDiv);
    ASSERT_EQ(same.inq_no_rows(), 48u);
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned y = 0; y < 48; ++y)
            for (unsigned x = 0; x < 48; ++x)
                ASSERT_EQ(same.inq(y, x, l), image.inq(60 + y, 100 + x, l)) << x << "," << y;

    // A half turn about the rectangle's centre reverses both axes.
    const VImage turned = VCascadedRegressionModelBase::resample_image_for_ff(
        image, VRect(VPoint2D(100 + 24, 60 + 24), 48, 48, M_PI), 48, kSigmaDiv);
    int worst = 0;
    for (unsigned y = 1; y < 47; ++y)
        for (unsigned x = 1; x < 47; ++x)
            worst = std::max(worst, std::abs(int(turned.inq(y, x, 1)) - int(image.inq(60 + 48 - y, 100 + 48 - x, 1))));
    EXPECT_LE(worst, 1);

    // A flat picture stays flat in both branches, and is 0 beyond its edge.
    VImage flat(100, 100, 1);
    for (unsigned i = 0; i < flat.inq_no_elements(); ++i)
        flat.set(i, 77);
    for (double side : {40.0, 160.0}) {
        const VImage inside = VCascadedRegressionModelBase::resample_image_for_ff(
            flat, VRect(VPoint2D(50, 50), side / 4, side / 4, 0.4), 20, kSigmaDiv);
        EXPECT_EQ(inside.inq(10, 10), 77) << side;
        const VImage beyond = VCascadedRegressionModelBase::resample_image_for_ff(
            flat, VRect(VPoint2D(400, 400), side, side, 0.0), 20, kSigmaDiv);
        EXPECT_EQ(beyond.inq_max_val(), 0) << side;
    }
}

TEST(VCascadedRegressionModelBase, ResampleRefusesBadInput)
{
    const VImage image = textured_image(50, 60, 1, 1);
    const VRect good(VPoint2D(30, 25), 20, 20, 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        VImage image;
        VRect rect;
        int n;
        double sigma_div;
    };
    const Case cases[] = {
        {VImage(), good, 48, kSigmaDiv},
        {image, good, 0, kSigmaDiv},
        {image, good, -5, kSigmaDiv},
        {image, good, VCascadedRegressionModelBase::max_patch_size + 1, kSigmaDiv},
        {image, VRect(VPoint2D(30, 25), 0, 20, 0.0), 48, kSigmaDiv},
        {image, VRect(), 48, kSigmaDiv},
        {image, VRect(VPoint2D(30, 25), 20, 20, nan), 48, kSigmaDiv},
        {image, VRect(VPoint2D(nan, 25), 20, 20, 0.0), 48, kSigmaDiv},
        {image, good, 48, 0.0},
        {image, good, 48, -2.0},
    };
    for (const Case& c : cases) {
        visiontest::Messages messages;
        const VImage out = VCascadedRegressionModelBase::resample_image_for_ff(c.image, c.rect, c.n, c.sigma_div);
        EXPECT_TRUE(out.inq_is_empty()) << c.n << " " << c.sigma_div;
        EXPECT_EQ(messages.count(), 1u) << c.n << " " << c.sigma_div;
    }
}
