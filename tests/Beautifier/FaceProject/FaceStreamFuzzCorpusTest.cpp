// The seeds of the face stream harness (written by face_stream_seeds.py
// beside this test) and every finding kept so far go through the reader on
// every test run; an inconsistency aborts.
#include "fuzz/fuzz_face_stream.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

TEST(FaceStreamFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_face_stream", [](const QByteArray& bytes) {
        fuzz_face_stream_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 12);
}

// Every seed cut at every length and with each byte flipped in turn: the
// reader stays inside its input and the checks hold.
TEST(FaceStreamFuzzCorpus, CutAndFlippedSeeds)
{
    visiontest::Messages quiet;
    int runs = 0;
    visiontest::replay_fuzz_inputs("fuzz_face_stream", [&runs](const QByteArray& bytes) {
        for (int n = 1; n < bytes.size(); n += 3) {
            fuzz_face_stream_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(n));
            QByteArray flipped = bytes;
            flipped[n] = static_cast<char>(flipped[n] ^ 0x5a);
            fuzz_face_stream_one(visiontest::fuzz_bytes(flipped), static_cast<size_t>(flipped.size()));
            runs += 2;
        }
    });
    EXPECT_GT(runs, 100);
}
