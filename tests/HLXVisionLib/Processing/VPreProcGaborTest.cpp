// The Gabor bank against scipy.ndimage.convolve with the sampled complex
// Gabor of unit Gaussian mass on brick.png (interior relative RMS, the
// wavelength four deviations), its
// argument checks, the one-filter form, constant pictures and the scratch
// rows renewed for new sizes.
#include "HLXVisionLib/Processing/VPreProcGabor.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VArray column(std::initializer_list<double> v)
{
    VArray a(static_cast<unsigned int>(v.size()), 1);
    unsigned int i = 0;
    for (double x : v)
        a.inq_data_ptr()[i++] = x;
    return a;
}

std::vector<double> layer(const VArray& a, unsigned int l)
{
    const size_t n = static_cast<size_t>(a.inq_no_rows()) * a.inq_no_cols();
    return std::vector<double>(a.inq_data_ptr() + l * n, a.inq_data_ptr() + (l + 1) * n);
}

}  // namespace

TEST(VPreProcGabor, BrickAgainstScipyConvolution)
{
    const std::string path = visiontest::skimage_sample("brick.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "python3-skimage's brick.png is not installed");
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const int S = 112;
    VArray image(S, S);
    for (int r = 0; r < S; ++r)
        for (int c = 0; c < S; ++c)
            *image.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) =
                full.at<unsigned char>(200 + r, 150 + c);
    const double ratio = 4.0;
    const VArray sds = column({2, 4, 8, 2, 4, 8, 2, 4, 8});
    const double pi = 3.141592653589793;
    const VArray thetas = column({0, 0, 0, pi / 4, pi / 4, pi / 4, pi / 2, pi / 2, pi / 2});
    VPreProcGabor bank;
    const VArray out = bank.compute(image, sds, thetas, ratio);
    ASSERT_EQ(out.inq_no_layers(), 18u);
    ASSERT_EQ(out.inq_no_rows(), static_cast<unsigned int>(S));
    VArray params(2, 9);
    for (unsigned int j = 0; j < 9; ++j) {
        *params.inq_data_ptr(0, j) = sds.inq_data_ptr()[j];
        *params.inq_data_ptr(1, j) = thetas.inq_data_ptr()[j];
    }
    // The relative RMS of ours against the direct convolution, real and
    // imaginary together, over the pixels 4 sigma away from the border.
    std::vector<VArray> inputs = {image, params};
    for (unsigned int l = 0; l < 18; ++l) {
        VArray plane(S, S);
        const std::vector<double> v = layer(out, l);
        std::copy(v.begin(), v.end(), plane.inq_data_ptr());
        inputs.push_back(plane);
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy import ndimage
x, P = A[0], A[1]
for j in range(9):
    s, t = P[0, j], P[1, j]
    w = 2 * np.pi / (4.0 * s)
    R = int(np.ceil(4 * s))
    dy, dx = np.mgrid[-R:R + 1, -R:R + 1].astype(float)
    g = np.exp(-(dx ** 2 + dy ** 2) / (2 * s * s))
    g /= g.sum()
    k = g * np.exp(1j * w * (np.cos(t) * dx + np.sin(t) * dy))
    re = ndimage.convolve(x, k.real, mode='constant')
    im = ndimage.convolve(x, k.imag, mode='constant')
    m = R + 2
    ours = A[2 + 2 * j] + 1j * A[3 + 2 * j]
    ref = re + 1j * im
    d = (ours - ref)[m:-m, m:-m]
    out([np.sqrt(np.mean(np.abs(d) ** 2)) / np.sqrt(np.mean(np.abs(ref[m:-m, m:-m]) ** 2))])
)",
                                                            inputs);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 9u);
    // Along the axes one pass is a plain Gaussian: within 3%. On the
    // diagonal both passes are modulated and brick.png's mortar lines,
    // which run along the axes, answer weakly, so the recursion's error
    // weighs more against the small response: within 12%.
    for (unsigned int j = 0; j < 9; ++j)
        EXPECT_LE(ref.rows[j][0], j >= 3 && j < 6 ? 0.12 : 0.03) << " sigma " << sds.inq_data_ptr()[j] << " theta " << thetas.inq_data_ptr()[j];
}

TEST(VPreProcGabor, ChecksAndTheOneFilterForm)
{
    VPreProcGabor bank;
    VArray image(20, 30);
    for (unsigned int i = 0; i < 600; ++i)
        image.inq_data_ptr()[i] = (i * 7) % 13;
    struct Bad {
        VArray image, sds, thetas;
        const char* message;
    };
    const Bad bad[] = {
        {VArray(20, 30, 2), VArray(2, 2), column({1}), "VPreprocGabor::compute -- the number of layers must be one\n"},
        {image, VArray(2, 2), VArray(2, 2),
         "VPreProcGabor::compute -- the standard deviation and orientations must be vectors of same size\n"},
        {image, column({2, 3}), column({0}),
         "VPreProcGabor::compute -- the standard deviation and orientations must be vectors of same size\n"},
        {image, VArray(), VArray(),
         "VPreProcGabor::compute -- the standard deviation and orientations must be vectors of same size\n"},
        {VArray(), column({2}), column({0}), "VPreprocGabor::compute -- the input image is empty"},
        {VArray(2, 30), column({2}), column({0}), "VPreprocGabor::compute -- the image has fewer than 3 rows or columns\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        visiontest::Messages messages;
        EXPECT_TRUE(bank.compute(b.image, b.sds, b.thetas, 2.0).inq_is_empty());
        EXPECT_TRUE(messages.has(b.message));
        EXPECT_EQ(messages.count(), 1u);
    }
    const VArray one = bank.compute(image, 3.0, 0.7, 2.5);
    const VArray many = bank.compute(image, column({3.0}), column({0.7}), 2.5);
    ASSERT_EQ(one.inq_no_layers(), 2u);
    EXPECT_EQ(layer(one, 0), layer(many, 0));
    EXPECT_EQ(layer(one, 1), layer(many, 1));
    // New sizes renew the scratch rows: the result has the image's size.
    for (unsigned int rows : {7u, 64u, 5u}) {
        const VArray r = bank.compute(VArray(rows, 41), 2.0, 0.3, 2.0);
        EXPECT_EQ(r.inq_no_rows(), rows);
        EXPECT_EQ(r.inq_no_cols(), 41u);
    }
}

TEST(VPreProcGabor, ConstantPicturesGiveUniformResponses)
{
    VArray image(24, 31);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = 5.0;
    VPreProcGabor bank;
    // Theta 0: the vertical pass is a plain Gaussian (frequency 0), and the
    // Gaussian alone has unit gain.
    const VArray out = bank.compute(image, column({2.0, 3.0, 6.0}), column({0.0, 1.0, 0.0}), 1e9);
    ASSERT_EQ(out.inq_no_layers(), 6u);
    for (unsigned int l = 0; l < 6; ++l) {
        const std::vector<double> v = layer(out, l);
        for (double x : v)
            ASSERT_NEAR(x, v[0], 1e-9 * std::max(1.0, std::fabs(v[0]))) << l;
    }
    EXPECT_NEAR(layer(out, 0)[0], 5.0, 1e-9);
    EXPECT_NEAR(layer(out, 1)[0], 0.0, 1e-9);
    const VArray tuned = bank.compute(image, 2.0, 0.0, 2.0);
    const std::vector<double> re = layer(tuned, 0);
    for (double x : re)
        ASSERT_NEAR(x, re[0], 1e-9);
    EXPECT_LT(std::fabs(re[0]), 5.0);
}
