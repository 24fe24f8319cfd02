// The orientation fields: ramps and hand-made fields, the whole field and
// the whole pyramid recomputed in numpy with cv2's Gaussian blur, pattern
// geometry against direct indexing, the response table against math.erf,
// the colour of a vector, the picture preparation routines against
// cv::resize and their formulas, one thread against all cores.
#include "SkinHairFinder/Segmentation/OrientationPyramid.h"

#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace SkinHair;

namespace {

using Vec2s = cv::Vec<schar, 2>;

// rows x cols, every channel p(r, c) = a r + b c, scaled per channel.
cv::Mat ramp(int rows, int cols, double a, double b, cv::Vec3f channel_scale = cv::Vec3f(1, 1, 1))
{
    cv::Mat m(rows, cols, CV_32FC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < 3; ++k)
                m.at<cv::Vec3f>(r, c)[k] = float((a * r + b * c) * channel_scale[k]);
    return m;
}

cv::Mat random_picture(int rows, int cols, int type, uint64 seed)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    return m;
}

// The numpy field and pyramid the C++ code must reproduce.
const char* k_numpy_pyramid = R"(
import math, cv2
def blur(img, s):
    k = 2 * math.ceil(1.5 * s) + 1
    return cv2.GaussianBlur(img, (k, k), s, sigmaY=s, borderType=cv2.BORDER_REPLICATE)
def field(img, w0, w2, sigma):
    R, C = img.shape[:2]
    a = img[1:, 1:]; b = img[:-1, 1:]; c = img[:-1, :-1]; d = img[1:, :-1]
    gx = (((a + b) - c) - d).astype(np.float64)
    gy = (((a + d) - c) - b).astype(np.float64)
    g = np.sqrt(gx * gx + gy * gy)
    safe = np.where(g > 0, g, 1.0)
    vx = np.where(g > 0, (gx * gx - gy * gy) / safe, 0.0)
    vy = np.where(g > 0, 2 * gx * gy / safe, 0.0)
    w = [w0, 1 - w0 - w2, w2]
    x = vx[..., 0] * w[0]; x = x + vx[..., 1] * w[1]; x = x + vx[..., 2] * w[2]
    y = vy[..., 0] * w[0]; y = y + vy[..., 1] * w[1]; y = y + vy[..., 2] * w[2]
    F = np.zeros((R + 1, C + 1, 2), np.float32)
    F[1:R, 1:C, 0] = x; F[1:R, 1:C, 1] = y
    F[1:R, 0] = F[1:R, 1]; F[1:R, C] = F[1:R, C - 1]
    F[0] = F[1]; F[R] = F[R - 1]
    if sigma > 0:
        F = blur(F, sigma)
    rms = math.sqrt(float(np.sum(F.astype(np.float64) ** 2)) / ((R + 1) * (C + 1)))
    f = F.astype(np.float64) * (64.0 / max(0.1, rms))
    l2 = np.sum(f * f, axis=2, keepdims=True)
    f = np.where(l2 > 16129, f * 127 / np.sqrt(np.maximum(l2, 1e-300)), f)
    return F / max(0.1, rms), np.rint(f), rms
def pyramid(img8, w0, w2, p, b, m, L):
    img = img8.astype(np.float32)
    tb = lambda i: math.sqrt((2 ** i * b) ** 2 - p * p)
    prev = tb(0)
    if prev != 0:
        img = blur(img, prev)
    levels = []; q = 0.0
    for i in range(1, L):
        d = tb(i)
        nxt = blur(img, math.sqrt(d * d - prev * prev))
        band = img - nxt
        _, by, r = field(band, w0, w2, m * prev + (1 - m) * d)
        levels.append(by); q += r
        img = nxt; prev = d
    _, by, r = field(img, w0, w2, m * prev + (1 - m) * tb(L))
    levels.append(by); q += r
    return np.concatenate(levels, axis=0), q
)";

// Share of equal bytes and the largest byte difference.
void compare_bytes(const cv::Mat& ours, const cv::Mat& reference, double* equal_share, double* largest)
{
    ASSERT_EQ(ours.type(), CV_8SC2);
    ASSERT_EQ(reference.rows, ours.rows);
    ASSERT_EQ(reference.cols, ours.cols);
    ASSERT_EQ(reference.channels(), 2);
    long long equal = 0;
    double worst = 0;
    for (int r = 0; r < ours.rows; ++r)
        for (int c = 0; c < ours.cols; ++c)
            for (int k = 0; k < 2; ++k) {
                const double d = std::abs(double(ours.at<Vec2s>(r, c)[k]) - reference.at<cv::Vec2d>(r, c)[k]);
                equal += d == 0;
                worst = std::max(worst, d);
            }
    *equal_share = double(equal) / double(ours.total() * 2);
    *largest = worst;
}

}  // namespace

