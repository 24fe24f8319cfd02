// The seeds of the probability-model file harness, and every finding kept
// so far, go through all its readers on every test run; an inconsistency
// aborts. The seeds are what our writers produce.
#include "fuzz/fuzz_prob_model_files.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace HLXVisionLib;
using arraytest::make;

namespace {

VArray values(unsigned int rows, unsigned int cols, double start, double step)
{
    VArray a(rows, cols);
    for (unsigned int i = 0; i < rows * cols; ++i)
        a.inq_data_ptr()[i] = start + step * i;
    return a;
}

// The categorical, factor-analyser and low-rank models the seeds hold.
VProbModelCat seed_categorical()
{
    VProbModelCat m;
    m.set(values(4, 1, 0.1, 0.1));
    return m;
}

VProbModelFactorAnalyser seed_factor_analyser()
{
    VProbModelFactorAnalyser fa;
    fa.set(values(4, 1, 1.0, 1.0), values(4, 2, -0.7, 0.3), values(4, 1, 0.5, 0.25));
    return fa;
}

VProbModelMVarGaussSMW seed_low_rank()
{
    return VProbModelMVarGaussSMW(values(3, 1, 0.5, 1.0), values(3, 1, 1.0, 0.5), values(2, 3, -0.4, 0.3),
                                  values(2, 1, 2.0, 1.0));
}

}  // namespace

// Every seed and finding goes through every reader of the table.
TEST(VProbModelFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_prob_model_files", [&](const QByteArray& b) {
        fuzz_prob_model_files_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in.bin"));
    });
    EXPECT_GE(files, 11);
}

// The seed files, byte for byte, from our writers (the same bytes come from
// python3's struct.pack of the little-endian vision-file form; the full
// Gaussian's information holds the -0.0 off-diagonals its inverse leaves).
TEST(VProbModelFilesFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_prob_model_files/";
    const VProbModelMVarGauss diag(make(2, 1, {1, -2}), make(2, 1, {4, 0.25}));
    const VProbModelMVarGauss sph(make(3, 1, {0, 0, 0}), make(1, 1, {2}));
    const VProbModelMVarGauss full(make(2, 1, {0.5, 0.5}), VArray::eye_array(2));
    const auto written = [&](const char* name, const std::function<void(VFile&)>& write) {
        {
            VFile f(VString(dir.file(name).c_str()), VFile::WRITE);
            write(f);
        }
        EXPECT_EQ(visiontest::file_bytes(dir.file(name)), visiontest::file_bytes(corpus + name)) << name;
    };
    written("gauss_record.bin", [](VFile& f) { f.write(VProbModelGauss(1.5, 4)); });
    written("mvar_diagonal.bin", [&](VFile& f) { f.write(diag); });
    written("mvar_spherical.bin", [&](VFile& f) { f.write(sph); });
    written("mvar_full.bin", [&](VFile& f) { f.write(full); });
    written("mvar_vector.bin", [&](VFile& f) { f.write(std::vector<VProbModelMVarGauss>{full, diag, sph}); });
    const std::string stream = arraytest::stream_bytes([&](ZWStream& w) { diag.write_to_stream(w); });
    EXPECT_EQ(QByteArray(stream.data(), static_cast<int>(stream.size())),
              visiontest::file_bytes(corpus + "mvar_stream_diagonal.bin"));
}

TEST(VProbModelFilesFuzzCorpus, CategoricalFactorAnalyserAndLowRankSeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_prob_model_files/";
    const VString again(dir.file("again.bin").c_str());
    {
        VFile f(again, VFile::WRITE);
        ASSERT_TRUE(seed_categorical().write(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + "categorical.bin"));
    {
        VFile f(again, VFile::WRITE);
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
    EXPECT_TRUE(fa.inq_phi() == seed_factor_analyser().inq_phi());
    VFile g(VString((corpus + "low_rank.bin").c_str()), VFile::READ);
    VProbModelMVarGaussSMW smw;
    ASSERT_TRUE(g.read(&smw));
    EXPECT_TRUE(smw.inq_W() == seed_low_rank().inq_W());
}
