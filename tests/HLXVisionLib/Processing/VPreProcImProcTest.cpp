// The preprocessing image operations against numpy recomputations of the
// same steps on a cut of camera.png (1e-9), and their edge cases: crops
// (the 81 x 31 cut, right and bottom 1.0 kept inside), the logarithm of 0,
// constant pictures, grids with more cells than pixels, the orientation
// map's border.
#include "HLXVisionLib/Processing/VPreProcImProc.h"

#include "HLXVisionLib/Arrays/VArray.h"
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

// Each value names its own position, 1000 times the row plus the column, so a test can read from
// an output pixel where it came from: 20010 is row 20, column 10. This stays unambiguous only up
// to 1000 columns.
VArray ramp(unsigned int rows, unsigned int cols)
{
    VArray a(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *a.inq_data_ptr(r, c) = 1000.0 * r + c;
    return a;
}

// Takes the column and row of the top left corner, then width and height, while VArray is built as
// rows, columns. The cut has to lie inside the picture, as nothing here checks the bounds. An
// empty array means the sample was not found or could not be read, which the caller tests for.
VArray camera_cut(int x, int y, int w, int h)
{
    const std::string path = visiontest::skimage_sample("camera.png");
    // The greyscale flag gives one byte per pixel, which the at<unsigned char> access below
    // depends on.
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (full.empty())
        return VArray();
    VArray a(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            *a.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) =
                full.at<unsigned char>(y + r, x + c);
    return a;
}

// Copies the elements in storage order, taking them as one contiguous block. Comparing two of
// these vectors with == is exact, so it suits results known to the last bit; others go through
// max_difference.
std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// Largest absolute difference between elements at the same index. Unequal sizes give 1e300, so a
// result of the wrong shape fails whatever tolerance the caller uses and nothing is read past the
// shorter side.
double max_difference(const VArray& a, const std::vector<double>& b)
{
    if (a.inq_no_elements() != b.size())
        return 1e300;
    double worst = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return worst;
}

// The local operations in numpy: cells of W // nx columns and H // ny rows,
// the last reaching the border, means and sds bilinear at (y / ch, x / cw)
// clamped to the last cell; histogram tables cumulative * 255 / count.
const char* kNumpyOps = R"(
def cells(n, size, length):
    return [(i * size, length - 1 if i == n - 1 else (i + 1) * size - 1) for i in range(n)]
def bilin(a, gy, gx):
    j, i = int(gy), int(gx)
    fy, fx = gy - j, gx - i
    v = (1 - fy) * (1 - fx) * a[j, i]
    if fx: v += (1 - fy) * fx * a[j, i + 1]
    if fy: v += fy * (1 - fx) * a[j + 1, i]
    if fx and fy: v += fy * fx * a[j + 1, i + 1]
    return v
def table(vals):
    h = np.bincount(vals.astype(int).ravel() & 255, minlength=256)
    return np.cumsum(h) * 255.0 / vals.size
def local_vn(x, nx, ny):
    H, W = x.shape
    cw, ch = W // nx, H // ny
    m = np.zeros((ny, nx)); s = np.zeros((ny, nx))
    for i, (c0, c1) in enumerate(cells(nx, cw, W)):
        for j, (r0, r1) in enumerate(cells(ny, ch, H)):
            b = x[r0:r1 + 1, c0:c1 + 1]
            m[j, i] = b.mean(); s[j, i] = np.sqrt(((b - b.mean()) ** 2).mean())
    o = np.zeros_like(x)
    for y in range(H):
        for xx in range(W):
            gy, gx = min(ny - 1, y / ch), min(nx - 1, xx / cw)
            sd = bilin(s, gy, gx)
            o[y, xx] = (x[y, xx] - bilin(m, gy, gx)) / (sd if sd != 0 else 1)
    return o
def global_he(x):
    s = x.std(); s = s if s != 0 else 1
    t = np.clip((x - x.mean()) / s * 42 + 128, 0, 255)
    return table(t)[t.astype(int)]
def local_he(x, nx, ny):
    H, W = x.shape
    s = x.std(); s = s if s != 0 else 1
    q = np.clip(np.trunc((x - x.mean()) / s) * 42, -128, 127) + 128
    cw, ch = W // nx, H // ny
    T = {}
    for i, (c0, c1) in enumerate(cells(nx, cw, W)):
        for j, (r0, r1) in enumerate(cells(ny, ch, H)):
            T[i, j] = table(q[r0:r1 + 1, c0:c1 + 1])
    o = np.zeros_like(x)
    for y in range(H):
        for xx in range(W):
            gy, gx = min(ny - 1, y / ch), min(nx - 1, xx / cw)
            j, i = int(gy), int(gx); fy, fx = gy - j, gx - i
            b = int(q[y, xx])
            v = (1 - fx) * (1 - fy) * T[i, j][b]
            if fx: v += fx * (1 - fy) * T[i + 1, j][b]
            if fy: v += (1 - fx) * fy * T[i, j + 1][b]
            if fx and fy: v += fx * fy * T[i + 1, j + 1][b]
            o[y, xx] = v
    return o
)";

}  // namespace

