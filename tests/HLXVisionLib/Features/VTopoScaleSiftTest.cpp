// Scale-aware dense SIFT map: the channels against cv::integral of
// magnitudes binned from cv::Sobel, descriptors of both sampling modes
// against numpy box sums on astronaut.png's face, the mirrored copy's values
// pinned against their closed form, masks, bins and the zeros of maps that
// cannot be read.
#include "HLXVisionLib/Features/VTopoScaleSift.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VArray from_mat(const cv::Mat& m)
{
    cv::Mat d;
    m.convertTo(d, CV_64F);
    VArray a(static_cast<unsigned int>(d.rows), static_cast<unsigned int>(d.cols));
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c)
            *a.inq_data_ptr(r, c) = d.at<double>(r, c);
    return a;
}

// The astronaut's face, grey, brought to 256 x 256.
cv::Mat astronaut_face()
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return cv::Mat();
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return grey;
    cv::Mat face;
    cv::resize(grey(cv::Rect(140, 20, 200, 200)), face, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    return face;
}

VArray random_picture(unsigned int rows, unsigned int cols, unsigned int seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 255.0);
    VArray a(rows, cols);
    for (unsigned int i = 0; i < rows * cols; ++i)
        a.inq_data_ptr()[i] = u(gen);
    return a;
}

// numpy: the magnitudes of cv2.Sobel on the inner pixels of A[0] split into
// the eight bins, as M[k].
const char* kBinned = R"(
import cv2
G = A[0]
H, W = G.shape
gx = cv2.Sobel(G, cv2.CV_64F, 1, 0, ksize=3)
gy = cv2.Sobel(G, cv2.CV_64F, 0, 1, ksize=3)
a = (np.arctan2(gy + 1e-10, gx + 1e-10) + np.pi) * 4 / np.pi
b = np.where(a >= 0, np.floor(a + 0.5), np.ceil(a - 0.5)).astype(int) % 8
m = np.sqrt(gx * gx + gy * gy)
m[0, :] = 0; m[-1, :] = 0; m[:, 0] = 0; m[:, -1] = 0
M = np.stack([np.where(b == k, m, 0.0) for k in range(8)])
def corners(x, y, s, n=4):
    d = s / n; y0 = y - s / 2 - 1; x0 = x - s / 2 - 1
    cl = lambda v, hi: min(max(v, 0.0), hi)
    return [(cl(y0 + i * d, H - 2), cl(x0 + j * d, W - 2), cl(y0 + (i + 1) * d, H - 2), cl(x0 + (j + 1) * d, W - 2))
            for i in range(n) for j in range(n)]
)";

// The channels step by step from the library's own pieces: the two Sobel
// convolutions, the magnitudes off the border, each in the bin of the
// arc-tangent formula (pixels without a finite magnitude left out), and
// every channel's integral image.
std::vector<VArray> stepwise_channels(const VArray& image)
{
    const unsigned int R = image.inq_no_rows(), C = image.inq_no_cols();
    const VArray grey = image.inq_no_layers() > 1 ? image.inq_layer(0) : image;
    VArray gx(R, C), gy(R, C);
    VPreProcConvolver::convolve_raw_kernel(grey, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
    VPreProcConvolver::convolve_raw_kernel(grey, &gy, VPreProcConvolver::FILTER_SOBELY_3x3, 3, 3);
    std::vector<VArray> channels(8, VArray(R, C));
    for (unsigned int r = 1; r + 1 < R; ++r)
        for (unsigned int c = 1; c + 1 < C; ++c) {
            const double x = *gx.inq_data_ptr(r, c), y = *gy.inq_data_ptr(r, c);
            const double m = std::sqrt(x * x + y * y);
            if (!std::isfinite(m))
                continue;
            const int b = VRound((std::atan2(y + 1e-10, x + 1e-10) + M_PI) * 1.2732395447351628) % 8;
            *channels[b].inq_data_ptr(r, c) = m;
        }
    for (VArray& channel : channels)
        channel.integral_image();
    return channels;
}

// Bit for bit, so that not-a-numbers compare too.
bool same_bits(const VArray& a, const VArray& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() &&
           std::memcmp(a.inq_data_ptr(), b.inq_data_ptr(), sizeof(double) * a.inq_no_elements()) == 0;
}

// Points (x, y, side) inside, across the edges and fully outside.
const double kQueries[][3] = {{128, 128, 60},    {40.3, 77.8, 33.7}, {3, 5, 40},     {250.6, 10.2, 24.5},
                              {128.5, 200.25, 100}, {-80, 128, 60},  {300, 300, 20}, {17, 240, 7.3}};

}  // namespace

