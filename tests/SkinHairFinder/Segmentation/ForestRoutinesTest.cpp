// Decision trees and the superpixel forest operations: tree files written
// record by record with Python's struct (leaf, depth 1, the breadth-first
// order of depth 2, damaged files), evaluation at and around thresholds,
// class and joint responses of hand-built forests, painted maps, labels
// from thresholds, region rows against the extractor on one thread and all
// cores, refused boxes; class means of random deep forests against each
// tree evaluated alone.
#include "SkinHairFinder/Segmentation/ForestRoutines.h"

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <unistd.h>

using namespace SkinHair;

namespace {

SpxTree leaf_tree(float value)
{
    SpxTree t;
    SpxTree::Node n;
    n.value = value;
    t.append(n);
    return t;
}

// feature > threshold ? high : low
SpxTree stump(unsigned short feature, float threshold, float low, float high)
{
    SpxTree t;
    SpxTree::Node root;
    root.feature = feature;
    root.value = threshold;
    root.first_child = 1;
    t.append(root);
    SpxTree::Node a, b;
    a.value = low;
    b.value = high;
    t.append(a);
    t.append(b);
    return t;
}

std::string scratch_folder()
{
    char name[] = "/tmp/shf-trees-XXXXXX";
    const char* made = mkdtemp(name);
    return made ? std::string(made) : std::string();
}

}  // namespace

