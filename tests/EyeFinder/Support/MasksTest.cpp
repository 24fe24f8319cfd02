// Eye and iris masks: the contrast curve, the plain and guided filters
// against cv2 and numpy (per-pixel pseudo-inverse), the closed-form solves
// against the SVD path, the segmentation resampling, spots against
// cv2.connectedComponentsWithStats (4-connectivity) including masks of
// hundreds of spots, the painting rules, and the same values on one thread
// and all cores.
#include "EyeFinder/Support/Masks.h"

#include "EyeFinder/Support/Utils.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace IrisDetector;

namespace {

bool same_values(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A soft eye-shaped blob over the crop with noise: values about -0.2 .. 1.2.
cv::Mat probability_mask(const cv::Size& size, uint64 seed)
{
    cv::Mat m(size, CV_32FC1);
    cv::RNG rng(seed);
    const double cx = size.width * 0.42, cy = size.height * 0.47;
    for (int r = 0; r < size.height; ++r)
        for (int c = 0; c < size.width; ++c) {
            const double dx = (c - cx) / (size.width * 0.12), dy = (r - cy) / (size.height * 0.1);
            m.at<float>(r, c) = static_cast<float>(std::exp(-(dx * dx + dy * dy)) + rng.gaussian(0.1));
        }
    return m;
}

const char* const kGuidedReference = R"(
import cv2
def guided(mask, grey, sh, sv, lo, med, hi, contrast, tlo, thi):
    g = np.clip(mask.astype(np.float64), lo, hi).astype(np.float32)
    h = grey.astype(np.float32) / np.float32(255)
    hh = h * h
    planes = [h, hh, hh * h, hh * h * h, g, g * h, g * h * h]
    if sh > 0 or sv > 0:
        planes = [cv2.GaussianBlur(p, (0, 0), sh, sigmaY=sv, borderType=cv2.BORDER_REFLECT_101) for p in planes]
    P = [p.astype(np.float64) for p in planes]
    M = np.stack([np.ones_like(P[0]), P[0], P[1], P[0], P[1], P[2], P[1], P[2], P[3]], axis=-1).reshape(-1, 3, 3)
    rhs = np.stack([P[4], P[5], P[6]], axis=-1).reshape(-1, 3, 1)
    a = np.matmul(np.linalg.pinv(M), rhs).reshape(-1, 3)
    hd = h.astype(np.float64).reshape(-1)
    v = a[:, 0] + a[:, 1] * hd + a[:, 2] * hd * hd
    v = np.clip((v - med) * contrast + (tlo + thi) / 2, tlo, thi)
    return v.reshape(mask.shape)
)";

}  // namespace