TEST(VPreProcImProc, CropsByFractions)
{
    VArray in = ramp(100, 100), out;
    // The fractions go left, right, top, bottom, and both ends are kept: of 100 columns, 0.1 to
    // 0.9 gives 10 to 90, which is 81, and of 100 rows, 0.2 to 0.5 gives 20 to 50, which is 31.
    ASSERT_TRUE(VPreProcImProc::crop(&out, &in, 0.1, 0.9, 0.2, 0.5));
    EXPECT_EQ(out.inq_no_cols(), 81u);
    EXPECT_EQ(out.inq_no_rows(), 31u);
    EXPECT_EQ(*out.inq_data_ptr(0, 0), 20 * 1000.0 + 10);
    EXPECT_EQ(*out.inq_data_ptr(30, 80), 50 * 1000.0 + 90);

    // Right and bottom 1.0 stop at the last column and row.
    VArray odd = ramp(7, 9);
    // Half of 9 columns is 4.5, taken down to column 4, so columns 4 to 8 remain and output column
    // 4 is input column 8.
    ASSERT_TRUE(VPreProcImProc::crop(&out, &odd, 0.5, 1.0, 0.0, 1.0));
    EXPECT_EQ(out.inq_no_cols(), 5u);
    EXPECT_EQ(out.inq_no_rows(), 7u);
    EXPECT_EQ(*out.inq_data_ptr(6, 4), 6 * 1000.0 + 8);
    // Fractions past the picture are clamped into it.
    ASSERT_TRUE(VPreProcImProc::crop(&out, &odd, -0.5, 3.0, -1.0, 0.0));
    // Top and bottom both end up at row 0, and since the bottom row is included this is still a
    // valid crop of one row.
    EXPECT_EQ(out.inq_no_cols(), 9u);
    EXPECT_EQ(out.inq_no_rows(), 1u);

    struct Bad {
        double l, r, t, b;
        const char* message;
    };
    // Left beyond right, top beyond bottom, and a NaN, which has no order with any number, must
    // all be refused with the same text, trailing newline included.
    const Bad bad[] = {{0.8, 0.2, 0.0, 1.0, "VPreProcImProc:: crop - output image is less than 1x1\n"},
                       {0.0, 1.0, 0.6, 0.1, "VPreProcImProc:: crop - output image is less than 1x1\n"},
                       {std::nan(""), 1.0, 0.0, 1.0, "VPreProcImProc:: crop - output image is less than 1x1\n"}};
    for (const Bad& b : bad) {
        // The output is filled beforehand so that the comparison below can show a refused crop
        // leaves it untouched.
        VArray keep = ramp(2, 2);
        visiontest::Messages messages;
        EXPECT_FALSE(VPreProcImProc::crop(&keep, &odd, b.l, b.r, b.t, b.b));
        EXPECT_TRUE(messages.has(b.message));
        EXPECT_EQ(values(keep), values(ramp(2, 2)));
    }
    visiontest::Messages messages;
    EXPECT_FALSE(VPreProcImProc::crop(nullptr, &odd, 0, 1, 0, 1));
    EXPECT_TRUE(messages.has("VPreProcImProc::crop - either input or output array is NULL\n"));
    VArray empty;
    EXPECT_FALSE(VPreProcImProc::crop(&out, &empty, 0, 1, 0, 1));
}