TEST(VTopoScaleSift, ChannelsEqualOpenCvIntegralOfSobelBinnedMagnitudes)
{
    const cv::Mat face = astronaut_face();
    KYTEST_REQUIRE(!face.empty(), "no scikit-image data");
    cv::Mat f, gx, gy;
    face.convertTo(f, CV_64F);
    cv::Sobel(f, gx, CV_64F, 1, 0, 3);
    cv::Sobel(f, gy, CV_64F, 0, 1, 3);
    std::vector<cv::Mat> binned(8);
    for (cv::Mat& b : binned)
        b = cv::Mat::zeros(f.size(), CV_64F);
    for (int r = 1; r + 1 < f.rows; ++r)
        for (int c = 1; c + 1 < f.cols; ++c) {
            const double x = gx.at<double>(r, c), y = gy.at<double>(r, c);
            int k = static_cast<int>(std::lround((std::atan2(y + 1e-10, x + 1e-10) + M_PI) * 4.0 / M_PI));
            binned[k % 8].at<double>(r, c) = std::hypot(x, y);
        }
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(from_mat(face)));
    double largest = 0.0;
    for (int k = 0; k < 8; ++k) {
        cv::Mat sums;
        cv::integral(binned[k], sums, CV_64F);
        const VArray& channel = map.inq_channel(k);
        ASSERT_EQ(channel.inq_no_rows(), 256u);
        ASSERT_EQ(channel.inq_no_cols(), 256u);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                const double want = sums.at<double>(r + 1, c + 1);
                ASSERT_NEAR(*channel.inq_data_ptr(r, c), want, 1e-9 * std::max(1.0, std::fabs(want))) << k;
            }
        largest = std::max(largest, sums.at<double>(256, 256));
    }
    EXPECT_GT(largest, 1000.0);
}

// Pictures of any values and shapes, sizes shared by up to eight threads
// among them, and one map computed again and again at changing sizes: the
// channels are those of the steps one at a time, to the last bit.
TEST(VTopoScaleSift, ChannelsEqualTheStepsTakenOneByOne)
{
    VArray speckled = random_picture(21, 17, 31);
    speckled.inq_data_ptr()[5 * 17 + 6] = std::numeric_limits<double>::quiet_NaN();
    speckled.inq_data_ptr()[12 * 17 + 9] = std::numeric_limits<double>::infinity();
    speckled.inq_data_ptr()[18 * 17 + 2] = -std::numeric_limits<double>::infinity();
    VArray layered(20, 30, 3);
    {
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-3.0, 3.0);
        for (unsigned int i = 0; i < layered.inq_no_elements(); ++i)
            layered.inq_data_ptr()[i] = u(gen);
    }
    // Small steps on a large offset: sums that round.
    VArray offset = random_picture(33, 40, 12);
    for (unsigned int i = 0; i < offset.inq_no_elements(); ++i)
        offset.inq_data_ptr()[i] = 1e6 + offset.inq_data_ptr()[i] * 1e-7;
    // Finite values whose squared responses overflow: no magnitude.
    VArray huge = random_picture(12, 14, 13);
    for (unsigned int i = 0; i < huge.inq_no_elements(); ++i)
        huge.inq_data_ptr()[i] *= 1e154;
    const struct {
        const char* name;
        VArray picture;
    } cases[] = {{"random 256 x 256", random_picture(256, 256, 21)},
                 {"random 400 x 330", random_picture(400, 330, 28)},
                 {"random 520 x 510", random_picture(520, 510, 29)},
                 {"random 37 x 53", random_picture(37, 53, 22)},
                 {"random 200 x 3", random_picture(200, 3, 23)},
                 {"three layers", layered},
                 {"large offset", offset},
                 {"not finite", speckled},
                 {"overflowing", huge},
                 {"2 x 9", random_picture(2, 9, 24)},
                 {"3 x 3", random_picture(3, 3, 25)},
                 {"1 x 1", random_picture(1, 1, 26)},
                 {"random 256 x 256 again", random_picture(256, 256, 27)}};
    VTopoScaleSift reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<VArray> want = stepwise_channels(c.picture);
        VTopoScaleSift fresh;
        ASSERT_TRUE(fresh.compute(c.picture));
        ASSERT_TRUE(reused.compute(c.picture));
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(same_bits(fresh.inq_channel(k), want[k])) << k;
            EXPECT_TRUE(same_bits(reused.inq_channel(k), want[k])) << k;
        }
        const VRect all = reused.inq_measurement_rect(0.0);
        EXPECT_EQ(all.width, c.picture.inq_no_cols());
        EXPECT_EQ(all.height, c.picture.inq_no_rows());
    }
    EXPECT_FALSE(reused.compute(VArray()));
    EXPECT_TRUE(reused.inq_channel(0).inq_is_empty());
}