TEST(EyeMasksFilter, ContrastCurveCases)
{
    cv::Mat m = (cv::Mat_<float>(1, 4) << 0.5f, 0.6f, 0.9f, -3.0f);
    filterMask(m, 0, 0, 0, 0.5, 1, 2, 0, 1);
    EXPECT_FLOAT_EQ(m.at<float>(0, 0), 0.5f);
    EXPECT_NEAR(m.at<float>(0, 1), 0.7f, 1e-7);
    EXPECT_FLOAT_EQ(m.at<float>(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(m.at<float>(0, 3), 0.0f);
    // A falling curve into [-4, 2] (middle -1): 10 -> 5 - 1 = 4, clamped to
    // 2; 20 -> -1; 30 -> -5 - 1 = -6, clamped to -4.
    cv::Mat n = (cv::Mat_<float>(1, 3) << 10.0f, 20.0f, 30.0f);
    filterMask(n, 0, 0, 0, 20, 100, -0.5, -4, 2);
    EXPECT_FLOAT_EQ(n.at<float>(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(n.at<float>(0, 1), -1.0f);
    EXPECT_FLOAT_EQ(n.at<float>(0, 2), -4.0f);
}

TEST(EyeMasksFilter, PlainBlurEqualsCv2)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
    struct Case {
        double sh, sv;
    };
    for (const Case& c : {Case{2.0, 2.0}, Case{1.2, 3.5}, Case{2.5, 0.0}, Case{0.0, 1.7}}) {
        SCOPED_TRACE(testing::Message() << c.sh << " " << c.sv);
        const cv::Mat source = probability_mask(cv::Size(90, 60), 3);
        cv::Mat mine = source.clone();
        filterMask(mine, c.sh, c.sv, 0.0, 0.4, 1.0, 1.5, 0.0, 1.0);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
sh, sv = A[1].ravel()
g = np.clip(A[0].astype(np.float64), 0.0, 1.0).astype(np.float32)
def kernel(s):
    if s <= 0:
        return np.array([[1.0]])
    return cv2.getGaussianKernel(int(round(s * 4 * 2 + 1)) | 1, s)
# A zero sigma leaves its direction unblurred.
g = cv2.sepFilter2D(g, cv2.CV_32F, kernel(sh), kernel(sv), borderType=cv2.BORDER_REFLECT_101)
out('res', np.clip((g.astype(np.float64) - 0.4) * 1.5 + 0.5, 0, 1))
)",
                                                              {source, (cv::Mat_<double>(1, 2) << c.sh, c.sv)});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["res"].convertTo(expected, CV_32F);
        EXPECT_LT(cv::norm(mine, expected, cv::NORM_INF), 2e-6);
        cv::Mat unblurred = source.clone();
        filterMask(unblurred, 0, 0, 0.0, 0.4, 1.0, 1.5, 0.0, 1.0);
        EXPECT_GT(cv::norm(mine, unblurred, cv::NORM_INF), 0.05);  // the blur did something
    }
}

TEST(EyeMasksFilter, GuidedEqualsNumpyPseudoInverseOnTheEyes)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!(eyes.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    const cv::Mat window = eyes(cv::Rect(60, 20, 160, 90)).clone();
    const cv::Mat source = probability_mask(window.size(), 8);
    // Without smoothing: the plain form up to rounding.
    {
        cv::Mat guided = source.clone(), plain = source.clone();
        filterMask(guided, window, 0, 0, 0.0, 0.5, 1.0, 2.0, 0.0, 1.0, 0.2, 0.4);
        filterMask(plain, 0, 0, 0.0, 0.5, 1.0, 2.0, 0.0, 1.0);
        EXPECT_LT(cv::norm(guided, plain, cv::NORM_INF), 1e-5);
    }
    cv::Mat grey;
    convertToGrayscale(window, grey, 0.2, 0.4, true);
    struct Case {
        double sh, sv;
    };
    // A curve of slope 1 into a wide range: the fitted values as they are.
    for (const Case& c : {Case{3.0, 3.0}, Case{1.5, 4.0}}) {
        SCOPED_TRACE(c.sh);
        cv::Mat closed = source.clone(), svd = source.clone();
        filterMask(closed, window, c.sh, c.sv, -1.0, 0.5, 2.0, 1.0, -10.0, 11.0, 0.2, 0.4);
        filterMask(svd, window, c.sh, c.sv, -1.0, 0.5, 2.0, 1.0, -10.0, 11.0, 0.2, 0.4, true);
        const double closed_vs_svd = cv::norm(closed, svd, cv::NORM_INF);
        const eyetest::PythonResult ref = eyetest::run_python(std::string(kGuidedReference) + R"(
sh, sv = A[2].ravel()
out('res', guided(A[0], A[1], sh, sv, -1.0, 0.5, 2.0, 1.0, -10.0, 11.0))
)",
                                                              {source, grey, (cv::Mat_<double>(1, 2) << c.sh, c.sv)});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["res"].convertTo(expected, CV_32F);
        const double closed_vs_numpy = cv::norm(closed, expected, cv::NORM_INF);
        const double svd_vs_numpy = cv::norm(svd, expected, cv::NORM_INF);
        std::printf("guided filter: closed form vs SVD %.2g, vs numpy %.2g; SVD vs numpy %.2g\n", closed_vs_svd,
                    closed_vs_numpy, svd_vs_numpy);
        EXPECT_LT(closed_vs_svd, 1e-6);
        EXPECT_LT(closed_vs_numpy, 1e-5);
        EXPECT_LT(svd_vs_numpy, 1e-5);
        // It is not the plain blur: the photograph's edges steer it.
        cv::Mat plain = source.clone();
        filterMask(plain, c.sh, c.sv, -1.0, 0.5, 2.0, 1.0, -10.0, 11.0);
        EXPECT_GT(cv::norm(plain, closed, cv::NORM_INF), 0.05);
    }
}