TEST(OrientationField, RampsGiveUniformFields)
{
    struct Case {
        const char* name;
        double a, b;  // p = a r + b c
        cv::Vec3f channels;
        double w0, w2;
        double rms;
        Vec2s bytes;
        cv::Vec2f unit;  // the float output, F / rms
    };
    const double r8 = 2.0 * std::sqrt(2.0);
    const Case cases[] = {
        {"constant", 0, 0, {1, 1, 1}, 0.3, 0.3, 0.0, {0, 0}, {0, 0}},
        {"horizontal", 0, 1, {1, 1, 1}, 0.3, 0.3, 2.0, {64, 0}, {1, 0}},
        {"vertical", 1, 0, {1, 1, 1}, 0.3, 0.3, 2.0, {-64, 0}, {-1, 0}},
        {"diagonal", 1, 1, {1, 1, 1}, 0.3, 0.3, r8, {0, 64}, {0, 1}},
        // Channel weights: only channel 0 moves, weight 0.5.
        {"channel 0", 0, 1, {1, 0, 0}, 0.5, 0.25, 1.0, {64, 0}, {1, 0}},
        // Only channel 1 (weight 1 - 0.5 - 0.25), slope 4.
        {"channel 1", 0, 4, {0, 1, 0}, 0.5, 0.25, 2.0, {64, 0}, {1, 0}},
        // Only channel 2, weight 0.25, slope 2 vertically.
        {"channel 2", 2, 0, {0, 0, 1}, 0.5, 0.25, 1.0, {-64, 0}, {-1, 0}},
    };
    for (const Case& c : cases)
        for (double sigma : {0.0, 1.3}) {
            const cv::Mat image = ramp(6, 7, c.a, c.b, c.channels);
            cv::Mat bytes, floats;
            const double rms = calculate_orientations(image, bytes, c.w0, c.w2, sigma, CV_8SC2);
            EXPECT_NEAR(rms, c.rms, 1e-5) << c.name << " sigma " << sigma;
            EXPECT_NEAR(calculate_orientations(image, floats, c.w0, c.w2, sigma, CV_32FC2), c.rms, 1e-5);
            ASSERT_EQ(bytes.type(), CV_8SC2);
            ASSERT_EQ(bytes.size(), cv::Size(8, 7));
            ASSERT_EQ(floats.type(), CV_32FC2);
            ASSERT_EQ(floats.size(), cv::Size(8, 7));
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 8; ++k) {
                    EXPECT_EQ(bytes.at<Vec2s>(r, k), c.bytes) << c.name << " at " << r << ", " << k;
                    EXPECT_NEAR(floats.at<cv::Vec2f>(r, k)[0], c.unit[0], 1e-5) << c.name;
                    EXPECT_NEAR(floats.at<cv::Vec2f>(r, k)[1], c.unit[1], 1e-5) << c.name;
                }
        }
}

