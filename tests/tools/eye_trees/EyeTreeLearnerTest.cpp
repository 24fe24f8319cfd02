// The tree learner: trees grown on rules whose answer is known, their files
// read back by the detector's own reader, the limits kept and the same
// bytes for the same seed.
#include "EyeFinder/Trees/Trees.h"
#include "tools/eye_trees/EyeTreeLearner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

using EyeTrees::EyeTreeLearner;

namespace {

// n random vectors (bytes uniform) with target rule(vector).
EyeTreeLearner::Samples make_samples(int n, std::uint32_t seed, const std::function<int(const unsigned char*)>& rule)
{
    // The width is left at its default here, so the tests that use this helper rely on 256 bytes
    // per vector and step through the flat vectors array by 256.
    EyeTreeLearner::Samples s;
    // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
    // vectors on every platform. Tests pass different seeds where they need fresh data.
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(256);
    for (int i = 0; i < n; ++i) {
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(rng() & 255u);
        s.add(v.data(), static_cast<unsigned char>(rule(v.data())));
    }
    return s;
}

// Children lie side by side, at child and child + 1, so one index describes both. The root can't
// be anyone's child, which leaves 0 free to mark a leaf. A lone root gives 0, a root with two
// leaves gives 1.
int depth_of(const TreeClassifier<unsigned char>& t, std::size_t node = 0)
{
    const auto& n = t.nodes[node];
    if (n.child == 0)
        return 0;
    return 1 + std::max(depth_of(t, n.child), depth_of(t, n.child + 1));
}

// Random wide samples: `width`-byte vectors, targets from `add`.
EyeTreeLearner::Samples wide_samples(std::size_t width, std::uint32_t seed, int n,
                                     const std::function<void(EyeTreeLearner::Samples&, const unsigned char*)>& add)
{
    EyeTreeLearner::Samples s;
    // add gets a bare pointer without a length, so the width has to be in the set before the first
    // vector goes in.
    s.width = width;
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(width);
    for (int i = 0; i < n; ++i) {
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(rng() & 255u);
        add(s, v.data());
    }
    return s;
}

EyeTreeLearner::Settings wide_settings(int depth)
{
    EyeTreeLearner::Settings settings;
    settings.max_depth = depth;
    settings.min_leaf = 5;
    settings.subsample = 1.0;
    // Higher than the widths of 600 and 400 used below, so this limit does not keep the learner
    // from features such as 517.
    settings.no_features = 65535;
    return settings;
}

// The rule serves twice, to make the training targets and to make the answers for fresh vectors.
// The bound is a mean, so a threshold one step off is tolerated as long as few vectors fall in the
// gap.
struct RuleCase {
    const char* name;
    std::function<int(const unsigned char*)> rule;
    double max_mean_error;  // on fresh vectors, in target units
};

TEST(EyeTreeLearnerTest, TreesLearnRulesAndReadBackThroughTheDetectorsReader)
{
    // Thresholds on one or two features, and a linear ramp of a feature
    // (256 levels in at most 2^8 leaves: each leaf spans about one step).
    const RuleCase cases[] = {
        {"one threshold", [](const unsigned char* v) { return v[7] > 100 ? 255 : 0; }, 1.0},
        {"feature 254", [](const unsigned char* v) { return v[254] <= 30 ? 200 : 10; }, 1.0},
        {"two features", [](const unsigned char* v) { return v[3] > 128 && v[200] < 64 ? 255 : 0; }, 2.0},
        {"ramp", [](const unsigned char* v) { return v[42]; }, 4.0},
    };
    EyeTreeLearner::Settings settings;
    settings.max_depth = 8;
    settings.min_leaf = 5;
    settings.subsample = 1.0;
    const EyeTreeLearner learner(settings);
    for (const RuleCase& c : cases) {
        // Seed 1 here and seed 2 for the test vectors below: the error is measured on vectors the
        // tree has not seen, so memorising the training set would not pass.
        const EyeTreeLearner::Samples train = make_samples(20000, 1, c.rule);
        const TreeClassifier<unsigned char> tree = learner.grow(train, 7);
        ASSERT_FALSE(tree.empty()) << c.name;
        const std::vector<unsigned char> bytes = EyeTreeLearner::s_file_bytes(tree);
        TreeClassifier<unsigned char> read;
        ASSERT_TRUE(IrisDetector::readTree(read, bytes.data(), bytes.size())) << c.name;
        const EyeTreeLearner::Samples test = make_samples(2000, 2, c.rule);
        double error = 0;
        for (std::size_t i = 0; i < test.no_samples(); ++i) {
            const unsigned char* v = &test.vectors[i * 256];
            const int a = tree.evaluate(v), b = read.evaluate(v);
            // The written and reread tree must agree exactly on each vector, whatever the learning
            // error is. This separates a fault in the file format from a poorly learned rule,
            // which only the mean below shows.
            ASSERT_EQ(a, b) << c.name;
            error += std::abs(a - test.targets[i]);
        }
        // For the one-threshold rule a wrong side costs 255, so 7 wrong vectors of 2000 give 0.89
        // and pass, while 8 give 1.02 and fail.
        EXPECT_LE(error / test.no_samples(), c.max_mean_error) << c.name;
    }
}

TEST(EyeTreeLearnerTest, DepthLeafSizeAndFeatureRangeAreKept)
{
    struct Limits {
        int depth, leaf, features;
    };
    // Each row presses on another limit: depth 0 allows only the root, 200 samples a leaf allows
    // at most 15 leaves out of 3000 samples, and 10 features rule out v[250], although the target
    // depends on it.
    const Limits limits[] = {{0, 1, 255}, {3, 1, 255}, {6, 200, 255}, {8, 5, 10}};
    const EyeTreeLearner::Samples s = make_samples(3000, 3, [](const unsigned char* v) { return (v[1] + v[250]) / 2; });
    for (const Limits& l : limits) {
        EyeTreeLearner::Settings settings;
        settings.max_depth = l.depth;
        settings.min_leaf = l.leaf;
        settings.no_features = l.features;
        settings.subsample = 1.0;
        const TreeClassifier<unsigned char> t = EyeTreeLearner(settings).grow(s, 1);
        ASSERT_FALSE(t.empty());
        EXPECT_LE(depth_of(t), l.depth);
        // Count the samples reaching each leaf.
        std::vector<int> reach(t.nodes.size(), 0);
        for (std::size_t i = 0; i < s.no_samples(); ++i) {
            const unsigned char* v = &s.vectors[i * 256];
            // The walk is done by hand so that the leaf's index is known, not just its answer. In
            // an inner node value is the threshold, and only a greater byte goes right: with
            // threshold 100, a byte of 100 goes to child and 101 to child + 1.
            std::size_t n = 0;
            while (t.nodes[n].child != 0) {
                EXPECT_LT(t.nodes[n].feature, l.features);
                n = t.nodes[n].child + (v[t.nodes[n].feature] > t.nodes[n].value ? 1 : 0);
            }
            ++reach[n];
        }
        // Only leaves are counted in reach, so inner nodes stay at 0 and must be passed over here.
        for (std::size_t n = 0; n < t.nodes.size(); ++n)
            if (t.nodes[n].child == 0) {
                EXPECT_GE(reach[n], l.leaf) << "depth " << l.depth << " leaf " << l.leaf;
            }
    }
}

TEST(EyeTreeLearnerTest, ConstantTargetsGiveOneLeaf)
{
    const EyeTreeLearner::Samples s = make_samples(500, 4, [](const unsigned char*) { return 93; });
    const TreeClassifier<unsigned char> t = EyeTreeLearner(EyeTreeLearner::Settings()).grow(s, 1);
    ASSERT_EQ(t.nodes.size(), 1u);
    EXPECT_EQ(t.nodes[0].value, 93);
    // A leaf is written as code 0 followed by its value. Split codes are feature + 1, which keeps
    // 0 free for leaves.
    EXPECT_EQ(EyeTreeLearner::s_file_bytes(t), (std::vector<unsigned char>{0, 93}));
}

TEST(EyeTreeLearnerTest, SameSeedSameBytesOtherSeedOtherSubsample)
{
    // XOR with an independent uniform byte is uniform again, so one threshold on v[9] or v[11]
    // tells nothing about the target. The first splits then hang on chance differences in the
    // samples drawn, which makes the tree sensitive to the seed.
    const EyeTreeLearner::Samples s = make_samples(4000, 5, [](const unsigned char* v) { return v[9] ^ v[11]; });
    EyeTreeLearner::Settings settings;
    settings.subsample = 0.5;
    const EyeTreeLearner learner(settings);
    // One learner grows all three trees, so the equality below also shows that an earlier grow
    // leaves nothing behind that changes a later one.
    const std::vector<unsigned char> a = EyeTreeLearner::s_file_bytes(learner.grow(s, 11));
    EXPECT_EQ(a, EyeTreeLearner::s_file_bytes(learner.grow(s, 11)));
    EXPECT_NE(a, EyeTreeLearner::s_file_bytes(learner.grow(s, 12)));
}

TEST(EyeTreeLearnerTest, MismatchedSamplesGiveAnEmptyTree)
{
    EyeTreeLearner::Samples s = make_samples(10, 6, [](const unsigned char* v) { return v[0]; });
    // Now 11 targets stand against 10 vectors.
    s.targets.push_back(1);
    EXPECT_TRUE(EyeTreeLearner(EyeTreeLearner::Settings()).grow(s, 1).empty());
    // A set without any samples is consistent, unlike the one above, and gives a single node
    // instead of a tree without nodes.
    EXPECT_TRUE(EyeTreeLearner(EyeTreeLearner::Settings()).grow(EyeTreeLearner::Samples(), 1).nodes.size() == 1);
}

}  // namespace

