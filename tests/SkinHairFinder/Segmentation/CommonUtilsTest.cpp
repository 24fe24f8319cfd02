// The superpixel utilities: face normalisation (scale cap, ties to even),
// boxes, painting, neighbour lists and centres (hand-made cases, and a real
// label image against numpy.bincount and cv2.boundingRect), six ordered
// neighbours, the lists against the plain raster rule on real and scattered
// labels, the mask overlay, and drand48's sequence against the POSIX
// generator recomputed in Python.
#include "SkinHairFinder/Segmentation/CommonUtils.h"

#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/SkinHairFinder/Segmentation/AstronautSuperpixels.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <random>

using namespace SkinHair;

TEST(SuperpixelUtilsFace, ScaleAndEyeMidpoint)
{
    struct Case {
        cv::Point e1, e2;
        double target;
        float scale;
        cv::Point mid;
    };
    const Case cases[] = {
        {{10, 20}, {110, 20}, 50, 0.5f, {30, 10}},   // 100 apart, target 50
        {{0, 0}, {6, 8}, 80, 4.0f, {12, 16}},         // 10 apart, 80 >= 40: the cap
        {{0, 0}, {6, 8}, 40, 4.0f, {12, 16}},         // exactly 4 d
        {{5, 5}, {5, 5}, 0, 4.0f, {20, 20}},          // one point: 4 for any target >= 0
        {{0, 0}, {10, 0}, 5, 0.5f, {2, 0}},           // 10 * 0.25 = 2.5 -> 2
        {{0, 0}, {14, 0}, 7, 0.5f, {4, 0}},           // 14 * 0.25 = 3.5 -> 4
        {{0, 0}, {3, 4}, 6, 1.2f, {2, 2}},            // 3 * 0.6 = 1.8, 4 * 0.6 = 2.4
    };
    for (const Case& c : cases) {
        const cv::Mat src(60, 80, CV_8UC3, cv::Scalar(1, 2, 3));
        cv::Mat dst;
        cv::Point mid;
        const float scale = normalize_face_resize(dst, mid, src, c.e1, c.e2, c.target);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.target;
        EXPECT_EQ(mid, c.mid) << c.target;
        EXPECT_EQ(dst.size(), cv::Size(cvRound(80 * double(c.scale)), cvRound(60 * double(c.scale))));
    }
    const cv::Mat a(40, 40, CV_8UC1, cv::Scalar(9)), b(40, 40, CV_32FC1, cv::Scalar(0.5)), c3(20, 30, CV_8UC3);
    cv::Mat da, db, dc;
    cv::Point mid;
    EXPECT_FLOAT_EQ(normalize_face_resize(da, db, dc, mid, a, b, c3, {0, 0}, {40, 0}, 20), 0.5f);
    EXPECT_EQ(da.size(), cv::Size(20, 20));
    EXPECT_EQ(db.type(), CV_32FC1);
    EXPECT_EQ(dc.size(), cv::Size(15, 10));
    EXPECT_EQ(mid, cv::Point(10, 0));
    EXPECT_FLOAT_EQ(normalize_face_resize(da, db, mid, a, b, {0, 0}, {10, 0}, 20), 2.0f);
    EXPECT_EQ(db.size(), cv::Size(80, 80));
    EXPECT_THROW(normalize_face_resize(da, mid, a, {0, 0}, {10, 0}, -1.0), cv::Exception);
}