TEST(EyeMasksFilter, GuidedSolvesEqualTheSvdPathOnFlatAndTwoValuedWindows)
{
    // A guide of flat patches, two-level stripes, a ramp and noise: windows
    // whose moment matrices are singular or nearly so.
    cv::Mat guide(120, 160, CV_8UC1, cv::Scalar(200));
    guide(cv::Rect(0, 0, 80, 60)).setTo(0);
    guide(cv::Rect(80, 0, 80, 60)).setTo(255);
    for (int c = 0; c < 160; c += 2)
        guide(cv::Rect(c, 60, 1, 30)).setTo(c % 4 == 0 ? 100 : 101);
    for (int c = 0; c < 160; ++c)
        guide(cv::Rect(c, 90, 1, 15)).setTo(c);
    cv::Mat noise(15, 160, CV_8UC1);
    cv::randu(noise, 0, 256);
    noise.copyTo(guide(cv::Rect(0, 105, 160, 15)));
    const cv::Mat source = probability_mask(guide.size(), 14);
    for (double sigma : {1.0, 4.0}) {
        cv::Mat fast = source.clone(), svd = source.clone();
        filterMask(fast, guide, sigma, sigma, -1.0, 0.5, 2.0, 1.0, -100.0, 101.0, 0.3, 0.3);
        filterMask(svd, guide, sigma, sigma, -1.0, 0.5, 2.0, 1.0, -100.0, 101.0, 0.3, 0.3, true);
        const double worst = cv::norm(fast, svd, cv::NORM_INF);
        std::printf("guided filter, degenerate windows, sigma %.0f: fast paths vs SVD %.2g\n", sigma, worst);
        EXPECT_LT(worst, 1e-6) << sigma;
    }
    // As prepareMask runs it: a piece of the eyes enlarged three times,
    // sigma 6 (windows of one or two grey levels on the smooth skin, whose
    // float moments are noise in the fourth order).
    const cv::Mat eyes = eyetest::astronaut_eyes();
    if (eyes.empty())
        return;
    cv::Mat large;
    cv::resize(eyes(cv::Rect(150, 0, 100, 60)), large, cv::Size(300, 180), 0, 0, cv::INTER_LINEAR);
    const cv::Mat blob = probability_mask(large.size(), 15);
    cv::Mat fast = blob.clone(), svd = blob.clone();
    filterMask(fast, large, 6.0, 6.0, -1.0, 0.5, 2.0, 1.0, -100.0, 101.0, 0.333, 0.333);
    filterMask(svd, large, 6.0, 6.0, -1.0, 0.5, 2.0, 1.0, -100.0, 101.0, 0.333, 0.333, true);
    const double worst = cv::norm(fast, svd, cv::NORM_INF);
    std::printf("guided filter, enlarged eyes, sigma 6: fast paths vs SVD %.2g\n", worst);
    EXPECT_LT(worst, 1e-6);
}

