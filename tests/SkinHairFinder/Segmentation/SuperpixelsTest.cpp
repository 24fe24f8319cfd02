// The superpixel finder: labels 0 .. count - 1, each present and 4-connected,
// none under 2 r r pixels unless without neighbours, on astronaut.png and
// messi5.jpg; the same labels on one thread and all cores; the clustering
// equal to a plain sequential assignment written here; hole filling,
// component split, the statistics, the absorption rules and the boundary
// map on small hand-made label images; broken preconditions thrown.
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <queue>
#include <string>

using namespace SkinHair;

namespace {

// A picture as the pipelines hand it over: BGRA floats in 0 .. 1.
struct FloatPicture {
    cv::Mat bgra;
    SpImage view;
    explicit FloatPicture(const cv::Mat& bgr)
    {
        cv::Mat with_alpha;
        cv::cvtColor(bgr, with_alpha, cv::COLOR_BGR2BGRA);
        with_alpha.convertTo(bgra, CV_32FC4, 1.0 / 255);
        view.data = bgra.ptr<float>();
        view.H = uint64_t(bgra.rows);
        view.W = uint64_t(bgra.cols);
        view.stride = bgra.step;
    }
};

cv::Mat sample(const std::string& folder, const char* name)
{
    return folder.empty() ? cv::Mat() : cv::imread(folder + "/" + name, cv::IMREAD_COLOR);
}

cv::Mat astronaut()
{
    return sample(KY_SKIMAGE_SAMPLES, "astronaut.png");
}

cv::Mat messi()
{
    return sample(KY_OPENCV_SAMPLES, "messi5.jpg");
}

// The number of 4-connected regions of equal labels (breadth-first).
int regions_of(const cv::Mat_<int>& labels)
{
    cv::Mat_<int> seen(labels.size(), 0);
    int regions = 0;
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            if (seen(y, x))
                continue;
            ++regions;
            std::queue<cv::Point> open;
            open.push(cv::Point(x, y));
            seen(y, x) = 1;
            while (!open.empty()) {
                const cv::Point p = open.front();
                open.pop();
                const cv::Point steps[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const cv::Point& d : steps) {
                    const cv::Point q = p + d;
                    if (q.x >= 0 && q.y >= 0 && q.x < labels.cols && q.y < labels.rows && !seen(q) &&
                        labels(q) == labels(p)) {
                        seen(q) = 1;
                        open.push(q);
                    }
                }
            }
        }
    return regions;
}

// Checks the finder's promises on one result.
void expect_valid_superpixels(const cv::Mat_<int>& labels, uint64_t count, int r)
{
    ASSERT_GT(count, 0u);
    std::vector<long long> size(count, 0);
    std::vector<char> has_neighbour(count, 0);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            const int l = labels(y, x);
            ASSERT_GE(l, 0);
            ASSERT_LT(uint64_t(l), count);
            ++size[l];
            if ((x + 1 < labels.cols && labels(y, x + 1) != l) || (x > 0 && labels(y, x - 1) != l) ||
                (y + 1 < labels.rows && labels(y + 1, x) != l) || (y > 0 && labels(y - 1, x) != l))
                has_neighbour[l] = 1;
        }
    int absent = 0, small = 0;
    for (uint64_t l = 0; l < count; ++l) {
        absent += size[l] == 0;
        small += has_neighbour[l] && size[l] < 2LL * r * r;
    }
    EXPECT_EQ(absent, 0);
    EXPECT_EQ(small, 0);
    // Every label one region: as many regions as labels.
    EXPECT_EQ(regions_of(labels), int(count));
}