TEST(EyeTreeLearnerTest, WideTreesTestFeaturesPastTheByteRange)
{
    // 600-byte vectors; the rule on feature 517. The 16-bit file read back
    // by the detector's reader answers alike.
    const std::size_t W = 600;
    const auto rule = [](const unsigned char* x) { return x[517] > 90 ? 230 : 20; };
    const EyeTreeLearner::Samples s = wide_samples(W, 11, 4000, [&](EyeTreeLearner::Samples& to, const unsigned char* v) {
        to.add(v, static_cast<unsigned char>(rule(v)));
    });
    const EyeTreeLearner::Settings settings = wide_settings(3);
    std::mt19937 rng(13);
    std::vector<unsigned char> v(W);
    const TreeClassifier<unsigned short> tree = EyeTreeLearner(settings).grow_wide(s, 1);
    // A root and two leaves are the least that can hold the rule. The check comes first because
    // the next lines read the root as a split.
    ASSERT_GE(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].feature, 517);
    // Among 4000 vectors about 16 have the byte 90 and as many 91, so in practice no other
    // threshold separates the two targets.
    EXPECT_EQ(tree.nodes[0].value, 90);
    const std::vector<unsigned char> bytes = EyeTreeLearner::s_file_bytes(tree);
    // Two bytes of code and one of value per node, against one and one in the byte trees.
    ASSERT_EQ(bytes.size(), 3 * tree.nodes.size());
    // 518 is stored as 6, then 2: 6 + 256 * 2.
    EXPECT_EQ(bytes[0] + 256 * bytes[1], 518);  // code = feature + 1, little-endian
    TreeClassifier<unsigned short> read;
    ASSERT_TRUE(IrisDetector::readTree(read, bytes.data(), bytes.size()));
    for (int i = 0; i < 500; ++i) {
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(rng() & 255u);
        // Wide trees ask for features through a callable instead of a pointer. It holds v by
        // reference, so it sees the vector just drawn.
        const auto feature = [&](unsigned short f) { return v[f]; };
        ASSERT_EQ(read.evaluate(feature), rule(v.data()));
    }
    // Byte trees refuse vectors of another width.
    EXPECT_TRUE(EyeTreeLearner(settings).grow(s, 1).empty());
}