TEST(EyeMasksFilter, PrepareMaskEqualsNumpy)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!(eyes.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    // A 100 x 50 segmentation of the eye crop, resampled to 80 x 40 (linear
    // up to 240 x 120, area down) and to 150 x 75.
    cv::Mat seg(50, 100, CV_8UC1);
    const cv::Mat blob = probability_mask(seg.size(), 4);
    blob.convertTo(seg, CV_8U, 255);
    for (const cv::Size& size : {cv::Size(80, 40), cv::Size(150, 75)}) {
        cv::Mat mask;
        prepareMask(seg, mask, eyes, size, 20, 230, 1.0, 0.45, 1.8);
        ASSERT_EQ(mask.size(), size);
        ASSERT_EQ(mask.type(), CV_32FC1);
        const eyetest::PythonResult ref = eyetest::run_python(std::string(kGuidedReference) + R"(
seg, img = A[0].astype(np.float32), A[1]
W, H = int(A[2].ravel()[0]), int(A[2].ravel()[1])
L = (3 * W, 3 * H)
interp = lambda src, t: cv2.INTER_LINEAR if src.shape[0] + src.shape[1] < t[0] + t[1] else cv2.INTER_AREA
seg_l = cv2.resize(seg, L, interpolation=interp(seg, L))
img_l = cv2.resize(img, L, interpolation=interp(img, L))
f = img_l.astype(np.float64)
grey = np.clip(np.rint((f[:, :, 0] * 0.333 + f[:, :, 1] * ((1 - 0.333) - 0.333)) + f[:, :, 2] * 0.333), 0, 255)
res = guided(seg_l, grey.astype(np.uint8), 3.0, 3.0, 20, 20 + (230 - 20) * 0.45, 230, 1.8, 0.0, 1.0)
res = res.astype(np.float32)
out('mask', cv2.resize(res, (W, H), interpolation=interp(res, (W, H))))
)",
                                                              {seg, eyes, (cv::Mat_<double>(1, 2) << size.width, size.height)});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["mask"].convertTo(expected, CV_32F);
        EXPECT_LT(cv::norm(mask, expected, cv::NORM_INF), 1e-5) << size;
        double lo, hi;
        cv::minMaxLoc(mask, &lo, &hi);
        EXPECT_LT(lo, 0.05);
        EXPECT_GT(hi, 0.95);
    }
}

TEST(EyeMasksSpots, LargestSpotRules)
{
    // Equal areas: the spot met first in row order stays.
    cv::Mat m(10, 12, CV_32FC1, cv::Scalar(0));
    m(cv::Rect(7, 1, 2, 2)).setTo(1);  // first pixel at row 1
    m(cv::Rect(1, 5, 4, 1)).setTo(1);  // row 5, same area 4
    cv::Mat out;
    cv::Rect box = leaveLargestSpot(m, out, 0.5f);
    EXPECT_EQ(box, cv::Rect(7, 1, 2, 2));
    EXPECT_EQ(cv::countNonZero(out), 4);
    EXPECT_EQ(out.at<uchar>(1, 7), 255);
    // Below the level everywhere: nothing.
    box = leaveLargestSpot(m, out, 2.0f);
    EXPECT_EQ(box, cv::Rect());
    EXPECT_EQ(cv::countNonZero(out), 0);
    box = leaveLargestSpot(cv::Mat(0, 0, CV_32FC1), out, 0.5f);
    EXPECT_EQ(box, cv::Rect());
    EXPECT_THROW(leaveLargestSpot(cv::Mat(3, 3, CV_8UC1), out, 0.5f), cv::Exception);

    // 254 and 300 single-pixel spots plus one larger spot last in row order:
    // the largest is kept whatever the count.
    for (int count : {254, 300}) {
        SCOPED_TRACE(count);
        cv::Mat many(60, 80, CV_32FC1, cv::Scalar(0));
        for (int i = 0; i < count; ++i)
            many.at<float>(2 * (i / 40), 2 * (i % 40)) = 1.0f;
        many(cv::Rect(30, 52, 5, 3)).setTo(0.8f);
        box = leaveLargestSpot(many, out, 0.5f);
        EXPECT_EQ(box, cv::Rect(30, 52, 5, 3));
        EXPECT_EQ(cv::countNonZero(out), 15);
    }
}