TEST(SuperpixelUtilsLabels, TwoByTwoListsCentresAndSortedNeighbours)
{
    const cv::Mat_<int> labels = (cv::Mat_<int>(2, 2) << 0, 1, 2, 3);
    std::vector<std::vector<int>> neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, labels, 4);
    EXPECT_EQ(neighbs, (std::vector<std::vector<int>>{{1, 2}, {0, 3}, {0, 3}, {1, 2}}));
    EXPECT_EQ(centres, (std::vector<cv::Point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(sizes, (std::vector<int>{1, 1, 1, 1}));
    std::vector<std::vector<int>> sorted;
    sort_spx_neighbs(sorted, neighbs, centres, sizes);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], (std::vector<int>{1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(sorted[3], (std::vector<int>{2, 1, 1, 1, 1, 1}));
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, 4, boxes);
    EXPECT_EQ(boxes, (std::vector<cv::Rect>{{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}));
    // A superpixel without neighbours keeps six zeros.
    std::vector<std::vector<int>> lone;
    sort_spx_neighbs(lone, {{}}, {{3, 3}}, {9});
    EXPECT_EQ(lone[0], std::vector<int>(6, 0));
}

TEST(SuperpixelUtilsLabels, EightNeighboursKeepTheSixLargestByBearing)
{
    // Centre 0 at (10, 10); eight neighbours around it, sizes 1 .. 8.
    const std::vector<cv::Point> centres = {{10, 10}, {20, 10}, {17, 17}, {10, 20}, {3, 17},
                                            {0, 10},  {3, 3},   {10, 0},  {17, 3}};
    // Bearings 0, 45, 90, 135, 180, 225, 270, 315 for neighbours 1 .. 8.
    const std::vector<int> sizes = {50, 5, 1, 7, 2, 8, 3, 6, 4};
    std::vector<std::vector<int>> sorted;
    sort_spx_neighbs(sorted, {{3, 1, 8, 5, 2, 7, 4, 6}, {}, {}, {}, {}, {}, {}, {}, {}}, centres, sizes);
    // Sizes 1 (of neighbour 2) and 2 (of 4) drop out.
    EXPECT_EQ(sorted[0], (std::vector<int>{1, 3, 5, 6, 7, 8}));
    EXPECT_THROW(sort_spx_neighbs(sorted, {{4}}, {{0, 0}}, {1}), cv::Exception);
}

TEST(SuperpixelUtilsLabels, OnePixelSuperpixelAndPainting)
{
    cv::Mat_<int> labels(5, 6, 0);
    labels(3, 4) = 1;
    labels(0, 5) = 2;
    labels(4, 0) = 2;  // outside the box given below
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, 3, boxes);
    EXPECT_EQ(boxes[1], cv::Rect(4, 3, 1, 1));
    EXPECT_EQ(boxes[2], cv::Rect(0, 0, 6, 5));
    EXPECT_EQ(boxes[0], cv::Rect(0, 0, 6, 5));
    std::vector<std::vector<int>> neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, labels, 3);
    EXPECT_EQ(centres[1], cv::Point(4, 3));
    EXPECT_EQ(centres[2], cv::Point(2, 2));  // (5 + 0) / 2, (0 + 4) / 2
    EXPECT_EQ(sizes[0], 27);

    cv::Mat mask(5, 6, CV_8UC1, cv::Scalar(0));
    fill_spx_uchar(mask, labels, cv::Rect(3, 0, 3, 5), 2, 200);
    EXPECT_EQ(mask.at<uchar>(0, 5), 200);
    EXPECT_EQ(mask.at<uchar>(4, 0), 0);  // carries the label, but outside the box
    EXPECT_EQ(cv::countNonZero(mask), 1);
    cv::Mat image(5, 6, CV_8UC3, cv::Scalar(0, 0, 0));
    fill_spx(image, labels, cv::Rect(0, 0, 6, 5), 1, cv::Vec3b(1, 2, 3));
    EXPECT_EQ(image.at<cv::Vec3b>(3, 4), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 3);
    cv::Mat map(5, 6, CV_32FC1, cv::Scalar(0));
    fill_spx_float(map, labels, cv::Rect(0, 0, 0, 5), 0, 1.5f);  // an empty box paints nothing
    EXPECT_EQ(cv::countNonZero(map), 0);
    fill_spx_float(map, labels, cv::Rect(0, 0, 2, 2), 0, 1.5f);
    EXPECT_EQ(cv::countNonZero(map), 4);
    // A box reaching outside the mask: reported per pixel, nothing written outside.
    testing::internal::CaptureStdout();
    fill_spx_uchar(mask, labels, cv::Rect(5, 4, 2, 1), 0, 7);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[6, 4] [6, 5]\n");
    EXPECT_EQ(mask.at<uchar>(4, 5), 7);
}

namespace {

struct NeighbourLists {
    std::vector<std::vector<int>> neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
};

// The plain rule: every pixel in raster order links its label with the
// label to its right, then with the one below (each new label appended to
// both lists, the first list the lower pixel's); centres from 64-bit sums.
NeighbourLists plain_neighbour_lists(const cv::Mat_<int>& labels, size_t count)
{
    NeighbourLists r{std::vector<std::vector<int>>(count), std::vector<cv::Point>(count, {0, 0}),
                     std::vector<int>(count, 0)};
    std::vector<long long> sx(count, 0), sy(count, 0);
    auto add = [](std::vector<int>& list, int v) {
        if (std::find(list.begin(), list.end(), v) == list.end())
            list.push_back(v);
    };
    auto link = [&](int a, int b) {
        if (a != b && b >= 0 && size_t(b) < count) {
            add(r.neighbs[size_t(b)], a);
            add(r.neighbs[size_t(a)], b);
        }
    };
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            const int a = labels(y, x);
            if (a < 0 || size_t(a) >= count)
                continue;
            sx[size_t(a)] += x;
            sy[size_t(a)] += y;
            ++r.sizes[size_t(a)];
            if (x + 1 < labels.cols)
                link(a, labels(y, x + 1));
            if (y + 1 < labels.rows)
                link(a, labels(y + 1, x));
        }
    for (size_t k = 0; k < count; ++k)
        if (r.sizes[k] > 0)
            r.centres[k] = cv::Point(int(sx[k] / r.sizes[k]), int(sy[k] / r.sizes[k]));
    return r;
}

