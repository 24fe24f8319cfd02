// The eye-image utilities: thresholds, histogram end points, the contrast
// stretch (against a numpy recomputation with 64-bit histograms, also on
// rectangles whose weights pass 32 bits), grey and B, G, R plus alpha
// conversions, the L1 solver against scipy's linear program, the rotation
// record and its warps against cv2, and the border extrapolation against
// numpy's edge padding.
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

cv::Mat random_image(int rows, int cols, int type, uint64 seed, int lo = 0, int hi = 256)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

bool same_bytes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The numpy recomputation of the contrast stretch: int64 histograms by
// np.add.at, the same end-point scans (stopping at the histogram's ends),
// truncating division.
const char* const kNormalizeReference = R"(
def normalize(img, x, y, w, h, contrast, clip_black, clip_white):
    img = img.astype(np.int64)
    if w * h == 0:
        x, y, w, h = 0, 0, img.shape[1], img.shape[0]
    res = img.copy()
    totals = []
    for k in range(3):
        ch = img[:, :, k]
        hist = np.zeros(1021, dtype=np.int64)
        if w >= 2 and h >= 2:
            a = ch[y:y + h - 1, x:x + w - 1]; b = ch[y:y + h - 1, x + 1:x + w]
            c = ch[y + 1:y + h, x:x + w - 1]; d = ch[y + 1:y + h, x + 1:x + w]
            s = a + b + c + d
            rr, cc = np.meshgrid(np.arange(h - 1), np.arange(w - 1), indexing='ij')
            wt = 1 + np.minimum(np.minimum(cc, (w - 2) - cc), np.minimum(rr, (h - 2) - rr))
            if contrast:
                st = np.stack([a, b, c, d])
                wt = wt * (st.max(axis=0) - st.min(axis=0))
            np.add.at(hist, s.ravel(), wt.ravel().astype(np.int64))
        total = int(hist.sum())
        totals.append(total)
        def scan(order, target):
            if target <= 0:
                return order[0]
            acc = 0
            for i in order:
                acc += int(hist[i])
                if float(acc) >= target:
                    return i
            return order[-1]
        black = scan(range(0, 1021), total * clip_black)
        white = scan(range(1020, -1, -1), total * clip_white)
        if black == white:
            black, white = black - 1, white + 1
        rng = white - black
        half = rng // 2
        num = 255 * (4 * ch - black) + half
        q = np.where(num >= 0, num // rng, -((-num) // rng))
        res[:, :, k] = np.clip(q, 0, 255)
    return res, totals
)";

}  // namespace

TEST(EyeUtilsThreshold, LevelsOfBytesAndFloats)
{
    // 8-bit: the level truncated toward zero; rows of a view with a step.
    cv::Mat big = random_image(40, 50, CV_8UC1, 7);
    const cv::Mat view = big(cv::Rect(3, 4, 30, 20));
    struct Case {
        float level;
        int integer;
    };
    for (const Case& c : {Case{100.7f, 100}, Case{-0.5f, 0}, Case{0.0f, 0}, Case{255.0f, 255}, Case{256.0f, 256},
                          Case{-3.2f, -3}}) {
        SCOPED_TRACE(c.level);
        cv::Mat out;
        threshold(view, out, c.level);
        ASSERT_EQ(out.type(), CV_8UC1);
        ASSERT_EQ(out.size(), view.size());
        for (int r = 0; r < view.rows; ++r)
            for (int x = 0; x < view.cols; ++x)
                ASSERT_EQ(out.at<uchar>(r, x), view.at<uchar>(r, x) >= c.integer ? 255 : 0);
    }
    // Float: not below the level gives 255, so do the level itself and NaN.
    cv::Mat f = (cv::Mat_<float>(1, 5) << 0.49f, 0.5f, 0.51f, std::numeric_limits<float>::quiet_NaN(), -1.0f);
    cv::Mat out;
    threshold(f, out, 0.5f);
    const uchar expected[5] = {0, 255, 255, 255, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out.at<uchar>(0, i), expected[i]) << i;
    EXPECT_THROW(threshold(cv::Mat(3, 3, CV_16UC1, cv::Scalar(0)), out, 1.0f), cv::Exception);
}