TEST(OrientationField, OutputTypesAndTheLengthBound)
{
    // Any other output type: the output stays as it was, the RMS comes back.
    cv::Mat untouched(2, 2, CV_8UC1, cv::Scalar(7));
    EXPECT_NEAR(calculate_orientations(ramp(6, 7, 0, 1), untouched, 0.3, 0.3, 0.0, 0), 2.0, 1e-6);
    EXPECT_EQ(untouched.size(), cv::Size(2, 2));
    EXPECT_EQ(cv::countNonZero(untouched != 7), 0);

    // 2 x 7 picture: element (1, 1) and its copy in column 0 fill a quarter
    // of the 3 x 8 field (rows 0 and 2 repeat row 1). Only element (1, 1) sees a gradient, gx = 2c - t,
    // gy = t with c = (1 + 1 / tan 22.5 deg) / 2, t = 1: double angle 45
    // degrees. Scaled to RMS 64 it is 128 long: (90.5, 90.5) shortened to
    // length 127, (89.8, 89.8), stored as (90, 90); unshortened it would be
    // (91, 91). The other elements are zero.
    const float c = float((1.0 + 1.0 / std::tan(CV_PI / 8)) / 2);
    cv::Mat image(2, 7, CV_32FC3, cv::Scalar::all(c));
    image.at<cv::Vec3f>(0, 0) = cv::Vec3f(0, 0, 0);
    image.at<cv::Vec3f>(1, 0) = cv::Vec3f(1, 1, 1);
    cv::Mat bytes;
    calculate_orientations(image, bytes, 0.25, 0.25, 0.0, CV_8SC2);
    ASSERT_EQ(bytes.size(), cv::Size(8, 3));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(bytes.at<Vec2s>(r, k), k <= 1 ? Vec2s(90, 90) : Vec2s(0, 0)) << r << ", " << k;

    // A view of the right size and type is written in place.
    cv::Mat big(12, 8, CV_8SC2, cv::Scalar::all(5));
    cv::Mat view = big.rowRange(3, 10);
    calculate_orientations(ramp(6, 7, 0, 1), view, 0.3, 0.3, 0.0, CV_8SC2);
    EXPECT_EQ(view.data, big.ptr(3));
    EXPECT_EQ(big.at<Vec2s>(3, 0), Vec2s(64, 0));
    EXPECT_EQ(big.at<Vec2s>(9, 7), Vec2s(64, 0));
    EXPECT_EQ(big.at<Vec2s>(2, 0), Vec2s(5, 5));
    EXPECT_EQ(big.at<Vec2s>(10, 0), Vec2s(5, 5));
}

TEST(OrientationField, RandomPictureAgainstNumpyAndCv2Blur)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    cv::Mat image;
    random_picture(23, 31, CV_8UC3, 11).convertTo(image, CV_32FC3);
    for (double sigma : {0.0, 0.766, 1.3}) {
        cv::Mat bytes, floats;
        const double rms = calculate_orientations(image, bytes, 0.2, 0.45, sigma, CV_8SC2);
        calculate_orientations(image, floats, 0.2, 0.45, sigma, CV_32FC2);
        const eyetest::PythonResult ref = eyetest::run_python(std::string(k_numpy_pyramid) + R"(
unit, by, rms = field(A[0], 0.2, 0.45, float(A[1].ravel()[0]))
out('unit', unit); out('bytes', by); out('rms', np.array([rms]))
)",
                                                              {image, (cv::Mat_<double>(1, 1) << sigma)});
        ASSERT_TRUE(ref.ok) << ref.error;
        EXPECT_NEAR(rms, ref["rms"].at<double>(0), 1e-9 * ref["rms"].at<double>(0)) << sigma;
        cv::Mat expected_unit;
        ref["unit"].convertTo(expected_unit, CV_32FC2);
        ASSERT_EQ(expected_unit.size(), floats.size());
        EXPECT_LE(cv::norm(floats, expected_unit, cv::NORM_INF), 1e-5) << sigma;
        double equal_share = 0, largest = 0;
        compare_bytes(bytes, ref["bytes"], &equal_share, &largest);
        EXPECT_GE(equal_share, 0.999) << sigma;
        EXPECT_LE(largest, 1.0) << sigma;
    }
}

TEST(OrientationField, RefusesWhatItCannotCompute)
{
    cv::Mat out;
    EXPECT_THROW(calculate_orientations(cv::Mat(5, 5, CV_8UC3, cv::Scalar::all(1)), out, 0.3, 0.3, 0, CV_8SC2),
                 cv::Exception);
    EXPECT_THROW(calculate_orientations(cv::Mat(5, 5, CV_32FC1, cv::Scalar::all(1)), out, 0.3, 0.3, 0, CV_8SC2),
                 cv::Exception);
    EXPECT_THROW(calculate_orientations(cv::Mat(1, 5, CV_32FC3), out, 0.3, 0.3, 0, CV_8SC2), cv::Exception);
    EXPECT_THROW(calculate_orientations(cv::Mat(), out, 0.3, 0.3, 0, CV_8SC2), cv::Exception);
    EXPECT_THROW(calculate_orientations(ramp(4, 4, 1, 0), out, 0.3, 0.3, NAN, CV_8SC2), cv::Exception);
    EXPECT_TRUE(out.empty());
}

