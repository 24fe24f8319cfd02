// The single-precision affine warp of double layers against cv::warpAffine
// of the same array's float matrix, bit for bit: scales, turns, shears,
// mirrors, frames reaching past the source or lying wholly outside it,
// singular and non-finite matrices, tiny sources, values that float
// rounding changes, NaN and infinities, on one and many threads.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VRect;
namespace td = HLXVisionLib::transform_detail;

namespace {

// Values with fractions float cannot hold, a few beyond float's range and
// a few not finite.
VArray source(unsigned int rows, unsigned int cols, unsigned int layers, unsigned int seed, bool specials)
{
    VArray a;
    a.create(rows, cols, layers);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-40.0, 300.0);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = u(gen) + 1e-9 * i;
    if (specials && a.inq_no_elements() > 8) {
        double* p = a.inq_data_ptr();
        const unsigned int n = a.inq_no_elements();
        p[n / 3] = std::numeric_limits<double>::quiet_NaN();
        p[n / 2] = std::numeric_limits<double>::infinity();
        p[n / 5] = -std::numeric_limits<double>::infinity();
        p[(2 * n) / 3] = 1e300;
    }
    return a;
}

// "" when out equals OpenCV's warp of the float matrix converted back,
// element for element (NaN matching NaN), else where they first differ.
std::string compare_with_opencv(const VArray& image, const float m[6], int rows, int cols)
{
    const VArray out = td::warp_affine_float(image, m, rows, cols);
    const cv::Mat matrix(2, 3, CV_32F, const_cast<float*>(m));
    cv::Mat ref;
    cv::warpAffine(image.to_cv_mat_float(), ref, matrix, cv::Size(cols, rows), cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const VArray expected(ref);
    if (out.inq_no_rows() != expected.inq_no_rows() || out.inq_no_cols() != expected.inq_no_cols() ||
        out.inq_no_layers() != expected.inq_no_layers())
        return "shape differs";
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i) {
        const double a = out.inq_data_ptr()[i], b = expected.inq_data_ptr()[i];
        if (std::isnan(a) && std::isnan(b))
            continue;
        if (std::memcmp(&a, &b, sizeof a) != 0) {
            std::ostringstream s;
            s.precision(17);
            s << "element " << i << ": " << a << " against " << b;
            return s.str();
        }
    }
    return "";
}

struct Case
{
    const char* name;
    float m[6];
    int rows, cols;
};

}  // namespace

TEST(VTransform2DSupportWarpTest, EqualsOpenCVsFloatWarpBitForBit)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0}, 37, 53},
        {"half", {0.5f, 0, 0, 0, 0.5f, 0}, 19, 27},
        {"odd factor", {0.37f, 0, 0, 0, 0.37f, 0}, 14, 20},
        {"enlargement", {1.6f, 0, 0, 0, 1.6f, 0}, 60, 85},
        {"threefold", {3, 0, 0, 0, 3, 0}, 111, 159},
        {"turn", {c, -s, 20.5f, s, c, -7.25f}, 50, 70},
        {"turn the other way", {c, s, -3.1f, -s, c, 18.9f}, 45, 66},
        {"shear", {1, 0.4f, -9, 0.15f, 0.9f, 2.5f}, 40, 60},
        {"mirror", {-1, 0, 52, 0, 1, 0}, 37, 53},
        {"upside down", {1, 0, 0, 0, -1, 36.5f}, 37, 53},
        {"partly outside", {1, 0, 30.3f, 0, 1, -20.7f}, 37, 53},
        {"wholly outside", {1, 0, 5000, 0, 1, 5000}, 10, 12},
        {"singular", {0, 0, 0, 0, 0, 0}, 6, 7},
        {"nearly singular", {1e-6f, 0, 0, 0, 1e-6f, 0}, 5, 5},
        {"overflowing", {1e-9f, 0, 0, 0, 3, 0}, 4, 300},
        {"far offset", {1, 0, -3e9f, 0, 1, 2e9f}, 8, 8},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1, 0}, 8, 8},
        {"wide frame", {0.8f, 0.1f, 4, -0.1f, 0.8f, 6}, 3, 300},
        {"tall frame", {0.8f, 0.1f, 4, -0.1f, 0.8f, 6}, 200, 2},
    };
    const struct {
        unsigned int rows, cols, layers;
        bool specials;
    } sources[] = {{37, 53, 1, false}, {37, 53, 3, true}, {1, 1, 1, false}, {1, 9, 3, false},
                   {9, 1, 1, false},  {2, 2, 3, false},  {70, 41, 1, true}};
    unsigned int seed = 1;
    for (const auto& src : sources) {
        const VArray image = source(src.rows, src.cols, src.layers, seed++, src.specials);
        for (const Case& k : cases)
            EXPECT_EQ(compare_with_opencv(image, k.m, k.rows, k.cols), "")
                << k.name << " on " << src.rows << " x " << src.cols << " x " << src.layers;
    }
}

