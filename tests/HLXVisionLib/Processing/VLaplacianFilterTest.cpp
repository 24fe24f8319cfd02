// The Laplacians against scipy.ndimage.convolve (mirror border for apply,
// zero border for the stencil form) on camera.png, the reconstruction
// against numpy.linalg.lstsq of the same system and back to a 24 x 24
// patch, constant layers, colours and layers too small for the stencil.
#include "HLXVisionLib/Processing/VLaplacianFilter.h"

#include "HLXVisionLib/Image/VRgb.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Reads the w x h box whose top left corner is column x, row y, as grey levels in doubles; the
// array has h rows and w columns. Returns an empty array when the picture can't be found or
// decoded, which callers test before going on. The box must lie inside the picture, as at<> is
// used without a range test here.
VArray camera_patch(int x, int y, int w, int h)
{
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (full.empty())
        return VArray();
    VArray a(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            *a.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = full.at<unsigned char>(y + r, x + c);
    return a;
}

// Largest absolute difference, element by element in storage order. Differing sizes give 1e300, so
// any tolerance fails instead of a short array being read past its end.
double max_difference(const VArray& a, const std::vector<double>& b)
{
    if (a.inq_no_elements() != b.size())
        return 1e300;
    double worst = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return worst;
}

VArray constant(unsigned int rows, unsigned int cols, unsigned int layers, double v)
{
    VArray a(rows, cols, layers);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = v;
    return a;
}

}  // namespace

TEST(VLaplacianFilter, CameraAgainstScipyAndNumpy)
{
    const VArray patch = camera_patch(240, 180, 24, 24);
    KYTEST_REQUIRE(!patch.inq_is_empty(), "python3-skimage's camera.png is not installed");
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray lap = VLaplacianFilter::apply(patch);
    // Taken from the patch with its mean still in it, unlike apply2, so it belongs with the second
    // convolution below.
    const VArray lap2 = VLaplacianFilter::apply2_to_layer(patch);
    const double mean = patch.inq_mean_all();
    VArray centred(patch);
    for (unsigned int i = 0; i < centred.inq_no_elements(); ++i)
        centred.inq_data_ptr()[i] -= mean;
    const VArray stored = VLaplacianFilter::apply2(patch);
    // The centred patch sums to zero, so it meets all N stencil equations and the extra sum
    // equation exactly; adding the mean must therefore return the patch itself.
    const VArray back = VLaplacianFilter::reconstruct(stored, mean);
    // Here the Laplacian comes from values that don't sum to zero, so the sum equation contradicts
    // the others and only the least-squares compromise fits. This checks how the equations are
    // weighted, which the exact case above can't show.
    const VArray some = VLaplacianFilter::reconstruct(lap2, 3.5);
    // Each out call yields one entry of ref.rows, in script order: mirror border, zero border,
    // zero border of the centred patch, least-squares solution plus 3.5.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy import ndimage
x = A[0]
k = np.array([[0, 1, 0], [1, -4, 1], [0, 1, 0]], dtype=float)
out(ndimage.convolve(x, k, mode='mirror'))
out(ndimage.convolve(x, k, mode='constant'))
out(ndimage.convolve(x - x.mean(), k, mode='constant'))
H, W = x.shape
N = H * W
M = np.zeros((N + 1, N))
for r in range(H):
    for c in range(W):
        i = r * W + c
        M[i, i] = -4
        for rr, cc in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
            if 0 <= rr < H and 0 <= cc < W:
                M[i, rr * W + cc] = 1
M[N, :] = 1
b = np.append(ndimage.convolve(x, k, mode='constant').ravel(), 0.0)
out(np.linalg.lstsq(M, b, rcond=None)[0] + 3.5)
)",
                                                            {patch});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 4u);
    EXPECT_LE(max_difference(lap, ref.rows[0]), 1e-9);
    EXPECT_LE(max_difference(lap2, ref.rows[1]), 1e-9);
    EXPECT_LE(max_difference(stored, ref.rows[2]), 1e-9);
    EXPECT_LE(max_difference(some, ref.rows[3]), 1e-9);
    // The patch comes back.
    std::vector<double> original(patch.inq_data_ptr(), patch.inq_data_ptr() + patch.inq_no_elements());
    EXPECT_LE(max_difference(back, original), 1e-9);
}

// The system of the reconstruction as a dense (N + 1) x N matrix, solved by
// the dense least-squares route.
static VArray dense_reconstruction(const VArray& laplacian, double mean)
{
    // One unknown per pixel; the extra row N holds the condition that the solution sums to zero.
    const unsigned int H = laplacian.inq_no_rows(), W = laplacian.inq_no_cols(), N = H * W;
    VArray A(N + 1, N);
    for (unsigned int r = 0; r < H; ++r)
        for (unsigned int c = 0; c < W; ++c) {
            // Row-major pixel number, serving as both equation and unknown.
            const unsigned int k = r * W + c;
            *A.inq_data_ptr(k, k) = -4.0;
            // A neighbour outside the layer gets no entry and so counts as zero.
            if (r > 0)
                *A.inq_data_ptr(k, k - W) = 1.0;
            if (r + 1 < H)
                *A.inq_data_ptr(k, k + W) = 1.0;
            // Without this test the first pixel of a row would be tied to the end of the row
            // above: with W = 9, pixel (1, 0) is k = 9, and k - 1 = 8 is pixel (0, 8).
            if (c > 0)
                *A.inq_data_ptr(k, k - 1) = 1.0;
            if (c + 1 < W)
                *A.inq_data_ptr(k, k + 1) = 1.0;
        }
    for (unsigned int c = 0; c < N; ++c)
        *A.inq_data_ptr(N, c) = 1.0;
    // Only the first N values are filled in; the last stays as constructed and is the zero that
    // the sum row asks for.
    VArray b(N + 1, 1);
    std::copy(laplacian.inq_data_ptr(), laplacian.inq_data_ptr() + N, b.inq_data_ptr());
    VArray x = VArray::solve_least_squares(A, b);
    // The sum row draws the solution towards mean zero, so the wanted mean is added afterwards.
    for (unsigned int i = 0; i < x.inq_no_elements(); ++i)
        x.inq_data_ptr()[i] += mean;
    return x;
}