TEST(OrientationPyramidLevels, FourLevelsAgainstNumpyAndCv2Blur)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    const cv::Mat image = random_picture(40, 52, CV_8UC3, 5);
    struct Case {
        double p, b, m;
        int levels;
    };
    for (const Case& c : {Case{0.18, 0.53, 0.51, 4}, Case{0.18, 0.53, 0.51, 1}, Case{0.5, 0.5, 0.3, 3}}) {
        OrientationPyramid::Parameters parameters;
        parameters.channel0_weight = 0.18;
        parameters.channel2_weight = 0.31;
        parameters.pixel_blur_rad = c.p;
        parameters.level_blur_rad = c.b;
        parameters.orient_blur_mix = c.m;
        parameters.num_levels = c.levels;
        const OrientationPyramid pyramid(image, parameters);
        EXPECT_EQ(pyramid.get_width(), 53);
        EXPECT_EQ(pyramid.get_height(), 41);
        EXPECT_EQ(pyramid.get_num_levels(), c.levels);
        EXPECT_EQ(pyramid.get_orientations().size(), cv::Size(53, 41 * c.levels));
        const eyetest::PythonResult ref = eyetest::run_python(std::string(k_numpy_pyramid) + R"(
q = A[1].ravel()
by, total = pyramid(A[0], 0.18, 0.31, q[0], q[1], q[2], int(q[3]))
out('bytes', by); out('quality', np.array([total]))
)",
                                                              {image, (cv::Mat_<double>(1, 4) << c.p, c.b, c.m, c.levels)});
        ASSERT_TRUE(ref.ok) << ref.error;
        EXPECT_NEAR(pyramid.get_total_quality(), ref["quality"].at<double>(0), 1e-6 * ref["quality"].at<double>(0));
        double equal_share = 0, largest = 0;
        compare_bytes(pyramid.get_orientations(), ref["bytes"], &equal_share, &largest);
        EXPECT_GE(equal_share, 0.999) << c.levels << " levels";
        EXPECT_LE(largest, 1.0) << c.levels << " levels";
    }
}

TEST(OrientationPyramidLevels, CopiesShareTheBytesAndPreconditionsThrow)
{
    const cv::Mat image = random_picture(10, 12, CV_8UC3, 3);
    const OrientationPyramid pyramid(image, OrientationPyramid::Parameters());
    const OrientationPyramid copy = pyramid;
    EXPECT_EQ(copy.get_orientations().data, pyramid.get_orientations().data);
    EXPECT_EQ(copy.get_total_quality(), pyramid.get_total_quality());
    EXPECT_GT(pyramid.get_total_quality(), 0.0);

    OrientationPyramid::Parameters bad;
    bad.num_levels = 0;
    EXPECT_THROW(OrientationPyramid(image, bad), cv::Exception);
    bad = OrientationPyramid::Parameters();
    bad.pixel_blur_rad = -0.1;
    EXPECT_THROW(OrientationPyramid(image, bad), cv::Exception);
    bad = OrientationPyramid::Parameters();
    bad.level_blur_rad = 0.1;  // below the pixel blur 0.18
    EXPECT_THROW(OrientationPyramid(image, bad), cv::Exception);
    EXPECT_THROW(OrientationPyramid(cv::Mat(1, 5, CV_8UC3), OrientationPyramid::Parameters()), cv::Exception);
    EXPECT_THROW(OrientationPyramid(cv::Mat(5, 5, CV_32FC3), OrientationPyramid::Parameters()), cv::Exception);
    EXPECT_THROW(OrientationPyramid(cv::Mat(), OrientationPyramid::Parameters()), cv::Exception);
}

TEST(OrientationPyramidLevels, SameBytesOnOneThreadAndAllCores)
{
    // 1024 x 1024: every pass of the field is above the parallel work bound.
    cv::Mat image;
    cv::resize(random_picture(64, 64, CV_8UC3, 9), image, cv::Size(1024, 1024), 0, 0, cv::INTER_CUBIC);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const OrientationPyramid one(image, OrientationPyramid::Parameters());
    omp_set_num_threads(threads);
    const OrientationPyramid all(image, OrientationPyramid::Parameters());
    EXPECT_EQ(one.get_total_quality(), all.get_total_quality());
    EXPECT_EQ(cv::norm(one.get_orientations(), all.get_orientations(), cv::NORM_INF), 0.0);
    cv::Mat v_one, v_all;
    omp_set_num_threads(1);
    one.visualize(v_one);
    omp_set_num_threads(threads);
    all.visualize(v_all);
    EXPECT_EQ(cv::norm(v_one, v_all, cv::NORM_INF), 0.0);
}