TEST(EyeUtilsHistogram, EndPointsStopAtTheEnds)
{
    std::vector<std::int64_t> h(kHistogramBins, 0);
    h[10] = 5;
    h[20] = 5;
    h[1000] = 3;
    EXPECT_EQ(findBlackPoint(h.data(), 0, 0.0), 0);
    EXPECT_EQ(findBlackPoint(h.data(), 7, -2.0), 7);
    EXPECT_EQ(findBlackPoint(h.data(), 0, 5.0), 10);
    EXPECT_EQ(findBlackPoint(h.data(), 0, 5.5), 20);
    EXPECT_EQ(findWhitePoint(h.data(), 1020, 3.0), 1000);
    EXPECT_EQ(findWhitePoint(h.data(), 1020, 4.0), 20);
    EXPECT_EQ(findWhitePoint(h.data(), 1020, 0.0), 1020);
    // Targets beyond the total: the scans end at the histogram's ends.
    EXPECT_EQ(findBlackPoint(h.data(), 0, 1e30), 1020);
    EXPECT_EQ(findWhitePoint(h.data(), 1020, 1e30), 0);
    // Totals beyond 32 bits are summed exactly.
    std::vector<std::int64_t> big(kHistogramBins, 0);
    big[3] = 3000000000LL;
    big[4] = 3000000000LL;
    EXPECT_EQ(findBlackPoint(big.data(), 0, 4.5e9), 4);
    EXPECT_EQ(findWhitePoint(big.data(), 1020, 3.0e9), 4);
}