TEST(EyeTreeLearnerTest, PairsShareOneShapeAndSplitOnBothTargets)
{
    // Target 1 depends on feature 5 alone, target 2 on feature 300 alone:
    // a depth-2 pair must split on both, and each tree's leaves give its
    // own target.
    const std::size_t W = 400;
    const EyeTreeLearner::Samples s = wide_samples(W, 12, 6000, [](EyeTreeLearner::Samples& to, const unsigned char* v) {
        to.add_pair(v, v[5] > 128 ? 200 : 50, v[300] > 64 ? 180 : 70);
    });
    const EyeTreeLearner::Settings settings = wide_settings(2);
    std::mt19937 rng(14);
    std::vector<unsigned char> v(W);
    TreeClassifier<unsigned short> second;
    const TreeClassifier<unsigned short> first = EyeTreeLearner(settings).grow_wide_pair(s, 1, &second);
    // The loop below indexes both trees with one k, so the sizes have to match before it starts.
    ASSERT_EQ(first.nodes.size(), second.nodes.size());
    // A full tree of depth 2 has 1 + 2 + 4 nodes. Fewer would mean that some branch never split on
    // the second feature.
    ASSERT_EQ(first.nodes.size(), 7u);
    for (std::size_t k = 0; k < first.nodes.size(); ++k) {
        EXPECT_EQ(first.nodes[k].child, second.nodes[k].child);
        // Leaves are left out of the feature comparison, since only splits use a feature. Their
        // values differ by design, each tree holding its own target.
        if (first.nodes[k].child != 0) {
            EXPECT_EQ(first.nodes[k].feature, second.nodes[k].feature);
        }
    }
    for (int i = 0; i < 500; ++i) {
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(rng() & 255u);
        const auto feature = [&](unsigned short f) { return v[f]; };
        // Exact equality is possible because the two splits make four groups, and in each group
        // both targets are constant.
        EXPECT_EQ(first.evaluate(feature), v[5] > 128 ? 200 : 50);
        EXPECT_EQ(second.evaluate(feature), v[300] > 64 ? 180 : 70);
    }
    // Without second targets a pair is refused.
    EyeTreeLearner::Samples single;
    // With the width set and one proper vector added, the missing second target is what remains to
    // be refused.
    single.width = W;
    single.add(v.data(), 3);
    EXPECT_TRUE(EyeTreeLearner(settings).grow_wide_pair(single, 1, &second).empty());
}
