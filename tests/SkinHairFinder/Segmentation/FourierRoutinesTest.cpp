// Spectral texture features: the kept band (the cases by hand, an inverted
// band empty), the sliding spectra against numpy.fft.fft of every window,
// constant images, the layout per offset, reflected offsets near the
// border, the empty neighbourhood, and the copy of colours per offset.
#include "SkinHairFinder/Segmentation/FourierRoutines.h"

#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace SkinHair;

TEST(SpectroBand, KeptBins)
{
    struct Case {
        int N;
        float lo, hi;
        int s, e, L;
    };
    for (const Case& c : {Case{16, 0.1f, 0.3f, 2, 5, 3}, Case{16, 0.0f, 0.5f, 1, 7, 6}, Case{8, 0.1f, 0.4f, 1, 3, 2},
                          Case{15, 0.0f, 0.21f, 1, 4, 3}, Case{16, 0.4f, 0.1f, 7, 2, 0}, Case{16, 0.49f, 0.5f, 8, 7, 0},
                          Case{4, 0.0f, 0.5f, 1, 1, 0}}) {
        int s = 0, e = 0;
        EXPECT_EQ(spectro_band(c.N, c.lo, c.hi, s, e), c.L) << c.N << " " << c.lo << " " << c.hi;
        EXPECT_EQ(s, c.s) << c.N << " " << c.lo << " " << c.hi;
        EXPECT_EQ(e, c.e) << c.N << " " << c.lo << " " << c.hi;
    }
}

TEST(SpectroHoriz, InvertedBandGivesEmptyVectors)
{
    cv::Mat g(5, 7, CV_8UC1);
    cv::randu(g, 0, 256);
    SpectroFeatures f;
    extract_spectro_horiz(f, g, 16, 0.4f, 0.1f);
    ASSERT_EQ(f.size(), 5u);
    ASSERT_EQ(f[0].size(), 7u);
    for (const auto& row : f)
        for (const auto& v : row)
            EXPECT_TRUE(v.empty());
    extract_spectro_features(f, g, {{0, 0}, {1, 1}}, 16, 0.4f, 0.1f, 8, 0.3f, 0.1f);
    EXPECT_TRUE(f[2][3].empty());
}

TEST(SpectroHoriz, SlidingSpectraEqualNumpyFft)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    struct Case {
        int N;
        float lo, hi;
    };
    cv::Mat g(12, 150, CV_8UC1);
    cv::randu(g, 0, 256);
    for (const Case& c : {Case{16, 0.05f, 0.45f}, Case{15, 0.0f, 0.5f}, Case{8, 0.1f, 0.4f}, Case{32, 0.2f, 0.3f}}) {
        SCOPED_TRACE(testing::Message() << "N " << c.N << " band " << c.lo << " " << c.hi);
        SpectroFeatures f;
        extract_spectro_horiz(f, g, c.N, c.lo, c.hi);
        int s = 0, e = 0;
        const int L = spectro_band(c.N, c.lo, c.hi, s, e);
        ASSERT_GT(L, 0);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
g = A[0].astype(np.float64); N, s, e = [int(v) for v in A[1].ravel()]
J = N // 2
p = np.pad(g, ((0, 0), (N - 1 - J, J)), mode='symmetric')
H, W = g.shape
res = np.zeros((H, W, e - s))
for x in range(W):
    X = np.fft.fft(p[:, x:x + N], axis=1)
    for i, k in enumerate(range(s, e)):
        res[:, x, i] = np.abs(0.5 * X[:, k] - 0.25 * (X[:, k - 1] + X[:, k + 1]))
out('res', res.reshape(H, W * (e - s)))
)",
                                                              {g, (cv::Mat_<double>(1, 3) << c.N, s, e)});
        ASSERT_TRUE(ref.ok) << ref.error;
        const cv::Mat& expected = ref["res"];
        double worst = 0;
        for (int y = 0; y < g.rows; ++y) {
            double row_max = 0, row_err = 0;
            for (int x = 0; x < g.cols; ++x)
                for (int i = 0; i < L; ++i) {
                    const double want = expected.at<double>(y, x * L + i);
                    row_max = std::max(row_max, want);
                    row_err = std::max(row_err, std::abs(double(f[y][x][i]) - want));
                }
            worst = std::max(worst, row_err / row_max);
        }
        RecordProperty("worst_relative_N" + std::to_string(c.N), std::to_string(worst));
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(SpectroHoriz, ConstantImage)
{
    const float v = 90;
    const cv::Mat flat(4, 40, CV_8UC1, cv::Scalar(v));
    SpectroFeatures f;
    extract_spectro_horiz(f, flat, 16, 0.0f, 0.5f);  // s = 1
    ASSERT_EQ(f[0][0].size(), 6u);
    for (int x : {0, 17, 39}) {
        EXPECT_NEAR(f[2][x][0], 0.25 * 16 * v, 1e-2 * v) << x;
        for (size_t i = 1; i < 6; ++i)
            EXPECT_NEAR(f[2][x][i], 0.0, 1e-3 * 16 * v) << x << " " << i;
    }
    extract_spectro_horiz(f, flat, 16, 0.1f, 0.3f);  // s = 2
    for (float value : f[3][20])
        EXPECT_NEAR(value, 0.0, 1e-3 * 16 * v);
}

