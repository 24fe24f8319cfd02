/*
 * Grows regression trees over byte vectors and turns them into file bytes. The public grow
 * functions settle the feature count and hand over to grow_tree, which draws a subsample of
 * indices and splits index ranges from a queue until none can be split. A node's samples are one
 * contiguous range of the index array, so partitioning it in place hands each child its share. The
 * queue's first-in, first-out order fixes the node order, and the file bytes rely on it because
 * the records hold no child positions.
 */
#include "tools/eye_trees/EyeTreeLearner.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <numeric>
#include <random>

namespace EyeTrees {

// Copies width bytes, so width must be set before the first call and stay the same afterwards. The
// pointer must not lead into vectors itself, which may move as it grows.
void EyeTreeLearner::Samples::add(const unsigned char* vector, unsigned char target)
{
    vectors.insert(vectors.end(), vector, vector + width);
    targets.push_back(target);
}

// Keeps second_targets in step with targets. Mixing add and add_pair in one set leaves the lengths
// unequal, and grow_tree then refuses to grow a pair.
void EyeTreeLearner::Samples::add_pair(const unsigned char* vector, unsigned char target, unsigned char second)
{
    add(vector, target);
    second_targets.push_back(second);
}

EyeTreeLearner::EyeTreeLearner(const Settings& settings) : settings_(settings)
{
    settings_.max_depth = std::max(0, std::min(settings_.max_depth, 20));
    // At least one sample on either side of a split keeps the divisions by nl and nr in grow_tree
    // from meeting zero.
    settings_.min_leaf = std::max(1, settings_.min_leaf);
    // 65535 features have the numbers 0 to 65534, so the wide file's code, feature + 1, still fits
    // in two bytes.
    settings_.no_features = std::max(1, std::min(settings_.no_features, 65535));
    settings_.subsample = std::min(1.0, std::max(0.0, settings_.subsample));
}

namespace {

struct Pending {
    std::size_t node;
    std::size_t begin, end;  // range of the index array
    int depth;
};

// Rounds the mean to nearest, halves up, in whole numbers: a sum of 5 over 2 samples gives (10 +
// 2) / 4 = 3. An empty range gives 127, so a tree grown from no samples is a single leaf of 127.
unsigned char mean_byte(const std::vector<unsigned char>& targets, const std::vector<std::uint32_t>& index,
                        std::size_t begin, std::size_t end)
{
    if (end <= begin)
        return 127;
    std::uint64_t s = 0;
    for (std::size_t i = begin; i < end; ++i)
        s += targets[index[i]];
    const std::uint64_t n = end - begin;
    return static_cast<unsigned char>(std::min<std::uint64_t>(255, (2 * s + n) / (2 * n)));
}

}  // namespace

TreeClassifier<unsigned char> EyeTreeLearner::grow(const Samples& samples, std::uint32_t seed) const
{
    if (samples.width != s_vector_bytes) {
        VWarn("EyeTreeLearner::grow -- byte trees need 256-byte vectors\n");
        return TreeClassifier<unsigned char>();
    }
    // The cap of 255 features keeps feature + 1 within the byte file's one-byte code.
    return grow_tree<unsigned char>(samples, seed, std::min(settings_.no_features, s_max_feature + 1), nullptr);
}

int EyeTreeLearner::wide_features(const Samples& samples) const
{
    // The minimum is taken before the cast, so a very large width cannot overflow int. The result
    // never passes width, as grow_tree needs when it reads v[f].
    return std::min(settings_.no_features, static_cast<int>(std::min<std::size_t>(samples.width, 65535)));
}

TreeClassifier<unsigned short> EyeTreeLearner::grow_wide(const Samples& samples, std::uint32_t seed) const
{
    return grow_tree<unsigned short>(samples, seed, wide_features(samples), nullptr);
}

TreeClassifier<unsigned short> EyeTreeLearner::grow_wide_pair(const Samples& samples, std::uint32_t seed,
                                                              TreeClassifier<unsigned short>* second) const
{
    // A non-null pointer is what makes grow_tree weigh both targets, so a caller without use for
    // the second tree still gets the pair's splits.
    TreeClassifier<unsigned short> scratch;
    return grow_tree<unsigned short>(samples, seed, wide_features(samples), second ? second : &scratch);
}

template <typename Code>
TreeClassifier<Code> EyeTreeLearner::grow_tree(const Samples& samples, std::uint32_t seed, int no_features,
                                               TreeClassifier<Code>* second) const
{
    using Node = typename TreeClassifier<Code>::Node;
    TreeClassifier<Code> tree;
    const std::size_t n_all = samples.no_samples();
    const std::size_t W = samples.width;
    const bool pair = second != nullptr;
    if (pair)
        second->clear();
    if (W == 0 || no_features < 1 || samples.vectors.size() != n_all * W ||
        (pair && samples.second_targets.size() != n_all)) {
        VWarn("EyeTreeLearner::grow -- the vectors and the targets differ in number\n");
        return tree;
    }
    // The subsample: a seeded shuffle's first share, put back in sample
    // order so the histograms add in the same order on every run.
    std::vector<std::uint32_t> index(n_all);
    // The generator's raw output is used because the standard fixes mt19937's sequence but not how
    // std::shuffle uses it.
    std::iota(index.begin(), index.end(), 0u);
    std::mt19937 rng(seed);
    for (std::size_t i = n_all; i > 1; --i)
        std::swap(index[i - 1], index[rng() % i]);
    // The share is cut down to whole samples, yet at least one is drawn: 0.5 of 5 gives 2, and 0.0
    // of 5 gives 1.
    const std::size_t n = n_all == 0 ? 0 : std::max<std::size_t>(1, static_cast<std::size_t>(settings_.subsample * n_all));
    index.resize(n);
    std::sort(index.begin(), index.end());

    // The root sits at index 0 and is no node's child, which leaves child == 0 free to mark a
    // leaf.
    tree.nodes.push_back(Node{});
    std::deque<Pending> queue{{0, 0, n, 0}};
    const int F = no_features;
    const std::size_t min_leaf = static_cast<std::size_t>(settings_.min_leaf);
    std::vector<double> sums(static_cast<std::size_t>(F) * 256);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(F) * 256);
    std::vector<double> sums2(pair ? static_cast<std::size_t>(F) * 256 : 0);
    std::vector<unsigned char> values2(1, 127);
    const unsigned char* V = samples.vectors.data();
    const unsigned char* T = samples.targets.data();
    const unsigned char* T2 = pair ? samples.second_targets.data() : nullptr;
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        const std::size_t count = p.end - p.begin;
        // Each node starts as a leaf with its mean; the threshold replaces the value if a split is
        // found.
        tree.nodes[p.node].value = mean_byte(samples.targets, index, p.begin, p.end);
        if (pair)
            values2[p.node] = mean_byte(samples.second_targets, index, p.begin, p.end);
        if (p.depth >= settings_.max_depth || count < 2 * min_leaf)
            continue;
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(sums2.begin(), sums2.end(), 0.0);
        std::fill(counts.begin(), counts.end(), 0u);
        double total = 0, total2 = 0;
        for (std::size_t i = p.begin; i < p.end; ++i) {
            const unsigned char* v = V + static_cast<std::size_t>(index[i]) * W;
            const double t = T[index[i]];
            total += t;
            for (int f = 0; f < F; ++f) {
                const std::size_t cell = static_cast<std::size_t>(f) * 256 + v[f];
                sums[cell] += t;
                ++counts[cell];
            }
            if (pair) {
                const double t2 = T2[index[i]];
                total2 += t2;
                for (int f = 0; f < F; ++f)
                    sums2[static_cast<std::size_t>(f) * 256 + v[f]] += t2;
            }
        }
        // A pair's splits lower the sum of both squared errors.
        const double base = (total * total + total2 * total2) / static_cast<double>(count);
        // The targets' own squares cancel out, so sums squared over counts suffice. Targets 0, 0,
        // 255, 255 give a base of 510 * 510 / 4 = 65025; parting them 2 and 2 gives 130050, a gain
        // of 65025. The small floor, growing with the count, keeps rounding noise from passing for
        // a gain.
        double best_gain = 1e-9 * static_cast<double>(count);
        int best_f = -1, best_t = 0;
        for (int f = 0; f < F; ++f) {
            double sl = 0;
            std::size_t nl = 0;
            const double* s = &sums[static_cast<std::size_t>(f) * 256];
            const double* s2 = pair ? &sums2[static_cast<std::size_t>(f) * 256] : nullptr;
            double sl2 = 0;
            const std::uint32_t* c = &counts[static_cast<std::size_t>(f) * 256];
            // Threshold 255 is left out because it would send every sample to the left.
            for (int t = 0; t < 255; ++t) {
                sl += s[t];
                if (pair)
                    sl2 += s2[t];
                nl += c[t];
                // An empty bin parts the samples just as the threshold before it did.
                if (c[t] == 0 || nl < min_leaf)
                    continue;
                const std::size_t nr = count - nl;
                // The right side only shrinks as t rises, so no later threshold can pass.
                if (nr < min_leaf)
                    break;
                const double sr = total - sl, sr2 = total2 - sl2;
                const double gain = (sl * sl + sl2 * sl2) / static_cast<double>(nl) +
                                    (sr * sr + sr2 * sr2) / static_cast<double>(nr) - base;
                if (gain > best_gain) {
                    best_gain = gain;
                    best_f = f;
                    best_t = t;
                }
            }
        }
        if (best_f < 0)
            continue;
        // Partition the range stably: at most the threshold first.
        const auto mid = std::stable_partition(index.begin() + static_cast<std::ptrdiff_t>(p.begin),
                                               index.begin() + static_cast<std::ptrdiff_t>(p.end),
                                               [&](std::uint32_t k) {
                                                   return V[static_cast<std::size_t>(k) * W +
                                                            static_cast<std::size_t>(best_f)] <=
                                                          best_t;
                                               });
        const std::size_t split = static_cast<std::size_t>(mid - index.begin());
        const std::size_t child = tree.nodes.size();
        // The reference holds only until the push_back calls below, which may move the nodes, so
        // the node is filled in first.
        Node& node = tree.nodes[p.node];
        node.child = child;
        node.feature = static_cast<Code>(best_f);
        node.value = static_cast<unsigned char>(best_t);
        tree.nodes.push_back(Node{});
        tree.nodes.push_back(Node{});
        values2.resize(tree.nodes.size(), 127);
        // Both children join at the back, next to each other, so the children of the k-th test,
        // counted from 0, are nodes 2k + 1 and 2k + 2.
        queue.push_back({child, p.begin, split, p.depth + 1});
        queue.push_back({child + 1, split, p.end, p.depth + 1});
    }
    if (pair) {
        second->nodes = tree.nodes;
        for (std::size_t k = 0; k < tree.nodes.size(); ++k)
            if (tree.nodes[k].child == 0)
                second->nodes[k].value = values2[k];
    }
    return tree;
}