TEST(DecisionTreeFiles, StructFixturesReadAndEvaluated)
{
    KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3");
    const std::string folder = scratch_folder();
    ASSERT_FALSE(folder.empty());
    const eyetest::PythonResult made = eyetest::run_python(R"(
import struct
folder = ')" + folder + R"('
def rec(f, v): return struct.pack('<hf', f, v)
files = {
  'leaf': rec(-1, 3.25),
  'depth1': rec(3, 0.5) + rec(-1, 1.0) + rec(-1, 2.0),
  # root, its two split children, then the first child's leaves, then the second's
  'depth2': rec(0, 0.0) + rec(1, 10.0) + rec(2, 20.0) + rec(-1, 1.0) + rec(-1, 2.0) + rec(-1, 3.0) + rec(-1, 4.0),
  # root, a leaf and a split as children, then the split's leaves
  'mixed': rec(5, 0.0) + rec(-1, -1.0) + rec(4, 1.0) + rec(-1, 7.0) + rec(-1, 8.0),
  'extra_byte': rec(-1, 3.25) + b'\x00',
  'cut_record': rec(3, 0.5) + rec(-1, 1.0) + rec(-1, 2.0)[:4],
  'missing_child': rec(3, 0.5) + rec(-1, 1.0),
  'empty': b'',
  'negative_index': rec(-2, 0.5) + rec(-1, 1.0) + rec(-1, 2.0),
}
for name, data in files.items():
    open(folder + '/' + name + '.bin', 'wb').write(data)
out('n', np.array([len(files)]))
)",
                                                           {});
    ASSERT_TRUE(made.ok) << made.error;
    auto path = [&](const char* name) { return folder + "/" + name + ".bin"; };

    SpxTree t;
    ASSERT_TRUE(load_compressed_tree(t, path("leaf")));
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.inq_max_feature(), -1);
    EXPECT_EQ(t.evaluate(std::vector<float>{}), 3.25f);
    EXPECT_EQ(t.evaluate(std::vector<float>{1e9f, NAN}), 3.25f);

    ASSERT_TRUE(load_compressed_tree(t, path("depth1")));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.inq_max_feature(), 3);
    EXPECT_EQ(t.inq_nodes()[0].first_child, 1u);
    std::vector<float> v(4, 0.0f);
    v[3] = 0.5f;
    EXPECT_EQ(t.evaluate(v), 1.0f);
    v[3] = std::nextafter(0.5f, 1.0f);
    EXPECT_EQ(t.evaluate(v), 2.0f);
    v[3] = NAN;
    EXPECT_EQ(t.evaluate(v), 1.0f);
    v[3] = -INFINITY;
    EXPECT_EQ(t.evaluate(v), 1.0f);

    ASSERT_TRUE(load_compressed_tree(t, path("depth2")));
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t.inq_max_feature(), 2);
    EXPECT_EQ(t.inq_nodes()[0].first_child, 1u);
    EXPECT_EQ(t.inq_nodes()[1].first_child, 3u);
    EXPECT_EQ(t.inq_nodes()[2].first_child, 5u);
    struct Case {
        float f0, f1, f2, expected;
    };
    for (const Case& c : {Case{0, 10, 0, 1}, Case{0, 11, 0, 2}, Case{1, 0, 20, 3}, Case{1, 0, 21, 4}})
        EXPECT_EQ(t.evaluate(std::vector<float>{c.f0, c.f1, c.f2}), c.expected) << c.f0 << " " << c.f1 << " " << c.f2;

    ASSERT_TRUE(load_compressed_tree(t, path("mixed")));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t.inq_max_feature(), 5);
    EXPECT_EQ(t.inq_nodes()[2].first_child, 3u);
    EXPECT_EQ(t.evaluate(std::vector<float>{0, 0, 0, 0, 0, -1}), -1.0f);
    EXPECT_EQ(t.evaluate(std::vector<float>{0, 0, 0, 0, 1, 1}), 7.0f);
    EXPECT_EQ(t.evaluate(std::vector<float>{0, 0, 0, 0, 2, 1}), 8.0f);

    // Negative indices other than -1 are splits on a huge index: the bound shows it.
    ASSERT_TRUE(load_compressed_tree(t, path("negative_index")));
    EXPECT_EQ(t.inq_max_feature(), 65534);

    for (const char* bad : {"extra_byte", "cut_record", "missing_child", "empty", "no_such_file"}) {
        t = leaf_tree(1.0f);
        EXPECT_FALSE(load_compressed_tree(t, path(bad))) << bad;
        EXPECT_TRUE(t.empty()) << bad;
        EXPECT_EQ(t.inq_max_feature(), -1) << bad;
    }
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST(ForestResponses, ClassMeansAndBackground)
{
    const forest f = {{leaf_tree(0.2f), leaf_tree(0.4f), leaf_tree(0.6f)},
                      {leaf_tree(0.1f), leaf_tree(0.1f), leaf_tree(0.1f)}};
    const std::vector<std::vector<float>> features(3, std::vector<float>(4, 0.0f));
    std::vector<std::vector<float>> r;
    classify_spx_features(r, features, f, 0);
    ASSERT_EQ(r.size(), 3u);
    for (const auto& row : r) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_FLOAT_EQ(row[0], 0.4f);
        EXPECT_FLOAT_EQ(row[1], 0.1f);
        EXPECT_FLOAT_EQ(row[2], 0.6f);
    }
    // The 32-bit sum in tree order: (0.2f + 0.4f) + 0.6f, then / 3.
    EXPECT_EQ(r[0][0], ((0.2f + 0.4f) + 0.6f) / 3.0f);
    std::vector<std::vector<double>> rd;
    classify_spx_features(rd, features, f, 1);
    ASSERT_EQ(rd[1].size(), 3u);
    EXPECT_EQ(rd[1][1], ((double(0.2f) + double(0.4f)) + double(0.6f)) / 3.0);
    EXPECT_NEAR(rd[1][0], 0.6, 1e-7);
    EXPECT_NEAR(rd[1][2], 0.1, 1e-7);

    // A class without trees: not a number, never the largest.
    const forest half = {{}, {leaf_tree(0.3f)}};
    classify_spx_features(r, features, half, 0);
    EXPECT_TRUE(std::isnan(r[0][0]));
    EXPECT_FLOAT_EQ(r[0][1], 0.3f);
    EXPECT_FLOAT_EQ(r[0][2], 0.7f);

    // Trees see the row of their own superpixel.
    const forest split = {{stump(1, 0.5f, 0.0f, 1.0f)}, {stump(0, 0.5f, 0.25f, 0.75f)}};
    classify_spx_features(r, {{0.0f, 1.0f}, {1.0f, 0.0f}}, split, 0);
    EXPECT_EQ(r[0], (std::vector<float>{1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(r[1], (std::vector<float>{0.0f, 0.75f, 0.25f}));

    classify_spx_features(r, {}, f, 0);
    EXPECT_TRUE(r.empty());
}

TEST(ForestResponses, JointVectorsMapsAndThresholds)
{
    // Three superpixels in a 2 x 3 label image: 0 0 1 / 2 2 1.
    const cv::Mat_<int> labels = (cv::Mat_<int>(2, 3) << 0, 0, 1, 2, 2, 1);
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, 3, boxes);
    const std::vector<std::vector<float>> features = {{10, 11}, {20, 21}, {30, 31}};
    const std::vector<std::vector<float>> responses = {{0.1f, 0.9f, 0.0f}, {0.6f, 0.2f, 0.0f}, {0.3f, 0.4f, 0.0f}};
    const std::vector<std::vector<int>> neighbs = {{1, 2}, {0, 2}, {0, 1}};
    // Class 0: the second neighbour's response (index 2) above 0.35; class 1:
    // the region's second feature (index 1 + 2 neighbours + 1 = 4) above 25.
    const forest joint = {{stump(2, 0.35f, 0.5f, 1.2f)}, {stump(4, 25.0f, -0.3f, 0.25f)}};
    std::vector<std::vector<float>> next = {{9, 9, 9}};
    classify_spx_features_joint(next, features, responses, neighbs, labels, boxes, joint);
    ASSERT_EQ(next.size(), 3u);
    // Superpixel 0's neighbour 2 has 0.3 -> 0.5; 1's neighbour 2 has 0.3 -> 0.5; 2's neighbour 1 has 0.6 -> 1.2.
    EXPECT_EQ(next[0], (std::vector<float>{0.5f, -0.3f, 9.0f}));  // the kept last entry
    EXPECT_EQ(next[1], (std::vector<float>{0.5f, -0.3f, 0.0f}));
    EXPECT_EQ(next[2], (std::vector<float>{1.2f, 0.25f, 0.0f}));

    std::vector<cv::Mat> maps;
    classify_spx_features_joint(maps, features, responses, neighbs, labels, boxes, joint);
    ASSERT_EQ(maps.size(), 2u);
    // 0.5 -> 127.5 -> 128 (to even); 1.2 -> 255; -0.3 -> 0; 0.25 -> 63.75 -> 64.
    const cv::Mat_<uchar> expected0 = (cv::Mat_<uchar>(2, 3) << 128, 128, 128, 255, 255, 128);
    const cv::Mat_<uchar> expected1 = (cv::Mat_<uchar>(2, 3) << 0, 0, 0, 64, 64, 0);
    EXPECT_EQ(cv::norm(maps[0], expected0, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(maps[1], expected1, cv::NORM_INF), 0.0);

    // No superpixels: no rows, still one zero map per class.
    classify_spx_features_joint(maps, {}, {}, {}, labels, {}, joint);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1].size(), cv::Size(3, 2));
    EXPECT_EQ(cv::countNonZero(maps[0]), 0);
    // A neighbour outside the rows is refused before any evaluation.
    EXPECT_THROW(classify_spx_features_joint(next, features, responses, {{1, 5}, {0}, {0}}, labels, boxes, joint),
                 cv::Exception);

    std::vector<std::vector<int>> t;
    threshold_class_responses(t, {{0.502f, 0.501f, 0.9f}, {NAN, 1.0f, 0.0f}}, {128.0f, 128.0f});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (std::vector<int>{1, 0}));
    EXPECT_EQ(t[1], (std::vector<int>{0, 1}));
    threshold_class_responses(t, {}, {128.0f});
    EXPECT_TRUE(t.empty());
    EXPECT_THROW(threshold_class_responses(t, {{0.5f}}, {1.0f, 2.0f}), cv::Exception);
}