// The clustering stage written plainly: every seed in turn over its window.
cv::Mat_<int> plain_clustering(const cv::Mat& bgra, int r, int iterations, double m)
{
    const int H = bgra.rows, W = bgra.cols;
    struct Seed {
        float c[4] = {0, 0, 0, 0};
        float x = 0, y = 0;
        int x1, y1, x2, y2;
        bool empty = false;
    };
    std::vector<Seed> seeds;
    const double hx = r * std::sqrt(3.0) / 2;
    const int rows = int(2.0 * ((H - r) + r / 2) / (3.0 * r) + 1);
    for (int i = 0; i < rows; ++i) {
        const double y = (r - r / 2) + i * 1.5 * r;
        for (double x = (i % 2 ? hx : 2 * hx); x < W; x += 2 * hx) {
            Seed s;
            s.x = float(x);
            s.y = float(y);
            s.x1 = int(std::max(s.x - 2.0 * r, 0.0));
            s.y1 = int(std::max(s.y - 2.0 * r, 0.0));
            s.x2 = int(std::min(double(W), s.x + 2.0 * r));
            s.y2 = int(std::min(double(H), s.y + 2.0 * r));
            if (s.x1 < 2 * r)
                s.x1 = 0;
            if (s.y1 < 2 * r)
                s.y1 = 0;
            if (W - s.x2 <= 2 * r)
                s.x2 = W - 1;
            if (H - s.y2 <= 2 * r)
                s.y2 = H - 1;
            seeds.push_back(s);
        }
    }
    cv::Mat_<int> labels(H, W, 0);
    cv::Mat_<double> best(H, W);
    const double w = m * m / (r * r);
    for (int it = 0; it < iterations; ++it) {
        labels = 0;
        best = DBL_MAX;
        for (size_t i = 0; i < seeds.size(); ++i) {
            const Seed& s = seeds[i];
            if (s.empty)
                continue;
            const int mx = int(0.15 * (s.x2 - s.x1)), my = int(0.15 * (s.y2 - s.y1));
            for (int y = std::max(s.y1 - my, 0); y <= std::min(s.y2 + my, H - 1); ++y)
                for (int x = std::max(s.x1 - mx, 0); x <= std::min(s.x2 + mx, W - 1); ++x) {
                    const cv::Vec4f p = bgra.at<cv::Vec4f>(y, x);
                    const float dx = x - s.x, dy = y - s.y;
                    float colour = 0;
                    colour = ((p[0] - s.c[0]) * (p[0] - s.c[0]) + (p[1] - s.c[1]) * (p[1] - s.c[1])) +
                             ((p[2] - s.c[2]) * (p[2] - s.c[2]) + (p[3] - s.c[3]) * (p[3] - s.c[3]));
                    const double d = (double(dx) * dx + double(dy) * dy) * w + colour;
                    if (d < best(y, x)) {
                        best(y, x) = d;
                        labels(y, x) = int(i);
                    }
                }
        }
        std::vector<int> n(seeds.size(), 0);
        for (Seed& s : seeds) {
            s = Seed{};
            s.x1 = s.y1 = INT_MAX;
            s.x2 = s.y2 = 0;
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Seed& s = seeds[labels(y, x)];
                const cv::Vec4f p = bgra.at<cv::Vec4f>(y, x);
                s.x += float(x);
                s.y += float(y);
                for (int k = 0; k < 4; ++k)
                    s.c[k] += p[k];
                ++n[labels(y, x)];
                s.x1 = std::min(s.x1, x);
                s.x2 = std::max(s.x2, x);
                s.y1 = std::min(s.y1, y);
                s.y2 = std::max(s.y2, y);
            }
        for (size_t i = 0; i < seeds.size(); ++i) {
            seeds[i].empty = n[i] == 0;
            if (n[i] > 0) {
                seeds[i].x /= float(n[i]);
                seeds[i].y /= float(n[i]);
                for (int k = 0; k < 4; ++k)
                    seeds[i].c[k] /= float(n[i]);
            }
        }
    }
    return labels;
}