// Gradients on and around the edges between bins, in every direction and
// at sizes where the 1e-10 offset counts: each lands in the bin of the
// arc-tangent formula, rounding and all (comparing |gy| with tan(pi/8)
// |gx| alone puts some of them on the other side). A picture 3 high holds
// gx / 2 right of the probed pixel in row 1 and gy / 2 below it, so that
// pixel's responses are gx and gy exactly; it is the only inner pixel of a
// 3 x 3 picture and either of the two of a 3 x 4 one. Along the row the
// channels' running sums then grow by its magnitude in its bin only.
TEST(VTopoScaleSift, GradientsAtTheBinEdgesTakeTheFormulasBin)
{
    const auto formula = [](double x, double y) {
        const double u = (std::atan2(y + 1e-10, x + 1e-10) + M_PI) * 1.2732395447351628;
        return static_cast<int>(u + 0.5) % 8;
    };
    const struct {
        unsigned int width, column;
    } probes[] = {{3, 1}, {4, 1}, {4, 2}};
    int cases = 0, edge_bins = 0;
    for (double scale : {1.0, 37.5, 1e-3, 3e-10, 1e-11, 1e5, 1.9e5})
        for (int j = 0; j < 8; ++j) {
            const double edge = (j + 0.5) * M_PI / 4 - M_PI;
            for (double turn : {0.0, 1e-15, -1e-15, 1e-13, -1e-13, 1e-10, -1e-10, 1e-6, -1e-6})
                for (int ulps = -6; ulps <= 6; ++ulps) {
                    double gx = scale * std::cos(edge + turn), gy = scale * std::sin(edge + turn);
                    for (int u = 0; u < std::abs(ulps); ++u)
                        gy = std::nextafter(gy, ulps > 0 ? 1.0 : -1.0);
                    const int want = formula(gx, gy);
                    const double m = std::sqrt(gx * gx + gy * gy);
                    for (const auto& probe : probes) {
                        const unsigned int c = probe.column;
                        VArray p(3, probe.width);
                        *p.inq_data_ptr(1, c + 1) = gx / 2;
                        *p.inq_data_ptr(2, c) = gy / 2;
                        VTopoScaleSift map;
                        ASSERT_TRUE(map.compute(p));
                        for (int k = 0; k < 8; ++k) {
                            const VArray& I = map.inq_channel(k);
                            ASSERT_EQ(*I.inq_data_ptr(1, c), *I.inq_data_ptr(1, c - 1) + (k == want ? m : 0.0))
                                << "scale " << scale << " edge " << j << " turn " << turn << " ulps " << ulps
                                << " width " << probe.width << " column " << c << " bin " << k;
                        }
                    }
                    ++cases;
                    edge_bins += want == (j + 1) % 8;
                }
        }
    // Both sides of the edges are reached.
    EXPECT_GT(edge_bins, cases / 4);
    EXPECT_LT(edge_bins, 3 * cases / 4);
}

