// The seeds of the presets harnesses (written by presets_seeds.py beside
// this test, and the built-in index) and every finding kept so far go
// through the readers on every test run; an inconsistency aborts.
#include "fuzz/fuzz_presets_index.h"
#include "fuzz/fuzz_session_presets.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

// Replays each index seed whole, then damaged at every odd offset: cut to that length, and at full
// length with that one byte changed. The counts at the end fail the test if the replay had few or
// no seeds to work on.
TEST(PresetsFuzzCorpus, IndexSeedsCutAndFlipped)
{
    visiontest::Messages quiet;
    int runs = 0;
    const int files = visiontest::replay_fuzz_inputs("fuzz_presets_index", [&runs](const QByteArray& bytes) {
        fuzz_presets_index_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
        // A 7-byte seed gives n = 1, 3, 5, so six damaged runs; one of a single byte or none is
        // replayed whole only.
        for (int n = 1; n < bytes.size(); n += 2) {
            fuzz_presets_index_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(n));
            QByteArray flipped = bytes;
            // XOR with a non-zero value always changes the byte, and the write detaches the copy,
            // so bytes stays intact for later offsets.
            flipped[n] = static_cast<char>(flipped[n] ^ 0x5a);
            fuzz_presets_index_one(visiontest::fuzz_bytes(flipped), static_cast<size_t>(flipped.size()));
            runs += 2;
        }
    });
    EXPECT_GE(files, 6);
    EXPECT_GT(runs, 100);
}

TEST(PresetsFuzzCorpus, SessionSeedsCutAndFlipped)
{
    visiontest::Messages quiet;
    int runs = 0;
    const int files = visiontest::replay_fuzz_inputs("fuzz_session_presets", [&runs](const QByteArray& bytes) {
        fuzz_session_presets_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
        // The wider step means fewer runs: a 12-byte seed is damaged at 1, 6 and 11.
        for (int n = 1; n < bytes.size(); n += 5) {
            fuzz_session_presets_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(n));
            QByteArray flipped = bytes;
            flipped[n] = static_cast<char>(flipped[n] ^ 0x5a);
            fuzz_session_presets_one(visiontest::fuzz_bytes(flipped), static_cast<size_t>(flipped.size()));
            runs += 2;
        }
    });
    EXPECT_GE(files, 5);
    // Whole replays are not counted, so this needs at least 11 damaged offsets over all seeds.
    EXPECT_GT(runs, 20);
}