TEST(EyeUtilsNormalize, DocumentedCases)
{
    // A flat rectangle at 100: black and white at bins 399 and 401, so 100
    // maps to 128, darker to 0 and brighter to 255; outside pixels too.
    cv::Mat img(20, 20, CV_8UC3, cv::Scalar(100, 100, 100));
    img.at<cv::Vec3b>(0, 0) = cv::Vec3b(99, 50, 0);
    img.at<cv::Vec3b>(19, 19) = cv::Vec3b(101, 200, 255);
    normalizeImage(img, cv::Rect(5, 5, 10, 10), false, 0.1, 0.1);
    EXPECT_EQ(img.at<cv::Vec3b>(10, 10), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(img.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(img.at<cv::Vec3b>(19, 19), cv::Vec3b(255, 255, 255));

    const cv::Mat noise = random_image(30, 40, CV_8UC3, 11, 40, 220);
    // Clips of 0: black point at bin 0 and white at 1020, the identity.
    {
        cv::Mat m = noise.clone();
        normalizeImage(m, cv::Rect(), false, 0.0, 0.0);
        EXPECT_TRUE(same_bytes(m, noise));
    }
    // A rectangle one pixel wide or high has no block: unchanged.
    for (const cv::Rect& r : {cv::Rect(3, 3, 1, 20), cv::Rect(3, 3, 20, 1)}) {
        cv::Mat m = noise.clone();
        normalizeImage(m, r, true, 0.2, 0.2);
        EXPECT_TRUE(same_bytes(m, noise));
    }
    // Contrast weighting on a flat rectangle: no weight, unchanged.
    {
        cv::Mat m = noise.clone();
        m(cv::Rect(10, 10, 8, 8)).setTo(cv::Scalar(90, 90, 90));
        const cv::Mat before = m.clone();
        normalizeImage(m, cv::Rect(10, 10, 8, 8), true, 0.1, 0.1);
        EXPECT_TRUE(same_bytes(m, before));
    }
    // An empty rectangle measures the whole image.
    {
        cv::Mat a = noise.clone(), b = noise.clone();
        normalizeImage(a, cv::Rect(0, 0, 0, 5), true, 0.05, 0.05);
        normalizeImage(b, cv::Rect(0, 0, 40, 30), true, 0.05, 0.05);
        EXPECT_TRUE(same_bytes(a, b));
        EXPECT_FALSE(same_bytes(a, noise));
    }
    cv::Mat m = noise.clone();
    EXPECT_THROW(normalizeImage(m, cv::Rect(), false, 0.5, 0.1), cv::Exception);
    EXPECT_THROW(normalizeImage(m, cv::Rect(), false, 0.1, 0.5), cv::Exception);
    EXPECT_THROW(normalizeImage(m, cv::Rect(30, 20, 20, 20), false, 0.1, 0.1), cv::Exception);
    cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(0));
    EXPECT_THROW(normalizeImage(grey, cv::Rect(), false, 0.1, 0.1), cv::Exception);
}

TEST(EyeUtilsNormalize, EqualsNumpyOnRandomAndRealImagesBeyond32Bits)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
    struct Case {
        const char* name;
        cv::Mat image;
        cv::Rect rect;
        bool contrast;
        double black, white;
        bool overflows;  // the contrast-weighted total passes 2^31
    };
    std::vector<Case> cases = {
        {"random, whole", random_image(60, 80, CV_8UC3, 1), cv::Rect(), false, 0.01, 0.02, false},
        {"random, contrast", random_image(60, 80, CV_8UC3, 2), cv::Rect(10, 5, 50, 40), true, 0.05, 0.1, false},
        {"random, small rect", random_image(60, 80, CV_8UC3, 3, 80, 160), cv::Rect(2, 2, 3, 4), false, 0.2, 0.3,
         false},
        {"random, contrast, 520 square", random_image(540, 530, CV_8UC3, 4), cv::Rect(5, 10, 520, 520), true, 0.02,
         0.02, true},
    };
    const cv::Mat eyes = eyetest::astronaut_eyes();
    if (!eyes.empty()) {
        cases.push_back({"eyes, plain", eyes, cv::Rect(), false, 0.01, 0.01, false});
        cases.push_back({"eyes, contrast", eyes, cv::Rect(40, 20, 200, 100), true, 0.03, 0.05, false});
        const cv::Mat whole = eyetest::astronaut();
        cases.push_back({"astronaut, contrast", whole, cv::Rect(), true, 0.01, 0.01, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat mine = c.image.clone();
        normalizeImage(mine, c.rect, c.contrast, c.black, c.white);
        const cv::Mat settings = (cv::Mat_<double>(1, 7) << c.rect.x, c.rect.y, c.rect.width, c.rect.height,
                                  c.contrast ? 1 : 0, c.black, c.white);
        const eyetest::PythonResult ref = eyetest::run_python(std::string(kNormalizeReference) + R"(
s = A[1].ravel()
res, totals = normalize(A[0], int(s[0]), int(s[1]), int(s[2]), int(s[3]), bool(s[4]), s[5], s[6])
out('res', res)
out('totals', np.array(totals, dtype=np.float64))
)",
                                                              {c.image, settings});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["res"].convertTo(expected, CV_8U);
        EXPECT_TRUE(same_bytes(mine, expected.reshape(3, c.image.rows)));
        const double largest_total = *std::max_element(ref["totals"].begin<double>(), ref["totals"].end<double>());
        if (c.overflows) {
            EXPECT_GT(largest_total, 2147483647.0);
        }
        // The stretch did something on the real and random images.
        if (c.rect.width != 3) {
            EXPECT_FALSE(same_bytes(mine, c.image));
        }
    }
}

TEST(EyeUtilsGrey, ChannelCountsWeightsAndViews)
{
    const cv::Mat bgr = random_image(25, 33, CV_8UC3, 21);
    const cv::Mat bgra = random_image(25, 33, CV_8UC4, 22);
    const cv::Mat two = random_image(25, 33, CV_8UC2, 23);
    if (!eyetest::python().empty()) {
        struct Case {
            cv::Mat image;
            double w0, w2;
        };
        for (const Case& c : {Case{bgr, 0.114, 0.299}, Case{bgra, 0.333, 0.333}, Case{bgr, 0.5, 0.5},
                              Case{bgr, -0.2, 1.5}, Case{bgra, 0.0, 0.0}}) {
            cv::Mat mine;
            convertToGrayscale(c.image, mine, c.w0, c.w2, false);
            const eyetest::PythonResult ref = eyetest::run_python(R"(
img = A[0].astype(np.float64)
w0, w2 = A[1].ravel()
w1 = (1 - w0) - w2
out('grey', np.clip(np.rint((img[:, :, 0] * w0 + img[:, :, 1] * w1) + img[:, :, 2] * w2), 0, 255))
)",
                                                                  {c.image, (cv::Mat_<double>(1, 2) << c.w0, c.w2)});
            ASSERT_TRUE(ref.ok) << ref.error;
            cv::Mat expected;
            ref["grey"].convertTo(expected, CV_8U);
            EXPECT_TRUE(same_bytes(mine, expected)) << c.w0 << " " << c.w2;
        }
    }
    // Weights 0 and 0: channel 1 as it is; two channels: channel 0.
    cv::Mat g, planes[4];
    convertToGrayscale(bgra, g, 0.0, 0.0, false);
    cv::split(bgra, planes);
    EXPECT_TRUE(same_bytes(g, planes[1]));
    convertToGrayscale(two, g, 0.3, 0.3, false);
    cv::split(two, planes);
    EXPECT_TRUE(same_bytes(g, planes[0]));
    // One channel: shared without deepCopy, a copy with it.
    cv::Mat shared, copied;
    convertToGrayscale(planes[0], shared, 0.3, 0.3, false);
    convertToGrayscale(planes[0], copied, 0.3, 0.3, true);
    EXPECT_EQ(shared.data, planes[0].data);
    EXPECT_NE(copied.data, planes[0].data);
    EXPECT_TRUE(same_bytes(copied, planes[0]));
    // Into a sub-rectangle view of a larger plane: written in place.
    cv::Mat plane(45, 60, CV_8UC1, cv::Scalar(7));
    cv::Mat view = plane(cv::Rect(10, 8, 33, 25));
    const uchar* before = view.data;
    convertToGrayscale(bgr, view, 0.2, 0.3, true);
    EXPECT_EQ(view.data, before);
    cv::Mat direct;
    convertToGrayscale(bgr, direct, 0.2, 0.3, true);
    EXPECT_TRUE(same_bytes(plane(cv::Rect(10, 8, 33, 25)), direct));
    EXPECT_EQ(plane.at<uchar>(0, 0), 7);
    EXPECT_EQ(plane.at<uchar>(44, 59), 7);
    cv::Mat view1 = plane(cv::Rect(10, 8, 33, 25));
    convertToGrayscale(planes[0], view1, 0.2, 0.3, true);
    EXPECT_TRUE(same_bytes(plane(cv::Rect(10, 8, 33, 25)), planes[0]));
    EXPECT_THROW(convertToGrayscale(cv::Mat(4, 4, CV_16UC3), g, 0.3, 0.3, false), cv::Exception);
}