TEST(VTopoScaleSift, DescriptorsOfBothModesEqualNumpyBoxSums)
{
    const cv::Mat face = astronaut_face();
    KYTEST_REQUIRE(!(face.empty() || !arraytest::have_numpy()), "no scikit-image data or numpy");
    const VArray picture = from_mat(face);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    std::string calls;
    for (const auto& q : kQueries) {
        char line[200];
        std::snprintf(line, sizeof line, "fast(%.17g, %.17g, %.17g)\nbilin(%.17g, %.17g, %.17g)\n", q[0], q[1], q[2],
                      q[0], q[1], q[2]);
        calls += line;
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(kBinned) + R"(
from scipy.ndimage import map_coordinates
I = [np.cumsum(np.cumsum(M[k], 0), 1) for k in range(8)]
def fast(x, y, s):
    v = []
    for rl, cl, rh, ch in corners(x, y, s):
        rl, cl, rh, ch = int(rl), int(cl), int(rh), int(ch)
        v += [M[k, rl + 1:rh + 1, cl + 1:ch + 1].sum() for k in range(8)]
    v = np.array(v); t = v.sum()
    out(v / (t if t != 0 else 1))
def bilin(x, y, s):
    v = []
    for rl, cl, rh, ch in corners(x, y, s):
        at = lambda k, r, c: map_coordinates(I[k], [[r], [c]], order=1)[0]
        v += [at(k, rh, ch) + at(k, rl, cl) - at(k, rh, cl) - at(k, rl, ch) for k in range(8)]
    v = np.array(v); t = v.sum()
    out(v / (t if t != 0 else 1))
)" + calls,
                                                            {picture});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2 * std::size(kQueries));
    Messages m;
    for (size_t q = 0; q < std::size(kQueries); ++q)
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "query " << q << (mode ? " bilinear" : " fast"));
            map.bilinear_sampling = mode == 1;
            const VArray d = map.inq_descriptor(kQueries[q][0], kQueries[q][1], kQueries[q][2]);
            const std::vector<double>& want = ref.rows[2 * q + mode];
            ASSERT_EQ(want.size(), 128u);
            ASSERT_EQ(d.inq_no_rows(), 128u);
            for (int k = 0; k < 128; ++k)
                EXPECT_NEAR(d.inq_data_ptr()[k], want[k], 1e-12) << k;
        }
    EXPECT_EQ(m.count(), 0u);
}

