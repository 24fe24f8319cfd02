// Gaussian blurs of arrays and images, checked against a direct sum with
// sampled Gaussian weights (replicated borders) and against OpenCV's
// GaussianBlur; the three-box approximation against a direct windowed box
// sum and against a true Gaussian.
#include "HLXVisionLib/Processing/VGaussianBlur.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VArray random_array(unsigned rows, unsigned cols, unsigned layers, unsigned seed)
{
    VArray a(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = u(gen);
    return a;
}

// Slow waves plus noise, every layer different.
VImage textured_image(unsigned rows, unsigned cols, unsigned layers, unsigned seed)
{
    VImage im(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                const double v = 128 + 80 * std::sin(0.11 * c + 0.7 * l) * std::cos(0.09 * r) + noise(gen);
                im.set(r, c, l, static_cast<unsigned char>(std::min(255.0, std::max(0.0, v))));
            }
    return im;
}

// The normalised samples of exp(-x^2 / (2 sigma^2)) at x = -(k-1)/2 .. (k-1)/2.
std::vector<double> gaussian_weights(int k, double sigma)
{
    std::vector<double> w(static_cast<size_t>(k));
    double sum = 0;
    for (int i = 0; i < k; ++i) {
        const double x = i - (k - 1) / 2.0;
        w[size_t(i)] = std::exp(-x * x / (2 * sigma * sigma));
        sum += w[size_t(i)];
    }
    for (double& v : w)
        v /= sum;
    return w;
}

// One rows x cols plane convolved with the k x k separable Gaussian, edges
// replicated, by direct summation.
std::vector<double> reference_plane(const double* in, int rows, int cols, int k, double sigma)
{
    const std::vector<double> w = gaussian_weights(k, sigma);
    const int h = (k - 1) / 2;
    std::vector<double> out(size_t(rows) * cols, 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double s = 0;
            for (int dy = -h; dy <= h; ++dy)
                for (int dx = -h; dx <= h; ++dx) {
                    const int rr = std::min(rows - 1, std::max(0, r + dy));
                    const int cc = std::min(cols - 1, std::max(0, c + dx));
                    s += w[size_t(dy + h)] * w[size_t(dx + h)] * in[size_t(rr) * cols + cc];
                }
            out[size_t(r) * cols + c] = s;
        }
    return out;
}

double max_plane_difference(const VArray& got, const VArray& source, int k, double sigma)
{
    const int rows = int(source.inq_no_rows()), cols = int(source.inq_no_cols());
    const size_t area = size_t(rows) * cols;
    double worst = 0;
    for (unsigned l = 0; l < source.inq_no_layers(); ++l) {
        const std::vector<double> want = reference_plane(source.inq_data_ptr() + l * area, rows, cols, k, sigma);
        for (size_t i = 0; i < area; ++i)
            worst = std::max(worst, std::fabs(got.inq_data_ptr()[l * area + i] - want[i]));
    }
    return worst;
}

// A line box-blurred by direct windowed sums: indices clamped to the line,
// the sum times the single-precision scale, truncated.
std::vector<unsigned char> reference_box_line(const std::vector<unsigned char>& in, int radius)
{
    const int n = int(in.size());
    const float scale = 1.0f / float(2 * radius + 1);
    std::vector<unsigned char> out(in.size());
    for (int i = 0; i < n; ++i) {
        long sum = 0;
        for (int j = i - radius; j <= i + radius; ++j)
            sum += in[size_t(std::min(n - 1, std::max(0, j)))];
        out[size_t(i)] = static_cast<unsigned char>(int(float(sum) * scale));
    }
    return out;
}

// One full box pass (rows, then columns) by the windowed reference.
std::vector<unsigned char> reference_box(const std::vector<unsigned char>& in, int rows, int cols, int radius)
{
    std::vector<unsigned char> mid(in.size()), out(in.size());
    for (int r = 0; r < rows; ++r) {
        const std::vector<unsigned char> line(in.begin() + r * cols, in.begin() + (r + 1) * cols);
        const std::vector<unsigned char> b = reference_box_line(line, radius);
        std::copy(b.begin(), b.end(), mid.begin() + r * cols);
    }
    for (int c = 0; c < cols; ++c) {
        std::vector<unsigned char> line(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            line[size_t(r)] = mid[size_t(r) * cols + c];
        const std::vector<unsigned char> b = reference_box_line(line, radius);
        for (int r = 0; r < rows; ++r)
            out[size_t(r) * cols + c] = b[size_t(r)];
    }
    return out;
}

std::vector<unsigned char> plane_bytes(const VImage& im, unsigned layer)
{
    const size_t area = size_t(im.inq_no_rows()) * im.inq_no_cols();
    return std::vector<unsigned char>(im.inq_data_ptr() + layer * area, im.inq_data_ptr() + (layer + 1) * area);
}

class Threads
{
public:
    explicit Threads(int n) : old(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(old); }

private:
    int old;
};

}  // namespace

TEST(VGaussianBlur, KernelSizeFromSigma)
{
    const struct {
        double sigma;
        int k;
    } cases[] = {{1.0, 3}, {2.0, 5}, {0.3, 1}, {1.5, 3}, {0.8, 3}, {4.0, 11}, {0.0, 1}, {2.355, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(VGaussianBlur::calculate_kernel_size(c.sigma), c.k) << c.sigma;
    const VGaussianBlur plain;
    EXPECT_EQ(plain.inq_sigma(), 1.0);
    EXPECT_EQ(plain.inq_kernel_size(), 0);
}

TEST(VGaussianBlur, ArrayLayersAgainstDirectGaussianSums)
{
    const VArray a = random_array(23, 31, 3, 5);
    // The object's own sigma and kernel size.
    EXPECT_LT(max_plane_difference(VGaussianBlur(1.7, 7).apply(a), a, 7, 1.7), 1e-10);
    // A given sigma takes its kernel size from it: 2.0 gives 5.
    EXPECT_LT(max_plane_difference(VGaussianBlur(9.0, 3).apply(a, 2.0), a, 5, 2.0), 1e-10);
    // Kernel size 0: OpenCV's size for doubles, 8 sigma + 1 rounded to odd.
    EXPECT_LT(max_plane_difference(VGaussianBlur::blur(a, 1.0), a, 9, 1.0), 1e-10);
    EXPECT_LT(max_plane_difference(VGaussianBlur::blur(a, 1.3), a, 11, 1.3), 1e-10);
    // A wrong size shows.
    EXPECT_GT(max_plane_difference(VGaussianBlur::blur(a, 1.0), a, 3, 1.0), 1e-3);

    // The source is left alone, the shape kept.
    const VArray b = VGaussianBlur::blur(a, 1.0);
    EXPECT_EQ(b.inq_no_rows(), 23u);
    EXPECT_EQ(b.inq_no_cols(), 31u);
    EXPECT_EQ(b.inq_no_layers(), 3u);
}

TEST(VGaussianBlur, PlanesInPlace)
{
    const VArray a = random_array(12, 17, 1, 9);
    VArray in_place(a);
    VGaussianBlur(1.2, 5).apply(in_place.inq_data_ptr(), 12, 17);
    EXPECT_LT(max_plane_difference(in_place, a, 5, 1.2), 1e-10);
    VArray with_sigma(a);
    VGaussianBlur().apply(with_sigma.inq_data_ptr(), 12, 17, 2.0);
    EXPECT_LT(max_plane_difference(with_sigma, a, 5, 2.0), 1e-10);

    // 8 bits: OpenCV's own result for the same plane.
    const VImage im = textured_image(19, 26, 1, 3);
    VImage bytes(im);
    VGaussianBlur().apply(bytes.inq_data_ptr(), 19, 26, 1.6);
    cv::Mat want;
    cv::GaussianBlur(im.to_cv_mat_uchar_vec()[0], want, cv::Size(5, 5), 1.6, 1.6, cv::BORDER_REPLICATE);
    for (int r = 0; r < 19; ++r)
        for (int c = 0; c < 26; ++c)
            ASSERT_EQ(bytes.inq(unsigned(r), unsigned(c)), want.at<unsigned char>(r, c)) << r << "," << c;
}

TEST(VGaussianBlur, ImageChannelsAgainstOpenCVAndDirectSums)
{
    const VImage im = textured_image(40, 37, 3, 11);
    for (double sigma : {0.8, 1.0, 2.0, 3.3}) {
        const int k = VGaussianBlur::calculate_kernel_size(sigma);
        const VImage got = VGaussianBlur::blur(im, sigma);
        ASSERT_EQ(got.inq_no_layers(), 3u);
        const std::vector<cv::Mat> planes = im.to_cv_mat_uchar_vec();
        for (unsigned l = 0; l < 3; ++l) {
            cv::Mat want;
            cv::GaussianBlur(planes[l], want, cv::Size(k, k), sigma, sigma, cv::BORDER_REPLICATE);
            // The exact weights, summed in doubles: OpenCV's 8-bit blur
            // rounds its fixed-point sums, within one level.
            const std::vector<unsigned char> bytes = plane_bytes(im, l);
            const std::vector<double> source(bytes.begin(), bytes.end());
            const std::vector<double> exact = reference_plane(source.data(), 40, 37, k, sigma);
            for (unsigned r = 0; r < 40; ++r)
                for (unsigned c = 0; c < 37; ++c) {
                    ASSERT_EQ(got.inq(r, c, l), want.at<unsigned char>(int(r), int(c))) << sigma;
                    ASSERT_NEAR(got.inq(r, c, l), exact[r * 37 + c], 1.0) << sigma;
                }
        }
    }
    // The object form uses its sigma and the size from it, not its own size.
    const VImage object_form = VGaussianBlur(2.0, 11).apply(im);
    const VImage static_form = VGaussianBlur::blur(im, 2.0);
    for (unsigned i = 0; i < im.inq_no_elements(); ++i)
        ASSERT_EQ(object_form.inq(i), static_form.inq(i));
}

TEST(VGaussianBlur, Blur3dSmoothsAcrossLayers)
{
    const VArray a = random_array(9, 11, 6, 17);
    const double sigma = 1.4;
    const VArray got = VGaussianBlur::blur_3d(a, sigma);
    const VArray planar = VGaussianBlur::blur(a, sigma);
    // Then each stack across the layers, replicated at its ends, with the
    // weights of the kernel size from sigma (3).
    const std::vector<double> w = gaussian_weights(VGaussianBlur::calculate_kernel_size(sigma), sigma);
    const int h = int(w.size() - 1) / 2, layers = 6;
    double worst = 0;
    for (unsigned r = 0; r < 9; ++r)
        for (unsigned c = 0; c < 11; ++c)
            for (int l = 0; l < layers; ++l) {
                double s = 0;
                for (int d = -h; d <= h; ++d)
                    s += w[size_t(d + h)] * *planar.inq_data_ptr(r, c, unsigned(std::min(layers - 1, std::max(0, l + d))));
                worst = std::max(worst, std::fabs(*got.inq_data_ptr(r, c, unsigned(l)) - s));
            }
    EXPECT_LT(worst, 1e-12);
    // One layer: the stacks are single values and stay.
    const VArray one = random_array(7, 8, 1, 2);
    const VArray flat = VGaussianBlur::blur(one, sigma), deep = VGaussianBlur::blur_3d(one, sigma);
    for (unsigned i = 0; i < one.inq_no_elements(); ++i)
        ASSERT_NEAR(deep.inq_data_ptr()[i], flat.inq_data_ptr()[i], 1e-12);
}

TEST(VGaussianBlur, UnusableSettingsWarnAndKeepTheValues)
{
    const VArray a = random_array(6, 7, 2, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VGaussianBlur bad[] = {VGaussianBlur(0.0, 0), VGaussianBlur(-1.0, 0), VGaussianBlur(nan, 0),
                                 VGaussianBlur(1.0, 4), VGaussianBlur(1.0, -3), VGaussianBlur(1e300, 0)};
    for (const VGaussianBlur& g : bad) {
        visiontest::Messages messages;
        const VArray out = g.apply(a);
        EXPECT_EQ(messages.count(), 1u) << g.inq_sigma() << " " << g.inq_kernel_size();
        ASSERT_EQ(out.inq_no_elements(), a.inq_no_elements());
        for (unsigned i = 0; i < a.inq_no_elements(); ++i)
            ASSERT_EQ(out.inq_data_ptr()[i], a.inq_data_ptr()[i]);
    }
    {
        visiontest::Messages messages;
        const VImage im = textured_image(5, 5, 1, 1);
        const VImage out = VGaussianBlur::blur(im, -2.0);
        EXPECT_EQ(messages.count(), 1u);
        EXPECT_EQ(out.inq(12), im.inq(12));
        EXPECT_EQ(VGaussianBlur::blur_3d(a, nan).inq_no_elements(), a.inq_no_elements());
    }
    // A missing buffer or a negative size: a warning, nothing touched.
    {
        visiontest::Messages messages;
        VGaussianBlur().apply(static_cast<double*>(nullptr), 4, 4);
        VGaussianBlur().apply(static_cast<unsigned char*>(nullptr), 4, 4, 1.0);
        double d[4] = {1, 2, 3, 4};
        VGaussianBlur().apply(d, -2, 2);
        EXPECT_EQ(messages.count(), 3u);
        EXPECT_EQ(d[0], 1.0);
    }
    // Empty inputs give empty results quietly.
    {
        visiontest::Messages messages;
        EXPECT_TRUE(VGaussianBlur::blur(VArray(), 1.0).inq_is_empty());
        EXPECT_TRUE(VGaussianBlur::blur_3d(VArray(), 1.0).inq_is_empty());
        EXPECT_TRUE(VGaussianBlur::blur(VImage(), 1.0).inq_is_empty());
        VGaussianBlur().apply(static_cast<double*>(nullptr), 0, 0);
        EXPECT_EQ(messages.count(), 0u);
    }
}

TEST(VGaussianBlurApprox, BoxRadiiFollowSigma)
{
    // w = floor(sqrt(4 s^2 + 1)) = 2s, so wl = 2s - 1, wu = 2s + 1 and
    // m = 12s / 8s truncated = 1: one box of radius s - 1, two of radius s.
    const struct {
        int sigma;
        int radii[3];
    } cases[] = {{0, {0, 0, 0}}, {1, {0, 1, 1}}, {2, {1, 2, 2}}, {3, {2, 3, 3}}, {5, {4, 5, 5}},
                 {-3, {2, 3, 3}}, {1000, {999, 1000, 1000}}};
    for (const auto& c : cases) {
        int radii[3] = {-1, -1, -1};
        ASSERT_TRUE(VGaussianBlur::inq_approx_radii(c.sigma, radii)) << c.sigma;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(radii[i], c.radii[i]) << c.sigma << " pass " << i;
    }
    int radii[3] = {7, 7, 7};
    EXPECT_FALSE(VGaussianBlur::inq_approx_radii(VGaussianBlur::max_approx_sigma + 1, radii));
    EXPECT_EQ(radii[0], 7);
}

TEST(VGaussianBlurApprox, BoxPassesAgainstWindowedSums)
{
    const VImage im = textured_image(21, 34, 1, 8);
    const std::vector<unsigned char> source = plane_bytes(im, 0);
    // Radii up to beyond the plane's sides: lines extend by their ends.
    for (int radius : {0, 1, 2, 5, 10, 20, 40}) {
        std::vector<unsigned char> src = source, dst(source.size(), 0);
        VGaussianBlur::blur_approx_internal(dst.data(), src.data(), 21, 34, radius);
        EXPECT_EQ(dst, reference_box(source, 21, 34, radius)) << radius;
    }
    // The horizontal pass alone, on rows.
    std::vector<unsigned char> h(source.size());
    VGaussianBlur::blur_approx_internal_h(h.data(), source.data(), 21, 34, 3);
    for (int r = 0; r < 21; ++r) {
        const std::vector<unsigned char> line(source.begin() + r * 34, source.begin() + (r + 1) * 34);
        const std::vector<unsigned char> want = reference_box_line(line, 3);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), h.begin() + r * 34)) << r;
    }
    // A constant plane stays constant where the scale times the sum does
    // not fall short: 100 x 7 x (1/7 in single precision) truncates to 100.
    std::vector<unsigned char> flat(60, 100), out(60, 0);
    VGaussianBlur::blur_approx_internal(out.data(), flat.data(), 6, 10, 3);
    EXPECT_EQ(out, std::vector<unsigned char>(60, 100));
}

TEST(VGaussianBlurApprox, ThreeBoxesApproximateTheGaussian)
{
    const VImage im = textured_image(64, 80, 3, 21);
    for (int sigma : {1, 2, 3, 5}) {
        // Three passes with the radii of the table, alternating buffers.
        int radii[3];
        ASSERT_TRUE(VGaussianBlur::inq_approx_radii(sigma, radii));
        std::vector<unsigned char> a = plane_bytes(im, 1), b(a.size());
        VGaussianBlur::blur_approx_internal(b.data(), a.data(), 64, 80, radii[0]);
        VGaussianBlur::blur_approx_internal(a.data(), b.data(), 64, 80, radii[1]);
        VGaussianBlur::blur_approx_internal(b.data(), a.data(), 64, 80, radii[2]);

        VImage scratch(im);
        const VImage got = VGaussianBlur::blur_approx(scratch, sigma);
        ASSERT_EQ(got.inq_no_layers(), 3u);
        EXPECT_EQ(plane_bytes(got, 1), b) << sigma;

        // Close to the true Gaussian whose variance the three boxes add up
        // to, s^2 + s/3, apart from a shift: each truncating line pass of a
        // radius above 0 loses half a level on average.
        const double equivalent = std::sqrt(sigma * sigma + sigma / 3.0);
        const std::vector<cv::Mat> planes = im.to_cv_mat_uchar_vec();
        for (unsigned l = 0; l < 3; ++l) {
            cv::Mat want;
            cv::GaussianBlur(planes[l], want, cv::Size(0, 0), equivalent, equivalent, cv::BORDER_REPLICATE);
            std::vector<int> diff;
            for (unsigned r = 0; r < 64; ++r)
                for (unsigned c = 0; c < 80; ++c)
                    diff.push_back(int(got.inq(r, c, l)) - int(want.at<unsigned char>(int(r), int(c))));
            double mean = 0, spread = 0;
            for (int d : diff)
                mean += d;
            mean /= double(diff.size());
            for (int d : diff)
                spread += std::fabs(d - mean);
            spread /= double(diff.size());
            EXPECT_GT(mean, -3.5) << "sigma " << sigma << " layer " << l;
            EXPECT_LT(mean, -1.0) << "sigma " << sigma << " layer " << l;
            EXPECT_LT(spread, 1.0) << "sigma " << sigma << " layer " << l;
        }
    }
}

TEST(VGaussianBlurApprox, WideSigmasAgainstOpenCV)
{
    // camera.png's crop, sigma 2 .. 10 beside OpenCV's Gaussian of the same
    // sigma (replicated borders, as the boxes extend the line ends). Each of
    // the six line passes truncates, losing half a level on average, so the
    // boxes run 1.5 to 3.5 levels darker; about that shift they stay within
    // 1.5 levels on average.
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "python3-skimage's camera.png is not installed");
    const cv::Mat crop = full(cv::Rect(120, 60, 160, 120)).clone();
    const VImage im(crop.ptr<unsigned char>(0), 120, 160, 1);
    for (int sigma : {2, 3, 4, 6, 8, 10}) {
        const VImage got = VGaussianBlur::blur_approx(im, sigma);
        cv::Mat want;
        cv::GaussianBlur(crop, want, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        std::vector<double> diff;
        for (int r = 0; r < 120; ++r)
            for (int c = 0; c < 160; ++c)
                diff.push_back(double(got.inq(unsigned(r), unsigned(c), 0)) - want.at<unsigned char>(r, c));
        double mean = 0, spread = 0;
        for (double d : diff)
            mean += d;
        mean /= double(diff.size());
        for (double d : diff)
            spread += std::fabs(d - mean);
        spread /= double(diff.size());
        EXPECT_LT(mean, -1.5) << sigma;
        EXPECT_GT(mean, -3.5) << sigma;
        EXPECT_LE(spread, 1.5) << sigma;
    }
}

TEST(VGaussianBlurApprox, ThreadCountDoesNotChangeTheResult)
{
    const VImage im = textured_image(150, 203, 1, 5);
    VImage one, many;
    {
        Threads t(1);
        one = VGaussianBlur::blur_approx(im, 4);
    }
    {
        Threads t(3);
        many = VGaussianBlur::blur_approx(im, 4);
    }
    EXPECT_EQ(plane_bytes(one, 0), plane_bytes(many, 0));
}

TEST(VGaussianBlurApprox, BadPlanesWarn)
{
    visiontest::Messages messages;
    unsigned char buf[16] = {};
    VGaussianBlur::blur_approx(nullptr, buf, 4, 4, 2);
    VGaussianBlur::blur_approx(buf, buf, 4, 4, 2);
    VGaussianBlur::blur_approx_internal(buf + 8, buf, 2, 4, -1);
    EXPECT_TRUE(VGaussianBlur::blur_approx(VImage(), 3).inq_is_empty());
    EXPECT_EQ(messages.count(), 4u);
    // A sigma beyond the box widths' range copies the plane.
    unsigned char src[4] = {1, 2, 3, 4}, dst[4] = {};
    VGaussianBlur::blur_approx(dst, src, 2, 2, VGaussianBlur::max_approx_sigma + 1);
    EXPECT_EQ(dst[3], 4);
    // Very large sigmas on a small plane: defined, constant at the mean's
    // neighbourhood, and quick.
    const VImage small = textured_image(5, 6, 1, 2);
    const VImage wide = VGaussianBlur::blur_approx(small, VGaussianBlur::max_approx_sigma);
    EXPECT_EQ(wide.inq_no_elements(), 30u);
    EXPECT_LE(int(wide.inq_max_val()) - int(wide.inq_min_val()), 1);
}