TEST(ForestRegionRows, RowsOfTheExtractorOnOneThreadAndAllCores)
{
    cv::Mat image(240, 320, CV_8UC3);
    cv::randu(image, 0, 256);
    FeatureParams p;
    p.include_spectro = false;
    p.lbp_mapping_type = 3;
    p.lbp_sample_num = 8;
    p.lbp_radius = 1;
    p.local_hist_radius = 3;
    p.var_num_bins = 8;
    p.multiorient_num_levels = 3;
    p.multiorient_first_step = 1;
    p.multiorient_window_rad = 2;
    // Blocks of 8 x 8 pixels, enough work for the whole team.
    cv::Mat_<int> labels(240, 320);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            labels(y, x) = (y / 8) * 40 + x / 8;
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, 1200, boxes);
    const AllFeaturesExtractor e(image, p, {80, 50}, true);
    std::vector<std::vector<float>> one, all, from_image;
    std::vector<std::vector<double>> wide;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_TRUE(extract_spx_features(one, e, labels, boxes));
    omp_set_num_threads(threads);
    ASSERT_TRUE(extract_spx_features(all, e, labels, boxes));
    ASSERT_TRUE(extract_spx_features(from_image, image, {80, 50}, labels, boxes, p));
    ASSERT_TRUE(extract_spx_features(wide, e, labels, boxes));
    ASSERT_EQ(one.size(), 1200u);
    EXPECT_EQ(all, one);
    EXPECT_EQ(from_image, one);
    for (int i : {0, 17, 1199}) {
        std::vector<float> v;
        e.get_region_feature_vec(v, labels, i, boxes[size_t(i)]);
        EXPECT_EQ(one[size_t(i)], v);
        ASSERT_EQ(wide[size_t(i)].size(), v.size());
        for (size_t k = 0; k < v.size(); ++k)
            EXPECT_EQ(wide[size_t(i)][k], double(v[k]));
    }

    // A box without its label, an empty box, a box past the image, labels of
    // another size: false with a warning, rows untouched.
    struct Bad {
        const char* name;
        cv::Rect box;
    };
    for (const Bad& b : {Bad{"other label", {8, 0, 8, 8}}, Bad{"empty", {0, 0, 8, 0}}, Bad{"outside", {316, 0, 8, 8}}}) {
        std::vector<cv::Rect> broken = boxes;
        broken[0] = b.box;
        std::vector<std::vector<float>> rows = {{42.0f}};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(extract_spx_features(rows, e, labels, broken)) << b.name;
        EXPECT_FALSE(extract_spx_features(rows, image, {0, 0}, labels, broken, p)) << b.name;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("superpixel 0 has no pixels"), std::string::npos) << printed;
        EXPECT_EQ(rows, (std::vector<std::vector<float>>{{42.0f}})) << b.name;
    }
    std::vector<std::vector<float>> rows = {{42.0f}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(extract_spx_features(rows, e, labels(cv::Rect(0, 0, 80, 60)), {cv::Rect(0, 0, 8, 8)}));
    EXPECT_FALSE(extract_spx_features(rows, AllFeaturesExtractor(), labels, boxes));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("does not match"), std::string::npos);
    EXPECT_EQ(rows.size(), 1u);
}