TEST(EyeMasksSpots, AreasBoxesCentresAndStrengthsEqualCv2)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
    // Noise thresholded into hundreds of spots of many shapes, and the eye blob.
    std::vector<cv::Mat> masks;
    cv::Mat noise(70, 90, CV_32FC1);
    cv::RNG rng(12);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    masks.push_back(noise);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 1.2);
    masks.push_back(smooth);
    masks.push_back(probability_mask(cv::Size(90, 70), 6));
    const float levels[3] = {0.55f, 0.5f, 0.4f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const cv::Mat& mask = masks[k];
        std::vector<Spot> spots;
        spots.push_back({cv::Point2d(-1, -1), 1.0, 2.5});  // an entry held before: sorted in
        extractSpots(spots, mask, levels[k], 1.5, cv::Point2d(100.5, -20));
        cv::Mat largest;
        const cv::Rect box = leaveLargestSpot(mask, largest, levels[k]);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
mask, level = A[0], np.float32(A[1].ravel()[0])
binary = np.where(mask >= level, 255, 0).astype(np.uint8)
n, labels, stats, cents = cv2.connectedComponentsWithStats(binary, connectivity=4, ltype=cv2.CV_32S)
rows = []
for l in range(1, n):
    area = stats[l, cv2.CC_STAT_AREA]
    ys, xs = np.nonzero(labels == l)
    rows.append([area, stats[l, 0], stats[l, 1], stats[l, 2], stats[l, 3], xs.mean(), ys.mean(),
                 np.sqrt(mask[labels == l].astype(np.float64).sum()), ys[0] * 10000 + xs[0]])
rows = np.array(rows)
out('spots', rows)
# The largest, first in row order of its first pixel on ties.
order = np.lexsort((rows[:, 8], -rows[:, 0]))
out('largest', rows[order[0]])
)",
                                                              {mask, (cv::Mat_<double>(1, 1) << levels[k])});
        ASSERT_TRUE(ref.ok) << ref.error;
        const cv::Mat& all = ref["spots"];
        if (k == 0) {
            EXPECT_GT(all.rows, 255);  // more than 8-bit labels hold
        }
        // The expected list: minimum size 1.5 keeps areas of 3 and more.
        std::vector<Spot> expected = {{cv::Point2d(-1, -1), 1.0, 2.5}};
        for (int i = 0; i < all.rows; ++i) {
            const double area = all.at<double>(i, 0);
            if (std::sqrt(area) < 1.5)
                continue;
            expected.push_back({cv::Point2d(all.at<double>(i, 5) + 100.5, all.at<double>(i, 6) - 20), std::sqrt(area),
                                all.at<double>(i, 7)});
        }
        ASSERT_EQ(spots.size(), expected.size());
        std::sort(expected.begin(), expected.end(), [](const Spot& a, const Spot& b) { return a.strength > b.strength; });
        for (size_t i = 0; i < spots.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(spots[i - 1].strength, spots[i].strength);
            }
            // Equal strengths may come in either order: compare by strength
            // and match the rest against an entry of that strength.
            EXPECT_NEAR(spots[i].strength, expected[i].strength, 1e-9);
            bool matched = false;
            for (const Spot& e : expected)
                matched = matched || (std::fabs(e.strength - spots[i].strength) < 1e-9 &&
                                      std::fabs(e.size - spots[i].size) < 1e-12 &&
                                      std::fabs(e.center.x - spots[i].center.x) < 1e-9 &&
                                      std::fabs(e.center.y - spots[i].center.y) < 1e-9);
            EXPECT_TRUE(matched) << i;
        }
        const cv::Mat& big = ref["largest"];
        EXPECT_EQ(box, cv::Rect(static_cast<int>(big.at<double>(1)), static_cast<int>(big.at<double>(2)),
                                static_cast<int>(big.at<double>(3)), static_cast<int>(big.at<double>(4))));
        EXPECT_EQ(cv::countNonZero(largest), static_cast<int>(big.at<double>(0)));
    }
}