// A picture of one channel of values (the others 0) for hand-made cases.
struct ValuePicture {
    cv::Mat bgra;
    SpImage view;
    explicit ValuePicture(const cv::Mat_<float>& values)
    {
        std::vector<cv::Mat> planes = {values, cv::Mat::zeros(values.size(), CV_32F),
                                       cv::Mat::zeros(values.size(), CV_32F), cv::Mat::zeros(values.size(), CV_32F)};
        cv::merge(planes, bgra);
        view.data = bgra.ptr<float>();
        view.H = uint64_t(bgra.rows);
        view.W = uint64_t(bgra.cols);
        view.stride = bgra.step;
    }
};

// sp_calc_aux_info then sp_merge_clusters on a hand-made label row.
std::vector<int> merged(std::vector<int> labels, const std::vector<float>& values, uint64_t min_size,
                        uint64_t* count_out = nullptr)
{
    const cv::Mat_<float> row(1, int(values.size()), const_cast<float*>(values.data()));
    ValuePicture picture(row.clone());
    uint64_t count = uint64_t(*std::max_element(labels.begin(), labels.end()) + 1);
    std::vector<SpClusterInfo> info;
    sp_calc_aux_info(picture.view, labels.data(), info, count);
    sp_merge_clusters(labels.data(), labels.size(), 1, info, count, min_size);
    if (count_out)
        *count_out = count;
    EXPECT_EQ(info.size(), count);
    return labels;
}

}  // namespace

TEST(Superpixels, RealPicturesGivePresentConnectedLargeEnoughLabelsOnAnyTeam)
{
    int pictures = 0;
    for (const cv::Mat& picture : {astronaut(), messi()}) {
        if (picture.empty())
            continue;
        ++pictures;
        FloatPicture f(picture);
        const int r = sp_radius_for(picture.rows, picture.cols, 3000);
        ASSERT_GE(r, 3);
        cv::Mat_<int> all_cores(picture.size()), one_thread(picture.size());
        uint64_t count_all = 0, count_one = 0;
        sp_find(f.view, r, all_cores.ptr<int>(), &count_all, 5, 0.1);
        const int threads = omp_get_max_threads();
        omp_set_num_threads(1);
        sp_find(f.view, r, one_thread.ptr<int>(), &count_one, 5, 0.1);
        omp_set_num_threads(threads);
        SCOPED_TRACE(testing::Message() << picture.cols << " x " << picture.rows << " r " << r);
        expect_valid_superpixels(all_cores, count_all, r);
        EXPECT_EQ(count_all, count_one);
        EXPECT_EQ(cv::countNonZero(all_cores != one_thread), 0);
        // About the asked number: the merge absorbs only fragments.
        EXPECT_GT(count_all, 1500u);
        EXPECT_LT(count_all, 4500u);
    }
    KYTEST_REQUIRE(!(pictures == 0), "neither astronaut.png nor messi5.jpg is installed");
}

TEST(Superpixels, ClusteringEqualsAPlainSequentialAssignment)
{
    const cv::Mat a = astronaut(), m = messi();
    KYTEST_REQUIRE(!(a.empty() || m.empty()), "astronaut.png or messi5.jpg missing");
    struct Case {
        cv::Mat picture;
        int r, iterations;
        double compactness;
    };
    cv::Mat small_a, small_m;
    cv::resize(a(cv::Rect(150, 40, 200, 160)), small_a, cv::Size(100, 80), 0, 0, cv::INTER_AREA);
    cv::resize(m, small_m, cv::Size(137, 85), 0, 0, cv::INTER_AREA);
    for (const Case& c : {Case{small_a, 4, 5, 0.1}, Case{small_a, 3, 3, 0.5}, Case{small_m, 5, 6, 0.05},
                          Case{small_m, 2, 2, 1.0}, Case{small_a(cv::Rect(0, 0, 9, 60)), 4, 4, 0.1}}) {
        SCOPED_TRACE(testing::Message() << c.picture.size() << " r " << c.r);
        FloatPicture f(c.picture);
        cv::Mat_<int> labels(c.picture.size());
        const uint64_t seeds = sp_cluster_pixels(f.view, c.r, labels.ptr<int>(), c.iterations, c.compactness);
        EXPECT_GT(seeds, 1u);
        const cv::Mat_<int> expected = plain_clustering(f.bgra, c.r, c.iterations, c.compactness);
        EXPECT_EQ(cv::countNonZero(labels != expected), 0);
    }
}