TEST(EyeUtilsBGRAlpha, ChannelOrdersAlphaAndCheckerboard)
{
    // Alpha 0 everywhere over the checkerboard: 200 in the top-left 4 x 4,
    // 150 to its right, 200 again diagonally.
    cv::Mat clear(8, 8, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    clear.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 0, 128);
    cv::Mat out, alpha;
    convertToBGRAlpha(clear, false, out, &alpha, true);
    ASSERT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(100, 100, 100));  // black at alpha 128
    EXPECT_EQ(out.at<cv::Vec3b>(3, 3), cv::Vec3b(200, 200, 200));
    for (int c = 4; c < 8; ++c)
        EXPECT_EQ(out.at<cv::Vec3b>(2, c), cv::Vec3b(150, 150, 150));
    EXPECT_EQ(out.at<cv::Vec3b>(5, 2), cv::Vec3b(150, 150, 150));
    EXPECT_EQ(out.at<cv::Vec3b>(6, 6), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(alpha.at<uchar>(0, 0), 128);
    EXPECT_EQ(alpha.at<uchar>(5, 5), 0);

    // Four channels: rgbOrder swaps 0 and 2; opaque pixels are untouched.
    const cv::Mat rgba = random_image(9, 11, CV_8UC4, 31);
    cv::Mat planes[4];
    cv::split(rgba, planes);
    planes[3].setTo(255);
    cv::Mat opaque;
    cv::merge(planes, 4, opaque);
    convertToBGRAlpha(opaque, true, out, &alpha, true);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c) {
            const cv::Vec4b s = opaque.at<cv::Vec4b>(r, c);
            ASSERT_EQ(out.at<cv::Vec3b>(r, c), cv::Vec3b(s[2], s[1], s[0]));
        }
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    // Partly transparent pixels against the compositing rule in numpy.
    if (!eyetest::python().empty()) {
        convertToBGRAlpha(rgba, false, out, &alpha, true);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
img = A[0].astype(np.int64)
a = img[:, :, 3:4]
i, j = np.meshgrid(np.arange(img.shape[0]), np.arange(img.shape[1]), indexing='ij')
g = np.where(((j // 4) % 2) == ((i // 4) % 2), 200, 150)[:, :, None]
mixed = ((255 - a) * g + img[:, :, :3] * a + 127) // 255
out('bgr', np.where(a == 255, img[:, :, :3], mixed))
)",
                                                              {rgba});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["bgr"].convertTo(expected, CV_8U);
        EXPECT_TRUE(same_bytes(out, expected.reshape(3, 9)));
        cv::Mat source_planes[4];
        cv::split(rgba, source_planes);
        EXPECT_TRUE(same_bytes(alpha, source_planes[3]));
    }
    // Three channels: a new plane of 255, checkerboard ignored; rgbOrder swaps.
    const cv::Mat bgr = random_image(6, 7, CV_8UC3, 32);
    cv::Mat swapped;
    convertToBGRAlpha(bgr, true, swapped, &alpha, true);
    cv::Mat reference;
    cv::cvtColor(bgr, reference, cv::COLOR_RGB2BGR);
    EXPECT_TRUE(same_bytes(swapped, reference));
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    convertToBGRAlpha(bgr, false, out, nullptr, true);
    EXPECT_TRUE(same_bytes(out, bgr));
    EXPECT_NE(out.data, bgr.data);
    // One channel: grey into all three; two: grey and alpha.
    const cv::Mat ga = random_image(6, 9, CV_8UC2, 33);
    cv::Mat gplanes[2];
    cv::split(ga, gplanes);
    convertToBGRAlpha(gplanes[0], true, out, &alpha, true);
    cv::cvtColor(gplanes[0], reference, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(same_bytes(out, reference));
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    convertToBGRAlpha(ga, true, out, &alpha, false);
    EXPECT_TRUE(same_bytes(out, reference));
    EXPECT_TRUE(same_bytes(alpha, gplanes[1]));
    EXPECT_THROW(convertToBGRAlpha(cv::Mat(3, 3, CV_32FC3), false, out, nullptr, false), cv::Exception);
}

TEST(EyeUtilsSolveL1, NearTheLinearProgrammingOptimumWithOutliers)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
    const int trials = 200, n = 40;
    cv::RNG rng(20270102);
    cv::Mat m(trials * n, 3, CV_64FC1), f(trials * n, 1, CV_64FC1);
    for (int t = 0; t < trials; ++t) {
        const double a = rng.uniform(-2.0, 2.0), b = rng.uniform(-2.0, 2.0), c = rng.uniform(-5.0, 5.0);
        for (int i = 0; i < n; ++i) {
            const int row = t * n + i;
            const double x = rng.uniform(-10.0, 10.0), y = rng.uniform(-10.0, 10.0);
            m.at<double>(row, 0) = x;
            m.at<double>(row, 1) = y;
            m.at<double>(row, 2) = 1;
            double v = a * x + b * y + c + rng.gaussian(0.1);
            if (i % 5 == 0)  // 20 % gross outliers
                v += rng.uniform(20.0, 60.0) * (rng.uniform(0, 2) ? 1 : -1);
            f.at<double>(row) = v;
        }
    }
    std::vector<double> mine(trials), least_squares(trials);
    for (int t = 0; t < trials; ++t) {
        const cv::Mat mt = m.rowRange(t * n, (t + 1) * n), ft = f.rowRange(t * n, (t + 1) * n);
        cv::Mat x, x0;
        solveL1(mt, ft, x, 5, 10000);
        solveL1(mt, ft, x0, 0, 10000);
        ASSERT_EQ(x.rows, 3);
        mine[t] = cv::norm(ft - mt * x, cv::NORM_L1);
        least_squares[t] = cv::norm(ft - mt * x0, cv::NORM_L1);
    }
    const eyetest::PythonResult ref = eyetest::run_python(R"(
from scipy.optimize import linprog
M, F = A[0], A[1].ravel()
n, trials = 40, 200
costs, ls = [], []
for t in range(trials):
    m, f = M[t * n:(t + 1) * n], F[t * n:(t + 1) * n]
    # min sum(e) with -e <= f - m x <= e
    c = np.concatenate([np.zeros(3), np.ones(n)])
    Aub = np.block([[-m, -np.eye(n)], [m, -np.eye(n)]])
    bub = np.concatenate([-f, f])
    r = linprog(c, A_ub=Aub, b_ub=bub, bounds=[(None, None)] * 3 + [(0, None)] * n, method='highs')
    costs.append(r.fun)
    x = np.linalg.lstsq(m, f, rcond=None)[0]
    ls.append(np.abs(f - m @ x).sum())
out('costs', costs)
out('ls', ls)
)",
                                                          {m, f});
    ASSERT_TRUE(ref.ok) << ref.error;
    double worst = 0;
    for (int t = 0; t < trials; ++t) {
        const double opt = ref["costs"].at<double>(t);
        ASSERT_GT(opt, 0);
        EXPECT_GE(mine[t], opt * (1 - 1e-9)) << t;  // nothing beats the optimum
        worst = std::max(worst, mine[t] / opt - 1);
        // No reweighting: the least-squares solution.
        EXPECT_NEAR(least_squares[t], ref["ls"].at<double>(t), 1e-9 * ref["ls"].at<double>(t));
    }
    std::printf("solveL1: worst L1 cost %.2f %% above the linear program's optimum\n", 100 * worst);
    EXPECT_LT(worst, 0.03);
}

