// The seeds of the categorical, factor-analyser and low-rank Gaussian file
// harness, and every finding kept so far, go through its readers on every
// test run; an inconsistency aborts. The seeds are what our writers produce.
#include "fuzz/fuzz_prob_model_files_low_rank.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

namespace {

// Fills in storage order with start + step * i. The seeds are compared byte for byte, so the
// arithmetic counts: 0.1 + 0.1 * 2 differs from the literal 0.3 in its last bit.
VArray values(unsigned int rows, unsigned int cols, double start, double step)
{
    VArray a(rows, cols);
    for (unsigned int i = 0; i < rows * cols; ++i)
        a.inq_data_ptr()[i] = start + step * i;
    return a;
}

// The models the seeds hold.
VProbModelCat seed_categorical()
{
    VProbModelCat m;
    // The four probabilities are 0.1 to 0.4 and add up to 1.
    m.set(values(4, 1, 0.1, 0.1));
    return m;
}

// Four dimensions and two factors: the 4 by 2 array runs from -0.7 to 1.4, and the other two hold
// one value per dimension.
VProbModelFactorAnalyser seed_factor_analyser()
{
    VProbModelFactorAnalyser fa;
    fa.set(values(4, 1, 1.0, 1.0), values(4, 2, -0.7, 0.3), values(4, 1, 0.5, 0.25));
    return fa;
}

// The 2 by 3 array ties the sizes together: its 3 columns match the first two vectors, its 2 rows
// the last.
VProbModelMVarGaussSMW seed_low_rank()
{
    return VProbModelMVarGaussSMW(values(3, 1, 0.5, 1.0), values(3, 1, 1.0, 0.5), values(2, 3, -0.4, 0.3),
                                  values(2, 1, 2.0, 1.0));
}

}  // namespace

TEST(VProbModelLowRankFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_prob_model_files_low_rank", [&](const QByteArray& b) {
        fuzz_prob_model_files_low_rank_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()),
                                           dir.file("in.bin"));
    });
    // Guards against a corpus that is missing or not found, which would otherwise pass with
    // nothing replayed.
    EXPECT_GE(files, 3);
}

// The blocks share one scratch file, so each comparison has to come before the next block
// overwrites it. Each inner scope ends the VFile before its bytes are read.
TEST(VProbModelLowRankFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_prob_model_files_low_rank/";
    const VString again(dir.file("again.bin").c_str());
    {
        VFile f(again, VFile::WRITE);
        ASSERT_TRUE(seed_categorical().write(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + "categorical.bin"));
    {
        VFile f(again, VFile::WRITE);
        // Writing through the file object is checked against a seed of its own, apart from the
        // model's own write above.
        ASSERT_TRUE(f.write(seed_categorical()));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")),
              visiontest::file_bytes(corpus + "categorical_record.bin"));
    {
        VFile f(again, VFile::WRITE);
        ASSERT_TRUE(seed_factor_analyser().write(f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + "factor_analyser.bin"));
    {
        VFile f(again, VFile::WRITE);
        ASSERT_TRUE(seed_low_rank().write(f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + "low_rank.bin"));

    // Each seed reads back as the model it holds.
    VFile f(VString((corpus + "factor_analyser.bin").c_str()), VFile::READ);
    VProbModelFactorAnalyser fa;
    ASSERT_TRUE(fa.read(f));
    // The read-back compares one array per model; the byte comparisons above cover the rest of
    // what is written.
    EXPECT_TRUE(fa.inq_phi() == seed_factor_analyser().inq_phi());
    VFile g(VString((corpus + "low_rank.bin").c_str()), VFile::READ);
    VProbModelMVarGaussSMW smw;
    ASSERT_TRUE(g.read(&smw));
    EXPECT_TRUE(smw.inq_W() == seed_low_rank().inq_W());
}
