// The random field's model reader over arbitrary bytes: the input is read
// as a model document for three classes; a model that loads must have a
// contrast weight that is finite and not negative, and when it can label,
// three fixed superpixels (each the others' neighbours) are labelled from
// rows of its feature count, every label one of the three classes. Shared
// by the harness and the test that replays its corpus.
#pragma once

#include "SkinHairFinder/Learning/LearningLog.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// True when the model loaded and labelled the three superpixels.
inline bool fuzz_crf_model_one(const uint8_t* data, size_t size)
{
    using namespace SkinHair;
    const int verbosity = LearningLog::inq_verbosity();
    LearningLog::set_verbosity(0);  // the reader's warnings are expected here
    CrfParams crf;
    crf.features_mode = 1;
    CrfSegmentator s(FeatureParams(), crf, forest(2), forest(2));
    const bool loaded = s.read_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xml");
    if (loaded && (!std::isfinite(s.contrastWeight) || s.contrastWeight < 0.0)) {
        std::fprintf(stderr, "fuzz_crf_model: a loaded model has a negative or non-finite contrast weight\n");
        std::abort();
    }
    bool labelled = false;
    if (loaded && s.inq_loaded()) {
        const size_t f = size_t(s.unaryModel.no_features());
        CrfSegmentator::Rows rows(3, std::vector<double>(f));
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < f; ++j)
                rows[i][j] = double(int((i * 7 + j * 3) % 11) - 5) * 0.25;
        const CrfSegmentator::Neighbours neighbours = {{1, 2, 1, 2, 1, 2}, {0, 2, 0, 2, 0, 2}, {0, 1, 0, 1, 0, 1}};
        CrfSegmentator::Rows costs;
        std::vector<int> labels;
        if (s.unary_costs(costs, rows) && s.infer_spx_labels(labels, costs, neighbours)) {
            if (labels.size() != 3) {
                std::fprintf(stderr, "fuzz_crf_model: not one label per superpixel\n");
                std::abort();
            }
            for (int l : labels)
                if (l < 0 || l > 2) {
                    std::fprintf(stderr, "fuzz_crf_model: label %d of three classes\n", l);
                    std::abort();
                }
            labelled = true;
        }
    }
    LearningLog::set_verbosity(verbosity);
    return labelled;
}
