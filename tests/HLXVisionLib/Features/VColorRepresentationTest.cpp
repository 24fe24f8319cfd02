// The learned colour representation: stacked values of astronaut.png
// (python3-skimage) against cv2.cvtColor channel by channel; on messi5.jpg
// (opencv-doc) with the pitch masked by a hue threshold, the learned first
// coordinate separates at least as well (Fisher ratio) as every single
// stacked channel; mask values other than 0 and 1, the unlearned state and
// refused input.
#include "HLXVisionLib/Features/VColorRepresentation.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Models/VDimRedLDA.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// The picture in red, green, blue order as a vision image, or an empty one.
VImage rgb_image(const std::string& path, cv::Mat* rgb_out = nullptr)
{
    if (path.empty())
        return VImage();
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return VImage();
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    if (rgb_out)
        *rgb_out = rgb;
    return VImage(rgb, false);
}

VImage random_image(unsigned int rows, unsigned int cols, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> u(0, 255);
    VImage image(rows, cols, 3);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = static_cast<unsigned char>(u(gen));
    return image;
}

// A picture of two colour populations: the left half reddish, the right
// half bluish, with noise; its mask is 1 on the left.
void two_halves(unsigned int rows, unsigned int cols, VImage* image, VArray* mask)
{
    std::mt19937 gen(17);
    std::normal_distribution<double> g(0.0, 18.0);
    *image = VImage(rows, cols, 3);
    *mask = VArray(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const bool left = c < cols / 2;
            const double base[3] = {left ? 170.0 : 90.0, left ? 100.0 : 110.0, left ? 80.0 : 160.0};
            for (unsigned int l = 0; l < 3; ++l)
                *image->inq_data_ptr(r, c, l) =
                    static_cast<unsigned char>(std::min(255.0, std::max(0.0, base[l] + g(gen))));
            *mask->inq_data_ptr(r, c) = left ? 1.0 : 0.0;
        }
}

double fisher_ratio(const std::vector<double>& a, const std::vector<double>& b)
{
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return s / v.size();
    };
    const double ma = mean(a), mb = mean(b), m = 0.5 * (ma + mb);
    double within = 0;
    for (double x : a)
        within += (x - ma) * (x - ma);
    for (double x : b)
        within += (x - mb) * (x - mb);
    return ((ma - m) * (ma - m) + (mb - m) * (mb - m)) / within;
}

}  // namespace

// The twelve stacked rows of the masked pixels equal cv2's conversions:
// per channel the sum of the values and the sum weighted by the column's
// position, both exact in double.
TEST(VColorRepresentationTest, StackedValuesMatchCvtColor)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    const VImage image = rgb_image(path);
    KYTEST_REQUIRE(!(image.inq_is_empty() || !arraytest::have_numpy()), "astronaut.png or numpy is not installed");
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    // Mask: 1 on every third pixel, 0.5 on every fifth of the rest.
    VArray mask(rows, cols);
    for (unsigned int h = 0; h < rows * cols; ++h)
        mask.inq_data_ptr()[h] = h % 3 == 0 ? 1.0 : (h % 5 == 0 ? 0.5 : 0.0);
    const VColorRepresentation representation;
    const std::vector<VColorConvertType> order{V_COLOR_CONVERT_NONE, V_COLOR_CONVERT_RGB2LAB, V_COLOR_CONVERT_RGB2HSV,
                                               V_COLOR_CONVERT_RGB2YCRCB};
    EXPECT_EQ(representation.inq_conversion_types(), order);
    const VArray stacked = representation.convert_rgb_to_color_representations(image, mask);
    ASSERT_EQ(stacked.inq_no_rows(), 12u);

    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
rgb = cv2.cvtColor(cv2.imread(')" + path + R"(', cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)
h = np.arange(rgb.shape[0] * rgb.shape[1])
sel = (h % 3 == 0) | (h % 5 == 0)
spaces = [rgb, cv2.cvtColor(rgb, cv2.COLOR_RGB2Lab), cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV), cv2.cvtColor(rgb, cv2.COLOR_RGB2YCrCb)]
cols = np.concatenate([s.reshape(-1, 3)[sel] for s in spaces], axis=1).T.astype(float)
k = np.arange(cols.shape[1]) % 1000
out([cols.shape[1]], cols.sum(axis=1), (cols * k).sum(axis=1))
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(stacked.inq_no_cols(), static_cast<unsigned int>(ref.rows[0][0]));
    const unsigned int n = stacked.inq_no_cols();
    for (unsigned int r = 0; r < 12; ++r) {
        double s = 0, w = 0;
        for (unsigned int k = 0; k < n; ++k) {
            const double v = *stacked.inq_data_ptr(r, k);
            s += v;
            w += v * (k % 1000);
        }
        EXPECT_EQ(s, ref.rows[1][r]) << r;
        EXPECT_EQ(w, ref.rows[2][r]) << r;
    }
}