TEST(OrientationPattern, SamplesReadTheShiftedElements)
{
    const cv::Mat image = random_picture(60, 62, CV_8UC3, 21);
    OrientationPyramid::Parameters pp;
    pp.num_levels = 3;
    const OrientationPyramid pyramid(image, pp);
    struct Case {
        int window, step, first_level, levels;
        bool circular, flip_x, flip_y;
        size_t positions;  // per level
        int reach;
    };
    const Case cases[] = {
        {0, 2, 0, 3, false, false, false, 1, 0},  // the centre alone
        {3, 2, 0, 3, false, false, false, 49, 24},
        {2, 1, 1, 2, true, false, false, 21, 4},   // circular W = 2 keeps 21 of 25
        {1, 1, 2, 3, false, true, false, 9, 4},    // levels beyond the last repeat it
        {2, 1, 0, 2, false, false, true, 25, 4},
        {2, 1, 0, 1, true, true, true, 21, 2},
    };
    for (const Case& c : cases) {
        OrientationPyramid::Pattern::Parameters p;
        p.window_rad = c.window;
        p.first_step = c.step;
        p.first_level = c.first_level;
        p.num_levels = c.levels;
        p.circular = c.circular;
        p.flip_x = c.flip_x;
        p.flip_y = c.flip_y;
        const OrientationPyramid::Pattern pattern(pyramid, p);
        EXPECT_EQ(pattern.reach, c.reach);
        ASSERT_EQ(pattern.samples.size(), 2 * c.positions * size_t(c.levels));
        ASSERT_EQ(pattern.centre_indices.size(), size_t(c.levels));
        const int sx = c.flip_x ? -1 : 1, sy = c.flip_y ? -1 : 1;
        const int x = 31, y = 30;  // at least reach inside the 63 x 61 level
        // Walk the window in the documented order and read each position
        // directly from its level.
        size_t k = 0;
        for (int i = 0; i < c.levels; ++i) {
            const int level = std::min(c.first_level + i, pyramid.get_num_levels() - 1);
            const cv::Mat lv = pyramid.get_level(level);
            const int spacing = c.step << i;
            for (int j = -c.window; j <= c.window; ++j)
                for (int d = -c.window; d <= c.window; ++d) {
                    if (c.circular && j * j + d * d > c.window * (c.window + 1))
                        continue;
                    if (j == 0 && d == 0) {
                        EXPECT_EQ(pattern.centre_indices[size_t(i)], int(k));
                    }
                    const Vec2s e = lv.at<Vec2s>(y + spacing * j * sy, x + spacing * d * sx);
                    ASSERT_LT(k + 1, pattern.samples.size());
                    EXPECT_EQ(pattern.sample(k, x, y), e[0]) << "level " << i << " at " << j << ", " << d;
                    EXPECT_EQ(pattern.sample(k + 1, x, y), e[1] * sx * sy) << "level " << i;
                    k += 2;
                }
        }
        EXPECT_EQ(k, pattern.samples.size());
    }
    OrientationPyramid::Pattern::Parameters bad;
    bad.window_rad = -1;
    EXPECT_THROW(OrientationPyramid::Pattern(pyramid, bad), cv::Exception);
    bad = OrientationPyramid::Pattern::Parameters();
    bad.first_step = 0;
    EXPECT_THROW(OrientationPyramid::Pattern(pyramid, bad), cv::Exception);
    bad = OrientationPyramid::Pattern::Parameters();
    bad.first_level = -1;
    EXPECT_THROW(OrientationPyramid::Pattern(pyramid, bad), cv::Exception);
    bad = OrientationPyramid::Pattern::Parameters();
    bad.num_levels = 0;
    EXPECT_THROW(OrientationPyramid::Pattern(pyramid, bad), cv::Exception);
}