// Whole-pixel corners (integer centres, sides a multiple of 4): both modes agree; any gradient sums to
// one; a flat picture and a picture outside give zeros.
TEST(VTopoScaleSift, ModesAgreeOnWholePixelsAndDescriptorsSumToOne)
{
    const VArray picture = random_picture(40, 50, 3);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    const double whole[][3] = {{20, 20, 8}, {25, 17, 16}, {2, 3, 12}, {48, 38, 20}, {24, 20, 40}};
    for (const auto& q : whole) {
        SCOPED_TRACE(testing::Message() << q[0] << "," << q[1] << " side " << q[2]);
        map.bilinear_sampling = true;
        const VArray b = map.inq_descriptor(q[0], q[1], q[2]);
        map.bilinear_sampling = false;
        const VArray f = map.inq_descriptor(q[0], q[1], q[2]);
        double sum = 0.0;
        for (int k = 0; k < 128; ++k) {
            EXPECT_NEAR(b.inq_data_ptr()[k], f.inq_data_ptr()[k], 1e-12) << k;
            sum += f.inq_data_ptr()[k];
            // Integral differences: zero up to rounding.
            EXPECT_GE(f.inq_data_ptr()[k], -1e-12);
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    // The one-pixel border never holds magnitude: the last row and column
    // add nothing to the sums of the row and column before them.
    for (int k = 0; k < 8; ++k) {
        const VArray& I = map.inq_channel(k);
        for (unsigned int c = 0; c < 50; ++c)
            EXPECT_EQ(*I.inq_data_ptr(0, c), 0.0);
        for (unsigned int r = 0; r < 40; ++r)
            EXPECT_EQ(*I.inq_data_ptr(r, 0), 0.0);
        EXPECT_EQ(*I.inq_data_ptr(39, 49), *I.inq_data_ptr(38, 48));
    }
    VArray flat(30, 30);
    for (unsigned int i = 0; i < 900; ++i)
        flat.inq_data_ptr()[i] = 77.0;
    VTopoScaleSift uniform;
    ASSERT_TRUE(uniform.compute(flat));
    for (bool bilinear : {true, false}) {
        uniform.bilinear_sampling = bilinear;
        const VArray d = uniform.inq_descriptor(15.0, 15.0, 20.0);
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(d.inq_data_ptr()[k], 0.0);
        const VArray outside = map.inq_descriptor(-100.0, -100.0, 20.0);
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(outside.inq_data_ptr()[k], 0.0);
    }
}

// Gradients pointing left, right, down and up on a 3 x 3 picture: the
// centre's magnitude lands in bins 0, 4, 6 and 2.
TEST(VTopoScaleSift, GradientDirectionsTakeTheirBins)
{
    const struct {
        double dx, dy;
        int bin;
    } cases[] = {{-1, 0, 0}, {1, 0, 4}, {0, 1, 6}, {0, -1, 2}, {1, 1, 5}, {-1, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        VArray p(3, 3);
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int col = 0; col < 3; ++col)
                *p.inq_data_ptr(r, col) = 10.0 * (c.dx * col + c.dy * r);
        VTopoScaleSift map;
        ASSERT_TRUE(map.compute(p));
        // Each Sobel response is 4 x the 20 across the centre.
        const double magnitude = 80.0 * std::hypot(c.dx, c.dy);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(*map.inq_channel(k).inq_data_ptr(2, 2), k == c.bin ? magnitude : 0.0, 1e-9) << k;
    }
}

TEST(VTopoScaleSift, MasksKeepTheirBinsDividedByTheWholeTotal)
{
    const VArray picture = random_picture(32, 32, 11);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    for (bool bilinear : {true, false}) {
        SCOPED_TRACE(bilinear);
        map.bilinear_sampling = bilinear;
        std::vector<double> all(128, -1.0);
        ASSERT_EQ(map.calculate_descriptor(15.5, 16.25, 19.0, all.data(), 4, 1, nullptr), 128);
        std::vector<unsigned char> mask(128, 0);
        std::vector<int> kept;
        for (int i = 0; i < 128; i += 3) {
            mask[i] = static_cast<unsigned char>(1 + i);
            kept.push_back(i);
        }
        std::vector<double> some(130, -7.0);
        ASSERT_EQ(map.calculate_descriptor(15.5, 16.25, 19.0, some.data(), 4, 1, mask.data()),
                  static_cast<int>(kept.size()));
        for (size_t t = 0; t < kept.size(); ++t)
            EXPECT_NEAR(some[t], all[kept[t]], 1e-15);
        EXPECT_EQ(some[kept.size()], -7.0);
        std::vector<unsigned char> none(128, 0);
        std::vector<double> untouched(4, -3.0);
        EXPECT_EQ(map.calculate_descriptor(15.5, 16.25, 19.0, untouched.data(), 4, 1, none.data()), 0);
        EXPECT_EQ(map.calculate_descriptor(15.5, 16.25, 19.0, untouched.data(), 0, 1, nullptr), 0);
        for (double v : untouched)
            EXPECT_EQ(v, -3.0);
        // Two cells a side: 32 values summing to one.
        std::vector<double> small(32);
        ASSERT_EQ(map.calculate_descriptor(15.0, 16.0, 20.0, small.data(), 2, 1, nullptr), 32);
        double sum = 0.0;
        for (double v : small)
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(VTopoScaleSift, PermutedBlocksMirrorCellsAndBins)
{
    const VArray picture = random_picture(30, 30, 4);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    const VArray plain = map.inq_descriptor(14.3, 15.1, 17.0);
    const VArray mirrored = map.inq_descriptor(14.3, 15.1, 17.0, true);
    const VArray unflipped = map.inq_descriptor(14.3, 15.1, 17.0, false);
    const int source_bin[8] = {4, 3, 2, 1, 0, 7, 6, 5};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int p = 0; p < 8; ++p) {
                EXPECT_EQ(mirrored.inq_data_ptr()[8 * (4 * i + j) + p],
                          plain.inq_data_ptr()[8 * (4 * i + 3 - j) + source_bin[p]]);
                EXPECT_EQ(unflipped.inq_data_ptr()[8 * (4 * i + j) + p], plain.inq_data_ptr()[8 * (4 * i + j) + p]);
            }
    double cell[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(map.permute_orientations(cell));
    const double want[8] = {4, 3, 2, 1, 0, 7, 6, 5};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(cell[p], want[p]);
}

// The mirrored copy's box sums are the negated sums over the mirrored
// columns shifted by one (columns C - c_hi .. C - 1 - c_lo), over the
// equally negated total; the bins keep their order. Pinned on a 9 x 12
// picture against numpy in the closed form.
TEST(VTopoScaleSift, FlippedCopyGivesTheShiftedMirrorSumsTheLandmarkFinderUses)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no numpy");
    const VArray picture = random_picture(9, 12, 8);
    VTopoScaleSift map;
    map.set_region_scale(8);
    ASSERT_TRUE(map.compute(picture));
    const VTopoScaleSift copy(map, true);
    const VTopoScaleSift same(map, false);
    EXPECT_EQ(copy.inq_image_width(), 0.0);
    const int centres[][2] = {{5, 4}, {6, 5}, {2, 2}, {9, 6}};
    std::string calls;
    for (const auto& c : centres)
        calls += "mirror(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(kBinned) + R"(
def mirror(x, y):
    v = []
    for rl, cl, rh, ch in corners(x, y, 8):
        rl, cl, rh, ch = int(rl), int(cl), int(rh), int(ch)
        v += [-M[k, rl + 1:rh + 1, W - ch:W - cl].sum() for k in range(8)]
    v = np.array(v); t = v.sum()
    out(v / (t if t != 0 else 1))
)" + calls,
                                                            {picture});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), std::size(centres));
    for (size_t q = 0; q < std::size(centres); ++q)
        for (bool bilinear : {true, false}) {
            SCOPED_TRACE(testing::Message() << centres[q][0] << "," << centres[q][1] << " bilinear " << bilinear);
            VTopoScaleSift probe(copy, false);
            probe.bilinear_sampling = bilinear;
            const VArray d = probe.inq_descriptor(centres[q][0], centres[q][1]);
            double sum = 0.0;
            for (int k = 0; k < 128; ++k) {
                EXPECT_NEAR(d.inq_data_ptr()[k], ref.rows[q][k], 1e-12) << k;
                sum += d.inq_data_ptr()[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
            // Not the mirrored descriptor of the picture itself.
            const VArray permuted = same.inq_descriptor(static_cast<double>(centres[q][0]),
                                                        static_cast<double>(centres[q][1]), 8.0, true);
            double apart = 0.0;
            for (int k = 0; k < 128; ++k)
                apart += std::fabs(permuted.inq_data_ptr()[k] - d.inq_data_ptr()[k]);
            EXPECT_GT(apart, 1e-3);
        }
}

// Maps that hold nothing to read answer zeros, as for a region outside the
// image, in the count the mask asks for.
TEST(VTopoScaleSift, UnreadableMapsAndCentresGiveZeros)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    VTopoScaleSift fresh, line, dot, empty, good;
    ASSERT_TRUE(line.compute(VArray(1, 9)));
    ASSERT_TRUE(dot.compute(VArray(1, 1)));
    EXPECT_FALSE(empty.compute(VArray()));
    ASSERT_TRUE(good.compute(random_picture(20, 20, 2)));
    const struct {
        const VTopoScaleSift* map;
        double x, y, s;
    } cases[] = {{&fresh, 0, 0, 10},    {&line, 4, 0, 10},  {&dot, 0, 0, 3},     {&empty, 5, 5, 5},
                 {&good, nan, 10, 10},  {&good, 10, inf, 10}, {&good, 10, 10, nan}, {&good, -inf, 10, inf}};
    std::vector<unsigned char> mask(128, 0);
    mask[5] = mask[77] = mask[127] = 1;
    for (const auto& c : cases) {
        for (bool bilinear : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.s << " bilinear " << bilinear);
            VTopoScaleSift probe(*c.map, false);
            probe.bilinear_sampling = bilinear;
            Messages m;
            std::vector<double> out(130, -1.0);
            EXPECT_EQ(probe.calculate_descriptor(c.x, c.y, c.s, out.data(), 4, 1, nullptr), 128);
            for (int k = 0; k < 128; ++k)
                EXPECT_EQ(out[k], 0.0);
            EXPECT_EQ(out[128], -1.0);
            std::vector<double> some(4, -1.0);
            EXPECT_EQ(probe.calculate_descriptor(c.x, c.y, c.s, some.data(), 4, 1, mask.data()), 3);
            EXPECT_EQ(some[0], 0.0);
            EXPECT_EQ(some[2], 0.0);
            EXPECT_EQ(some[3], -1.0);
            EXPECT_EQ(m.count(), 0u);
        }
    }
}

