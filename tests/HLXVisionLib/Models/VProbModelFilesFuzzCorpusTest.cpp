// The seeds of the probability-model file harness, and every finding kept
// so far, go through its readers on every test run; an inconsistency
// aborts. The seeds are what our writers produce.
#include "fuzz/fuzz_prob_model_files.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace HLXVisionLib;
using arraytest::make;

TEST(VProbModelFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_prob_model_files")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_prob_model_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()),
                                      dir.file("in.bin"));
            ++files;
        }
    EXPECT_GE(files, 6);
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