TEST(EyeUtilsSolveL1, ExactFitsAndShapes)
{
    // An exactly consistent system: the least-squares solution, unchanged.
    const cv::Mat m = (cv::Mat_<double>(4, 2) << 1, 0, 0, 1, 1, 1, 2, -1);
    const cv::Mat f = (cv::Mat_<double>(4, 1) << 3, -2, 1, 8);
    cv::Mat x;
    solveL1(m, f, x, 5, 10000);
    EXPECT_DOUBLE_EQ(x.at<double>(0), 3);
    EXPECT_DOUBLE_EQ(x.at<double>(1), -2);
    cv::Mat empty_m(0, 2, CV_64FC1), empty_f(0, 1, CV_64FC1);
    solveL1(empty_m, empty_f, x, 5, 10000);
    EXPECT_EQ(x.rows, 2);
    EXPECT_EQ(cv::countNonZero(x), 0);
    EXPECT_THROW(solveL1(m, f.rowRange(0, 3), x, 5, 1e4), cv::Exception);
    EXPECT_THROW(solveL1(m, cv::Mat(4, 2, CV_64FC1, cv::Scalar(0)), x, 5, 1e4), cv::Exception);
}

TEST(EyeUtilsRotation, QuarterTurnsAndTheIdentity)
{
    const Rotation zero(0.0, cv::Size(40, 30));
    EXPECT_EQ(zero.resultSize, cv::Size(40, 30));
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(zero.matrix[i][j], identity[i][j]);
    const cv::RotatedRect rr = unApplyRotation(zero, cv::Rect(5, 7, 10, 6));
    EXPECT_FLOAT_EQ(rr.center.x, 5 + 4.5f);
    EXPECT_FLOAT_EQ(rr.center.y, 7 + 2.5f);
    EXPECT_FLOAT_EQ(rr.size.width, 10);
    EXPECT_FLOAT_EQ(rr.size.height, 6);
    EXPECT_FLOAT_EQ(rr.angle, 0);

    // A quarter turn: canvas (h, w), (x, y) -> (y, w - x).
    const Rotation quarter(CV_PI / 2, cv::Size(40, 30));
    EXPECT_EQ(quarter.resultSize, cv::Size(30, 40));
    for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(40, 0), cv::Point2d(12.5, 7), cv::Point2d(40, 30)}) {
        const double X = quarter.matrix[0][0] * p.x + quarter.matrix[0][1] * p.y + quarter.matrix[0][2];
        const double Y = quarter.matrix[1][0] * p.x + quarter.matrix[1][1] * p.y + quarter.matrix[1][2];
        EXPECT_NEAR(X, p.y, 1e-12);
        EXPECT_NEAR(Y, 40 - p.x, 1e-12);
    }
    EXPECT_FLOAT_EQ(unApplyRotation(quarter, cv::Rect(0, 0, 4, 4)).angle, 90.0f);
    // The header shares the record's storage.
    EXPECT_EQ(quarter.matrixHeader().ptr<double>(), &quarter.matrix[0][0]);
    // A half-odd extent rounds to even: 2.5 -> 2.
    const Rotation odd(0.0, cv::Size(3, 5));
    EXPECT_EQ(odd.resultSize, cv::Size(3, 5));
}

