// The eye detector's tree-file reader over arbitrary bytes: read as a
// 16-bit and as an 8-bit tree, from memory and from a file, it must answer
// false with an empty tree or give a tree whose every inner node's children
// lie inside it, which then evaluates random vectors without reading past
// its nodes (a 256-byte vector for the 8-bit tree, any index for the 16-bit
// one); an accepted 16-bit tree also runs on the difference features of a
// small picture (the orientation stage's settings), where any feature index
// must read a byte of the picture's planes or 0. Shared by the harness and
// the test that replays its corpus.
#pragma once

#include "EyeFinder/DiffFeatures/DiffFeatures.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "EyeFinder/Trees/Trees.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fuzz_eye_tree_detail {

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_eye_tree: %s\n", what);
        std::abort();
    }
}

template <typename T>
void check_tree(const TreeClassifier<T>& tree, bool ok, std::size_t size)
{
    if (!ok) {
        check(tree.empty(), "a refused file left nodes");
        return;
    }
    check(!tree.empty(), "an accepted file gave no nodes");
    check(tree.nodes.size() * (sizeof(T) + 1) == size, "nodes do not cover the file");
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const auto& n = tree.nodes[i];
        if (n.child != 0)
            check(n.child > i && n.child + 1 < tree.nodes.size(), "a child outside the tree");
    }
    std::mt19937 rng(static_cast<unsigned>(size));
    std::vector<unsigned char> v(256);
    for (int trial = 0; trial < 16; ++trial) {
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(rng());
        if (sizeof(T) == 1)
            (void)tree.evaluate(v.data());
        else
            (void)tree.evaluate([&v](T i) { return v[i % 256]; });
    }
}

// A 13 x 9 noise picture's difference features, built once.
inline const IrisDetector::DiffFeatures& small_features()
{
    static const IrisDetector::DiffFeatures features = [] {
        cv::Mat picture(9, 13, CV_8UC3);
        cv::RNG rng(5);
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
        return IrisDetector::DiffFeatures(picture, false, IrisDetector::defaultParameters.orientation.diffFeatures,
                                          cv::Rect(), cv::Mat());
    }();
    return features;
}

inline void check_on_features(const TreeClassifier<unsigned short>& tree, bool ok)
{
    if (!ok)
        return;
    const IrisDetector::DiffFeatures& f = small_features();
    const std::vector<unsigned char> extra{1};
    for (int y = 0; y < 9; y += 4)
        for (int x = 0; x < 13; x += 6)
            for (int variant = 0; variant < 2; ++variant)
                (void)tree.evaluate([&](unsigned short i) { return f.featureValue(x, y, i, variant, extra); });
}

inline void check_on_features(const TreeClassifier<unsigned char>&, bool) {}

template <typename T>
void run(const uint8_t* data, std::size_t size, const std::string& path)
{
    TreeClassifier<T> from_memory;
    const bool ok = IrisDetector::readTree(from_memory, data, size);
    check_tree(from_memory, ok, size);
    check_on_features(from_memory, ok);
    TreeClassifier<T> from_file;
    const bool file_ok = IrisDetector::readTree(from_file, path);
    check(file_ok == ok, "the file and the bytes disagree");
    check(from_file.nodes.size() == from_memory.nodes.size(), "the file and the bytes give different trees");
}

}  // namespace fuzz_eye_tree_detail

inline void fuzz_eye_tree_one(const uint8_t* data, std::size_t size, const std::string& folder)
{
    const std::string path = folder + "/t.tree";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fuzz_eye_tree_detail::run<unsigned short>(data, size, path);
    fuzz_eye_tree_detail::run<unsigned char>(data, size, path);
}