TEST(VTopoScaleSift, RegionSizeMeasurementRectAndSettings)
{
    const VArray picture = random_picture(40, 40, 6);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    EXPECT_EQ(map.inq_region_descriptor().inq_region_height(), 60);
    const auto equal = [](const VArray& a, const VArray& b) {
        for (int k = 0; k < 128; ++k)
            if (a.inq_data_ptr()[k] != b.inq_data_ptr()[k])
                return false;
        return true;
    };
    EXPECT_TRUE(equal(map.inq_descriptor(20, 19), map.inq_descriptor(20.0, 19.0, 60.0)));
    EXPECT_FALSE(equal(map.inq_descriptor(20, 19), map.inq_descriptor(20.0, 19.0, 24.0)));
    map.set_region_scale(24.9);
    EXPECT_TRUE(equal(map.inq_descriptor(20, 19), map.inq_descriptor(20.0, 19.0, 24.0)));
    map.set_parameters(16, 16, false, 4, 4, false);
    EXPECT_TRUE(equal(map.inq_descriptor(20, 19), map.inq_descriptor(20.0, 19.0, 16.0)));
    // Centres with a size are taken as they are; without one they round,
    // halves away from zero.
    EXPECT_FALSE(equal(map.inq_descriptor(19.5, 18.6, 16.0), map.inq_descriptor(20, 19, 16.0)));
    EXPECT_TRUE(equal(map.inq_descriptor(19.5, 18.6), map.inq_descriptor(20, 19)));
    EXPECT_EQ(map.inq_descriptor_length(), 128);

    // The computed picture shrunk by the margin; the base's own rectangle
    // stays empty (this map keeps no width or height there).
    const VRect shrunk = map.inq_measurement_rect(4.0);
    EXPECT_EQ(shrunk.width, 36.0);
    EXPECT_EQ(shrunk.height, 36.0);
    EXPECT_EQ(shrunk.center.x, 20.0);
    EXPECT_EQ(shrunk.center.y, 20.0);
    EXPECT_EQ(map.inq_measurement_rect().width, 0.0);

    EXPECT_EQ(map.inq_component_name(), "VTopoScaleBase");
    EXPECT_EQ(map.inq_sub_component_name(), "VTopoScaleSift2Scale");
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(map.write_config_to_xml(doc)));
    EXPECT_EQ(doc.inq_root().inq_name(), "VTopoScaleSift");
    EXPECT_TRUE(map.read_config_from_xml(doc.inq_root()));
}

// Threads querying one map together read what one thread reads.
TEST(VTopoScaleSift, ConcurrentQueriesEqualSerialOnes)
{
    const VArray picture = random_picture(48, 48, 9);
    VTopoScaleSift map;
    ASSERT_TRUE(map.compute(picture));
    const int n = 64;
    std::vector<double> serial(128 * n), parallel(128 * n);
    for (int i = 0; i < n; ++i)
        map.calculate_descriptor(5 + (i % 8) * 5.3, 5 + (i / 8) * 4.9, 13.0, serial.data() + 128 * i, 4, 1, nullptr);
#pragma omp parallel for num_threads(4)
    for (int i = 0; i < n; ++i)
        map.calculate_descriptor(5 + (i % 8) * 5.3, 5 + (i / 8) * 4.9, 13.0, parallel.data() + 128 * i, 4, 1, nullptr);
    EXPECT_EQ(serial, parallel);
}
