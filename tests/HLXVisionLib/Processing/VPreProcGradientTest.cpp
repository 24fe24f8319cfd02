// The gradient magnitude and orientation of this system: zeros of the
// image's rows and columns, one layer, and the warning on every call.
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

const char* const kWarning = "VPreProcGradient::inq_gradient_mag_or -- is not defined";

VArray ramp(unsigned rows, unsigned cols, unsigned layers)
{
    VArray a(rows, cols, layers);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = 3.0 * i + 1.0;
    return a;
}

void expect_zeros(const VArray& a, unsigned rows, unsigned cols)
{
    EXPECT_EQ(a.inq_no_rows(), rows);
    EXPECT_EQ(a.inq_no_cols(), cols);
    EXPECT_EQ(a.inq_no_layers(), 1u);
    EXPECT_EQ(a.inq_no_elements(), rows * cols);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        ASSERT_EQ(a.inq_data_ptr()[i], 0.0) << i;
}

}  // namespace

TEST(VPreProcGradientTest, ZerosOfTheImageRowsAndColumnsWithTheWarning)
{
    struct Case {
        unsigned rows, cols, layers;
    };
    for (const Case& c : {Case{5, 7, 1}, Case{4, 6, 3}, Case{1, 9, 1}, Case{12, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " x " << c.layers);
        // The orientation starts with another shape and non-zero values.
        VArray orientation = ramp(2, 3, 2);
        Messages log;
        const VArray mag = VPreProcGradient::inq_gradient_mag_or(ramp(c.rows, c.cols, c.layers), &orientation, true);
        expect_zeros(mag, c.rows, c.cols);
        expect_zeros(orientation, c.rows, c.cols);
        ASSERT_EQ(log.count(), 1u);
        EXPECT_TRUE(log.has(kWarning));
    }
}

TEST(VPreProcGradientTest, WithoutOrientationAndOnAnEmptyImage)
{
    Messages log;
    expect_zeros(VPreProcGradient::inq_gradient_mag_or(ramp(3, 4, 1), nullptr, false), 3, 4);
    VArray orientation = ramp(2, 2, 1);
    const VArray mag = VPreProcGradient::inq_gradient_mag_or(VArray(), &orientation, false);
    EXPECT_TRUE(mag.inq_is_empty());
    EXPECT_TRUE(orientation.inq_is_empty());
    EXPECT_EQ(log.count(), 2u);
    // The orientation may be the image itself.
    VArray image = ramp(3, 5, 1);
    expect_zeros(VPreProcGradient().inq_gradient_mag_or(image, &image, false), 3, 5);
    expect_zeros(image, 3, 5);
}

TEST(VPreProcGradientTest, HistogramShapesAndComponents)
{
    const VArray image(64, 48);
    struct Case {
        const char* message;
        VArray result;
        unsigned int layers;
    };
    visiontest::Messages log;
    const Case cases[] = {
        {"VPreProcGradient::inq_hog -- is not defined", VPreProcGradient::inq_hog(image, 8, 9, false, false, 0.2f), 36},
        {"VPreProcGradient::inq_fhog -- is not defined", VPreProcGradient::inq_fhog(image, 8, 9, 0.2f), 32},
        {"VPreProcGradient::inq_gradient_hist -- is not defined",
         VPreProcGradient::inq_gradient_hist(image, 8, 9, true, true), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(log.has(c.message));
        EXPECT_EQ(c.result.inq_no_rows(), 8u);
        EXPECT_EQ(c.result.inq_no_cols(), 6u);
        EXPECT_EQ(c.result.inq_no_layers(), c.layers);
        EXPECT_EQ(c.result.inq_max_val(), 0.0);
        EXPECT_EQ(c.result.inq_min_val(), 0.0);
    }
    VArray gx(1, 1), gy(1, 1);
    VPreProcGradient::inq_gradient_x_y(VArray(5, 7, 2), &gx, &gy);
    EXPECT_TRUE(log.has("VPreProcGradient::inq_gradient_x_y -- is not defined"));
    EXPECT_EQ(gx.inq_no_rows(), 5u);
    EXPECT_EQ(gy.inq_no_cols(), 7u);
    EXPECT_EQ(gy.inq_no_layers(), 2u);
    EXPECT_EQ(gx.inq_max_val(), 0.0);
    // A bin size of 0 would divide by zero: a warning and nothing.
    visiontest::Messages more;
    EXPECT_TRUE(VPreProcGradient::inq_hog(image, 0, 9, false, false, 0.2f).inq_is_empty());
    EXPECT_TRUE(VPreProcGradient::inq_gradient_hist(image, 8, 0, false, false).inq_is_empty());
    EXPECT_EQ(more.count(), 4u);
}

TEST(VPreProcGradientTest, AcosTableAgainstNumpy)
{
    const float* t = acosTable();
    EXPECT_EQ(t[-10000], 3.1415918f);
    EXPECT_EQ(t[-10010], 3.1415918f);
    EXPECT_FLOAT_EQ(t[0], static_cast<float>(M_PI / 2));
    EXPECT_NEAR(t[9999], 0.0141, 1e-4);
    EXPECT_EQ(t[10009], 0.0f);
    EXPECT_EQ(acosTable(), t);
    if (!arraytest::have_numpy())
        GTEST_SKIP() << "no Python with numpy";
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
k = np.arange(-10000, 10000)
v = np.arccos((k.astype(np.float32) / np.float32(10000.0)).astype(np.float32)).astype(np.float32)
v = np.minimum(v, np.float32(3.1415918))
out(v)
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 1u);
    ASSERT_EQ(ref.rows[0].size(), 20000u);
    double worst = 0.0;
    for (int k = -10000; k < 10000; ++k)
        worst = std::max(worst, std::fabs(double(t[k]) - ref.rows[0][static_cast<size_t>(k + 10000)]));
    EXPECT_LE(worst, 1e-6);
}

TEST(VPreProcGradientTest, HogChannelsOfEachType)
{
    const int hb = 3, wb = 2, orientations = 2, nb = hb * wb, hb1 = hb + 1;
    std::vector<float> R(static_cast<size_t>(orientations * nb)), N(static_cast<size_t>((hb + 2) * (wb + 2)));
    for (size_t i = 0; i < R.size(); ++i)
        R[i] = 0.1f * static_cast<float>(i + 1);
    for (size_t i = 0; i < N.size(); ++i)
        N[i] = 0.05f * static_cast<float>((i * 5) % 7 + 1);
    const float clip = 0.2f;
    const int d[4] = {0, 1, hb1, hb1 + 1};
    auto product = [&](int o, int x, int y, int c) {
        return std::min(R[static_cast<size_t>(o * nb + x * hb + y)] *
                            N[static_cast<size_t>(x * hb1 + hb1 + 1 + y - d[c])],
                        clip);
    };
    std::vector<float> H0(static_cast<size_t>(4 * orientations * nb), -1.f), H1(static_cast<size_t>(orientations * nb), 1.f),
        H2(static_cast<size_t>(4 * nb), 0.f), H3(H2);
    hogChannels(H0.data(), R.data(), N.data(), hb, wb, orientations, clip, 0);
    hogChannels(H1.data(), R.data(), N.data(), hb, wb, orientations, clip, 1);
    hogChannels(H2.data(), R.data(), N.data(), hb, wb, orientations, clip, 2);
    hogChannels(H3.data(), R.data(), N.data(), hb, wb, orientations, clip, 7);
    std::vector<float> e1(H1.size(), 1.f), e2(H2.size(), 0.f);
    int clipped = 0;
    for (int o = 0; o < orientations; ++o)
        for (int x = 0; x < wb; ++x)
            for (int y = 0; y < hb; ++y)
                for (int c = 0; c < 4; ++c) {
                    const float t = product(o, x, y, c);
                    clipped += t == clip;
                    EXPECT_EQ(H0[static_cast<size_t>(o * nb + x * hb + c * orientations * nb + y)], t);
                    e1[static_cast<size_t>(o * nb + x * hb + y)] += 0.5f * t;
                    e2[static_cast<size_t>(x * hb + c * nb + y)] += 0.2357f * t;
                }
    EXPECT_GT(clipped, 0);
    for (size_t i = 0; i < H1.size(); ++i)
        EXPECT_FLOAT_EQ(H1[i], e1[i]);
    for (size_t i = 0; i < H2.size(); ++i)
        EXPECT_FLOAT_EQ(H2[i], e2[i]);
    EXPECT_EQ(H3, std::vector<float>(H2.size(), 0.f));
}
