// The landmark model file harness's seeds (files our writer reproduces byte
// for byte: the struct-packed records of the model-file tests) and its
// findings go through the reader and one update per model on every test
// run; cut and flipped seeds too. An inconsistency aborts.
#include "fuzz/fuzz_landmark_model_file.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

TEST(LandmarkModelFuzzCorpus, SeedsAndFindingsReadSafely)
{
    EXPECT_GE(visiontest::replay_fuzz_inputs_through_file("fuzz_landmark_model_file", fuzz_landmark_model_file_one),
              5);
}

TEST(LandmarkModelFuzzCorpus, CutAndFlippedSeedsReadSafely)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    visiontest::Messages quiet;
    int runs = 0;
    visiontest::replay_fuzz_inputs("fuzz_landmark_model_file", [&](const QByteArray& seed) {
        for (int n = 0; n <= seed.size(); n += 37, ++runs)
            fuzz_landmark_model_file_one(visiontest::fuzz_bytes(seed), static_cast<size_t>(n), path);
        for (int i = 0; i < seed.size(); i += 47, ++runs) {
            QByteArray b = seed;
            b[i] = static_cast<char>(b[i] ^ 0x41);
            fuzz_landmark_model_file_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), path);
        }
    });
    EXPECT_GT(runs, 50);
}
