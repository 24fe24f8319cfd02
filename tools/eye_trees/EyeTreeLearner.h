// EyeTreeLearner: grows one byte regression tree of the eye detector's
// kind (TreeClassifier<unsigned char>: features 0 .. 254 of 256-byte
// vectors, byte thresholds, byte leaves) from samples and writes it as a
// tree file (EyeFinder/Trees/Trees.h: breadth-first (code, value) records,
// code 0 a leaf, code f + 1 a test of feature f). The wide form grows the
// orientation stage's unsigned short trees the same way, on vectors of any
// width (the difference features a tree may ask for, computed beforehand).
//
// The growth is greedy and exact on bytes: at every node each candidate
// feature's 256-bin histogram of target sums gives the best threshold by
// the squared-error decrease; a node becomes a leaf (the rounded mean
// target) at the depth limit, below twice the leaf size or when no split
// lowers the error. Ties go to the lower feature, then the lower threshold,
// so a tree depends on its samples and its seed alone.
#pragma once

#include "EyeFinder/Trees/TreeClassifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EyeTrees {

class EyeTreeLearner
{
public:
    // One training vector (256 bytes) and its target byte.
    struct Samples {
        std::vector<unsigned char> vectors;  // no_samples() x width
        std::vector<unsigned char> targets;
        std::vector<unsigned char> second_targets;  // a pair's second target (grow_wide_pair), else empty
        std::size_t width = s_vector_bytes;  // bytes per vector
        std::size_t no_samples() const { return targets.size(); }
        // Appends `width` bytes from vector and the target.
        void add(const unsigned char* vector, unsigned char target);
        void add_pair(const unsigned char* vector, unsigned char target, unsigned char second);
    };

    static constexpr int s_vector_bytes = 256;
    static constexpr int s_max_feature = 254;

    struct Settings {
        int max_depth = 8;            // levels of tests below the root
        int min_leaf = 20;            // samples a leaf keeps at least
        int no_features = 255;        // features 0 .. no_features - 1 are tried
        double subsample = 0.7;       // share of the samples drawn (without replacement) per tree
    };

    explicit EyeTreeLearner(const Settings& settings);

    // A tree on the subsample of `samples` that `seed` draws (byte trees:
    // 256-byte vectors; wide trees: features 0 .. min(width, no_features) - 1,
    // no_features not capped at 255).
    TreeClassifier<unsigned char> grow(const Samples& samples, std::uint32_t seed) const;
    TreeClassifier<unsigned short> grow_wide(const Samples& samples, std::uint32_t seed) const;
    // A pair of wide trees of one shape: the splits lower the summed
    // squared error of both targets; the first tree's leaves are the mean
    // targets, *second's the mean second targets.
    TreeClassifier<unsigned short> grow_wide_pair(const Samples& samples, std::uint32_t seed,
                                                  TreeClassifier<unsigned short>* second) const;

    // The tree file's bytes, and the file itself (false with a warning when
    // it cannot be written).
    static std::vector<unsigned char> s_file_bytes(const TreeClassifier<unsigned char>& tree);
    static bool s_write(const TreeClassifier<unsigned char>& tree, const std::string& path);
    static std::vector<unsigned char> s_file_bytes(const TreeClassifier<unsigned short>& tree);
    static bool s_write(const TreeClassifier<unsigned short>& tree, const std::string& path);

private:
    template <typename T>
    TreeClassifier<T> grow_tree(const Samples& samples, std::uint32_t seed, int no_features,
                                TreeClassifier<T>* second) const;
    int wide_features(const Samples& samples) const;
    Settings settings_;
};

}  // namespace EyeTrees
