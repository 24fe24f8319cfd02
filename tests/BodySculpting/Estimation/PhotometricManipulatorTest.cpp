// The photometric blur: the 7-tap weights of a one-pixel cell on an
// impulse, constant pictures kept at every radius, the interior of a real
// photograph against cv::sepFilter2D with the same (normalised) weights, and
// the refusals.
#include "BodySculpting/Estimation/PhotometricManipulator.h"

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <string>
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

namespace {

// A picture with a gradient, a bright disc and noise, and a mask with a
// feathered blob of partial values, a full block, an isolated pixel and
// zeros elsewhere.
void masked_case(unsigned int rows, unsigned int cols, unsigned int layers, unsigned seed, VImage* image,
                 VImage* mask)
{
    std::mt19937 rng(seed);
    *image = VImage(rows, cols, layers);
    *mask = VImage(rows, cols, 1);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const double dr = r - rows * 0.4, dc = c - cols * 0.6;
            const bool disc = dr * dr + dc * dc < rows * cols * 0.03;
            for (unsigned int l = 0; l < layers; ++l)
                image->set(r, c, l,
                           static_cast<unsigned char>(std::min(255u, (disc ? 200u : (r * 3 + c * 2 + l * 40) % 160) +
                                                                          static_cast<unsigned int>(rng() % 30))));
            const double br = r - rows * 0.5, bc = c - cols * 0.3;
            const double d = std::sqrt(br * br + bc * bc);
            unsigned int m = d < rows * 0.25 ? static_cast<unsigned int>(std::min(255.0, 300.0 - 20.0 * d)) : 0;
            if (r > rows * 0.7 && c > cols * 0.75)
                m = 255;
            mask->set(r, c, static_cast<unsigned char>(m));
        }
    mask->set(2u, cols - 3, 90);
}

}  // namespace

// The masked blur of one- and three-layer pictures at cells of 1, 2, 4 and
// 10 pixels, on a small picture and on one large enough to run in bands,
// equals the plain-loop reference written from the description, byte for
// byte.
TEST(PhotometricBlur, MaskedEqualsPlainLoopReference)
{
    struct Case
    {
        unsigned int rows, cols, layers;
        double radius;
    };
    std::vector<Case> cases;
    for (unsigned int layers : {1u, 3u})
        for (double radius : {1.0, 3.0, 8.0, 20.0})
            cases.push_back({37, 53, layers, radius});
    cases.push_back({70, 260, 3, 6.0});
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    unsigned seed = 4;
    for (const Case& c : cases) {
        VImage image, mask;
        masked_case(c.rows, c.cols, c.layers, seed++, &image, &mask);
        const VImage out = PhotometricManipulator::blur_filter(image, mask, c.radius);
        ASSERT_EQ(out.inq_no_layers(), c.layers);
        const size_t n = static_cast<size_t>(c.rows) * c.cols;
        ours.emplace_back(out.inq_data_ptr(), out.inq_data_ptr() + n * c.layers);
        for (int v : {static_cast<int>(c.rows), static_cast<int>(c.cols), static_cast<int>(c.layers)})
            imagingtest::append_i32(&input, v);
        imagingtest::append_f64(&input, c.radius);
        input.insert(input.end(), image.inq_data_ptr(), image.inq_data_ptr() + n * c.layers);
        input.insert(input.end(), mask.inq_data_ptr(), mask.inq_data_ptr() + n);
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/BodySculpting/Estimation/masked_blur_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(pos + ours[i].size(), ref.size());
        EXPECT_TRUE(std::equal(ours[i].begin(), ours[i].end(), ref.begin() + static_cast<long>(pos)))
            << "layers " << cases[i].layers << " radius " << cases[i].radius << " size " << cases[i].cols;
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

// An all-zero mask leaves the picture as it was; a full mask gives the
// plain blur times 255 >> 8 (within the integer weights' rounding); pixels
// far from the mask keep their values; no mask is the plain blur; a mask
// of another size warns and keeps the picture.
TEST(PhotometricBlur, MaskedEdgeCases)
{
    VImage image, mask;
    masked_case(40, 60, 3, 9, &image, &mask);
    for (double radius : {1.0, 5.0, 30.0}) {
        const VImage none = PhotometricManipulator::blur_filter(image, VImage(40, 60, 1), radius);
        for (unsigned int i = 0; i < 40 * 60 * 3; ++i)
            ASSERT_EQ(none.inq_data_ptr()[i], image.inq_data_ptr()[i]) << radius;
        VImage full(40, 60, 1);
        std::fill(full.inq_data_ptr(), full.inq_data_ptr() + 40 * 60, 255);
        const VImage a = PhotometricManipulator::blur_filter(image, full, radius);
        const VImage b = PhotometricManipulator::blur_filter(image, radius);
        for (unsigned int i = 0; i < 40 * 60 * 3; ++i)
            ASSERT_LE(std::abs(static_cast<int>(a.inq_data_ptr()[i]) - ((b.inq_data_ptr()[i] * 255) >> 8)), 1)
                << radius << " " << i;
        const VImage plain = PhotometricManipulator::blur_filter(image, VImage(), radius);
        for (unsigned int i = 0; i < 40 * 60 * 3; ++i)
            ASSERT_EQ(plain.inq_data_ptr()[i], b.inq_data_ptr()[i]);
    }
    // A mask pixel in one corner and a radius of one pixel: the far corner
    // is more than three cells away and keeps its values.
    VImage corner(40, 60, 1);
    corner.set(1u, 1u, 255);
    const VImage out = PhotometricManipulator::blur_filter(image, corner, 1.0);
    for (unsigned int r = 10; r < 40; ++r)
        for (unsigned int c = 10; c < 60; ++c)
            for (unsigned int l = 0; l < 3; ++l)
                ASSERT_EQ(out.inq(r, c, l), image.inq(r, c, l));
    visiontest::Messages msg;
    const VImage wrong = PhotometricManipulator::blur_filter(image, VImage(39, 60, 1), 3.0);
    EXPECT_TRUE(msg.has("PhotometricManipulator::blur_filter -- the mask's size differs from the image's\n"));
    for (unsigned int i = 0; i < 40 * 60 * 3; ++i)
        ASSERT_EQ(wrong.inq_data_ptr()[i], image.inq_data_ptr()[i]);
    const VImage four = PhotometricManipulator::blur_filter(VImage(5, 6, 4), VImage(5, 6, 1), 3.0);
    EXPECT_TRUE(msg.has("PhotometricManipulator::blur_filter -- the image should have 1 or 3 layers\n"));
    EXPECT_EQ(four.inq_no_layers(), 4u);
    EXPECT_TRUE(PhotometricManipulator::blur_filter(VImage(), VImage(5, 6, 1), 3.0).inq_is_empty());
}