TEST(VPreProcImProc, ConstantPicturesAndTheLogarithm)
{
    VArray zero(3, 4), out;
    VPreProcImProc::logarithm(&out, &zero);
    ASSERT_EQ(out.inq_no_elements(), 12u);
    // The logarithm has a floor of 1e-305 under its input, so a zero pixel gives a finite value:
    // -305 times ln 10, about -702.288.
    EXPECT_NEAR(out.inq_data_ptr()[5], -702.288, 1e-3);
    EXPECT_EQ(out.inq_data_ptr()[5], std::log(1e-305));

    VArray constant(6, 5);
    for (unsigned int i = 0; i < 30; ++i)
        constant.inq_data_ptr()[i] = 7.5;
    // False reports that there is no spread to divide by, but the output is still written: the
    // deviation 0 is divided by 1 in place of the zero standard deviation. The mean of thirty 7.5s
    // is exact, so the zeros are too.
    EXPECT_FALSE(VPreProcImProc::variance_normalise(&out, &constant));
    EXPECT_EQ(values(out), std::vector<double>(30, 0.0));
    // All 30 pixels fall on one level, where the cumulative count is already complete: 30 * 255 /
    // 30 = 255.
    EXPECT_FALSE(VPreProcImProc::histogram_equalise(&out, &constant));
    EXPECT_EQ(values(out), std::vector<double>(30, 255.0));
    EXPECT_FALSE(VPreProcImProc::local_histogram_equalise(&out, &constant, 5, 5));
    EXPECT_EQ(values(out), std::vector<double>(30, 255.0));
    EXPECT_FALSE(VPreProcImProc::local_variance_normalise(&out, &constant, 5, 5));
    EXPECT_EQ(values(out), std::vector<double>(30, 0.0));

    // In place.
    VArray r = ramp(4, 4);
    // Input and output are the same array, so the mean and deviation must be complete before the
    // first pixel is overwritten. A mean taken from partly changed data would show in the sum
    // below.
    EXPECT_TRUE(VPreProcImProc::variance_normalise(&r, &r));
    double sum = 0.0;
    for (double v : values(r))
        sum += v;
    EXPECT_NEAR(sum, 0.0, 1e-9);

    // Orientation: 0 on the border and for pictures under 3 rows or columns.
    const VArray o = VPreProcImProc::compute_local_orientation_map(ramp(4, 5));
    EXPECT_EQ(*o.inq_data_ptr(0, 2), 0.0);
    // The vertical difference comes first, the horizontal second, each between the two neighbours
    // of the pixel: 2002 - 2 = 2000 and 1003 - 1001 = 2. Neither is halved, which the angle would
    // not notice.
    EXPECT_NEAR(*o.inq_data_ptr(1, 2), std::atan2(2000.0, 2.0), 1e-12);
    EXPECT_EQ(values(VPreProcImProc::compute_local_orientation_map(ramp(2, 9))), std::vector<double>(18, 0.0));
}

TEST(VPreProcImProc, GridsWithMoreCellsThanPixels)
{
    // 3 columns and 4 rows under a 5 x 5 grid: 3 x 4 cells of one pixel,
    // each its own mean; no division by zero, no read outside.
    VArray in = ramp(4, 3), out;
    // Collects over all the calls below, so the count of 0 further down covers the oversized grids
    // as well: fitting a grid to a small picture is silent.
    visiontest::Messages messages;
    // A one-pixel cell has a standard deviation of 0 and its own value as mean, so every pixel
    // becomes 0 and the call returns false although the picture itself varies.
    EXPECT_FALSE(VPreProcImProc::local_variance_normalise(&out, &in, 5, 5));
    EXPECT_EQ(values(out), std::vector<double>(12, 0.0));
    // Here the return value is true, as the picture as a whole has spread. The table of a
    // one-pixel cell jumps from 0 to 255 at that pixel's level, hence 255 everywhere.
    EXPECT_TRUE(VPreProcImProc::local_histogram_equalise(&out, &in, 5, 5));
    EXPECT_EQ(out.inq_no_elements(), 12u);
    for (double v : values(out))
        EXPECT_EQ(v, 255.0);
    // One row: cells of one row.
    VArray row = ramp(1, 10);
    EXPECT_TRUE(VPreProcImProc::local_histogram_equalise(&out, &row, 5, 5));
    EXPECT_EQ(out.inq_no_elements(), 10u);
    EXPECT_EQ(messages.count(), 0u);
    // Counts below one warn and are taken as one cell.
    EXPECT_TRUE(VPreProcImProc::local_variance_normalise(&out, &row, 0, -3));
    // The counts 0 and -3 share a single warning. With one cell there is nothing to interpolate
    // between, so the result has to match the global normalisation.
    EXPECT_EQ(messages.count(), 1u);
    VArray ref;
    VPreProcImProc::variance_normalise(&ref, &row);
    EXPECT_LE(max_difference(out, values(ref)), 1e-12);
}