std::vector<unsigned char> EyeTreeLearner::s_file_bytes(const TreeClassifier<unsigned char>& tree)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(tree.nodes.size() * 2);
    for (const auto& node : tree.nodes) {
        bytes.push_back(node.child == 0 ? 0 : static_cast<unsigned char>(node.feature + 1));
        bytes.push_back(node.value);
    }
    return bytes;
}

// The code goes low byte first: feature 299 has code 300, written as 44 and then 1.
std::vector<unsigned char> EyeTreeLearner::s_file_bytes(const TreeClassifier<unsigned short>& tree)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(tree.nodes.size() * 3);
    for (const auto& node : tree.nodes) {
        const unsigned code = node.child == 0 ? 0u : static_cast<unsigned>(node.feature) + 1u;
        bytes.push_back(static_cast<unsigned char>(code & 0xffu));
        bytes.push_back(static_cast<unsigned char>(code >> 8));
        bytes.push_back(node.value);
    }
    return bytes;
}

namespace {

bool write_bytes(const std::vector<unsigned char>& bytes, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An empty tree, which the grow functions return for refused input, counts as a failure to
    // write.
    if (!out || bytes.empty()) {
        VWarn("EyeTreeLearner::s_write -- cannot write the tree file\n");
        return false;
    }
    return true;
}

}  // namespace

bool EyeTreeLearner::s_write(const TreeClassifier<unsigned char>& tree, const std::string& path)
{
    return write_bytes(s_file_bytes(tree), path);
}

bool EyeTreeLearner::s_write(const TreeClassifier<unsigned short>& tree, const std::string& path)
{
    return write_bytes(s_file_bytes(tree), path);
}

}  // namespace EyeTrees