TEST(OrientationPattern, ResponseTableAgainstErf)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    const OrientationPyramid pyramid(random_picture(6, 6, CV_8UC3, 1), OrientationPyramid::Parameters());
    for (const cv::Vec2d& so : {cv::Vec2d(10.0, 5.0), cv::Vec2d(3.0, 0.0), cv::Vec2d(40.0, -7.0)}) {
        OrientationPyramid::Pattern::Parameters p;
        p.response_scale = so[0];
        p.response_offset = int(so[1]);
        const OrientationPyramid::Pattern pattern(pyramid, p);
        const eyetest::PythonResult ref = eyetest::run_python(R"(
import math
s, o = A[0].ravel()
out('v', np.array([math.erf(max(0, i - o) / s / math.sqrt(2)) for i in range(129)]))
)",
                                                              {cv::Mat(so).reshape(1, 1)});
        ASSERT_TRUE(ref.ok) << ref.error;
        double worst = 0;
        for (int i = 0; i <= 128; ++i) {
            worst = std::max(worst, std::abs(pattern.response(i) - ref["v"].at<double>(i)));
            EXPECT_EQ(pattern.response(-i), pattern.response(i));
        }
        EXPECT_LE(worst, 3e-4) << "scale " << so[0];
    }
    OrientationPyramid::Pattern::Parameters p;
    p.response_scale = 0.0;
    p.response_offset = 3;
    const OrientationPyramid::Pattern step(pyramid, p);
    for (int i = -128; i <= 128; ++i)
        EXPECT_EQ(step.response(i), std::abs(i) > 3 ? 1.0 : 0.0) << i;
}

TEST(OrientationColour, VectorsAndTheirColours)
{
    struct Case {
        Vec2s v;
        cv::Vec3b bgr;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0, 0}},
        {{127, 0}, {0, 128, 128}},   // 127.5 to even
        {{-127, 0}, {255, 0, 0}},
        {{0, 127}, {64, 191, 0}},    // e = 1/4
        {{0, -127}, {64, 0, 191}},
        {{-128, 0}, {255, 0, 0}},    // 257 saturates
        {{-128, -1}, {255, 0, 1}},   // 256.1 saturates, 0.96 -> 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert_vector_to_color(c.v), c.bgr) << int(c.v[0]) << ", " << int(c.v[1]);

    const OrientationPyramid pyramid(random_picture(9, 11, CV_8UC3, 4), OrientationPyramid::Parameters());
    cv::Mat colours;
    pyramid.visualize(colours);
    ASSERT_EQ(colours.type(), CV_8UC3);
    ASSERT_EQ(colours.size(), pyramid.get_orientations().size());
    for (int r = 0; r < colours.rows; r += 7)
        for (int c = 0; c < colours.cols; c += 3)
            EXPECT_EQ(colours.at<cv::Vec3b>(r, c), convert_vector_to_color(pyramid.get_orientations().at<Vec2s>(r, c)));
}

TEST(PicturePreparation, ResizeAgainstCvResize)
{
    const cv::Mat landscape = random_picture(200, 300, CV_8UC3, 2);
    const cv::Mat portrait = random_picture(400, 100, CV_8UC3, 3);
    const cv::Mat small = random_picture(20, 30, CV_8UC3, 4);
    struct Case {
        const cv::Mat* image;
        int size, aspect;
        cv::Rect crop;
        cv::Size target;
        int interpolation;
    };
    const Case cases[] = {
        {&landscape, 100, 0, {0, 0, 300, 200}, {150, 100}, cv::INTER_AREA},
        {&landscape, 100, 1, {50, 0, 200, 200}, {100, 100}, cv::INTER_AREA},
        {&landscape, 100, 2, {0, 0, 300, 200}, {150, 100}, cv::INTER_AREA},  // 300 - 400 < 0: no crop
        {&portrait, 50, 2, {0, 100, 100, 200}, {50, 100}, cv::INTER_AREA},
        {&portrait, 50, 0, {0, 0, 100, 400}, {50, 200}, cv::INTER_AREA},
        {&small, 100, 0, {0, 0, 30, 20}, {150, 100}, cv::INTER_CUBIC},
        {&small, 7, 0, {0, 0, 30, 20}, {11, 7}, cv::INTER_AREA},  // (7 * 30 + 10) / 20 = 11
    };
    for (const Case& c : cases) {
        cv::Mat image = c.image->clone();
        resize_image(image, c.size, c.aspect);
        cv::Mat expected;
        cv::resize((*c.image)(c.crop), expected, c.target, 0, 0, c.interpolation);
        ASSERT_EQ(image.size(), c.target) << c.size << " " << c.aspect;
        EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0) << c.size << " " << c.aspect;
    }
    cv::Mat same = landscape.clone();
    resize_image(same, 0, 0);
    EXPECT_EQ(cv::norm(same, landscape, cv::NORM_INF), 0.0);
    EXPECT_THROW(resize_image(same, 100, -1), cv::Exception);
    EXPECT_THROW(resize_image(same, -5, 0), cv::Exception);
    cv::Mat empty;
    EXPECT_THROW(resize_image(empty, 100, 0), cv::Exception);
}

