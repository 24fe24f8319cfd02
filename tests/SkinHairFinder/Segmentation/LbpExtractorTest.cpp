// Local binary patterns: the mapping tables (the cases by hand, the code
// counts against P(P-1)+3, P+2 and Burnside's count of binary necklaces),
// the sample patterns, constant images, reflected borders, the deviation
// against numpy, the several radii, the opponent codes, the local
// histograms, the same maps on any team, and the codes against
// scikit-image's local_binary_pattern on the astronaut.
#include "SkinHairFinder/Segmentation/LbpExtractor.h"

#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

using namespace SkinHair;

namespace {

struct Table {
    size_t length = 0, ncodes = 0;  // before entries: filled by its initialiser
    std::unique_ptr<int[]> entries;
    Table(int P, int type) : entries(calc_mapping_table(length, ncodes, P, type)) {}
    int operator[](size_t k) const { return entries[k]; }
    const int* get() const { return entries.get(); }
};

int gcd(int a, int b)
{
    return b == 0 ? a : gcd(b, a % b);
}

// Binary necklaces of length P: (1/P) sum over d | P of phi(d) 2^(P/d).
long long necklaces(int P)
{
    long long sum = 0;
    for (int d = 1; d <= P; ++d) {
        if (P % d)
            continue;
        int phi = 0;
        for (int k = 1; k <= d; ++k)
            phi += gcd(k, d) == 1;
        sum += phi * (1LL << (P / d));
    }
    return sum / P;
}

cv::Mat grey_astronaut()
{
    const cv::Mat a = eyetest::astronaut();
    if (a.empty())
        return a;
    cv::Mat g;
    cv::cvtColor(a, g, cv::COLOR_BGR2GRAY);
    return g;
}

}  // namespace

TEST(LbpMapping, CasesOfEightSamples)
{
    const Table uniform(8, 1), ri(8, 2), riu(8, 3), identity(8, 0);
    EXPECT_EQ(uniform.length, 256u);
    EXPECT_EQ(uniform.ncodes, 59u);
    EXPECT_EQ(uniform[0], 0);
    EXPECT_EQ(uniform[1], 1);
    EXPECT_EQ(uniform[2], 2);
    EXPECT_EQ(uniform[5], 58);
    EXPECT_EQ(riu.ncodes, 10u);
    EXPECT_EQ(riu[0], 0);
    EXPECT_EQ(riu[255], 8);
    EXPECT_EQ(riu[5], 9);
    EXPECT_EQ(riu[0x0F], 4);
    EXPECT_EQ(ri.ncodes, 36u);
    for (int k = 1; k <= 128; k *= 2)
        EXPECT_EQ(ri[size_t(k)], 1) << k;
    EXPECT_EQ(ri[0], 0);
    EXPECT_EQ(ri[3], ri[0xC0]);
    EXPECT_EQ(ri[3], ri[0x81]);  // the wrap-around rotation
    EXPECT_NE(ri[3], ri[5]);
    EXPECT_EQ(identity.ncodes, 256u);
    EXPECT_EQ(identity[200], 200);
    // A type outside 0-3: zero-filled, no codes.
    for (int type : {4, -1, 99}) {
        const Table other(8, type);
        EXPECT_EQ(other.length, 256u);
        EXPECT_EQ(other.ncodes, 0u);
        int non_zero = 0;
        for (size_t k = 0; k < 256; ++k)
            non_zero += other[k] != 0;
        EXPECT_EQ(non_zero, 0) << type;
    }
}