void expect_plain_neighbour_lists(const cv::Mat_<int>& labels, size_t count, const char* what)
{
    NeighbourLists ours;
    find_spx_neighbs(ours.neighbs, ours.centres, ours.sizes, labels, count);
    const NeighbourLists plain = plain_neighbour_lists(labels, count);
    EXPECT_EQ(ours.neighbs, plain.neighbs) << what;
    EXPECT_EQ(ours.centres, plain.centres) << what;
    EXPECT_EQ(ours.sizes, plain.sizes) << what;
}

}  // namespace

// The lists, centres and sizes to the element of the plain rule: on the
// astronaut's 3000 superpixels; on labels scattered in small patches, with
// labels outside the range; on stripes that meet the same labels again and
// again along rows and columns; on single rows and columns.
TEST(SuperpixelUtilsLabels, NeighbourListsEqualThePlainRasterRule)
{
    const shftest::AstronautSuperpixels a = shftest::astronaut_superpixels();
    KYTEST_REQUIRE(!a.picture.empty(), "no astronaut.png");
    ASSERT_GT(a.boxes.size(), 2500u);
    expect_plain_neighbour_lists(a.labels, a.boxes.size(), "astronaut");

    std::mt19937 rng(9);
    for (int patch : {1, 2, 3})
        for (int labels : {12, 400}) {
            std::uniform_int_distribution<int> pick(-2, labels);
            cv::Mat_<int> scattered(31, 43);
            for (int y = 0; y < 31; y += patch)
                for (int x = 0; x < 43; x += patch)
                    scattered(cv::Rect(x, y, std::min(patch, 43 - x), std::min(patch, 31 - y))).setTo(pick(rng));
            // The last three labels and the negatives lie outside.
            expect_plain_neighbour_lists(scattered, size_t(labels - 2), "scattered");
        }
    cv::Mat_<int> stripes(20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            stripes(y, x) = (x % 4 == 1 ? 1 + (y / 5) % 3 : 0) + (y % 6 == 5 ? 4 : 0);
    stripes.row(19).setTo(5);  // labels met only in the last row and column
    stripes.col(23).setTo(6);
    expect_plain_neighbour_lists(stripes, 7, "stripes");
    expect_plain_neighbour_lists(stripes.t(), 7, "stripes across");
    expect_plain_neighbour_lists(stripes.row(5).clone(), 7, "one row");
    expect_plain_neighbour_lists(stripes.col(1).clone(), 7, "one column");
}

TEST(SuperpixelUtilsLabels, RealLabelImageAgainstNumpyAndCv2)
{
    const cv::Mat picture = eyetest::astronaut();
    KYTEST_REQUIRE(!(picture.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    cv::Mat crop;
    cv::resize(picture(cv::Rect(100, 0, 300, 300)), crop, cv::Size(200, 200), 0, 0, cv::INTER_AREA);
    cv::Mat bgra, f;
    cv::cvtColor(crop, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(f, CV_32FC4, 1.0 / 255);
    SpImage view;
    view.data = f.ptr<float>();
    view.H = 200;
    view.W = 200;
    view.stride = f.step;
    cv::Mat_<int> labels(200, 200);
    uint64_t count = 0;
    sp_find(view, 4, labels.ptr<int>(), &count, 5, 0.1);
    ASSERT_GT(count, 100u);
    std::vector<std::vector<int>> neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, labels, count);
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, int(count), boxes);
    const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
L = A[0].astype(np.int64)
n = L.max() + 1
ys, xs = np.indices(L.shape)
size = np.bincount(L.ravel(), minlength=n)
cx = np.bincount(L.ravel(), weights=xs.ravel(), minlength=n).astype(np.int64) // size
cy = np.bincount(L.ravel(), weights=ys.ravel(), minlength=n).astype(np.int64) // size
order = np.argsort(L.ravel(), kind='stable')
pts = np.stack([xs.ravel()[order], ys.ravel()[order]], axis=1).astype(np.int32)
starts = np.concatenate([[0], np.cumsum(size)])
boxes = [cv2.boundingRect(pts[starts[k]:starts[k + 1]]) for k in range(n)]
out('size', size)
out('centre', np.stack([cx, cy], axis=1))
out('box', np.array(boxes))
)",
                                                          {labels});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref["size"].rows, int(count));
    int wrong_sizes = 0, wrong_centres = 0, wrong_boxes = 0;
    for (int k = 0; k < int(count); ++k) {
        wrong_sizes += sizes[k] != int(ref["size"].at<double>(k));
        wrong_centres += centres[k] != cv::Point(int(ref["centre"].at<double>(k, 0)), int(ref["centre"].at<double>(k, 1)));
        const cv::Mat& b = ref["box"];
        wrong_boxes += boxes[k] != cv::Rect(int(b.at<double>(k, 0)), int(b.at<double>(k, 1)), int(b.at<double>(k, 2)),
                                            int(b.at<double>(k, 3)));
    }
    EXPECT_EQ(wrong_sizes, 0);
    EXPECT_EQ(wrong_centres, 0);
    EXPECT_EQ(wrong_boxes, 0);
    // The lists are symmetric and hold touching labels only.
    for (int k = 0; k < int(count); ++k)
        for (int j : neighbs[k])
            EXPECT_NE(std::find(neighbs[j].begin(), neighbs[j].end(), k), neighbs[j].end());
}