TEST(PicturePreparation, AlphaOverMidGrey)
{
    cv::Mat source(1, 4, CV_8UC4);
    source.at<cv::Vec4b>(0, 0) = cv::Vec4b(10, 200, 77, 0);
    source.at<cv::Vec4b>(0, 1) = cv::Vec4b(255, 0, 128, 255);
    source.at<cv::Vec4b>(0, 2) = cv::Vec4b(0, 255, 128, 128);  // (-128 * 128 + 32895) >> 8 = 64; 191; 128
    source.at<cv::Vec4b>(0, 3) = cv::Vec4b(0, 255, 100, 1);    // 32767 >> 8 = 127; 128; 128
    cv::Mat dest;
    remove_alpha(source, dest);
    ASSERT_EQ(dest.type(), CV_8UC3);
    EXPECT_EQ(dest.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(dest.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 0, 128));
    EXPECT_EQ(dest.at<cv::Vec3b>(0, 2), cv::Vec3b(64, 191, 128));
    EXPECT_EQ(dest.at<cv::Vec3b>(0, 3), cv::Vec3b(127, 128, 128));
    EXPECT_THROW(remove_alpha(cv::Mat(2, 2, CV_8UC3), dest), cv::Exception);
}

TEST(PicturePreparation, HalfPixelShift)
{
    cv::Mat tiny = (cv::Mat_<uchar>(2, 2) << 10, 20, 30, 41);
    shift_half_pixel(tiny);
    EXPECT_EQ(tiny.at<uchar>(0, 0), 25);
    EXPECT_EQ(tiny.at<uchar>(0, 1), 20);
    EXPECT_EQ(tiny.at<uchar>(1, 0), 30);
    EXPECT_EQ(tiny.at<uchar>(1, 1), 41);

    // Every output from input values only, against an out-of-place copy.
    for (int type : {CV_8UC1, CV_32FC1}) {
        const cv::Mat input = random_picture(7, 9, type, 8);
        cv::Mat shifted = input.clone();
        shift_half_pixel(shifted);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 9; ++c) {
                if (r == 6 || c == 8) {
                    EXPECT_EQ(cv::norm(shifted.row(r).col(c), input.row(r).col(c), cv::NORM_INF), 0.0);
                    continue;
                }
                if (type == CV_8UC1) {
                    const int sum = input.at<uchar>(r, c) + input.at<uchar>(r, c + 1) + input.at<uchar>(r + 1, c) +
                                    input.at<uchar>(r + 1, c + 1);
                    EXPECT_EQ(shifted.at<uchar>(r, c), (sum + 2) / 4) << r << ", " << c;
                } else {
                    const float e = ((input.at<float>(r, c) + input.at<float>(r, c + 1)) + input.at<float>(r + 1, c) +
                                     input.at<float>(r + 1, c + 1)) *
                                    0.25f;
                    EXPECT_EQ(shifted.at<float>(r, c), e) << r << ", " << c;
                }
            }
    }
    cv::Mat line = (cv::Mat_<float>(1, 3) << 1, 2, 3);
    shift_half_pixel(line);
    EXPECT_EQ(line.at<float>(0, 0), 1.0f);
    cv::Mat colour(3, 3, CV_8UC3);
    EXPECT_THROW(shift_half_pixel(colour), cv::Exception);
}

TEST(PicturePreparation, ImageQualityOfARamp)
{
    // Weights 0.333, 0.334, 0.333 sum to 1: F = (2, 0) everywhere.
    EXPECT_NEAR(calculate_image_quality(ramp(6, 7, 0, 1), 0.0, 0.5), 2.0 * std::sqrt(42.0), 1e-5);
    EXPECT_NEAR(calculate_image_quality(ramp(6, 7, 0, 1), 1.0, 0.0), 2.0, 1e-5);
    // Only channel 1 moves: weight 0.334.
    EXPECT_NEAR(calculate_image_quality(ramp(6, 7, 0, 1, {0, 1, 0}), 0.0, 1.0), 2.0 * 0.334 * 42.0, 1e-5);
    EXPECT_THROW(calculate_image_quality(cv::Mat(4, 4, CV_8UC3), 1.0, 0.0), cv::Exception);
}