TEST(SpectroFeatures, LayoutPerOffsetAndReflectedBorders)
{
    cv::Mat g(20, 30, CV_8UC1);
    cv::randu(g, 0, 256);
    SpectroFeatures f, horiz, vert;
    extract_spectro_features(f, g, {{0, 0}}, 16, 0.1f, 0.3f, 8, 0.1f, 0.4f);
    extract_spectro_horiz(horiz, g, 16, 0.1f, 0.3f);
    extract_spectro_horiz(vert, cv::Mat(g.t()), 8, 0.1f, 0.4f);
    for (const cv::Point& p : {cv::Point(0, 0), cv::Point(29, 19), cv::Point(13, 7)}) {
        std::vector<float> expected = horiz[p.y][p.x];
        expected.insert(expected.end(), vert[p.x][p.y].begin(), vert[p.x][p.y].end());
        EXPECT_EQ(f[p.y][p.x], expected) << p;
    }
    ASSERT_EQ(f[0][0].size(), 5u);
    // Two offsets: their blocks in order; an offset to the right at the
    // last column reads the reflected last column.
    SpectroFeatures two;
    extract_spectro_features(two, g, {{1, 0}, {0, 0}}, 16, 0.1f, 0.3f, 8, 0.1f, 0.4f);
    ASSERT_EQ(two[5][5].size(), 10u);
    EXPECT_EQ(std::vector<float>(two[5][5].begin() + 5, two[5][5].end()), f[5][5]);
    // Rows all alike: an offset above the first row reads the reflected
    // first row, so its horizontal spectrum is the row's own.
    cv::Mat rows_alike;
    cv::repeat(g.row(3), 6, 1, rows_alike);
    SpectroFeatures above, plain;
    extract_spectro_features(above, rows_alike, {{0, -1}}, 16, 0.1f, 0.3f, 8, 0.1f, 0.4f);
    extract_spectro_horiz(plain, rows_alike, 16, 0.1f, 0.3f);
    for (int x = 0; x < rows_alike.cols; ++x)
        EXPECT_EQ(std::vector<float>(above[0][x].begin(), above[0][x].begin() + 3), plain[0][x]) << x;
    // No offsets: empty vectors.
    SpectroFeatures none;
    extract_spectro_features(none, g, {}, 16, 0.1f, 0.3f, 8, 0.1f, 0.4f);
    ASSERT_EQ(none.size(), 20u);
    EXPECT_TRUE(none[4][4].empty());
    EXPECT_THROW(extract_spectro_features(none, cv::Mat(4, 4, CV_32FC1), {{0, 0}}, 16, 0.1f, 0.3f, 8, 0.1f, 0.4f),
                 cv::Exception);
}

TEST(SpectroFeatures, CopyColoursPerOffset)
{
    cv::Mat src(3, 4, CV_32FC3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            src.at<cv::Vec3f>(r, c) = cv::Vec3f(float(r), float(c), float(10 * r + c));
    SpectroFeatures f;
    copy_features_for_neighbourhood(f, src, {{1, 0}, {0, 1}, {-1, -1}});
    ASSERT_EQ(f[1][1].size(), 9u);
    EXPECT_EQ(f[1][1], (std::vector<float>{1, 2, 12, 2, 1, 21, 0, 0, 0}));
    // Offsets that leave the picture give zeros.
    EXPECT_EQ(f[2][3], (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 12}));
    EXPECT_FLOAT_EQ(op_abs(std::complex<float>(3, -4)), 5.0f);
}