TEST(Superpixels, PipelineRadius)
{
    // sqrt(2 rows cols / (3 K sqrt 3)), worked out by hand.
    struct Case {
        int rows, cols, k, r;
    };
    for (const Case& c : {Case{512, 512, 3000, 5}, Case{1024, 1024, 3000, 11}, Case{342, 548, 3000, 4},
                          Case{100, 100, 1, 62}, Case{10, 10, 500, 0}, Case{10, 10, -1, 0}})
        EXPECT_EQ(sp_radius_for(c.rows, c.cols, c.k), c.r) << c.rows << " " << c.cols << " " << c.k;
}

TEST(Superpixels, NoIterationsGiveOneLabel)
{
    cv::Mat picture(40, 50, CV_8UC3);
    cv::randu(picture, 0, 255);
    FloatPicture f(picture);
    cv::Mat_<int> labels(picture.size(), 7);
    uint64_t count = 99;
    sp_find(f.view, 4, labels.ptr<int>(), &count, 0, 0.1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(cv::countNonZero(labels), 0);
}

TEST(Superpixels, BrokenPreconditionsThrowInsteadOfHanging)
{
    cv::Mat picture(20, 30, CV_8UC3, cv::Scalar(10, 20, 30));
    FloatPicture f(picture);
    std::vector<int> labels(600);
    uint64_t count = 0;
    struct Case {
        int r;
        uint64_t H, W;
    };
    for (const Case& c : {Case{0, 20, 30}, Case{-3, 20, 30}, Case{20, 20, 30}, Case{30, 20, 30}, Case{25, 20, 30}, Case{19, 20, 30}}) {
        SpImage view = f.view;
        view.H = c.H;
        view.W = c.W;
        EXPECT_THROW(sp_find(view, c.r, labels.data(), &count, 3, 0.1), cv::Exception) << c.r;
    }
    EXPECT_EQ(sp_radius_for(10, 10, 0), 0);
    // r 19 leaves no seed on the grid; 12 gives one.
    EXPECT_NO_THROW(sp_find(f.view, 12, labels.data(), &count, 3, 0.1));
    EXPECT_EQ(count, 1u);
}

TEST(Superpixels, EmptySeedsAreSkipped)
{
    // Without a spatial term (compactness 0) the first pass, where every
    // seed colour is zero, ties everywhere: each pixel goes to the lowest
    // seed whose window holds it, and the seeds inside the grid end without
    // pixels. Later passes must skip them (their cleared boxes would
    // otherwise overflow the window arithmetic).
    const cv::Mat a = astronaut();
    KYTEST_REQUIRE(!a.empty(), "no astronaut.png");
    cv::Mat picture;
    cv::resize(a(cv::Rect(150, 40, 200, 160)), picture, cv::Size(90, 72), 0, 0, cv::INTER_AREA);
    FloatPicture f(picture);
    for (int r : {3, 4, 6}) {
        SCOPED_TRACE(r);
        for (int iterations : {1, 4}) {
            cv::Mat_<int> labels(picture.size());
            const uint64_t seeds = sp_cluster_pixels(f.view, r, labels.ptr<int>(), iterations, 0.0);
            std::vector<char> used(seeds, 0);
            for (int v : labels)
                used[size_t(v)] = 1;
            EXPECT_LT(std::count(used.begin(), used.end(), 1), std::ptrdiff_t(seeds));  // some seed went empty
            EXPECT_EQ(cv::countNonZero(labels != plain_clustering(f.bgra, r, iterations, 0.0)), 0);
            uint64_t count = 0;
            sp_find(f.view, r, labels.ptr<int>(), &count, iterations, 0.0);
            expect_valid_superpixels(labels, count, r);
        }
    }
}

TEST(SuperpixelSteps, HoleFillingTakesTheFourNeighboursLabel)
{
    // The centre's four neighbours carry 1; corner pixels differ.
    cv::Mat_<int> labels = (cv::Mat_<int>(3, 3) << 0, 1, 0, 1, 5, 1, 0, 1, 0);
    sp_fill_holes(labels.ptr<int>(), 3, 3);
    EXPECT_EQ(labels(1, 1), 1);
    // The test sees the updated pixels: (1,1) takes 2 from its neighbours;
    // then (2,1), whose other neighbours carry 5, no longer sees a 5 above
    // and keeps its 2 (it would take 5 from the picture as it was).
    cv::Mat_<int> more = (cv::Mat_<int>(4, 3) << 9, 2, 9, 2, 5, 2, 5, 2, 5, 9, 5, 9);
    sp_fill_holes(more.ptr<int>(), 3, 4);
    const cv::Mat_<int> expected = (cv::Mat_<int>(4, 3) << 9, 2, 9, 2, 2, 2, 5, 2, 5, 9, 5, 9);
    EXPECT_EQ(cv::countNonZero(more != expected), 0) << more;
    // Border pixels never change.
    cv::Mat_<int> border = (cv::Mat_<int>(3, 3) << 1, 0, 1, 0, 0, 0, 1, 0, 1);
    sp_fill_holes(border.ptr<int>(), 3, 3);
    EXPECT_EQ(border(0, 0), 1);
    EXPECT_EQ(border(2, 2), 1);
    cv::Mat_<int> thin = (cv::Mat_<int>(2, 3) << 1, 0, 1, 1, 1, 1);
    sp_fill_holes(thin.ptr<int>(), 3, 2);
    EXPECT_EQ(thin(0, 1), 0);
}

TEST(SuperpixelSteps, SplitNumbersComponentsInRasterOrder)
{
    // Labels 4 and 1 each in two pieces that touch at a corner only.
    cv::Mat_<int> labels = (cv::Mat_<int>(3, 4) << 4, 4, 1, 1, 1, 1, 4, 1, 3, 3, 4, 4);
    EXPECT_EQ(sp_split_components(labels.ptr<int>(), 4, 3), 5u);
    const cv::Mat_<int> expected = (cv::Mat_<int>(3, 4) << 0, 0, 1, 1, 2, 2, 3, 1, 4, 4, 3, 3);
    EXPECT_EQ(cv::countNonZero(labels != expected), 0) << labels;
}

TEST(SuperpixelSteps, StatisticsOfASmallLabelImage)
{
    const cv::Mat_<float> values = (cv::Mat_<float>(2, 3) << 0.5f, 0.25f, 0.25f, 0.5f, 0.75f, 1.0f);
    ValuePicture picture(values);
    const std::vector<int> labels = {0, 1, 1, 0, 2, 1};
    std::vector<SpClusterInfo> info;
    sp_calc_aux_info(picture.view, labels.data(), info, 3);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].size, 2u);
    EXPECT_EQ(info[1].size, 3u);
    EXPECT_FLOAT_EQ(info[1].colour[0], 0.5f);
    EXPECT_FLOAT_EQ(info[1].colour[3], 0.0f);
    EXPECT_DOUBLE_EQ(info[1].centre_x, 5.0 / 3);
    EXPECT_DOUBLE_EQ(info[1].centre_y, 1.0 / 3);
    EXPECT_EQ(info[1].box.x1, 1);
    EXPECT_EQ(info[1].box.x2, 2);
    EXPECT_EQ(info[1].box.y1, 0);
    EXPECT_EQ(info[1].box.y2, 1);
    // Pairs with two labels, counted by hand on rows (0 1 1) and (0 2 1):
    // 0|1 once, 0|2 once, 1|2 twice; found in the order 0-1, 1-2, 0-2.
    ASSERT_EQ(info[0].neighbours.size(), 2u);
    EXPECT_EQ(info[0].neighbours[0].label, 1);
    EXPECT_EQ(info[0].neighbours[0].shared_border, 1u);
    EXPECT_EQ(info[0].neighbours[1].label, 2);
    ASSERT_EQ(info[1].neighbours.size(), 2u);
    EXPECT_EQ(info[1].neighbours[0].label, 0);
    EXPECT_EQ(info[1].neighbours[1].label, 2);
    EXPECT_EQ(info[1].neighbours[1].shared_border, 2u);
    EXPECT_EQ(info[0].border_length, 2u);
    EXPECT_EQ(info[1].border_length, 3u);
    EXPECT_EQ(info[2].border_length, 3u);
    SpBox box;
    sp_update_super_box(box, 4, 7);
    sp_update_super_box(box, 2, 9);
    EXPECT_EQ(box.x1, 2);
    EXPECT_EQ(box.y1, 7);
    EXPECT_EQ(box.x2, 4);
    EXPECT_EQ(box.y2, 9);
    SpBox broken;
    broken.x1 = 3;
    EXPECT_THROW(sp_update_super_box(broken, 1, 1), cv::Exception);
}