TEST(EyeUtilsRotation, WarpsAgainstCv2)
{
    // A smooth picture: turned and turned back, its interior within 2 levels.
    cv::Mat smooth(90, 120, CV_8UC3);
    for (int r = 0; r < smooth.rows; ++r)
        for (int c = 0; c < smooth.cols; ++c)
            smooth.at<cv::Vec3b>(r, c) =
                cv::Vec3b(cv::saturate_cast<uchar>(128 + 100 * std::sin(c * 0.05) * std::cos(r * 0.04)),
                          cv::saturate_cast<uchar>(60 + r), cv::saturate_cast<uchar>(200 - c));
    for (double angle : {0.3, -1.1, 2.0}) {
        SCOPED_TRACE(angle);
        const Rotation rot(angle, smooth.size());
        const cv::Mat turned = applyRotation(rot, smooth, true, false);
        ASSERT_EQ(turned.size(), rot.resultSize);
        const cv::Mat back = unApplyRotation(rot, turned);
        ASSERT_EQ(back.size(), smooth.size());
        const cv::Rect interior(10, 10, smooth.cols - 20, smooth.rows - 20);
        EXPECT_LE(cv::norm(back(interior), smooth(interior), cv::NORM_INF), 2);
        // The warp is cv2's bilinear warpAffine of the same matrix.
        cv::Mat expected;
        cv::warpAffine(smooth, expected, rot.matrixHeader(), rot.resultSize, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        EXPECT_EQ(cv::norm(turned, expected, cv::NORM_INF), 0);
        // Padded with 0 where nothing came from the picture.
        cv::Mat into;
        unApplyRotation(rot, turned, into, false);
        EXPECT_EQ(into.size(), smooth.size());
    }
    // A grey image with the validity channel: 255 in the middle, 0 in the
    // corners the turn leaves empty.
    cv::Mat grey;
    cv::cvtColor(smooth, grey, cv::COLOR_BGR2GRAY);
    const Rotation rot(0.5, grey.size());
    const cv::Mat with_alpha = applyRotation(rot, grey, true, true);
    ASSERT_EQ(with_alpha.type(), CV_8UC2);
    const cv::Size s = rot.resultSize;
    EXPECT_EQ(with_alpha.at<cv::Vec2b>(s.height / 2, s.width / 2)[1], 255);
    EXPECT_EQ(with_alpha.at<cv::Vec2b>(0, 0)[1], 0);
    EXPECT_EQ(with_alpha.at<cv::Vec2b>(s.height - 1, s.width - 1)[1], 0);
    EXPECT_EQ(applyRotation(rot, smooth, false, true).type(), CV_8UC4);
    EXPECT_THROW(applyRotation(rot, smooth(cv::Rect(0, 0, 10, 10)), true, true), cv::Exception);
    EXPECT_THROW(unApplyRotation(rot, grey), cv::Exception);

    // Canvas rectangles mapped back: cv2.transform of the centre, taken at
    // the pixel centre, by the inverse map.
    if (eyetest::python().empty())
        return;
    const std::vector<cv::Rect> rects = {cv::Rect(3, 4, 10, 6), cv::Rect(50, 20, 31, 17), cv::Rect(0, 0, 1, 1)};
    // All angles in one run: the matrices stacked, two rows each.
    const double angles[4] = {0.0, 0.4, -2.3, CV_PI / 2};
    cv::Mat matrices(8, 3, CV_64FC1);
    for (int a = 0; a < 4; ++a)
        Rotation(angles[a], cv::Size(120, 90)).matrixHeader().copyTo(matrices.rowRange(2 * a, 2 * a + 2));
    cv::Mat centres(static_cast<int>(rects.size()), 2, CV_64FC1);
    for (size_t i = 0; i < rects.size(); ++i) {
        centres.at<double>(static_cast<int>(i), 0) = rects[i].x + (rects[i].width - 1) * 0.5;
        centres.at<double>(static_cast<int>(i), 1) = rects[i].y + (rects[i].height - 1) * 0.5;
    }
    const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
pts = (A[1] + 0.5).reshape(-1, 1, 2)
res = [cv2.transform(pts, cv2.invertAffineTransform(A[0][2 * a:2 * a + 2])).reshape(-1, 2) - 0.5 for a in range(4)]
out('src', np.concatenate(res, axis=0))
)",
                                                          {matrices, centres});
    ASSERT_TRUE(ref.ok) << ref.error;
    const int n = static_cast<int>(rects.size());
    for (int a = 0; a < 4; ++a) {
        const Rotation r(angles[a], cv::Size(120, 90));
        for (int i = 0; i < n; ++i) {
            const cv::RotatedRect got = unApplyRotation(r, rects[i]);
            EXPECT_NEAR(got.center.x, ref["src"].at<double>(a * n + i, 0), 1e-4) << angles[a];
            EXPECT_NEAR(got.center.y, ref["src"].at<double>(a * n + i, 1), 1e-4) << angles[a];
            EXPECT_NEAR(got.angle, angles[a] * 180 / CV_PI, 1e-4);
        }
    }
}