TEST(VTransform2DSupportWarpTest, RandomMatricesAndThreadCounts)
{
    const VArray image = source(123, 217, 3, 99, true);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> lin(-1.5f, 1.5f), off(-150.0f, 250.0f);
    std::uniform_int_distribution<int> size(1, 260);
    for (int trial = 0; trial < 40; ++trial) {
        const float m[6] = {lin(gen), lin(gen), off(gen), lin(gen), lin(gen), off(gen)};
        EXPECT_EQ(compare_with_opencv(image, m, size(gen), size(gen)), "") << "trial " << trial;
    }

    // Row bands on one thread and on many give the same values.
    const float turn[6] = {0.8f, -0.6f, 120, 0.6f, 0.8f, -40};
    const int before = cv::getNumThreads();
    cv::setNumThreads(1);
    const VArray one = td::warp_affine_float(image, turn, 301, 257);
    cv::setNumThreads(8);
    const VArray eight = td::warp_affine_float(image, turn, 301, 257);
    cv::setNumThreads(before);
    ASSERT_EQ(one.inq_no_elements(), eight.inq_no_elements());
    EXPECT_EQ(std::memcmp(one.inq_data_ptr(), eight.inq_data_ptr(), one.inq_no_elements() * sizeof(double)), 0);
}

TEST(VTransform2DSupportWarpTest, TransformsWarpThroughIt)
{
    // The linear transforms' warps of double arrays hold the same values as
    // the float warp, through every route that reaches them.
    const VArray image = source(64, 96, 3, 5, false);
    HLXVisionLib::VTransform2DEuc t;
    t.set_rotate_around(HLXVisionLib::VPoint2D(48, 32), 0.7);
    const VRect box(HLXVisionLib::VPoint2D(-10.5, -4.25), HLXVisionLib::VPoint2D(100.2, 70.9));
    const VArray out = t.apply_to_image(image, box);
    const VArray m = t.inq_2x3_linear_matrix(box.inq_corner1());
    float m6[6];
    for (int i = 0; i < 6; ++i)
        m6[i] = static_cast<float>(m.inq_new(static_cast<unsigned int>(i / 3), static_cast<unsigned int>(i % 3)));
    EXPECT_EQ(compare_with_opencv(image, m6, static_cast<int>(out.inq_no_rows()), static_cast<int>(out.inq_no_cols())),
              "");
    EXPECT_TRUE(out == td::warp_affine_float(image, m6, static_cast<int>(out.inq_no_rows()),
                                             static_cast<int>(out.inq_no_cols())));

    // Nothing to warp or no frame to fill: an empty array.
    EXPECT_TRUE(td::warp_affine_float(VArray(), m6, 5, 5).inq_is_empty());
    EXPECT_TRUE(td::warp_affine_float(image, m6, 0, 5).inq_is_empty());
    EXPECT_TRUE(td::warp_affine_float(image, m6, 5, -1).inq_is_empty());
}
