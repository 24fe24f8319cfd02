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

void EyeTreeLearner::Samples::add(const unsigned char* vector256, unsigned char target)
{
    vectors.insert(vectors.end(), vector256, vector256 + s_vector_bytes);
    targets.push_back(target);
}

EyeTreeLearner::EyeTreeLearner(const Settings& settings) : settings_(settings)
{
    settings_.max_depth = std::max(0, std::min(settings_.max_depth, 20));
    settings_.min_leaf = std::max(1, settings_.min_leaf);
    settings_.no_features = std::max(1, std::min(settings_.no_features, s_max_feature + 1));
    settings_.subsample = std::min(1.0, std::max(0.0, settings_.subsample));
}

namespace {

struct Pending {
    std::size_t node;
    std::size_t begin, end;  // range of the index array
    int depth;
};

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
    using Node = TreeClassifier<unsigned char>::Node;
    TreeClassifier<unsigned char> tree;
    const std::size_t n_all = samples.no_samples();
    if (samples.vectors.size() != n_all * s_vector_bytes) {
        VWarn("EyeTreeLearner::grow -- the vectors and the targets differ in number\n");
        return tree;
    }
    // The subsample: a seeded shuffle's first share, put back in sample
    // order so the histograms add in the same order on every run.
    std::vector<std::uint32_t> index(n_all);
    std::iota(index.begin(), index.end(), 0u);
    std::mt19937 rng(seed);
    for (std::size_t i = n_all; i > 1; --i)
        std::swap(index[i - 1], index[rng() % i]);
    const std::size_t n = n_all == 0 ? 0 : std::max<std::size_t>(1, static_cast<std::size_t>(settings_.subsample * n_all));
    index.resize(n);
    std::sort(index.begin(), index.end());

    tree.nodes.push_back(Node{});
    std::deque<Pending> queue{{0, 0, n, 0}};
    const int F = settings_.no_features;
    const std::size_t min_leaf = static_cast<std::size_t>(settings_.min_leaf);
    std::vector<double> sums(static_cast<std::size_t>(F) * 256);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(F) * 256);
    const unsigned char* V = samples.vectors.data();
    const unsigned char* T = samples.targets.data();
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        const std::size_t count = p.end - p.begin;
        tree.nodes[p.node].value = mean_byte(samples.targets, index, p.begin, p.end);
        if (p.depth >= settings_.max_depth || count < 2 * min_leaf)
            continue;
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(counts.begin(), counts.end(), 0u);
        double total = 0;
        for (std::size_t i = p.begin; i < p.end; ++i) {
            const unsigned char* v = V + static_cast<std::size_t>(index[i]) * s_vector_bytes;
            const double t = T[index[i]];
            total += t;
            for (int f = 0; f < F; ++f) {
                const std::size_t cell = static_cast<std::size_t>(f) * 256 + v[f];
                sums[cell] += t;
                ++counts[cell];
            }
        }
        const double base = total * total / static_cast<double>(count);
        double best_gain = 1e-9 * static_cast<double>(count);
        int best_f = -1, best_t = 0;
        for (int f = 0; f < F; ++f) {
            double sl = 0;
            std::size_t nl = 0;
            const double* s = &sums[static_cast<std::size_t>(f) * 256];
            const std::uint32_t* c = &counts[static_cast<std::size_t>(f) * 256];
            for (int t = 0; t < 255; ++t) {
                sl += s[t];
                nl += c[t];
                if (c[t] == 0 || nl < min_leaf)
                    continue;
                const std::size_t nr = count - nl;
                if (nr < min_leaf)
                    break;
                const double sr = total - sl;
                const double gain = sl * sl / static_cast<double>(nl) + sr * sr / static_cast<double>(nr) - base;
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
                                                   return V[static_cast<std::size_t>(k) * s_vector_bytes + best_f] <=
                                                          best_t;
                                               });
        const std::size_t split = static_cast<std::size_t>(mid - index.begin());
        const std::size_t child = tree.nodes.size();
        Node& node = tree.nodes[p.node];
        node.child = child;
        node.feature = static_cast<unsigned char>(best_f);
        node.value = static_cast<unsigned char>(best_t);
        tree.nodes.push_back(Node{});
        tree.nodes.push_back(Node{});
        queue.push_back({child, p.begin, split, p.depth + 1});
        queue.push_back({child + 1, split, p.end, p.depth + 1});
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

bool EyeTreeLearner::s_write(const TreeClassifier<unsigned char>& tree, const std::string& path)
{
    const std::vector<unsigned char> bytes = s_file_bytes(tree);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out || bytes.empty()) {
        VWarn("EyeTreeLearner::s_write -- cannot write the tree file\n");
        return false;
    }
    return true;
}

}  // namespace EyeTrees