// The pitch of messi5.jpg (hue 30 .. 90 in OpenCV's 8-bit HSV) against the
// rest: no single stacked channel separates better than the learned first
// coordinate (Fisher's ratio, numpy over cv2's channels).
TEST(VColorRepresentationTest, LearnedCoordinateSeparatesBestOnMessi)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    cv::Mat rgb;
    const VImage image = rgb_image(path, &rgb);
    KYTEST_REQUIRE(!(image.inq_is_empty() || !arraytest::have_numpy()), "messi5.jpg or numpy is not installed");
    cv::Mat hsv, pitch;
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
    cv::inRange(hsv, cv::Scalar(30, 40, 40), cv::Scalar(90, 255, 255), pitch);
    VArray mask(image.inq_no_rows(), image.inq_no_cols());
    for (int r = 0; r < pitch.rows; ++r)
        for (int c = 0; c < pitch.cols; ++c)
            *mask.inq_data_ptr(r, c) = pitch.at<unsigned char>(r, c) ? 1.0 : 0.0;

    VColorRepresentation representation;
    ASSERT_TRUE(representation.learn_segmentation_maximising_representation(image, mask));
    const VArray features = representation.convert_rgb_to_representation(image);
    ASSERT_EQ(features.inq_no_rows(), 2u);
    ASSERT_EQ(features.inq_no_cols(), image.inq_no_rows() * image.inq_no_cols());
    std::vector<double> fore, back;
    for (unsigned int h = 0; h < features.inq_no_cols(); ++h)
        (mask.inq_data_ptr()[h] == 1.0 ? fore : back).push_back(features.inq_data_ptr()[h]);
    ASSERT_FALSE(fore.empty());
    ASSERT_FALSE(back.empty());
    const double learned = fisher_ratio(fore, back);

    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
rgb = cv2.cvtColor(cv2.imread(')" + path + R"(', cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)
hsv = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV)
m = cv2.inRange(hsv, (30, 40, 40), (90, 255, 255)).ravel() > 0
spaces = [rgb, cv2.cvtColor(rgb, cv2.COLOR_RGB2Lab), hsv, cv2.cvtColor(rgb, cv2.COLOR_RGB2YCrCb)]
X = np.concatenate([s.reshape(-1, 3) for s in spaces], axis=1).astype(float)
ratios = []
for j in range(12):
    a, b = X[m, j], X[~m, j]
    mm = (a.mean() + b.mean()) / 2
    ratios.append(((a.mean() - mm) ** 2 + (b.mean() - mm) ** 2) / (((a - a.mean()) ** 2).sum() + ((b - b.mean()) ** 2).sum()))
out([m.sum()], ratios)
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_EQ(fore.size(), static_cast<size_t>(ref.rows[0][0]));
    ASSERT_EQ(ref.rows[1].size(), 12u);
    for (unsigned int j = 0; j < 12; ++j)
        EXPECT_GE(learned, ref.rows[1][j] * (1 - 1e-9)) << j;
}

