// The seeds of the sparse colour histogram's stream harness, and every
// finding kept so far, go through its reader on every test run; an
// inconsistency aborts.
#include "fuzz/fuzz_sparse_hist_stream.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

TEST(VColorModelSparseHistFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_sparse_hist_stream", [](const QByteArray& b) {
        fuzz_sparse_hist_stream_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()));
    });
    EXPECT_GE(files, 8);
}