TEST(VLaplacianFilter, SparseReconstructionEqualsTheDenseSolve)
{
    // A 32 x 32 camera.png patch and a non-square one: the sparse normal
    // equations give the dense route's least-squares solution.
    for (const auto& box : {std::array<int, 4>{200, 150, 32, 32}, std::array<int, 4>{60, 300, 17, 9}}) {
        const VArray patch = camera_patch(box[0], box[1], box[2], box[3]);
        KYTEST_REQUIRE(!patch.inq_is_empty(), "python3-skimage's camera.png is not installed");
        const VArray lap = VLaplacianFilter::apply2(patch);
        const VArray sparse = VLaplacianFilter::reconstruct(lap, 12.5);
        const VArray dense = dense_reconstruction(lap, 12.5);
        ASSERT_EQ(sparse.inq_no_elements(), dense.inq_no_elements());
        // The second box is 17 wide and 9 high, so swapped rows and columns would show here.
        ASSERT_EQ(sparse.inq_no_rows(), static_cast<unsigned int>(box[3]));
        for (unsigned int i = 0; i < sparse.inq_no_elements(); ++i)
            EXPECT_NEAR(sparse.inq_data_ptr()[i], dense.inq_data_ptr()[i], 1e-9) << i;
    }
}

TEST(VLaplacianFilter, ConstantLayersAndColours)
{
    const VArray v = constant(5, 6, 2, 3.0);
    const VArray lap2 = VLaplacianFilter::apply2_to_layer(constant(5, 6, 1, 3.0));
    EXPECT_EQ(*lap2.inq_data_ptr(2, 2), 0.0);
    // At the top edge three neighbours remain: 3 x 3 - 4 x 3 = -3. The corner below keeps two: 6 -
    // 12 = -6.
    EXPECT_EQ(*lap2.inq_data_ptr(0, 2), -3.0);
    EXPECT_EQ(*lap2.inq_data_ptr(2, 5), -3.0);
    EXPECT_EQ(*lap2.inq_data_ptr(4, 5), -6.0);
    // Both give zero up to the edges for different reasons: apply mirrors the border, so four
    // neighbours of 3 cancel -12, while apply2 removes the mean first and filters zeros.
    for (const VArray& zero : {VLaplacianFilter::apply(v), VLaplacianFilter::apply2(v)}) {
        ASSERT_EQ(zero.inq_no_elements(), 60u);
        for (unsigned int i = 0; i < 60; ++i)
            EXPECT_EQ(zero.inq_data_ptr()[i], 0.0) << i;
    }
    // A zero Laplacian is solved by zero, leaving just the mean.
    const VArray seven = VLaplacianFilter::reconstruct(VArray(4, 5), 7.0);
    for (unsigned int i = 0; i < 20; ++i)
        EXPECT_NEAR(seven.inq_data_ptr()[i], 7.0, 1e-12);
    // The three colour components are the means of layers 0 to 2, hence 10 x (l + 1); the fourth
    // layer gets none and stays at zero.
    const VArray colour = VLaplacianFilter::reconstruct(VArray(3, 4, 4), VRgb(10, 20, 30));
    ASSERT_EQ(colour.inq_no_layers(), 4u);
    for (unsigned int l = 0; l < 4; ++l)
        for (unsigned int i = 0; i < 12; ++i)
            EXPECT_NEAR(colour.inq_data_ptr()[l * 12 + i], l < 3 ? 10.0 * (l + 1) : 0.0, 1e-12) << l;
}

TEST(VLaplacianFilter, LayersTooSmallForTheStencil)
{
    // Gives the shapes 1 x 4 and 4 x 1, one for each direction that is too short.
    for (unsigned int rows : {1u, 4u})
        for (const VArray& a : {VArray(rows, 5 - rows)}) {
            if (a.inq_no_rows() >= 2 && a.inq_no_cols() >= 2)
                continue;
            // Created anew for each shape, so the count of 3 below is one message from each of the
            // three calls.
            visiontest::Messages messages;
            EXPECT_TRUE(VLaplacianFilter::apply2_to_layer(a).inq_is_empty());
            EXPECT_TRUE(VLaplacianFilter::apply2(a).inq_is_empty());
            EXPECT_TRUE(VLaplacianFilter::reconstruct(a, 1.0).inq_is_empty());
            EXPECT_EQ(messages.count(), 3u);
        }
    // apply keeps OpenCV's own handling of one row.
    const VArray row = constant(1, 6, 1, 2.0);
    EXPECT_EQ(VLaplacianFilter::apply(row).inq_no_elements(), 6u);
    EXPECT_TRUE(VLaplacianFilter::apply(VArray()).inq_is_empty());
}