// Mask value 0.5 joins neither class: learning with such pixels gives the
// reduction the LDA learns from the 0 and 1 pixels alone. A single colour
// converts as the one-pixel image of it.
TEST(VColorRepresentationTest, HalfMaskValuesJoinNeitherClass)
{
    VImage image;
    VArray mask;
    two_halves(24, 30, &image, &mask);
    VArray half = mask;
    for (unsigned int h = 0; h < half.inq_no_elements(); h += 4)
        half.inq_data_ptr()[h] = 0.5;

    VColorRepresentation representation;
    ASSERT_TRUE(representation.learn_segmentation_maximising_representation(image, half));
    ASSERT_NE(representation.inq_reduction(), nullptr);
    const VArray back = representation.convert_rgb_to_color_representations(image, half == 0.0);
    const VArray fore = representation.convert_rgb_to_color_representations(image, half == 1.0);
    VArray data = back;
    data.concat_right(fore);
    VArray labels(1, data.inq_no_cols());
    for (unsigned int j = back.inq_no_cols(); j < data.inq_no_cols(); ++j)
        labels.inq_data_ptr()[j] = 1.0;
    VDimRedLDA direct(30);
    direct.set_output_dimensions(2);
    direct.train(data, labels);
    EXPECT_TRUE(representation.inq_reduction()->inq_projection() == direct.inq_projection());
    EXPECT_EQ(representation.inq_reduction()->inq_output_dimensions(), 2);

    // The masked conversion keeps the non-zero pixels, 0.5 included.
    const VArray some = representation.convert_rgb_to_representation(image, half);
    EXPECT_EQ(some.inq_no_rows(), 2u);
    EXPECT_EQ(some.inq_no_cols(), static_cast<unsigned int>((half != 0.0).inq_sum_all()));

    // One colour: the column of the one-pixel image, and of a pixel of that
    // colour in the whole image.
    const VRgb colour(*image.inq_data_ptr(3, 4, 0), *image.inq_data_ptr(3, 4, 1), *image.inq_data_ptr(3, 4, 2));
    const VArray single = representation.convert_rgb_to_representation(colour);
    ASSERT_EQ(single.inq_no_rows(), 2u);
    ASSERT_EQ(single.inq_no_cols(), 1u);
    const VArray all = representation.convert_rgb_to_representation(image);
    for (unsigned int k = 0; k < 2; ++k)
        EXPECT_NEAR(single.inq_data_ptr()[k], *all.inq_data_ptr(k, 3 * 30 + 4),
                    1e-12 * std::max(1.0, std::fabs(single.inq_data_ptr()[k])));

    // Copies are deep and equal.
    const VColorRepresentation copy = representation;
    EXPECT_TRUE(copy.convert_rgb_to_representation(image) == all);
    EXPECT_NE(copy.inq_reduction(), representation.inq_reduction());
}

// Unlearned, every conversion to the representation is empty; degenerate
// learning warns and keeps what the representation had.
TEST(VColorRepresentationTest, UnlearnedAndRefused)
{
    const VImage image = random_image(10, 12, 3);
    const VArray ones = VArray::ones_array(10, 12, 1);
    VColorRepresentation representation;
    EXPECT_FALSE(representation.inq_learned());
    EXPECT_TRUE(representation.convert_rgb_to_representation(image).inq_is_empty());
    EXPECT_TRUE(representation.convert_rgb_to_representation(image, ones).inq_is_empty());
    EXPECT_TRUE(representation.convert_rgb_to_representation(VRgb(10, 20, 30)).inq_is_empty());
    // Stacking needs no reduction.
    EXPECT_EQ(representation.convert_rgb_to_color_representations(image, ones).inq_no_cols(), 120u);

    const struct {
        const char* what;
        std::vector<VImage> images;
        std::vector<VArray> masks;
    } cases[] = {
        {"one class only", {image}, {ones}},
        {"no pixel in either class", {image}, {ones * 0.5}},
        {"mask of another size", {image}, {VArray(10, 11)}},
        {"more masks than images", {image}, {ones, ones}},
        {"grey image", {VImage(10, 12, 1)}, {ones}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Messages m;
        EXPECT_FALSE(representation.learn_segmentation_maximising_representation(c.images, c.masks));
        EXPECT_FALSE(representation.inq_learned());
        EXPECT_GE(m.count(), 1u);
    }
    // A learned representation keeps its reduction when later learning
    // fails.
    VImage halves;
    VArray mask;
    two_halves(12, 16, &halves, &mask);
    ASSERT_TRUE(representation.learn_segmentation_maximising_representation(halves, mask));
    const VArray before = representation.convert_rgb_to_representation(halves);
    Messages m;
    EXPECT_FALSE(representation.learn_segmentation_maximising_representation(halves, VArray::ones_array(12, 16, 1)));
    EXPECT_TRUE(representation.convert_rgb_to_representation(halves) == before);
    EXPECT_TRUE(representation.convert_rgb_to_color_representations(halves, VArray(3, 3)).inq_is_empty());
    EXPECT_TRUE(representation.convert_rgb_to_color_representations(VImage(12, 16, 2), mask).inq_is_empty());
}