TEST(LbpMapping, CodeCountsAgainstFormulas)
{
    for (int P : {4, 8, 16}) {
        SCOPED_TRACE(P);
        const Table uniform(P, 1), ri(P, 2), riu(P, 3);
        EXPECT_EQ(uniform.ncodes, size_t(P * (P - 1) + 3));
        EXPECT_EQ(riu.ncodes, size_t(P + 2));
        EXPECT_EQ(ri.ncodes, size_t(necklaces(P)));
        // Every table entry lies below its code count and every code occurs.
        for (const Table* t : {&uniform, &ri, &riu}) {
            std::vector<int> seen(t->ncodes, 0);
            for (size_t k = 0; k < t->length; ++k) {
                ASSERT_GE((*t)[k], 0);
                ASSERT_LT(size_t((*t)[k]), t->ncodes);
                seen[size_t((*t)[k])] = 1;
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
        }
    }
    EXPECT_EQ(necklaces(4), 6);
    EXPECT_EQ(necklaces(8), 36);
    EXPECT_EQ(necklaces(16), 4116);
}

TEST(LbpPatterns, CircleStartsBelowAndTurnsClockwiseSquareStartsAbove)
{
    const std::vector<cv::Point2f> four = lbp_circular_pattern(1, 4);
    const cv::Point2f expected[] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    ASSERT_EQ(four.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(four[k].x, expected[k].x, 1e-6) << k;
        EXPECT_NEAR(four[k].y, expected[k].y, 1e-6) << k;
    }
    const std::vector<cv::Point2f> eight = lbp_circular_pattern(3, 8);
    EXPECT_NEAR(eight[1].x, -3 * std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(eight[1].y, 3 * std::sqrt(0.5), 1e-5);
    EXPECT_EQ(lbp_square_pattern(2),
              (std::vector<cv::Point>{{0, -2}, {-2, -2}, {-2, 0}, {-2, 2}, {0, 2}, {2, 2}, {2, 0}, {2, -2}}));
}

TEST(LbpCoding, ConstantImagesAndReflectedBorders)
{
    const Table identity(8, 0);
    const cv::Mat flat(7, 9, CV_8UC1, cv::Scalar(77));
    cv::Mat codes, dev;
    lbp_rect(codes, dev, flat, 2, 3, 0.0f, identity.get());
    EXPECT_EQ(codes.type(), CV_32SC1);
    EXPECT_EQ(cv::countNonZero(codes), 0);
    EXPECT_EQ(cv::norm(dev, cv::NORM_INF), 0);
    lbp_rect(codes, dev, flat, 2, 99, -0.25f, identity.get());
    EXPECT_EQ(cv::countNonZero(codes != 255), 0);
    EXPECT_EQ(dev.type(), CV_32FC1);
    EXPECT_EQ(cv::norm(dev, cv::NORM_INF), 0);

    // Pixel (0, 0) of this picture sees, in square order (above, above-left,
    // left, below-left, below, below-right, right, above-right), the
    // reflected samples 10 10 10 40 40 50 20 20.
    const cv::Mat small = (cv::Mat_<uchar>(3, 3) << 10, 20, 30, 40, 50, 60, 70, 80, 90);
    lbp_rect(codes, dev, small, 1, 8, 0.0f, identity.get());
    EXPECT_EQ(codes.at<int>(0, 0), 8 + 16 + 32 + 64 + 128);
    const double samples[] = {10, 10, 10, 40, 40, 50, 20, 20};
    double mean = 0, ss = 0;
    for (double v : samples)
        mean += v / 8;
    for (double v : samples)
        ss += (v - mean) * (v - mean);
    EXPECT_NEAR(dev.at<float>(0, 0), std::sqrt(ss / 7), 1e-4);
    // The centre pixel: 20 10 40 70 80 90 60 30 around 50.
    EXPECT_EQ(codes.at<int>(1, 1), 8 + 16 + 32 + 64);
    // The comparison is strict: a sample equal to centre + t gives 0.
    lbp_rect(codes, dev, small, 1, 8, 10.0f, identity.get());
    EXPECT_EQ(codes.at<int>(1, 1), 8 + 16 + 32);
}

TEST(LbpCoding, SquareDeviationAgainstNumpy)
{
    const cv::Mat g = grey_astronaut();
    KYTEST_REQUIRE(!(g.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    const cv::Mat crop = g(cv::Rect(180, 60, 120, 90)).clone();
    const Table identity(8, 0);
    for (int R : {1, 3}) {
        cv::Mat codes, dev;
        lbp_rect(codes, dev, crop, R, 8, 0.0f, identity.get());
        const eyetest::PythonResult ref = eyetest::run_python(R"(
g = A[0].astype(np.float64); R = int(A[1].ravel()[0])
p = np.pad(g, R, mode='symmetric')
H, W = g.shape
offs = [(0, -R), (-R, -R), (-R, 0), (-R, R), (0, R), (R, R), (R, 0), (R, -R)]
S = np.stack([p[R + dy:R + dy + H, R + dx:R + dx + W] for dx, dy in offs])
out('dev', S.std(axis=0, ddof=1))
out('code', sum(((S[k] > g) * (1 << k)) for k in range(8)))
)",
                                                              {crop, (cv::Mat_<double>(1, 1) << R)});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat dev64, codes64;
        dev.convertTo(dev64, CV_64F);
        codes.convertTo(codes64, CV_64F);
        EXPECT_LT(cv::norm(dev64, ref["dev"], cv::NORM_INF), 1e-3) << R;
        EXPECT_EQ(cv::norm(codes64, ref["code"], cv::NORM_INF), 0) << R;
    }
}

TEST(LbpCoding, AgainstScikitImageOnTheAstronaut)
{
    const cv::Mat g = grey_astronaut();
    KYTEST_REQUIRE(!(g.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    struct Case {
        int P, R;
        float t;
        double least_equal;
    };
    for (const Case& c : {Case{4, 1, -0.5f, 1.0}, Case{8, 1, -0.001f, 0.99}, Case{8, 2, -0.001f, 0.99},
                          Case{8, 3, -0.001f, 0.99}}) {
        SCOPED_TRACE(testing::Message() << "P " << c.P << " R " << c.R);
        const Table identity(c.P, 0);
        cv::Mat codes, dev;
        lbp(codes, dev, g, c.R, c.P, c.t, identity.get());
        const eyetest::PythonResult ref = eyetest::run_python(R"(
from skimage.feature import local_binary_pattern
P, R = int(A[1].ravel()[0]), int(A[1].ravel()[1])
out('lbp', local_binary_pattern(A[0], P, R, method='default'))
)",
                                                              {g, (cv::Mat_<double>(1, 2) << c.P, c.R)});
        ASSERT_TRUE(ref.ok) << ref.error;
        // Their bit i is our bit (3P/4 - i) mod P.
        long long equal = 0, total = 0;
        const int m = c.R + 1;
        for (int y = m; y < g.rows - m; ++y)
            for (int x = m; x < g.cols - m; ++x) {
                const int ours = codes.at<int>(y, x);
                int theirs_from_ours = 0;
                for (int i = 0; i < c.P; ++i)
                    if (ours & (1 << (((3 * c.P / 4 - i) % c.P + c.P) % c.P)))
                        theirs_from_ours |= 1 << i;
                equal += theirs_from_ours == int(ref["lbp"].at<double>(y, x));
                ++total;
            }
        const double fraction = double(equal) / double(total);
        RecordProperty("equal_fraction_P" + std::to_string(c.P) + "_R" + std::to_string(c.R), std::to_string(fraction));
        EXPECT_GE(fraction, c.least_equal) << fraction;
    }
}

TEST(LbpCoding, SameMapsOnAnyTeamAndPerChannel)
{
    const cv::Mat a = eyetest::astronaut();
    KYTEST_REQUIRE(!a.empty(), "no astronaut.png");
    cv::Mat g;
    cv::cvtColor(a, g, cv::COLOR_BGR2GRAY);
    const Table uniform(8, 1);
    cv::Mat codes_all, dev_all, codes_one, dev_one;
    lbp(codes_all, dev_all, g, 2, 8, 0.0f, uniform.get());
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    lbp(codes_one, dev_one, g, 2, 8, 0.0f, uniform.get());
    omp_set_num_threads(threads);
    EXPECT_EQ(cv::countNonZero(codes_all != codes_one), 0);
    EXPECT_EQ(cv::norm(dev_all, dev_one, cv::NORM_INF), 0);
    EXPECT_LT(cv::norm(codes_all, cv::NORM_INF), 59);
    // A colour source: each channel coded on its own.
    const cv::Mat small = a(cv::Rect(200, 100, 64, 48)).clone();
    cv::Mat codes3, dev3;
    lbp(codes3, dev3, small, std::vector<cv::Point2f>(lbp_circular_pattern(1, 8)), 0.0f, uniform.get());
    EXPECT_EQ(codes3.type(), CV_32SC3);
    EXPECT_EQ(dev3.type(), CV_32FC3);
    std::vector<cv::Mat> planes;
    cv::split(small, planes);
    std::vector<cv::Mat> code_planes, dev_planes;
    cv::split(codes3, code_planes);
    cv::split(dev3, dev_planes);
    for (int ch = 0; ch < 3; ++ch) {
        cv::Mat c1, d1;
        lbp(c1, d1, planes[ch], 1, 8, 0.0f, uniform.get());
        EXPECT_EQ(cv::countNonZero(c1 != code_planes[ch]), 0) << ch;
        EXPECT_EQ(cv::norm(d1, dev_planes[ch], cv::NORM_INF), 0) << ch;
    }
}

TEST(LbpCoding, SeveralRadiiAddTheStep)
{
    cv::Mat g(40, 50, CV_8UC1);
    cv::randu(g, 0, 256);
    const Table riu(8, 3);
    std::vector<cv::Mat> codes(5), devs(5);
    lbp_multiscale(codes, devs, g, 1, 3, 2, 8, 0.0f, riu.get());
    ASSERT_EQ(codes.size(), 3u);
    ASSERT_EQ(devs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        cv::Mat c, d;
        lbp(c, d, g, 1 + 2 * i, 8, 0.0f, riu.get());
        EXPECT_EQ(cv::countNonZero(c != codes[i]), 0) << i;
        EXPECT_EQ(cv::norm(d, devs[i], cv::NORM_INF), 0) << i;
    }
    // Radii 1, 3, 5 give different maps (the step is added, not multiplied).
    EXPECT_GT(cv::countNonZero(codes[1] != codes[2]), 0);
    std::vector<cv::Mat> rect_codes, rect_devs;
    lbp_multiscale_rect(rect_codes, rect_devs, g, 2, 2, 3, 16, 0.0f, riu.get());
    ASSERT_EQ(rect_codes.size(), 2u);
    cv::Mat c, d;
    lbp_rect(c, d, g, 5, 8, 0.0f, riu.get());
    EXPECT_EQ(cv::countNonZero(c != rect_codes[1]), 0);
}

TEST(LbpCoding, OpponentCodes)
{
    cv::Mat g(30, 40, CV_8UC1);
    cv::randu(g, 0, 256);
    const Table identity(8, 0);
    const std::vector<cv::Point2f> pattern = lbp_circular_pattern(2, 8);
    cv::Mat own, dev, against_self;
    lbp(own, dev, g, pattern, 0.5f, identity.get());
    oclbp(against_self, g, g, pattern, 0.5f, identity.get());
    EXPECT_EQ(cv::countNonZero(own != against_self), 0);
    const cv::Mat bright(30, 40, CV_8UC1, cv::Scalar(255)), dark(30, 40, CV_8UC1, cv::Scalar(0));
    cv::Mat codes;
    oclbp(codes, g, bright, pattern, 0.0f, identity.get());
    EXPECT_EQ(cv::countNonZero(codes), 0);
    oclbp(codes, bright, dark, pattern, 0.0f, identity.get());
    EXPECT_EQ(cv::countNonZero(codes != 255), 0);
    EXPECT_THROW(oclbp(codes, g, cv::Mat(10, 10, CV_8UC1), pattern, 0.0f, identity.get()), cv::Exception);
}

TEST(LbpHistograms, BlockAboveAndLeftReflected)
{
    const cv::Mat src = (cv::Mat_<uchar>(3, 3) << 3, 7, 1, 5, 6, 2, 4, 0, 7);
    std::vector<std::vector<std::vector<float>>> f;
    calc_lhist_features(f, src, 8, 0.0f, 8.0f, 1, 1);
    ASSERT_EQ(f.size(), 3u);
    ASSERT_EQ(f[0].size(), 3u);
    ASSERT_EQ(f[0][0].size(), 8u);
    // (0, 0) counts its own reflection; (2, 2) the pixel (1, 1); (1, 2) the pixel (0, 1).
    const std::vector<float> at3 = {0, 0, 0, 1, 0, 0, 0, 0}, at6 = {0, 0, 0, 0, 0, 0, 1, 0},
                             at7 = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(f[0][0], at3);
    EXPECT_EQ(f[2][2], at6);
    EXPECT_EQ(f[1][2], at7);
    // 2 x 2 blocks; the upper bound is excluded (7 falls out of [0, 7)).
    calc_lhist_features(f, cv::Mat_<int>(src), 7, 0.0f, 7.0f, 2, 2);
    float sum = 0;
    for (float v : f[2][2])
        sum += v;
    EXPECT_EQ(sum, 3.0f);  // 3, 5, 6 (and 7 outside)
    EXPECT_EQ(f[2][2][5], 1.0f);

    // Joint code and deviation bins: codes over [0, 2) in 3 bins (code 2
    // falls out), deviations over [0, 4) in 4.
    const cv::Mat codes = (cv::Mat_<int>(3, 3) << 0, 1, 2, 1, 2, 0, 2, 0, 1);
    const cv::Mat devs = (cv::Mat_<float>(3, 3) << 0.5f, 1.5f, 2.5f, 3.5f, 0.5f, 1.5f, 2.5f, 3.5f, 0.5f);
    calc_jlhist_features(f, codes, devs, 3, 4, 0.0f, 4.0f, 1, 1);
    ASSERT_EQ(f[1][1].size(), 12u);
    EXPECT_EQ(f[1][1][0], 1.0f);  // (0, 0): code 0, deviation 0.5
    EXPECT_EQ(f[2][1][1 * 4 + 3], 1.0f);  // (1, 0): code 1, deviation 3.5
    calc_jlhist_features(f, codes, devs, 3, 4, 0.0f, 4.0f, 2, 2);
    // (2, 2) sees rows and columns 0 .. 1: (0, 0), (0, 1), (1, 0), and (1, 1) out of range.
    const std::vector<float> expected = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(f[2][2], expected);
    // (1, 1) sees rows and columns -1 .. 0, all reflected onto (0, 0).
    EXPECT_EQ(f[1][1][0], 4.0f);
    EXPECT_THROW(calc_jlhist_features(f, codes, cv::Mat_<double>(3, 3), 3, 4, 0, 4, 1, 1), cv::Exception);
}