TEST(VPreProcImProc, CameraAgainstNumpy)
{
    // 64 columns and 48 rows do not divide by 5: cells are 12 by 9 pixels, and the last column and
    // row of cells grow to 16 and 12. This exercises the remainder handling.
    VArray in = camera_cut(200, 60, 64, 48);
    KYTEST_REQUIRE(!in.inq_is_empty(), "python3-skimage's camera.png is not installed");
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VArray vn, lvn, he, lhe, lvn73;
    EXPECT_TRUE(VPreProcImProc::variance_normalise(&vn, &in));
    EXPECT_TRUE(VPreProcImProc::local_variance_normalise(&lvn, &in, 5, 5));
    // Unequal counts, 7 across and 3 down, would expose columns and rows being swapped, which a 5
    // x 5 grid on its own could hide.
    EXPECT_TRUE(VPreProcImProc::local_variance_normalise(&lvn73, &in, 7, 3));
    EXPECT_TRUE(VPreProcImProc::histogram_equalise(&he, &in));
    EXPECT_TRUE(VPreProcImProc::local_histogram_equalise(&lhe, &in, 5, 5));
    VArray lhe73;
    EXPECT_TRUE(VPreProcImProc::local_histogram_equalise(&lhe73, &in, 7, 3));
    VArray logs;
    VPreProcImProc::logarithm(&logs, &in);
    const VArray orient = VPreProcImProc::compute_local_orientation_map(in);
    // The bounds are first row, last row, first column, last column, both ends included, so the
    // numpy slice is 3:21, 5:41, or 18 x 36 = 648 pixels.
    const VArray lut = VPreProcImProc::compute_he_look_up(in, 3, 20, 5, 40);
    const double mean = VPreProcImProc::compute_mean_sub_image(&in, 3, 20, 5, 40);
    // Takes the mean computed just before instead of finding it again, so the two calls must use
    // the same bounds. The sum of squares is divided by the full pixel count, as numpy's std does
    // by default.
    const double sd = VPreProcImProc::compute_std_sub_image(&in, mean, 3, 20, 5, 40);

    const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(kNumpyOps) + R"(
x = A[0]
out((x - x.mean()) / x.std())
out(local_vn(x, 5, 5), local_vn(x, 7, 3))
out(global_he(x), local_he(x, 5, 5), local_he(x, 7, 3))
out(np.log(np.maximum(x, 1e-305)))
o = np.zeros_like(x)
o[1:-1, 1:-1] = np.arctan2(x[2:, 1:-1] - x[:-2, 1:-1], x[1:-1, 2:] - x[1:-1, :-2])
out(o)
b = x[3:21, 5:41]
out(table(b), [b.mean(), b.std()])
)",
                                                            {in});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The script's results come back in the order of its out calls, one row per argument: 1 + 2 +
    // 3 + 1 + 1 + 2 = 10. The indices below rely on that order, so a new output belongs at the end
    // or shifts them. The test stops here on a wrong count, before any row is indexed.
    ASSERT_EQ(ref.rows.size(), 10u);
    EXPECT_LE(max_difference(vn, ref.rows[0]), 1e-9);
    EXPECT_LE(max_difference(lvn, ref.rows[1]), 1e-9);
    EXPECT_LE(max_difference(lvn73, ref.rows[2]), 1e-9);
    EXPECT_LE(max_difference(he, ref.rows[3]), 1e-9);
    EXPECT_LE(max_difference(lhe, ref.rows[4]), 1e-9);
    EXPECT_LE(max_difference(lhe73, ref.rows[5]), 1e-9);
    EXPECT_LE(max_difference(logs, ref.rows[6]), 1e-9);
    EXPECT_LE(max_difference(orient, ref.rows[7]), 1e-9);
    EXPECT_LE(max_difference(lut, ref.rows[8]), 1e-9);
    ASSERT_EQ(ref.rows[9].size(), 2u);
    EXPECT_NEAR(mean, ref.rows[9][0], 1e-9);
    EXPECT_NEAR(sd, ref.rows[9][1], 1e-9);
    // The truncation before the scaling leaves only the levels 0, 2, 44,
    // 86, 128, 170, 212, 254 and 255 to equalise; the result is a table value.
    EXPECT_GT(lhe.inq_max_val(), 200.0);
}