TEST(EyeUtilsBorder, EqualsNumpyEdgePadding)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
    for (int border : {1, 3}) {
        cv::Mat m(11, 9, CV_32FC2);
        cv::RNG rng(border);
        rng.fill(m, cv::RNG::UNIFORM, -5.0, 5.0);
        const cv::Mat original = m.clone();
        extrapolateBorder<cv::Vec2f>(m, border);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
b = int(A[1].ravel()[0])
inner = A[0][b:-b, b:-b]
out('padded', np.pad(inner, ((b, b), (b, b), (0, 0)), mode='edge'))
)",
                                                              {original, (cv::Mat_<double>(1, 1) << border)});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected;
        ref["padded"].convertTo(expected, CV_32F);
        EXPECT_EQ(cv::norm(m, expected.reshape(2, 11), cv::NORM_INF), 0) << border;
    }
    cv::Mat small(4, 9, CV_32FC2);
    EXPECT_THROW(extrapolateBorder<cv::Vec2f>(small, 2), cv::Exception);
    EXPECT_THROW(extrapolateBorder<float>(small, 1), cv::Exception);
}

TEST(EyeUtilsThreads, SameBytesOnOneThreadAndAllCores)
{
    // Large enough for every loop to open its parallel region.
    const cv::Mat big = random_image(1100, 1000, CV_8UC4, 77);
    cv::Mat bgr;
    cv::cvtColor(big, bgr, cv::COLOR_BGRA2BGR);
    auto run = [&](int threads, cv::Mat& grey, cv::Mat& canvas, cv::Mat& alpha, cv::Mat& stretched) {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        convertToGrayscale(big, grey, 0.2, 0.3, false);
        convertToBGRAlpha(big, true, canvas, &alpha, true);
        stretched = bgr.clone();
        normalizeImage(stretched, cv::Rect(), true, 0.02, 0.03);
        omp_set_num_threads(before);
    };
    cv::Mat g1, c1, a1, s1, g2, c2, a2, s2;
    run(1, g1, c1, a1, s1);
    run(omp_get_max_threads(), g2, c2, a2, s2);
    EXPECT_TRUE(same_bytes(g1, g2));
    EXPECT_TRUE(same_bytes(c1, c2));
    EXPECT_TRUE(same_bytes(a1, a2));
    EXPECT_TRUE(same_bytes(s1, s2));
    EXPECT_FALSE(same_bytes(s1, bgr));
}