TEST(SuperpixelSteps, AbsorptionRules)
{
    struct Case {
        const char* what;
        std::vector<int> labels;
        std::vector<float> values;
        uint64_t min_size;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"equal keys: the first discovered", {0, 0, 1, 2, 2}, {0.25f, 0.25f, 0.5f, 0.75f, 0.75f}, 2, {0, 0, 0, 1, 1}},
        {"the nearer colour", {0, 0, 1, 2, 2}, {0.25f, 0.25f, 0.7f, 0.75f, 0.75f}, 2, {0, 0, 1, 1, 1}},
        // 1 into 2, then 2 (still small) into 3: all in the final receiver.
        {"a chain", {0, 1, 1, 2, 2, 2}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 5, {0, 0, 0, 0, 0, 0}},
        // 1 joins 0; then 2 compares 0's own colour (0), not its mean with 1.
        {"the receiver keeps its colour",
         {0, 0, 0, 1, 2, 3, 3, 3},
         {0, 0, 0, 0.125f, 0.5f, 0.98f, 0.98f, 0.98f},
         2,
         {0, 0, 0, 0, 1, 1, 1, 1}},
        // Survivors renumbered without gaps in their old order.
        {"renumbering", {0, 1, 1, 2, 3, 3}, {0.1f, 0.9f, 0.9f, 0.2f, 0.3f, 0.3f}, 2, {0, 0, 0, 1, 1, 1}},
        {"nothing small", {0, 0, 1, 1, 2, 2}, {0.1f, 0.1f, 0.5f, 0.5f, 0.9f, 0.9f}, 2, {0, 0, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        uint64_t count = 0;
        const std::vector<int> result = merged(c.labels, c.values, c.min_size, &count);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(count, uint64_t(*std::max_element(c.expected.begin(), c.expected.end()) + 1)) << c.what;
    }
    // A lone superpixel has no neighbour and survives however small.
    uint64_t count = 0;
    EXPECT_EQ(merged({0, 0}, {0.5f, 0.5f}, 100, &count), (std::vector<int>{0, 0}));
    EXPECT_EQ(count, 1u);
}

TEST(SuperpixelSteps, EdgesMapByLinearIndex)
{
    const int W = 6, H = 4;
    std::vector<int> single(W * H, 3);
    std::vector<unsigned char> edges(W * H, 7);
    sp_build_edges_map(edges.data(), single.data(), W, H);
    EXPECT_EQ(std::count(edges.begin(), edges.end(), 0), W * H);
    std::vector<int> halves(W * H);
    for (int p = 0; p < W * H; ++p)
        halves[p] = (p % W) < W / 2 ? 0 : 1;
    sp_build_edges_map(edges.data(), halves.data(), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool boundary = x == 0 || x == W - 1 || x == W / 2 - 1 || x == W / 2;
            EXPECT_EQ(edges[y * W + x], boundary ? 255 : 0) << x << "," << y;
        }
}
