// The planar bilinear resize against OpenCV's cv::resize (INTER_LINEAR) of
// each plane, byte for byte: through VImage::inq_fast_resize and directly,
// with the vector code and the plain code, on one thread and a team.
#include "HLXVisionLib/Image/VImageLinearResize.h"

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VImageLinearResize;

namespace {

// The vector code allowed or not while the object lives.
class VectorCode
{
public:
    explicit VectorCode(bool allow) { VImageLinearResize::s_allow_vector_code(allow); }
    ~VectorCode() { VImageLinearResize::s_allow_vector_code(true); }
    VectorCode(const VectorCode&) = delete;
    VectorCode& operator=(const VectorCode&) = delete;
};

// OpenMP's thread count set while the object lives.
class Threads
{
public:
    explicit Threads(int n) : m_before(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(m_before); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    int m_before;
};

// OpenCV's messi5.jpg as blue, green, red planes; noise when the sample is
// not installed.
std::vector<cv::Mat> photograph_planes()
{
    cv::Mat bgr;
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (!path.empty() && std::ifstream(path).good())
        bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) {
        bgr = cv::Mat(342, 548, CV_8UC3);
        cv::randu(bgr, 0, 256);
    }
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    return planes;
}

// Pictures of `layers` planes: noise of every byte value, a 0/255
// checkerboard of one-pixel squares, all 255, and the photograph's planes
// scaled to the size (repeated for a fourth and later plane).
std::vector<std::vector<cv::Mat>> pictures(int cols, int rows, int layers)
{
    std::vector<std::vector<cv::Mat>> out;
    cv::RNG rng(static_cast<uint64>(cols) * 7919u + static_cast<uint64>(rows) * 31u + static_cast<uint64>(layers));
    std::vector<cv::Mat> noise, board, white, photo;
    static const std::vector<cv::Mat> photo_planes = photograph_planes();
    for (int l = 0; l < layers; ++l) {
        cv::Mat n(rows, cols, CV_8U);
        rng.fill(n, cv::RNG::UNIFORM, 0, 256);
        noise.push_back(n);
        cv::Mat b(rows, cols, CV_8U);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                b.at<uchar>(y, x) = static_cast<uchar>(((x + y + l) & 1) ? 255 : 0);
        board.push_back(b);
        white.push_back(cv::Mat(rows, cols, CV_8U, cv::Scalar(255)));
        cv::Mat p;
        cv::resize(photo_planes[static_cast<size_t>(l % 3)], p, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
        photo.push_back(p);
    }
    out.push_back(noise);
    out.push_back(board);
    out.push_back(white);
    out.push_back(photo);
    return out;
}

VImage image_of_planes(const std::vector<cv::Mat>& planes)
{
    VImage image(static_cast<unsigned int>(planes[0].rows), static_cast<unsigned int>(planes[0].cols),
                 static_cast<unsigned int>(planes.size()));
    const size_t plane = static_cast<size_t>(planes[0].rows) * static_cast<size_t>(planes[0].cols);
    for (size_t l = 0; l < planes.size(); ++l)
        std::memcpy(image.inq_data_ptr() + l * plane, planes[l].data, plane);
    return image;
}

// The number of bytes of layer l of `image` that differ from cv::resize of
// planes[l] to the image's size.
int differing_bytes(const VImage& image, const std::vector<cv::Mat>& planes, size_t l)
{
    const cv::Size size(static_cast<int>(image.inq_no_cols()), static_cast<int>(image.inq_no_rows()));
    cv::Mat expected;
    cv::resize(planes[l], expected, size, 0, 0, cv::INTER_LINEAR);
    const cv::Mat got(size, CV_8U, image.inq_data_ptr() + l * static_cast<size_t>(size.area()));
    return cv::countNonZero(got != expected);
}

struct SizeCase {
    int sw, sh, dw, dh, layers;
};

// Shrinks by every kind of step (the shuffled windows of one to three
// columns, words of far-apart columns), enlargements, mixed directions,
// odd widths, single rows and columns, one to five layers, exact halving
// (OpenCV's 2 x 2 average) and the same size (a copy through cv::resize).
const SizeCase size_table[] = {
    {600, 400, 102, 68, 3},  // a shrink by 5.9 (the photograph's thumbnail step)
    {601, 401, 343, 229, 3}, // 1.75
    {480, 320, 320, 213, 1}, // 1.5
    {777, 333, 259, 111, 3}, // exactly 3
    {900, 600, 105, 70, 4},  // 8.6: words
    {1200, 800, 60, 40, 3},  // 20
    {1001, 3, 25, 2, 2},     // 40 across, three rows
    {97, 61, 389, 247, 3},   // enlargement by about 4
    {31, 17, 217, 119, 1},   // 7
    {50, 40, 75, 60, 5},     // 1.5, five layers
    {300, 200, 299, 201, 3}, // nearly the same size
    {333, 100, 111, 300, 3}, // narrower and taller
    {17, 300, 170, 30, 2},   // wider and shorter
    {1, 50, 7, 20, 1},       // one column
    {50, 1, 20, 7, 3},       // one row
    {1, 1, 9, 5, 4},         // one pixel
    {9, 5, 1, 1, 3},         // to one pixel
    {23, 19, 16, 9, 3},      // just two blocks of eight
    {15, 15, 7, 7, 1},       // fewer than eight columns
    {640, 480, 320, 240, 3}, // exact halving: OpenCV's 2 x 2 average
    {134, 50, 67, 25, 4},    // odd halves, beyond 32 columns
    {2, 2, 1, 1, 1},         // one square
    {130, 2, 65, 1, 2},      // one row of squares
    {64, 48, 64, 48, 3},     // the same size: a copy
};

TEST(VImageLinearResizeTest, EveryLayerIsItsOwnCvResizeForATableOfSizes)
{
    for (const bool vector : {true, false}) {
        const VectorCode code(vector);
        for (const SizeCase& c : size_table) {
            const std::vector<std::vector<cv::Mat>> all = pictures(c.sw, c.sh, c.layers);
            for (size_t p = 0; p < all.size(); ++p) {
                SCOPED_TRACE(testing::Message() << c.sw << " x " << c.sh << " -> " << c.dw << " x " << c.dh << ", "
                                                << c.layers << " layers, picture " << p
                                                << (vector ? ", vector code" : ", plain code"));
                const VImage image = image_of_planes(all[p]);
                const VImage small = image.inq_fast_resize(c.dw, c.dh);
                ASSERT_EQ(small.inq_no_cols(), static_cast<unsigned int>(c.dw));
                ASSERT_EQ(small.inq_no_rows(), static_cast<unsigned int>(c.dh));
                ASSERT_EQ(small.inq_no_layers(), static_cast<unsigned int>(c.layers));
                for (size_t l = 0; l < all[p].size(); ++l)
                    EXPECT_EQ(differing_bytes(small, all[p], l), 0) << "layer " << l;
            }
        }
    }
}

// Random sizes up to 300 a side (one in eight halvings), one to four
// layers: the class against
// cv::resize directly, with the vector code and the plain code.
TEST(VImageLinearResizeTest, RandomSizesMatchCvResize)
{
    cv::RNG rng(20270103);
    int own = 0;
    for (int t = 0; t < 400; ++t) {
        const int dw = rng.uniform(1, 301), dh = rng.uniform(1, 301);
        // One case in eight an exact halving.
        const bool halve = t % 8 == 0;
        const int sw = halve ? 2 * dw : rng.uniform(1, 301), sh = halve ? 2 * dh : rng.uniform(1, 301);
        const int layers = rng.uniform(1, 5);
        const VImageLinearResize resize(sw, sh, dw, dh);
        if (!resize.inq_is_own())
            continue;
        ++own;
        std::vector<cv::Mat> planes(static_cast<size_t>(layers));
        std::vector<const unsigned char*> in;
        for (cv::Mat& p : planes) {
            p.create(sh, sw, CV_8U);
            rng.fill(p, cv::RNG::UNIFORM, 0, 256);
            in.push_back(p.data);
        }
        for (const bool vector : {true, false}) {
            const VectorCode code(vector);
            std::vector<cv::Mat> out(static_cast<size_t>(layers));
            std::vector<unsigned char*> dst;
            for (cv::Mat& o : out) {
                o = cv::Mat(dh, dw, CV_8U, cv::Scalar(77));
                dst.push_back(o.data);
            }
            resize.run(in.data(), dst.data(), layers);
            for (int l = 0; l < layers; ++l) {
                cv::Mat expected;
                cv::resize(planes[static_cast<size_t>(l)], expected, cv::Size(dw, dh), 0, 0, cv::INTER_LINEAR);
                EXPECT_EQ(cv::countNonZero(out[static_cast<size_t>(l)] != expected), 0)
                    << sw << " x " << sh << " -> " << dw << " x " << dh << ", layer " << l
                    << (vector ? ", vector code" : ", plain code");
            }
        }
    }
    EXPECT_GT(own, 390);
}

// A team splits the rows into bands; any split gives the bytes of the whole,
// and a team's result equals one thread's: a large shrink, an enlargement and
// a halving.
TEST(VImageLinearResizeTest, BandsAndTeamsGiveTheSameBytes)
{
    const std::vector<cv::Mat> planes = pictures(2000, 1500, 3)[3];
    const VImage image = image_of_planes(planes);
    for (const cv::Size size : {cv::Size(1031, 707), cv::Size(2333, 1601), cv::Size(1000, 750)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        for (const int threads : {1, 4}) {
            const Threads team(threads);
            const VImage out = image.inq_fast_resize(size.width, size.height);
            for (size_t l = 0; l < planes.size(); ++l)
                EXPECT_EQ(differing_bytes(out, planes, l), 0) << threads << " threads, layer " << l;
        }
        // Uneven bands of rows on the calling thread.
        const VImageLinearResize resize(2000, 1500, size.width, size.height);
        ASSERT_TRUE(resize.inq_is_own());
        VImage out(static_cast<unsigned int>(size.height), static_cast<unsigned int>(size.width), 3);
        const unsigned char* in[3];
        unsigned char* dst[3];
        for (int l = 0; l < 3; ++l) {
            in[l] = image.inq_data_ptr() + static_cast<size_t>(l) * 2000 * 1500;
            dst[l] = out.inq_data_ptr() + static_cast<size_t>(l) * static_cast<size_t>(size.area());
        }
        const int cuts[] = {0, 1, 2, 37, 38, 500, size.height - 1, size.height};
        for (size_t i = 0; i + 1 < sizeof(cuts) / sizeof(cuts[0]); ++i)
            resize.run_rows(in, dst, 3, cuts[i], cuts[i + 1]);
        for (size_t l = 0; l < planes.size(); ++l)
            EXPECT_EQ(differing_bytes(out, planes, l), 0) << "bands, layer " << l;
    }
}

// The same size is left to cv::resize (a copy); sizes of no pixels do
// nothing.
TEST(VImageLinearResizeTest, TheSameSizeAndEmptySizesAreNotOwn)
{
    EXPECT_FALSE(VImageLinearResize(64, 48, 64, 48).inq_is_own());
    EXPECT_TRUE(VImageLinearResize(640, 480, 320, 240).inq_is_own());
    EXPECT_FALSE(VImageLinearResize(0, 5, 3, 3).inq_is_own());
    EXPECT_FALSE(VImageLinearResize(5, 5, 3, 0).inq_is_own());
    EXPECT_TRUE(VImageLinearResize(640, 480, 320, 241).inq_is_own());
    EXPECT_TRUE(VImageLinearResize(640, 480, 320, 480).inq_is_own());
    EXPECT_TRUE(VImageLinearResize(639, 480, 320, 240).inq_is_own());
    EXPECT_TRUE(VImageLinearResize(320, 240, 640, 480).inq_is_own());

    // Not own: run leaves the target alone.
    const unsigned char source[4] = {1, 2, 3, 4};
    unsigned char target[4] = {9, 9, 9, 9};
    const unsigned char* in[1] = {source};
    unsigned char* out[1] = {target};
    VImageLinearResize(2, 2, 2, 2).run(in, out, 1);
    EXPECT_EQ(std::vector<int>(target, target + 4), (std::vector<int>{9, 9, 9, 9}));
}

}  // namespace