TEST(SuperpixelUtilsOverlay, MergeMasksCases)
{
    const cv::Mat im(1, 4, CV_8UC3, cv::Scalar(100, 50, 200));
    const cv::Mat mask1 = (cv::Mat_<uchar>(1, 4) << 0, 1, 2, 255);
    const cv::Mat mask2 = (cv::Mat_<uchar>(1, 4) << 0, 1, 255, 0);
    const cv::Scalar c1(255, 0, 0), c2(0, 0, 101);
    cv::Mat out;
    merge_masks(out, im, mask1, mask2, c1, c2, 1.0);
    EXPECT_EQ(cv::norm(out, im, cv::NORM_INF), 0);
    merge_masks(out, im, mask1, mask2, c1, c2, 0.0);
    // Values 0 and 1 leave a pixel unpainted: with alpha 0 it is black.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
    // Half of each colour, each step rounded to the nearest, ties to even
    // (cv2.addWeighted gives the same): 127.5 -> 128, 50.5 -> 50.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 2), cv::Vec3b(128, 0, 50));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 3), cv::Vec3b(128, 0, 0));
    merge_masks(out, im, mask1, mask2, c1, c2, 0.5);
    // 100 * 0.5 + 255 * 0.25 = 113.75 -> 114; 200 * 0.5 + 101 * 0.25 = 125.25 -> 125.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 2), cv::Vec3b(114, 25, 125));
    EXPECT_THROW(merge_masks(out, im, mask1, cv::Mat(1, 3, CV_8UC1), c1, c2, 0.5), cv::Exception);
}

TEST(SuperpixelUtilsRandom, Drand48SequenceOfThePosixGenerator)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    for (long seed : {1L, 12345L, 4000000007L}) {
        srand48(seed);
        cv::Mat draws(1000, 1, CV_64F);
        for (int i = 0; i < 1000; ++i)
            draws.at<double>(i) = get_random();
        const eyetest::PythonResult ref = eyetest::run_python(R"(
s = int(A[0].ravel()[0])
x = ((s & 0xFFFFFFFF) << 16) | 0x330E
v = []
for i in range(1000):
    x = (0x5DEECE66D * x + 0xB) % (1 << 48)
    v.append(x / float(1 << 48))
out('v', np.array(v))
)",
                                                              {(cv::Mat_<double>(1, 1) << double(seed))});
        ASSERT_TRUE(ref.ok) << ref.error;
        cv::Mat expected = ref["v"].reshape(1, 1000);
        EXPECT_EQ(cv::norm(draws, expected, cv::NORM_INF), 0) << seed;
        EXPECT_GE(*std::min_element(draws.begin<double>(), draws.end<double>()), 0.0);
        EXPECT_LT(*std::max_element(draws.begin<double>(), draws.end<double>()), 1.0);
    }
    random_seed();
    const double a = get_random(), b = get_random();
    EXPECT_NE(a, b);
}