TEST(EyeMasksSpots, SizesAndConnectivity)
{
    cv::Mat m(12, 12, CV_32FC1, cv::Scalar(0));
    m(cv::Rect(1, 1, 3, 3)).setTo(0.5f);  // 9 pixels: size 3, enters
    m(cv::Rect(6, 1, 4, 2)).setTo(1.0f);  // 8 pixels: size 2.83, dropped
    m.at<float>(8, 8) = 0.25f;            // two diagonal neighbours: two spots
    m.at<float>(9, 9) = 0.36f;
    std::vector<Spot> spots;
    extractSpots(spots, m, 0.2f, 3.0, cv::Point2d(0, 0));
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_DOUBLE_EQ(spots[0].size, 3.0);
    EXPECT_DOUBLE_EQ(spots[0].center.x, 2.0);
    EXPECT_DOUBLE_EQ(spots[0].center.y, 2.0);
    EXPECT_NEAR(spots[0].strength, std::sqrt(4.5), 1e-12);
    spots.clear();
    extractSpots(spots, m, 0.2f, 0.0, cv::Point2d(1, 2));
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_NEAR(spots[0].strength, std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(spots[2].strength, 0.6, 1e-7);
    EXPECT_NEAR(spots[3].strength, 0.5, 1e-7);
    EXPECT_DOUBLE_EQ(spots[3].center.x, 9.0);
    EXPECT_DOUBLE_EQ(spots[3].center.y, 10.0);
    EXPECT_THROW(extractSpots(spots, cv::Mat(2, 2, CV_8UC1), 0.2f, 0.0, cv::Point2d()), cv::Exception);
}

TEST(EyeMasksPaint, SegmentationAndMaskColours)
{
    cv::Mat canvas(1, 6, CV_8UC3, cv::Scalar(40, 80, 120));
    const cv::Mat seg = (cv::Mat_<float>(1, 6) << 1.5f, -1.0f, 0.0f, 0.5f, 1.0f, 3.0f);
    visualizeSegmentation(canvas, seg);
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 0, 128));  // 127.5 rounds to even 128
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 1), cv::Vec3b(40, 80, 120));
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 2), cv::Vec3b(40, 80, 120));
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 3), cv::Vec3b(148, 40, 60));  // 127.5 + 20 = 147.5 -> 148
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 4), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 5), cv::Vec3b(0, 0, 255));
    EXPECT_THROW(visualizeSegmentation(canvas, cv::Mat(2, 6, CV_32FC1)), cv::Exception);

    if (eyetest::python().empty())
        return;
    const cv::Mat eyes = eyetest::astronaut_eyes();
    cv::Mat image = eyes.empty() ? cv::Mat(150, 300, CV_8UC3, cv::Scalar(90, 120, 150)) : eyes;
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
    cv::Mat alpha_plane(image.size(), CV_8UC1);
    cv::randu(alpha_plane, 0, 256);
    alpha_plane(cv::Rect(0, 0, 150, 75)).setTo(255);
    cv::insertChannel(alpha_plane, bgra, 3);
    const cv::Mat mask = probability_mask(image.size(), 2);
    cv::Mat painted;
    visualizeMask(bgra, true, mask, painted, 0.6f);
    cv::Mat seg_canvas = image.clone();
    cv::Mat seg_map;
    mask.convertTo(seg_map, CV_32F, 2.0);
    visualizeSegmentation(seg_canvas, seg_map);
    const eyetest::PythonResult ref = eyetest::run_python(R"(
img, mask, seg_img, seg = A[0].astype(np.int64), A[1], A[2].astype(np.float32), A[3]
a = img[:, :, 3:4]
i, j = np.meshgrid(np.arange(img.shape[0]), np.arange(img.shape[1]), indexing='ij')
g = np.where(((j // 4) % 2) == ((i // 4) % 2), 200, 150)[:, :, None]
bgr = img[:, :, [2, 1, 0]]
base = np.where(a == 255, bgr, ((255 - a) * g + bgr * a + 127) // 255).astype(np.float32)
e = mask[:, :, None].astype(np.float32)
keep = np.float32(1) - e
red = np.where(e >= np.float32(0.6), np.float32(255), np.float32(0))
blend = np.concatenate([base[:, :, 0:1] * keep, np.float32(255) * e + base[:, :, 1:2] * keep,
                        red * e + base[:, :, 2:3] * keep], axis=2)
res = np.where(e > 0, np.clip(np.rint(blend), 0, 255), base)
out('mask', res)
v = seg[:, :, None].astype(np.float32)
w = np.minimum(v - np.float32(1), np.float32(1))
low = np.concatenate([np.float32(255) * v + seg_img[:, :, 0:1] * (1 - v), seg_img[:, :, 1:2] * (1 - v),
                      seg_img[:, :, 2:3] * (1 - v)], axis=2)
high = np.concatenate([np.float32(255) * (1 - w), np.zeros_like(w), np.float32(255) * w], axis=2)
res2 = np.where(v <= 0, seg_img, np.where(v <= 1, low, high))
out('seg', np.clip(np.rint(res2), 0, 255))
)",
                                                          {bgra, mask, image, seg_map});
    ASSERT_TRUE(ref.ok) << ref.error;
    cv::Mat expected;
    ref["mask"].convertTo(expected, CV_8U);
    EXPECT_TRUE(same_values(painted, expected));
    ref["seg"].convertTo(expected, CV_8U);
    EXPECT_TRUE(same_values(seg_canvas, expected));
}

TEST(EyeMasksThreads, SameValuesOnOneThreadAndAllCores)
{
    // 700 x 1000: large enough for the mapping and painting loops to open
    // their regions too.
    cv::Mat image(700, 1000, CV_8UC3);
    cv::randu(image, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 3.0);
    const cv::Mat mask = probability_mask(image.size(), 31);
    auto run = [&](int threads, cv::Mat& guided, cv::Mat& plain, cv::Mat& painted) {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        guided = mask.clone();
        filterMask(guided, image, 4.0, 4.0, 0.0, 0.5, 1.0, 2.0, 0.0, 1.0, 0.3, 0.3);
        plain = mask.clone();
        filterMask(plain, 2.0, 2.0, -0.1, 0.5, 1.1, 2.0, 0.0, 1.0);
        visualizeMask(image, false, guided, painted, 0.5f);
        omp_set_num_threads(before);
    };
    cv::Mat g1, p1, v1, g2, p2, v2;
    run(1, g1, p1, v1);
    run(omp_get_max_threads(), g2, p2, v2);
    EXPECT_TRUE(same_values(g1, g2));
    EXPECT_TRUE(same_values(p1, p2));
    EXPECT_TRUE(same_values(v1, v2));
}

TEST(EyeMasksFilter, Preconditions)
{
    cv::Mat m(4, 4, CV_32FC1, cv::Scalar(0.5));
    const cv::Mat image(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_THROW(filterMask(m, -1, 0, 0, 0.5, 1, 1, 0, 1), cv::Exception);
    EXPECT_THROW(filterMask(m, 0, 0, 0.5, 0.5, 1, 1, 0, 1), cv::Exception);
    EXPECT_THROW(filterMask(m, 0, 0, 0, 0.5, 1, 0, 0, 1), cv::Exception);
    EXPECT_THROW(filterMask(m, 0, 0, 0, 0.5, 1, 1, 1, 1), cv::Exception);
    cv::Mat bytes(4, 4, CV_8UC1, cv::Scalar(0));
    EXPECT_THROW(filterMask(bytes, 0, 0, 0, 0.5, 1, 1, 0, 1), cv::Exception);
    EXPECT_THROW(filterMask(m, cv::Mat(5, 4, CV_8UC3), 0, 0, 0, 0.5, 1, 1, 0, 1, 0.3, 0.3), cv::Exception);
    EXPECT_THROW(filterMask(m, cv::Mat(4, 4, CV_16UC3), 0, 0, 0, 0.5, 1, 1, 0, 1, 0.3, 0.3), cv::Exception);
    cv::Mat out;
    EXPECT_THROW(prepareMask(m, out, image, cv::Size(4, 4), 0, 255, 1, 0.5, 1), cv::Exception);
    EXPECT_THROW(visualizeMask(image, false, cv::Mat(3, 4, CV_32FC1), out, 0.5f), cv::Exception);
}