namespace {

// A random tree: splits on features below `features` at thresholds in
// [0, 1), two in three of them 0.25, 0.5 or 0.75, down to `depth` (a third of the nodes below the root leaves),
// leaves of values in [0, 1); laid out as the file reader lays them out
// (a split's children next to each other, breadth first).
SpxTree random_tree(std::mt19937& rng, int depth, unsigned short features)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> feature(0, features - 1), third(0, 2);
    SpxTree t;
    std::vector<std::pair<size_t, int>> pending{{0, 0}};  // node, its depth
    SpxTree::Node root;
    t.append(root);
    for (size_t next = 0; next < pending.size(); ++next) {
        const size_t at = pending[next].first;
        const int d = pending[next].second;
        SpxTree::Node node;
        if (d < depth && (d == 0 || third(rng) != 0)) {
            node.feature = static_cast<unsigned short>(feature(rng));
            node.value = third(rng) == 0 ? unit(rng) : 0.25f * float(1 + third(rng));  // often a quarter
            node.first_child = t.size();
            for (int c = 0; c < 2; ++c) {
                pending.emplace_back(t.size(), d + 1);
                t.append(SpxTree::Node());
            }
        } else {
            node.value = unit(rng);
        }
        // Rewrite the placeholder in place (append records the largest index).
        SpxTree rebuilt;
        for (size_t k = 0; k < t.size(); ++k)
            rebuilt.append(k == at ? node : t.inq_nodes()[k]);
        t = rebuilt;
    }
    return t;
}

}  // namespace

// Forests of 1 to 19 trees per class (across the side-by-side groups of
// eight) on random vectors, many values equal to thresholds: every class mean and background equal, to the
// bit, the trees evaluated one by one and summed in tree order.
TEST(ForestResponses, ClassMeansOfRandomForestsAsTreeByTree)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t trees : {1u, 7u, 8u, 9u, 19u}) {
        forest f(2);
        for (auto& c : f)
            for (size_t t = 0; t < trees; ++t)
                c.push_back(random_tree(rng, 1 + int(t % 10), 12));
        std::vector<std::vector<float>> rows(50, std::vector<float>(12));
        std::uniform_int_distribution<int> quarter(0, 4);
        for (auto& r : rows)
            for (float& v : r) {
                const int q = quarter(rng);
                v = q < 3 ? 0.25f * float(1 + q) : unit(rng);  // on the quarter thresholds and between
            }
        rows[3][5] = std::numeric_limits<float>::quiet_NaN();  // goes to the first child
        std::vector<std::vector<double>> responses;
        classify_spx_features(responses, rows, f, 1);
        std::vector<std::vector<float>> float_responses;
        classify_spx_features(float_responses, rows, f, 0);
        ASSERT_EQ(responses.size(), rows.size());
        int differing = 0;
        for (size_t s = 0; s < rows.size(); ++s) {
            double largest = -DBL_MAX;
            float largest_f = -FLT_MAX;
            for (size_t c = 0; c < 2; ++c) {
                double sum = 0;
                float sum_f = 0;
                for (const SpxTree& t : f[c]) {
                    sum += double(t.evaluate(rows[s]));
                    sum_f += t.evaluate(rows[s]);
                }
                const double mean = sum / double(trees);
                const float mean_f = sum_f / float(trees);
                differing += responses[s][c + 1] != mean;
                differing += float_responses[s][c] != mean_f;
                largest = std::max(largest, mean);
                largest_f = std::max(largest_f, mean_f);
            }
            differing += responses[s][0] != 1.0 - largest;
            differing += float_responses[s][2] != 1.0f - largest_f;
        }
        EXPECT_EQ(differing, 0) << trees << " trees";
    }
}
